/*
 * Turns channel text into the plain keys that vocabulary lookups compare, and cuts instrument
 * settings and dye names away from it.
 */
#include "core/marker_vocab/normalize.hpp"

namespace morvantix::marker_vocab {

std::string normalize_key(std::string_view text) {
  // Every byte of a multi-byte UTF-8 sequence is >= 0x80, so a byte walk keeps exactly the
  // ASCII letters and digits of the text's characters.
  std::string key;
  key.reserve(text.size());
  for (const char ch : text) {
    if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')) {
      key.push_back(ch);
    } else if (ch >= 'A' && ch <= 'Z') {
      key.push_back(static_cast<char>(ch - 'A' + 'a'));
    }
  }
  return key;
}

std::string strip_config_text(const MarkerVocabulary& vocabulary, std::string_view text) {
  std::string out = vocabulary.bracket_pattern.replace_all(text, " ");
  // Filters go before wavelengths: "780/100 nm" disappears whole here, while the wavelength
  // pattern would take only "100 nm" and leave "780/" behind.
  out = vocabulary.filter_pattern.replace_all(out, " ");
  out = vocabulary.wavelength_pattern.replace_all(out, " ");
  return vocabulary.suffix_pattern.replace_all(out, " ");
}

StrippedKey strip_fluorophores(std::span<const std::string> fluorophore_keys, std::string_view key) {
  StrippedKey result;
  bool removed = true;
  while (removed) {
    removed = false;
    for (const std::string& fluorophore : fluorophore_keys) {
      // Skipping names as long as the key or longer leaves at least one character.
      if (fluorophore.size() >= key.size()) continue;
      if (key.ends_with(fluorophore)) {
        key.remove_suffix(fluorophore.size());
      } else if (key.starts_with(fluorophore)) {
        key.remove_prefix(fluorophore.size());
      } else {
        continue;
      }
      result.stripped.push_back(fluorophore);
      removed = true;
      // The search restarts at the head of the list after each removal. With "fitc" and "pe"
      // listed, "pecd3fitc" first loses "fitc", then "pe", and "cd3" remains.
      break;
    }
  }
  result.key = std::string(key);
  return result;
}

std::string digit_sequence(std::string_view text) {
  std::string digits;
  for (const char ch : text)
    if (ch >= '0' && ch <= '9') digits.push_back(ch);
  return digits;
}

}  // namespace morvantix::marker_vocab
