/*
 * Reads marker claims such as CD4+ out of gate names and settles which of them a panel's channels
 * can show. Names become claims through parse_name_claims, while channel labels become upper-case
 * marker sets that steer that parser on ambiguous suffixes and are then compared with the claims.
 * Parent references resolve to a lineage of gate names and axes, and rejection codes become the
 * message that describe_rejection returns. The marker vocabulary is the shared state: without it
 * canonical lookups yield nothing, and CD names are keyed as written, in upper case.
 */
#include "app/ai/tooling/gate_validation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/common/unicode.hpp"
#include "core/marker_vocab/resolve.hpp"

namespace morvantix::ai::gate_validation {

namespace {

using json::Json;

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds upper case onto lower case, so one range test covers both. Code points
// above ASCII keep their high bits and cannot fall into the range.
bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
char32_t ascii_lower(char32_t c) { return is_ascii_upper(c) ? c + 32 : c; }

bool is_letter(char32_t c) { return is_ascii_letter(c) || unicode::is_alphabetic(c); }
bool is_alnum(char32_t c) { return unicode::is_alphanumeric(c); }

std::string utf8(std::u32string_view text) { return unicode::from_code_points(text); }

// Only the first text is lowered, so the second must already be lower-case ASCII. Its byte count
// then equals its character count, which the size test relies on.
bool ascii_iequal(std::u32string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != static_cast<char32_t>(b[i])) return false;
  }
  return true;
}

// "c", "d" (either case) and an ASCII digit at positions i, i + 1, i + 2.
bool cd_digit_at(std::u32string_view t, std::size_t i) {
  // The bounds test comes first because callers pass positions at or near the end of the text.
  return i + 2 < t.size() && (t[i] | 0x20) == 'c' && (t[i + 1] | 0x20) == 'd' && is_ascii_digit(t[i + 2]);
}

std::u32string_view letter_run(std::u32string_view t, std::size_t p) {
  std::size_t end = p;
  while (end < t.size() && is_letter(t[end])) ++end;
  // A start beyond the end is allowed and gives an empty run; calling substr there would throw.
  return p < t.size() ? t.substr(p, end - p) : std::u32string_view{};
}

std::optional<ExpressionLevel> level_of_word(std::u32string_view word) {
  if (word.empty()) return std::nullopt;
  std::string lowered;
  for (char32_t c : word) {
    // Level words are plain ASCII, so one wider letter rules the word out before the narrowing
    // cast below could turn it into a different character.
    if (c >= 0x80) return std::nullopt;
    lowered.push_back(static_cast<char>(ascii_lower(c)));
  }
  return expression_level_of_word(lowered);
}

// Longer words before their short forms.
constexpr std::array<std::string_view, 13> kExpressionPrefixes = {
    "intermediate", "negative", "positive", "bright", "high", "dim", "low", "mid", "neg", "pos", "int", "hi", "lo"};
// The reader of this list keeps the longest match, so its order carries no meaning, unlike the
// prefixes above.
constexpr std::array<std::string_view, 13> kIsoformSuffixes = {"RA", "RO", "RB", "RC", "R", "L", "A",
                                                               "B",  "C",  "D",  "E",  "F", "G"};

// Names the vocabulary knows collapse to one canonical key; others are keyed by their upper-case
// spelling. Claims and panel sets must both use this form, or their comparisons would miss.
std::string key_of(std::string_view candidate) {
  if (auto canonical = canonical_marker(candidate)) return *canonical;
  return unicode::ascii_to_upper(candidate);
}

// One way to split a token's letters into marker suffix and remainder. The own level comes from
// the remainder; group_level_applies says whether a level written after the whole group may count
// for this token.
struct Candidate {
  std::string text;
  std::optional<ExpressionLevel> own;
  bool group_level_applies = false;
};

