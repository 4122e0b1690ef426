/*
 * Turns Gating-ML text into a pugixml tree and finds elements and attributes in it by local name.
 * parse_document checks in turn that the text parses, that it has a document element and that this
 * element is a Gating-ML root. The lookup helpers return handles that point into the tree, so the
 * Document that owns it has to outlive them.
 */
#include "core/gatingml/read_document.hpp"

#include <fmt/format.h>

#include "core/common/numbers.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::gatingml::read {

// The view points into the node's own name. In "gating:dimension" the last colon is at 6, so
// substr(7) gives "dimension"; a name without a colon comes back whole.
std::string_view local_name(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace {

std::string_view local_attribute_name(const pugi::xml_attribute& attr) {
  const std::string_view name = attr.name();
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

Result<Document> parse_document(std::string_view text) {
  // The tree lives on the heap, so root stays valid when the Document is moved to the caller.
  Document document{std::make_unique<pugi::xml_document>(), {}};
  const pugi::xml_parse_result parsed = document.tree->load_buffer(text.data(), text.size(), pugi::parse_default,
                                                                   pugi::encoding_utf8);
  if (!parsed) {
    return fail(CoreError::invalid_gate(
        fmt::format("this is not well-formed XML: {} (at byte {})", parsed.description(), parsed.offset)));
  }
  document.root = document.tree->document_element();
  if (!document.root) {
    return fail(CoreError::invalid_gate("this is not well-formed XML: No document element found (at byte 0)"));
  }
  const std::string_view root = local_name(document.root);
  if (unicode::ascii_to_lower(root) != "gating-ml") {
    return fail(CoreError::invalid_gate(fmt::format("expected a Gating-ML document; the root element is <{}>", root)));
  }
  return document;
}

pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view name) {
  for (const auto& attr : node.attributes()) {
    if (local_attribute_name(attr) == name) return attr;
  }
  return {};
}

std::vector<pugi::xml_node> children(const pugi::xml_node& node, std::string_view name) {
  std::vector<pugi::xml_node> out;
  for (const auto& child : node.children()) {
    if (child.type() == pugi::node_element && local_name(child) == name) out.push_back(child);
  }
  return out;
}

pugi::xml_node first_child(const pugi::xml_node& node, std::string_view name) {
  for (const auto& child : node.children()) {
    if (child.type() == pugi::node_element && local_name(child) == name) return child;
  }
  return {};
}

std::optional<double> number_attribute(const pugi::xml_node& node, std::string_view name) {
  const auto attr = attribute(node, name);
  // pugixml gives an empty string as the value of an empty handle, so a missing attribute is
  // caught before parsing.
  if (!attr) return std::nullopt;
  return numbers::parse_f64(unicode::trim(attr.value()));
}

std::optional<std::vector<double>> coordinate_numbers(const pugi::xml_node& node) {
  std::vector<double> out;
  for (const auto& coordinate : children(node, "coordinate")) {
    const auto value = number_attribute(coordinate, "value");
    // One unreadable coordinate drops the whole list, so a caller cannot take a shortened point
    // for a full one. A node without coordinate children gives an empty vector instead.
    if (!value) return std::nullopt;
    out.push_back(*value);
  }
  return out;
}

}  // namespace morvantix::gatingml::read
