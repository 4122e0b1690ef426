// The figure tools' argument readers and the lookups of channels, gates and open files by the
// names the model writes.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "app/ai/figures/figures.hpp"
#include "core/common/number_text.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::figures {

namespace {

// The pointer reaches into `arguments`, so it holds only while that object lives unchanged. An
// explicit null comes back as a pointer to a null value, not as nullptr, so callers that treat
// null as absent test for it.
const Json* member(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  const auto it = arguments.find(key);
  return it == arguments.end() ? nullptr : &*it;
}

// "3" for 3, "2.5" for 2.5: the number as JSON writes it.
std::string number_text(const Json& value) { return value.dump(); }

}  // namespace

// Folds only A to Z, byte by byte, so a non-ASCII letter in another case stays unequal.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// find_channel takes this "name (label)" form back, so both formats have to change together. A
// label that repeats the name is left out.
std::string channel_display_text(const gate_validation::PanelChannel& channel) {
  if (!channel.label.empty() && channel.label != channel.name)
    return fmt::format("{} ({})", channel.name, channel.label);
  return channel.name;
}

// Absent, blank, null, boolean, array and object values all give nullopt, so a caller cannot tell
// a missing argument from one of the wrong type.
std::optional<std::string> arg_as_text(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  if (!value) return std::nullopt;
  if (value->is_string()) {
    const auto trimmed = unicode::trim(value->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }
  if (value->is_number()) return number_text(*value);
  return std::nullopt;
}

std::string option_word(std::string_view text) {
  std::string lowered = unicode::to_lower(unicode::trim(text));
  // Runs before the pairs are joined, since a blank next to a hyphen only becomes a double
  // underscore here: "T- Test" is "t__test" after this loop and "t_test" at the end.
  for (char& c : lowered) {
    if (c == ' ' || c == '\'' || c == '-') c = '_';
  }
  std::string out;
  out.reserve(lowered.size());
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (lowered[i] == '_' && i + 1 < lowered.size() && lowered[i + 1] == '_') {
      out.push_back('_');
      ++i;
      continue;
    }
    out.push_back(lowered[i]);
  }
  return out;
}

// An absent or null key is an empty list, not an error, and a lone string counts as a list of one.
// Commas inside a name are left alone here; expand_names splits them.
std::expected<std::vector<std::string>, std::string> read_name_list(const Json& arguments, std::string_view key) {
  std::vector<std::string> names;
  const Json* value = member(arguments, key);
  if (!value || value->is_null()) return names;
  if (value->is_string()) {
    const auto trimmed = unicode::trim(value->get_ref<const std::string&>());
    if (!trimmed.empty()) names.emplace_back(trimmed);
    return names;
  }
  if (!value->is_array()) return std::unexpected(fmt::format("{} must be a list of names, got {}", key, value->dump()));
  for (const auto& element : *value) {
    if (element.is_string()) {
      const auto trimmed = unicode::trim(element.get_ref<const std::string&>());
      if (!trimmed.empty()) names.emplace_back(trimmed);
    } else if (element.is_number()) {
      names.push_back(number_text(element));
    } else {
      return std::unexpected(fmt::format("{} must list names, got {}", key, element.dump()));
    }
  }
  return names;
}

// `accepted` is asked about the whole name before any split, so a real name that holds a comma
// survives. Otherwise "CD4, CD8,," gives "CD4" and "CD8", with parts trimmed and empty ones
// dropped.
std::vector<std::string> expand_names(const std::vector<std::string>& names,
                                      const std::function<bool(std::string_view)>& accepted) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    if (accepted(name) || name.find(',') == std::string::npos) {
      out.push_back(name);
      continue;
    }
    std::string_view rest = name;
    while (true) {
      const auto comma = rest.find(',');
      const auto part = unicode::trim(rest.substr(0, comma));
      if (!part.empty()) out.emplace_back(part);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

std::string quoted_label_list(std::span<const std::string> names) {
  if (names.empty()) return "none";
  constexpr std::size_t kShown = 30;
  std::string out;
  // Caps the length of the list: 32 names give 30 quoted ones followed by "and 2 more".
  const std::size_t shown = std::min(names.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("\"{}\"", names[i]);
  }
  if (names.size() > kShown) out = fmt::format("{} and {} more", out, names.size() - kShown);
  return out;
}

std::string channel_list_text(Channels channels) {
  std::string out;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i > 0) out += ", ";
    if (channels[i].label.empty()) {
      out += fmt::format("[{}] {}", i, channels[i].name);
    } else {
      out += fmt::format("[{}] {} ({})", i, channels[i].name, channels[i].label);
    }
  }
  return out;
}

