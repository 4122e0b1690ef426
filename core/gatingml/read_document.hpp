#pragma once
// Accepting a Gating-ML document, and reading its elements by local name: namespace URIs and
// prefixes are never looked at, so gating:dimension, dimension and x:dimension are one element.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/common/error.hpp"

namespace morvantix::gatingml::read {

struct Document {
  std::unique_ptr<pugi::xml_document> tree;
  pugi::xml_node root;
};

// Parses the text into a read-only tree (no DTD or external entity is ever loaded). Refusals are
// InvalidGate: "this is not well-formed XML: {}", or "expected a Gating-ML document; the root
// element is <{}>" when the root's local name is not gating-ml in any ASCII case.
Result<Document> parse_document(std::string_view text);

std::string_view local_name(const pugi::xml_node& node);
// The first attribute with this local name; empty when there is none.
pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view name);
// The direct child elements with this local name, in document order.
std::vector<pugi::xml_node> children(const pugi::xml_node& node, std::string_view name);
pugi::xml_node first_child(const pugi::xml_node& node, std::string_view name);
// The attribute's value, trimmed, as a decimal number (also inf and NaN); none when it is
// missing or does not parse.
std::optional<double> number_attribute(const pugi::xml_node& node, std::string_view name);
// The "value" numbers of the "coordinate" children, in order; none when any of them has none.
std::optional<std::vector<double>> coordinate_numbers(const pugi::xml_node& node);

}  // namespace morvantix::gatingml::read
