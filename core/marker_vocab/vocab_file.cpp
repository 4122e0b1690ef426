// Reading the vocabulary's YAML text into VocabFile, strictly: exactly one document, every value
// of the kind it must have, and no mapping with a key written twice (yaml-cpp keeps both).

#include <yaml-cpp/yaml.h>

#include <fmt/format.h>

#include <exception>
#include <string>
#include <vector>

#include "core/common/json_reader.hpp"
#include "core/marker_vocab/vocabulary.hpp"

namespace morvantix::marker_vocab {
namespace {

// Carries a finished message from any depth of the readers up to read_vocab_file, which turns it
// into the error value. It does not derive from std::exception and so needs a handler of its own.
struct ReadError {
  std::string message;
};

std::string position(const YAML::Node& node) {
  const YAML::Mark mark = node.Mark();
  if (mark.is_null()) return {};
  // yaml-cpp counts lines and columns from 0, messages count from 1. A node without a mark adds no
  // position at all.
  return fmt::format(" at line {} column {}", mark.line + 1, mark.column + 1);
}

std::string describe(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Null: return "null";
    case YAML::NodeType::Scalar: return "string " + json::debug_quote(node.Scalar());
    case YAML::NodeType::Sequence: return "sequence";
    case YAML::NodeType::Map: return "map";
    case YAML::NodeType::Undefined: break;
  }
  return "nothing";
}

[[noreturn]] void fail_at(const std::string& path, const YAML::Node& node, const std::string& what) {
  throw ReadError{fmt::format("{}{}{}", path.empty() ? "" : path + ": ", what, position(node))};
}

[[noreturn]] void wrong_kind(const std::string& path, const YAML::Node& node, std::string_view expected) {
  fail_at(path, node, fmt::format("invalid type: {}, expected {}", describe(node), expected));
}

std::string child_path(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

// Refuses a key written twice in any mapping of the document, however deep.
void refuse_duplicate_keys(const YAML::Node& node, const std::string& path) {
  if (node.IsSequence()) {
    for (std::size_t i = 0; i < node.size(); ++i) refuse_duplicate_keys(node[i], fmt::format("{}[{}]", path, i));
    return;
  }
  if (!node.IsMap()) return;
  std::vector<std::string> seen;
  for (const auto& pair : node) {
    const YAML::Node& key = pair.first;
    // Only scalar and null keys are compared. A key that is itself a sequence or map is passed
    // over, but its value is still searched, with "?" standing for the key in the path.
    if (key.IsScalar() || key.IsNull()) {
      const std::string text = key.IsNull() ? std::string("~") : key.Scalar();
      for (const std::string& earlier : seen)
        if (earlier == text) fail_at(path, key, fmt::format("duplicate entry with key {}", json::debug_quote(text)));
      seen.push_back(text);
    }
    refuse_duplicate_keys(pair.second, child_path(path, key.IsScalar() ? key.Scalar() : std::string("?")));
  }
}

// Numbers and booleans are scalars too and come back as written, so an unquoted 4 reads as "4". A
// null is not a scalar and is refused.
std::string read_text(const YAML::Node& node, const std::string& path) {
  if (!node.IsScalar()) wrong_kind(path, node, "a string");
  return node.Scalar();
}

// A missing or null list is empty.
std::vector<std::string> read_text_list(const YAML::Node& node, const std::string& path) {
  std::vector<std::string> out;
  // The check for a missing node has to come first, because asking an invalid yaml-cpp node for
  // its type throws.
  if (!node || node.IsNull()) return out;
  if (!node.IsSequence()) wrong_kind(path, node, "a sequence of strings");
  out.reserve(node.size());
  for (std::size_t i = 0; i < node.size(); ++i) out.push_back(read_text(node[i], fmt::format("{}[{}]", path, i)));
  return out;
}

// An identity with nothing after its colon is a valid entry without aliases. With read_cd false, a
// "cd" key is ignored rather than refused.
EntryMeta read_entry(const YAML::Node& node, const std::string& path, bool read_cd) {
  EntryMeta entry;
  if (node.IsNull()) return entry;
  if (!node.IsMap()) wrong_kind(path, node, "a map");
  entry.aliases = read_text_list(node["aliases"], path + ".aliases");
  if (read_cd) {
    const YAML::Node cd = node["cd"];
    if (cd && !cd.IsNull()) entry.cd = read_text(cd, path + ".cd");
  }
  return entry;
}

// A missing or null section is empty.
Section read_section(const YAML::Node& root, const char* name, bool read_cd) {
  Section section;
  const YAML::Node node = root[name];
  if (!node || node.IsNull()) return section;
  if (!node.IsMap()) wrong_kind(name, node, "a map");
  section.reserve(node.size());
  for (const auto& pair : node) {
    // A null or nested key fails here as not being a string. The identity then becomes part of the
    // path, so that errors inside the entry name it.
    std::string identity = read_text(pair.first, name);
    EntryMeta entry = read_entry(pair.second, child_path(name, identity), read_cd);
    section.emplace_back(std::move(identity), std::move(entry));
  }
  return section;
}

}  // namespace

// Parses the text, checks the document as a whole and then reads it section by section. The first
// problem ends the reading, and failures come back as text in the error value, never as a partly
// filled VocabFile.
std::expected<VocabFile, std::string> read_vocab_file(std::string_view yaml_text) {
  try {
    const std::vector<YAML::Node> documents = YAML::LoadAll(std::string(yaml_text));
    if (documents.empty()) return std::unexpected(std::string("the text holds no YAML document"));
    if (documents.size() > 1) {
      return std::unexpected(fmt::format("the text holds {} YAML documents, expected exactly one{}", documents.size(),
                                         position(documents[1])));
    }
    const YAML::Node& root = documents.front();
    if (!root.IsMap()) wrong_kind("", root, "a map");
    // Runs before any section is read, because a lookup such as root["markers"] yields a single
    // node and a second mapping under that name would go unnoticed.
    refuse_duplicate_keys(root, "");
    VocabFile file;
    // Sections are fetched by name, so an empty map gives an empty VocabFile, and other top-level
    // keys are not reported.
    file.markers = read_section(root, "markers", /*read_cd=*/true);
    file.scatter = read_section(root, "scatter", false);
    file.technical = read_section(root, "technical", false);
    file.viability = read_section(root, "viability", false);
    file.fluorophores = read_text_list(root["fluorophores"], "fluorophores");
    return file;
  } catch (const ReadError& error) {
    return std::unexpected(error.message);
  } catch (const YAML::Exception& error) {
    // YAML::Exception derives from std::exception, so this handler must stay ahead of the general
    // one, which would otherwise take syntax errors and add its own prefix.
    return std::unexpected(std::string(error.what()));
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("reading the YAML text failed: {}", error.what()));
  }
}

}  // namespace morvantix::marker_vocab