// Digits are read as an index before any name is tried, so a channel named "488" is reached
// through its position. The name passes follow, and the first pass with a match decides: one match
// is returned, several are refused with their indexes.
std::expected<std::size_t, std::string> find_channel(std::string_view text, Channels channels) {
  const std::string_view as_read = unicode::trim(text);
  std::string_view query = as_read;
  while (query.starts_with('[')) query.remove_prefix(1);
  while (query.ends_with(']')) query.remove_suffix(1);

  std::string_view digits = query;
  // from_chars accepts no leading plus sign, so "+3" has it removed first. `query` keeps it for
  // the name passes.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (!digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    std::uint64_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error == std::errc() && end == digits.data() + digits.size()) {
      if (index < channels.size()) return static_cast<std::size_t>(index);
      return std::unexpected(
          fmt::format("there is no parameter [{}]. Parameters: {}", index, channel_list_text(channels)));
    }
    // Too large for 64 bits: looked up as a name below.
  }

  using Pass = std::function<bool(const gate_validation::PanelChannel&)>;
  // Strictest first: with channels "CD4" and "cd4", the query "cd4" hits only the second in the
  // exact pass and never reaches the case-blind one, where it would be ambiguous. The last form is
  // the one channel_display_text writes.
  const Pass passes[] = {
      [&](const auto& c) { return c.name == query; },
      [&](const auto& c) { return equal_ignoring_ascii_case(c.name, query); },
      [&](const auto& c) { return equal_ignoring_ascii_case(c.label, query); },
      [&](const auto& c) { return equal_ignoring_ascii_case(fmt::format("{} ({})", c.name, c.label), query); },
  };
  for (const auto& pass : passes) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (pass(channels[i])) found.push_back(i);
    }
    if (found.size() == 1) return found.front();
    if (found.size() > 1) {
      std::string listed;
      for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0) listed += ", ";
        listed += fmt::format("[{}] {}", found[i], channels[found[i]].name);
      }
      return std::unexpected(
          fmt::format("\"{}\" names {} channels ({}); give its index", as_read, found.size(), listed));
    }
  }
  return std::unexpected(fmt::format("no channel named \"{}\". Parameters: {}", as_read, channel_list_text(channels)));
}

namespace {
std::vector<std::string> gate_names(std::span<const GateContextEntry> gates) {
  std::vector<std::string> names;
  names.reserve(gates.size());
  for (const auto& gate : gates) names.push_back(gate.name);
  return names;
}
}  // namespace

// Tries ids, then exact names, then names without regard to ASCII case, the last only when no
// exact name matched. The pointer returned leads into the span's storage, which must outlive its
// use.
std::expected<const GateContextEntry*, std::string> find_gate(std::string_view name,
                                                              std::span<const GateContextEntry> gates) {
  for (const auto& gate : gates) {
    if (gate.id == name) return &gate;
  }
  std::vector<const GateContextEntry*> found;
  for (const auto& gate : gates) {
    if (gate.name == name) found.push_back(&gate);
  }
  if (found.empty()) {
    for (const auto& gate : gates) {
      if (equal_ignoring_ascii_case(gate.name, name)) found.push_back(&gate);
    }
  }
  if (found.size() == 1) return found.front();
  if (found.size() > 1) {
    std::string listed;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (i > 0) listed += ", ";
      listed += fmt::format("{} [{}]", found[i]->name, found[i]->id);
    }
    return std::unexpected(fmt::format("{} gates are named \"{}\"; name one by id: {}", found.size(), name, listed));
  }
  const auto names = gate_names(gates);
  return std::unexpected(fmt::format("no gate named \"{}\". Gates: {}", name, quoted_label_list(names)));
}

// The last gate serves as the example, so the sample names a gate that exists; "CD4+" is used only
// when there is none, and the list then reads "none".
std::string gate_example_text(std::span<const GateContextEntry> gates) {
  const auto names = gate_names(gates);
  return fmt::format("e.g. \"gates\": [\"{}\"]. Gates: {}", gates.empty() ? std::string("CD4+") : gates.back().name,
                     quoted_label_list(names));
}

// Cuts at the last dot only, so "run.2.fcs" gives "run.2". A name such as ".fcs" is kept whole
// rather than becoming empty.
std::string file_label(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

// Within a pass the first matching file wins, so duplicates are not refused the way find_gate
// refuses them. The entry is returned as a copy.
std::expected<OpenFileEntry, std::string> find_open_file(std::string_view name, std::span<const OpenFileEntry> files) {
  const std::string_view query = unicode::trim(name);
  for (const auto& file : files) {
    if (file.name == query) return file;
  }
  for (const auto& file : files) {
    if (equal_ignoring_ascii_case(file.name, query)) return file;
  }
  for (const auto& file : files) {
    if (equal_ignoring_ascii_case(file_label(file.name), query)) return file;
  }
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const auto& file : files) names.push_back(file.name);
  return std::unexpected(fmt::format("no open file named \"{}\". Open files: {}", name, quoted_label_list(names)));
}

// Gives nullopt for an absent or null key, the number when it lies in the range with both ends
// included, and an error for anything else, a blank string among them. A trailing "pt" is dropped,
// so "12 pt" reads as 12.
std::expected<std::optional<double>, std::string> arg_number_in_range(const Json& arguments, std::string_view key,
                                                                      double lower, double upper) {
  const Json* value = member(arguments, key);
  if (!value || value->is_null()) return std::nullopt;
  std::optional<double> number;
  if (value->is_number()) {
    number = value->get<double>();
  } else if (value->is_string()) {
    std::string_view text = unicode::trim(value->get_ref<const std::string&>());
    while (text.ends_with("pt")) text = unicode::trim(text.substr(0, text.size() - 2));
    if (!text.empty()) {
      const std::string owned(text);
      char* end = nullptr;
      const double parsed = std::strtod(owned.c_str(), &end);
      // Decimal numbers only: strtod would also read hexadecimal, "inf" and "nan".
      const bool decimal = std::ranges::all_of(owned, [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
      });
      // The end test catches text made of allowed characters that is no single number: for "1-2"
      // strtod stops at the minus sign.
      if (decimal && end == owned.c_str() + owned.size()) number = parsed;
    }
  }
  // "1e999" passes the character test but overflows to infinity in strtod and is turned away here.
  // NaN needs the finite test too, as both range comparisons are false for it.
  if (!number || !std::isfinite(*number) || *number < lower || *number > upper) {
    return std::unexpected(
        fmt::format("{} must be a number from {} to {}", key, numbers::format_f64(lower), numbers::format_f64(upper)));
  }
  return number;
}

}  // namespace morvantix::ai::figures