// Remembers where a parsed group sits, so that a later "double positive" can reach back to it.
// Positions count code points, and claims_before is the index of the group's first claim.
struct Group {
  std::size_t claims_before = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The claim of one token (digits and ASCII letters) of a CD group.
struct TokenClaim {
  std::string marker;
  std::optional<ExpressionLevel> own;
  bool group_level_applies = false;
};

// Tries each accepted suffix length, longest first, and lets the panel choose between the
// readings. For "CD45RAhigh" the letters are "RAhigh": suffix "RA" leaves "high", so the claim is
// CD45RA with its own level Positive, provided no longer suffix is accepted.
TokenClaim claim_of_token(std::string_view digits, std::string_view letters, const MarkerSet* panel) {
  const std::string base = fmt::format("CD{}", digits);
  const std::size_t n = letters.size();
  std::size_t m = 0;
  // m becomes the longest accepted suffix, or stays 0 when none is. The loop further down needs it
  // to tell the longest split from shorter ones.
  for (std::size_t k = n; k >= 1; --k) {
    if (is_cd_suffix(base, panel, letters, k)) {
      m = k;
      break;
    }
  }
  std::vector<Candidate> candidates;
  // The test runs before the decrement, so k goes from n down to 0 without the unsigned counter
  // wrapping.
  for (std::size_t k = n + 1; k-- > 0;) {
    if (!is_cd_suffix(base, panel, letters, k)) continue;
    const std::string text = base + std::string(letters.substr(0, k));
    const std::string_view rest = letters.substr(k);
    if (rest.empty()) {
      // Nothing follows the suffix, so the token has no level of its own and takes the one written
      // after the group.
      candidates.push_back({text, std::nullopt, true});
      continue;
    }
    if (auto level = expression_level_of_word(rest)) {
      candidates.push_back({text, level, true});
      continue;
    }
    const std::string lowered = unicode::ascii_to_lower(rest);
    bool taken = false;
    for (const auto word : kExpressionPrefixes) {
      if (lowered.starts_with(word)) {
        // A capital after the level word marks the start of a new word: "CD4negTcells" reads as
        // CD4, Negative, then "Tcells". The group's level is refused because it follows that other
        // word, not the marker.
        if (rest.size() > word.size() && is_ascii_upper(static_cast<unsigned char>(rest[word.size()]))) {
          candidates.push_back({text, expression_level_of_word(word), false});
          taken = true;
        }
        // The first prefix found ends the search even if no capital follows. Thus "highly" stops
        // at "high" and is not tried again as "hi".
        break;
      }
    }
    if (taken) continue;
    // A capitalised remainder without a level, as in "CD4Tcells", is accepted for the longest
    // suffix only. Otherwise "CD45RACells" would also offer shorter readings that cut the isoform
    // in two.
    if (k == m && is_ascii_upper(static_cast<unsigned char>(rest[0]))) {
      candidates.push_back({text, std::nullopt, false});
    }
  }

  // No split explained the remainder, as with "CD45ROcells", where "cells" is neither a level nor
  // capitalised. The longest listed isoform suffix is kept, giving CD45RO, and no level is
  // attached.
  if (candidates.empty()) {
    const std::string upper = unicode::ascii_to_upper(letters);
    std::size_t take = 0;
    for (const auto suffix : kIsoformSuffixes) {
      if (upper.starts_with(suffix) && suffix.size() > take) take = suffix.size();
    }
    return {key_of(base + std::string(letters.substr(0, take))), std::nullopt, false};
  }
  // Candidates run from longest to shortest suffix, so the first one the panel holds is the most
  // specific reading it supports.
  if (panel) {
    for (const Candidate& c : candidates) {
      std::string key = key_of(c.text);
      if (panel->contains(key)) return {std::move(key), c.own, c.group_level_applies};
    }
    const Candidate& first = candidates.front();
    // A lone lower-case letter unknown to the vocabulary may be dropped when the panel has the
    // bare marker. "CD3e" can then match a CD3 channel, while "CD3E" stays as written.
    if (first.text.size() == base.size() + 1 && first.text.back() >= 'a' && first.text.back() <= 'z' &&
        !canonical_marker(first.text)) {
      std::string base_key = key_of(base);
      if (panel->contains(base_key)) return {std::move(base_key), first.own, first.group_level_applies};
    }
  }
  // With no panel match the longest reading is still returned, so a marker absent from the panel
  // remains visible as a claim instead of vanishing.
  const Candidate& first = candidates.front();
  return {key_of(first.text), first.own, first.group_level_applies};
}

// Reads the level written at position e, just past a group. No level is a normal result, and it
// leaves the caller's unstated Positive default in place. double_mark is set when the word
// "double" is met, even if no level word follows it.
std::optional<ExpressionLevel> group_level_at(std::u32string_view t, std::size_t e, bool& double_mark) {
  if (e >= t.size()) return std::nullopt;
  const char32_t c = t[e];
  if (c == ' ') {
    const auto w = letter_run(t, e + 1);
    if (auto level = level_of_word(w)) return level;
    if (ascii_iequal(w, "double")) {
      double_mark = true;
      // "double" fills e + 1 to e + 6 and a separator sits at e + 7, so the level word starts at e
      // + 8. In a short name that may lie past the end, which letter_run accepts.
      return level_of_word(letter_run(t, e + 8));
    }
    return std::nullopt;
  }
  if (c == '+') return ExpressionLevel::Positive;
  // A dash may be a minus sign or a mere hyphen, and what follows decides. "CD4-" and "CD4-CD8"
  // give Negative, "CD4-high" gives Positive, and a dash before an ordinary word states no level.
  if (c == '-' || c == U'\u2013' || c == U'\u2212') {
    const auto w = letter_run(t, e + 1);
    if (auto level = level_of_word(w)) return level;
    if (w.empty()) return ExpressionLevel::Negative;
    if (cd_digit_at(t, e + 1)) return ExpressionLevel::Negative;
    // The whole alphanumeric word is taken here, not just its letters, because marker names can
    // contain digits.
    std::size_t end = e + 1;
    while (end < t.size() && is_alnum(t[end])) ++end;
    if (canonical_marker(utf8(t.substr(e + 1, end - e - 1)))) return ExpressionLevel::Negative;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Matches whole words without regard to ASCII case. Low, mid and intermediate all share Dim with
// the dim spelling, so claims cannot tell these apart.
std::optional<ExpressionLevel> expression_level_of_word(std::string_view word) {
  const std::string w = unicode::ascii_to_lower(word);
  if (w == "positive" || w == "pos" || w == "high" || w == "hi" || w == "bright") return ExpressionLevel::Positive;
  if (w == "intermediate" || w == "int" || w == "mid" || w == "dim" || w == "low" || w == "lo") {
    return ExpressionLevel::Dim;
  }
  if (w == "negative" || w == "neg") return ExpressionLevel::Negative;
  return std::nullopt;
}

// Returns an upper-case key when the vocabulary resolves the text as a marker by one of the three
// accepted methods. Any other method counts as unknown, so a looser match cannot turn into a
// claim.
std::optional<std::string> canonical_marker(std::string_view text) {
  const auto& vocabulary = marker_vocab::vocabulary();
  if (!vocabulary) return std::nullopt;
  const auto r = marker_vocab::resolve_channel(*vocabulary, text, "");
  if (r.method != "exact" && r.method != "config-stripped" && r.method != "fluor-stripped") return std::nullopt;
  if (r.channel_class != marker_vocab::ChannelClass::Marker || !r.canonical) return std::nullopt;
  return unicode::ascii_to_upper(*r.canonical);
}

// Says whether the first k letters can belong to the CD name itself. Zero letters pass, which
// keeps the bare marker available as a reading. The checks widen from the vocabulary to the fixed
// isoform letters and last to the panel.
bool is_cd_suffix(std::string_view base, const MarkerSet* panel, std::string_view letters, std::size_t k) {
  if (k == 0) return true;
  if (k > letters.size()) return false;
  const std::string candidate = std::string(base) + std::string(letters.substr(0, k));
  if (canonical_marker(candidate)) return true;
  const std::string upper = unicode::ascii_to_upper(letters.substr(0, k));
  if (k == 1 && std::string_view("ABCDEFGLR").find(upper[0]) != std::string_view::npos) return true;
  if (k == 2 && (upper == "RA" || upper == "RO" || upper == "RB" || upper == "RC")) return true;
  // Panel keys are upper case, so the candidate must be raised before the lookup.
  return panel && panel->contains(unicode::ascii_to_upper(candidate));
}

// Looks backwards from the group for a separate word "non", skipping spaces and hyphens. In
// "non-CD4" the start is 4 and the last letter found is at 2, so "non" fills 0 to 2 and counts. In
// "Canon CD4" the letter before "non" rejects it.
bool preceded_by_non(std::u32string_view t, std::size_t start) {
  if (start == 0) return false;
  std::size_t p = start;
  for (;;) {
    if (p == 0) return false;
    const char32_t c = t[p - 1];
    if (c == ' ' || c == '-' || c == U'\u2010' || c == U'\u2011') {
      --p;
      continue;
    }
    break;
  }
  const std::size_t last = p - 1;  // the first other character
  // Three characters are needed for "non"; this also keeps the unsigned subtraction below from
  // wrapping.
  if (last < 2) return false;
  if (!ascii_iequal(t.substr(last - 2, 3), "non")) return false;
  return last - 2 == 0 || !is_alnum(t[last - 3]);
}

// Scans the name for CD groups and emits one claim per token, in reading order. "CD3/CD19-" is one
// group with tokens 3 and 19, and the trailing dash makes both Negative. Duplicates are kept, and
// a claim without a written level is Positive with stated false.
std::vector<NameClaim> parse_name_claims(std::string_view text, const MarkerSet* panel) {
  // Decoding to code points first lets the scan step over dashes and letters outside ASCII as
  // single positions.
  const std::u32string decoded = unicode::to_code_points(unicode::decode_utf8_lossy(text));
  const std::u32string_view t = decoded;
  std::vector<NameClaim> claims;
  std::vector<Group> groups;
  std::size_t i = 0;
  std::optional<std::size_t> resumed_at;
  while (i < t.size()) {
    // A group must start at a word boundary, except directly where the previous one ended. In
    // "CD4CD8" the second group starts at 3 after the digit 4, and resumed_at is what lets it
    // through.
    const bool starts = cd_digit_at(t, i) && (i == 0 || !is_alnum(t[i - 1]) || resumed_at == i);
    if (!starts) {
      ++i;
      continue;
    }
    // Tokens: digits, then ASCII letters up to a following "cd{digit}".
    std::vector<std::pair<std::string, std::string>> tokens;
    std::size_t p = i + 2;
    std::size_t e = p;
    for (;;) {
      std::size_t digits_end = p;
      while (digits_end < t.size() && is_ascii_digit(t[digits_end])) ++digits_end;
      std::size_t letters_end = digits_end;
      while (letters_end < t.size() && is_ascii_letter(t[letters_end]) && !cd_digit_at(t, letters_end)) {
        ++letters_end;
      }
      tokens.emplace_back(utf8(t.substr(p, digits_end - p)), utf8(t.substr(digits_end, letters_end - digits_end)));
      e = letters_end;
      // A slash continues the group when a digit or another CD name follows: "CD3/19" and
      // "CD3/CD19" give the same tokens. Each new p lands on a digit, so no token has empty
      // digits.
      if (e + 1 < t.size() && t[e] == '/') {
        if (is_ascii_digit(t[e + 1])) {
          p = e + 1;
          continue;
        }
        if (e + 3 < t.size() && cd_digit_at(t, e + 1)) {
          p = e + 3;
          continue;
        }
      }
      break;
    }
    bool double_mark = false;
    std::optional<ExpressionLevel> group_level = group_level_at(t, e, double_mark);
    const bool non = preceded_by_non(t, i);
    // A leading "non" outranks any written level, so "non-CD4high" claims CD4 as Negative.
    if (non) group_level = ExpressionLevel::Negative;

    const std::size_t claims_before = claims.size();
    for (const auto& [digits, letters] : tokens) {
      TokenClaim token = claim_of_token(digits, letters, panel);
      NameClaim claim{std::move(token.marker), ExpressionLevel::Positive, false};
      if (non) {
        claim.level = ExpressionLevel::Negative;
        claim.stated = true;
      } else if (token.own) {
        // A level inside the token beats the group's: in "CD4high/CD8-" CD4 stays Positive while
        // CD8 takes the dash.
        claim.level = *token.own;
        claim.stated = true;
      } else if (token.group_level_applies && group_level) {
        claim.level = *group_level;
        claim.stated = true;
      }
      claims.push_back(std::move(claim));
    }

    // "double" speaks for two groups, but the first was already parsed without a level. In "CD4
    // and CD8 double negative" CD4 is provisionally Positive and is changed to Negative here. This
    // needs nothing but a space, "and" or a slash between them, and no stated level in the first
    // group.
    if (double_mark && group_level && !groups.empty()) {
      const Group& previous = groups.back();
      const std::string between = utf8(t.substr(previous.end, i - previous.end));
      const std::string_view trimmed = unicode::trim(between);
      const bool joined = trimmed.empty() || unicode::ascii_to_lower(trimmed) == "and" || trimmed == "/";
      const std::size_t previous_count = claims_before - previous.claims_before;
      const bool none_stated = std::none_of(claims.begin() + static_cast<std::ptrdiff_t>(previous.claims_before),
                                            claims.begin() + static_cast<std::ptrdiff_t>(claims_before),
                                            [](const NameClaim& c) { return c.stated; });
      if (joined && previous_count > 0 && none_stated) {
        for (std::size_t c = previous.claims_before; c < claims_before; ++c) {
          claims[c].level = *group_level;
          claims[c].stated = true;
        }
      }
    }
    groups.push_back({claims_before, i, e});
    // e lies past at least "cd" and one digit, so each group moves the scan forward.
    i = e;
    resumed_at = cd_digit_at(t, e) ? std::optional<std::size_t>(e) : std::nullopt;
  }
  return claims;
}

// Parses without a panel, so suffixes are judged by the vocabulary and the fixed isoform letters
// alone.
ClaimSet name_claim_set(std::string_view text) {
  ClaimSet claims;
  for (auto& claim : parse_name_claims(text)) claims.emplace(std::move(claim.marker), claim.level);
  return claims;
}

// ---- panel marker sets ----

std::vector<std::string> combined_channel_parts(std::string_view text) {
  std::vector<std::string> markers;
  std::string part;
  // A word that does not resolve to a marker is dropped, and the buffer is cleared either way so
  // it cannot run into the next word.
  auto flush = [&] {
    if (auto canonical = canonical_marker(part)) markers.push_back(std::move(*canonical));
    part.clear();
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::next_code_point(text, pos);
    // A hyphen is not a separator, so a name such as "HLA-DR" reaches the vocabulary in one piece.
    if (unicode::is_white_space(c) || c == '/' || c == '+' || c == '&' || c == ',') {
      flush();
    } else {
      part.append(text.substr(start, pos - start));
    }
  }
  // The last word has no separator after it and would be lost without this call.
  flush();
  return markers;
}

// Joins two readings of a channel text: the CD names written in it and the vocabulary's view of
// the text as a whole. Without a vocabulary, markers lacking a CD name are not found.
MarkerSet marker_tokens_of_text(std::string_view text) {
  MarkerSet set;
  for (auto& claim : parse_name_claims(text)) set.insert(std::move(claim.marker));
  const auto& vocabulary = marker_vocab::vocabulary();
  if (!vocabulary) return set;
  const auto r = marker_vocab::resolve_channel(*vocabulary, text, "");
  if (r.channel_class == marker_vocab::ChannelClass::Marker) {
    if ((r.method == "exact" || r.method == "config-stripped" || r.method == "fluor-stripped") && r.canonical) {
      set.insert(unicode::ascii_to_upper(*r.canonical));
    }
  } else if (r.channel_class == marker_vocab::ChannelClass::Dump) {
    // A dump channel is resolved as a whole, so its words are looked up one by one to learn which
    // markers share the channel.
    for (auto& marker : combined_channel_parts(text)) set.insert(std::move(marker));
    if (std::ranges::find(r.dump_members, "VIABILITY") != r.dump_members.end()) set.insert("VIABILITY");
  }
  return set;
}

// The label takes precedence and the two texts are not merged: the name is read only when the
// label yields no marker, so it cannot add markers to an annotated channel.
MarkerSet channel_marker_set(const PanelChannel& channel) {
  MarkerSet from_label = marker_tokens_of_text(channel.label);
  if (!from_label.empty()) return from_label;
  return marker_tokens_of_text(channel.name);
}

PanelMarkers panel_marker_sets(std::span<const PanelChannel> channels) {
  PanelMarkers panel;
  panel.per_channel.reserve(channels.size());
  for (const PanelChannel& channel : channels) {
    // An empty set is stored for a channel without markers, because per_channel must stay aligned
    // with the channel indices that axes refer to.
    panel.per_channel.push_back(channel_marker_set(channel));
    panel.all.insert(panel.per_channel.back().begin(), panel.per_channel.back().end());
  }
  return panel;
}

std::vector<NameClaim> claims_for_name(const PanelMarkers& panel, std::string_view name) {
  std::vector<NameClaim> claims = parse_name_claims(name, &panel.all);
  // Equal claims must be neighbours for unique to remove them. A marker claimed at two different
  // levels keeps both entries.
  std::stable_sort(claims.begin(), claims.end(), [](const NameClaim& a, const NameClaim& b) {
    if (a.marker != b.marker) return a.marker < b.marker;
    return a.level < b.level;
  });
  auto same = [](const NameClaim& a, const NameClaim& b) { return a.marker == b.marker && a.level == b.level; };
  claims.erase(std::unique(claims.begin(), claims.end(), same), claims.end());
  return claims;
}

// Tells whether a channel can stand for the marker: it carries that marker alone, or the name
// claims every marker it holds. For a channel of CD14 and CD19, "CD14+" fails and "CD14+CD19+"
// passes. A null claimed set fails any shared channel.
bool combined_channel_fully_claimed(std::span<const MarkerSet> per_channel, std::size_t index, std::string_view marker,
                                    const MarkerSet* claimed) {
  if (index >= per_channel.size()) return false;
  const MarkerSet& set = per_channel[index];
  if (!set.contains(std::string(marker))) return false;
  if (set.size() == 1) return true;
  if (!claimed) return false;
  return std::ranges::all_of(set, [&](const std::string& m) { return claimed->contains(m); });
}

bool claim_shown_on_axes(std::span<const MarkerSet> per_channel, std::span<const std::uint64_t> axes,
                         std::string_view marker, ExpressionLevel level, const MarkerSet& claimed) {
  for (const std::uint64_t axis : axes) {
    // The range test uses the full 64-bit value, before the cast to size_t, and skips indices the
    // panel does not have.
    if (axis >= per_channel.size()) continue;
    const auto index = static_cast<std::size_t>(axis);
    if (!per_channel[index].contains(std::string(marker))) continue;
    // Low signal in a shared channel means all its markers are low, so Negative needs no further
    // proof. Positive and Dim do, since the signal could come from any of them.
    if (level == ExpressionLevel::Negative) return true;
    if (combined_channel_fully_claimed(per_channel, index, marker, &claimed)) return true;
  }
  return false;
}

// Adds to the running set those claims of one step that its own axes can show. A claim the axes do
// not support is left out, so a gate's name alone does not establish a marker for its descendants.
ClaimSet check_name_markers_on_axes(ClaimSet running, const GateLineageStep& step,
                                    std::span<const PanelChannel> channels) {
  const PanelMarkers panel = panel_marker_sets(channels);
  const std::vector<NameClaim> claims = claims_for_name(panel, step.name);
  MarkerSet claimed;
  for (const NameClaim& c : claims) claimed.insert(c.marker);
  std::vector<std::uint64_t> axes = step.axis_indices;
  // The axes text is a fallback for steps without indices. "FSC-A vs CD4" is cut at " vs " and
  // each piece is matched to a channel name exactly.
  if (axes.empty() && step.axes) {
    std::string_view rest = *step.axes;
    for (;;) {
      const std::size_t at = rest.find(" vs ");
      const std::string_view piece = unicode::trim(rest.substr(0, at));
      std::optional<std::size_t> match;
      std::size_t matches = 0;
      for (std::size_t c = 0; c < channels.size(); ++c) {
        if (channels[c].name == piece) {
          match = c;
          ++matches;
        }
      }
      // A name shared by several channels is ambiguous and adds no axis, as does an unknown one.
      if (matches == 1) axes.push_back(*match);
      if (at == std::string_view::npos) break;
      rest = rest.substr(at + 4);
    }
  }
  for (const NameClaim& c : claims) {
    if (claim_shown_on_axes(panel.per_channel, axes, c.marker, c.level, claimed)) running.emplace(c.marker, c.level);
  }
  return running;
}

// Splits at the last space, dash or underscore, so "FSC-A" gives "fsc" with Area and "SSC 488-H"
// gives "ssc 488" with Height. The base is lowered so that two channels of one parameter compare
// equal whatever their case.
std::optional<std::pair<std::string, PulseMeasure>> split_pulse_suffix(std::string_view name) {
  const std::string_view trimmed = unicode::trim(name);
  const std::size_t at = trimmed.find_last_of(" -_");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string suffix = unicode::ascii_to_lower(trimmed.substr(at + 1));
  PulseMeasure measure;
  if (suffix == "a" || suffix == "area") {
    measure = PulseMeasure::Area;
  } else if (suffix == "h" || suffix == "height") {
    measure = PulseMeasure::Height;
  } else if (suffix == "w" || suffix == "width") {
    measure = PulseMeasure::Width;
  } else {
    return std::nullopt;
  }
  std::string base = unicode::ascii_to_lower(unicode::trim(trimmed.substr(0, at)));
  if (base.empty()) return std::nullopt;
  return std::pair{std::move(base), measure};
}

// Returns an empty string when no channel carries a marker; otherwise the text opens with a blank
// line and closes with the general rule on unannotated markers.
std::string panel_marker_notes(std::span<const PanelChannel> channels) {
  const PanelMarkers panel = panel_marker_sets(channels);
  if (panel.all.empty()) return {};
  std::vector<std::string> lines{"\n\nMarker notes:"};
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const MarkerSet& set = panel.per_channel[c];
    // A channel with one marker can show it by itself and needs no warning.
    if (set.size() < 2) continue;
    std::string example;
    // The example marker follows the order of the label, then of the name. The set's first element
    // serves when neither contains a CD name.
    if (auto from_label = parse_name_claims(channels[c].label); !from_label.empty()) {
      example = from_label.front().marker;
    } else if (auto from_name = parse_name_claims(channels[c].name); !from_name.empty()) {
      example = from_name.front().marker;
    } else {
      example = *set.begin();
    }
    lines.push_back(fmt::format(
        "- {} is a combined dump/lineage channel: it cannot show which of its markers is positive, so it cannot "
        "define {}+ (or any one of them) alone. Gate it only as a whole (e.g. 'Lin-').",
        fmt::format("[{}] {} ({})", c, channels[c].name, channels[c].label), example));
  }
  lines.emplace_back(
      "- A marker not annotated above (by the file or an analyst's alias) is not measured here: do not gate it on "
      "another channel; tell the user it is missing. If the user says an unlabelled channel carries it, ask them to "
      "set that channel's display name (Edit Parameter Names). A child gate's name may restate markers its parent "
      "gates selected.");
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// ---- lineage ----

ParentReference read_parent_reference(const Json& arguments) {
  // Both members stay unset for arguments that are not an object, and a missing, non-string or
  // blank value counts as not given.
  ParentReference reference;
  if (!arguments.is_object()) return reference;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const auto it = arguments.find(std::string(key));
    if (it == arguments.end() || !it->is_string()) return std::nullopt;
    const std::string_view trimmed = unicode::trim(it->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  };
  reference.id = text("parent_gate_id");
  reference.name = text("parent_gate_name");
  return reference;
}

// Lists the gate itself first and then its ancestors up to the root. The walk ends quietly at a
// parent id that matches no gate, so a lineage can be shorter than the real tree.
Lineage gate_lineage(const GateContextEntry& gate, std::span<const GateContextEntry> gates) {
  Lineage lineage;
  std::unordered_set<std::string> visited;
  const GateContextEntry* current = &gate;
  while (current) {
    // Parent links could form a loop; with A under B and B under A the walk stops after two steps.
    if (!visited.insert(current->id).second) break;
    lineage.push_back({current->name, current->axis_indices.value_or(std::vector<std::uint64_t>{}), current->axes});
    if (!current->parent_id || gates.empty()) break;
    const auto parent = std::ranges::find(gates, *current->parent_id, &GateContextEntry::id);
    current = parent == gates.end() ? nullptr : &*parent;
  }
  return lineage;
}

// There are three outcomes: no reference gives an empty lineage, meaning top level; a match gives
// its lineage; a failed lookup gives no lineage plus the text that was looked for. Callers must
// keep empty and absent apart.
ParentResolution resolve_parent_gate(const Json& arguments, std::span<const GateContextEntry> gates) {
  const ParentReference reference = read_parent_reference(arguments);
  if (!reference.id && !reference.name) return {Lineage{}, {}};
  if (reference.id) {
    const auto by_id = std::ranges::find(gates, *reference.id, &GateContextEntry::id);
    if (by_id != gates.end()) return {gate_lineage(*by_id, gates), {}};
  }
  // An unknown id does not fail at once: the given name is tried next, or the id itself as a name
  // when none was given.
  const std::string& lookup = reference.name ? *reference.name : *reference.id;
  const GateContextEntry* match = nullptr;
  std::size_t matches = 0;
  for (const GateContextEntry& gate : gates) {
    if (gate.name == lookup) {
      if (!match) match = &gate;
      ++matches;
    }
  }
  // Names need not be unique, and picking one of several equal names could attach the gate to the
  // wrong parent.
  if (matches == 1) return {gate_lineage(*match, gates), {}};
  return {std::nullopt, lookup};
}

// ---- refusals ----

namespace {

// Separates complaints about the name, parent or singlet channels from those about coordinates and
// other arguments; describe_rejection picks its heading and advice by this.
bool is_name_code(std::string_view code) {
  return (code.size() >= 7 && (code.starts_with("marker_") || code.starts_with("parent_"))) ||
         (code.size() >= 13 && code.starts_with("singlet_axes_"));
}

// Cuts at the first colon and leaves later ones in the second part; text without a colon gives an
// empty second part. The views point into the argument, which must outlive them.
std::pair<std::string_view, std::string_view> split_first_colon(std::string_view text) {
  const std::size_t at = text.find(':');
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

std::string sentence_for(std::string_view code) {
  // A code reads kind:detail, and for some kinds the detail is itself marker:channel.
  // "marker_not_on_gate_axes:CD4:FSC-A" gives marker CD4 and channel FSC-A, while the other kinds
  // print the detail whole.
  const auto [kind, detail] = split_first_colon(code);
  const auto [marker, channel] = split_first_colon(detail);
  if (kind == "parameter_out_of_range") {
    return fmt::format(
        "a channel index does not exist in this file ({}). Call list_parameters to see the valid indices.", detail);
  }
  if (kind == "coordinates_not_an_object") return "coordinates must be an object.";
  if (kind == "missing_y_parameter_index") return fmt::format("this gate type needs a y_parameter_index ({}).", detail);
  if (kind == "unknown_gate_type") return fmt::format("unknown gate type ({}).", detail);
  if (kind == "missing_coordinate") return fmt::format("a required coordinate is missing ({}).", detail);
  if (kind == "inverted_interval") {
    return fmt::format("the interval is inverted — min must be less than max ({}).", detail);
  }
  if (kind == "polygon_needs_3_vertices") return fmt::format("a polygon needs at least 3 vertices ({}).", detail);
  if (kind == "vertex_not_a_pair" || kind == "vertex_not_numeric") {
    return fmt::format("a polygon vertex is not a numeric [x, y] pair ({}).", detail);
  }
  if (kind == "coords_disjoint_from_data") {
    return fmt::format("the gate does not overlap the data at all ({}), so it would contain zero events.", detail);
  }
  if (kind == "coords_look_like_0_100_default") {
    return fmt::format(
        "the coordinates look like a 0-100 placeholder, but this channel's data does not run 0-100 ({}). Use the "
        "channel's real values.",
        detail);
  }
  if (kind == "marker_not_in_panel") {
    return fmt::format(
        "the name claims {0}, but no channel in this file is annotated {0}, so {0} is not measured here. This is "
        "final: do NOT retry it under another name or on another channel.",
        detail);
  }
  if (kind == "marker_not_on_gate_axes") {
    return fmt::format(
        "the name claims {0}, but the gate's channels ({1}) do not carry it and no parent gate selected it. Gate a "
        "marker on the channel list_parameters annotates with it, or, if this gate sits under a gate that selected "
        "{0}, set parent_gate_name to that gate.",
        marker, channel);
  }
  if (kind == "marker_only_in_combined_channel") {
    return fmt::format(
        "{0} is not measured on its own anywhere in this file: only {1}, a combined dump/lineage channel, carries "
        "it, and it cannot show which of its markers is positive. This is final: do NOT retry {0}+ under another "
        "name or on another channel. Only the whole cocktail can be gated, named so (e.g. 'Lin+' or 'Lin-').",
        marker, channel);
  }
  if (kind == "marker_in_combined_channel") {
    return fmt::format(
        "{} names several markers: it is a combined dump/lineage channel and cannot show which one is positive, so "
        "it cannot define {}+ on its own. Gate it only as a whole, named so (e.g. 'Lin+' or 'Lin-').",
        channel, marker);
  }
  if (kind == "singlet_axes_not_a_pulse_pair") {
    return fmt::format(
        "a singlet gate must plot one scatter (or DNA-dye) parameter's area against its height or width, e.g. FSC-A "
        "vs FSC-H or SSC-A vs SSC-W; {} is not such a pair.",
        detail);
  }
  if (kind == "parent_unresolved") {
    return fmt::format(
        "parent '{}' is neither a gate proposed earlier in this conversation nor exactly one existing gate, so the "
        "gate would have nothing to sit under. Set parent_gate_name to the EXACT name of a gate you proposed (or "
        "that list_gates shows), or omit it for a top-level gate.",
        detail);
  }
  // An unrecognised code is passed through as it is, so the refusal still shows its cause.
  return std::string(code);
}

}  // namespace

// Builds the refusal in order: a heading, one line per code, then advice. The advice depends on
// whether a marker is missing from the file and whether any code concerns something other than the
// name.
std::string describe_rejection(std::span<const std::string> codes) {
  const bool name_only = std::ranges::all_of(codes, [](const std::string& c) { return is_name_code(c); });
  const bool any_name = std::ranges::any_of(codes, [](const std::string& c) { return is_name_code(c); });
  std::vector<std::string> lines;
  if (name_only) {
    lines.emplace_back("The gate was NOT created: its name or channels do not match this panel.");
  } else if (any_name) {
    lines.emplace_back(
        "The gate was NOT created. Its arguments could not describe a usable gate, and its name or channels do not "
        "match this panel:");
  } else {
    lines.emplace_back("The gate was NOT created. Its arguments could not describe a usable gate:");
  }
  for (const std::string& code : codes) lines.push_back(fmt::format("  - {}", sentence_for(code)));

  std::vector<std::string_view> missing;
  for (const std::string_view code : codes) {
    constexpr std::string_view kNotInPanel = "marker_not_in_panel:";
    constexpr std::string_view kOnlyCombined = "marker_only_in_combined_channel:";
    if (code.starts_with(kNotInPanel)) {
      missing.push_back(code.substr(kNotInPanel.size()));
    } else if (code.starts_with(kOnlyCombined)) {
      // This kind carries the channel after the marker, and the summary line needs the marker
      // alone.
      missing.push_back(split_first_colon(code.substr(kOnlyCombined.size())).first);
    }
  }
  // A marker the file cannot show ends the attempt, so this advice replaces the renaming hint
  // below, which would invite another try.
  if (!missing.empty()) {
    lines.push_back(fmt::format("Not measured on its own in this file: {}.", fmt::join(missing, ", ")));
    lines.emplace_back(
        "Do not propose this gate again in any form. Tell the user plainly which marker is missing from this file and "
        "that populations defined by it cannot be gated here; then continue with any other requested gate this panel "
        "does measure, or finish your reply.");
  } else if (std::ranges::any_of(codes,
                                 [](const std::string& c) { return c.size() >= 7 && c.starts_with("marker_"); })) {
    lines.emplace_back(
        "Name a gate only after markers its own channels carry, or that its parent gates already selected (set "
        "parent_gate_name to that parent). If a requested marker is missing, or only inside a multi-marker channel, "
        "do not propose that gate at all: tell the user which marker is missing.");
  }
  // Fresh channel ranges help with coordinates and indices, not with a wrong name, so purely
  // name-related refusals leave this out.
  if (!name_only) {
    lines.emplace_back(
        "To fix this, call analyze_distributions with the channel indices you intend to gate, for example "
        "{\"parameter_indices\": [0, 1]}. It returns each channel's min, max and percentiles. Then call create_gate "
        "again with coordinates inside that range.");
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace morvantix::ai::gate_validation
