/*
 * Reads a request's free text for the analyst's own gating method and returns short notes on it. A
 * message is spaced at script boundaries and lower-cased, then looked at in three forms: words for
 * the whole-word lists, a blank-free string for the CJK terms, and code points for the number
 * scan. The lists hold lower-case entries compared byte by byte, so the normalising has to come
 * first. The channel-word test is shared by the axes, skipping and cut-off checks.
 */
#include "app/ai/request/user_method.hpp"

#include <algorithm>
#include <set>

#include "app/ai/request/word_tests.hpp"
#include "app/ai/tooling/gate_validation.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

namespace {

bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}
bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool ascii_alnum(char32_t c) { return ascii_digit(c) || ascii_letter(c); }

using gating_plan::text::contains;
using gating_plan::text::listed;

// ---- word lists of the method reader ----

constexpr std::string_view kControlWords[] = {"control",   "kontrol",    "controls",  "controle",  "kontroll",
                                              "kontrola",  "kontroli",   "kontrolu",  "unstained", "kontrolle",
                                              "contrôle",  "controles",  "controllo", "controlli", "kontrollen",
                                              "contrôles", "ungefärbten"};
constexpr std::string_view kUsageWords[] = {
    "using",     "use",       "used",      "based",     "against",       "relative",  "per",      "via",
    "with",      "according", "mit",       "anhand",    "basierend",     "gegen",     "verwende", "verwenden",
    "avec",      "selon",     "utilisant", "après",     "comparé",       "usando",    "con",      "basato",
    "basandosi", "rispetto",  "secondo",   "según",     "basado",        "basándose", "frente",   "com",
    "baseado",   "met",       "volgens",   "gebruik",   "gebruikmakend", "med",       "baseret",  "brug",
    "utifrån",   "baserat",   "använd",    "używając",  "podstawie",     "względem",  "użyj",     "pomocí",
    "podle",     "použij",    "vůči",      "koristeći", "pomoću",        "prema",     "uz"};
constexpr std::string_view kCjkControlTerms[] = {"コントロール", "対照", "对照", "대조"};
constexpr std::string_view kCjkUsageWords[] = {"使", "用", "基づ", "根据", "基于", "사용", "기반", "参照", "参考"};
constexpr std::string_view kHistogramWords[] = {"histogram",   "histograms",  "histogramm",  "istogramma",
                                                "histograma",  "histogramu",  "histogramme", "histogramie",
                                                "histogramem", "histogrammet"};
constexpr std::string_view kQuadrantWords[] = {"quadrant",   "kwadrant",   "kvadrant",  "quadrants", "quadrante",
                                               "quadranti",  "cuadrante",  "kwadranty", "kvadranty", "quadranten",
                                               "cuadrantes", "kwadranten", "kvadranter"};
constexpr std::string_view kJoiners[] = {"x",      "vs",     "mod",    "mot",  "gegen",   "tegen",   "proti",  "versus",
                                         "contre", "contro", "contra", "vůči", "against", "przeciw", "naspram"};
constexpr std::string_view kSkipWords[] = {"sin",  "sem",  "bez",   "skip",   "ohne",    "sans",
                                           "uden", "utan", "senza", "zonder", "without", "skipping"};
constexpr std::string_view kExistingWords[] = {
    "existing",    "existant",    "existante",  "existants",    "esistente",  "esistenti",   "existente", "bestaande",
    "befintlig",   "vorhandene",  "bestehende", "existantes",   "existentes", "befintliga",  "postojeće", "postojeći",
    "vorhandenen", "bestehenden", "istniejące", "eksisterende", "existující", "istniejących"};
// Each phrase holds a blank, so it can match only in the text that keeps its blanks, not in the
// blank-free form.
constexpr std::string_view kExistingPhrases[] = {"my gate",    "my own",      "my current",
                                                 "mes portes", "meine gates", "mis puertas"};
constexpr std::string_view kComparisonWords[] = {
    "above",     "below",    "over",          "under",     "greater",    "less",     "higher", "lower",     "exceeding",
    "exceeds",   "cut",      "cutoff",        "threshold", "thresholds", "cutpoint", "über",   "unter",     "oberhalb",
    "unterhalb", "schwelle", "schwellenwert", "grenze",    "dessus",     "dessous",  "seuil",  "supérieur", "inférieur",
    "sopra",     "sotto",    "soglia",        "superiore", "inferiore",  "encima",   "debajo", "umbral",    "mayor",
    "menor",     "acima",    "abaixo",        "limiar",    "maior",      "boven",    "onder",  "drempel",   "groter",
    "kleiner",   "tærskel",  "større",        "mindre",    "över",       "tröskel",  "större", "powyżej",   "poniżej",
    "próg",      "progiem",  "nad",           "pod",       "práh",       "prahem",   "větší",  "menší",     "iznad",
    "ispod",     "prag"};
// Matched as the end of a word: CJK text has no blanks, so a comparison just before a number may
// close a longer run.
constexpr std::string_view kComparisonEndings[] = {"超过", "大于", "小于", "低于", "高于", "阈值", "閾値", "임계값"};
constexpr std::string_view kAfterNumberWords[] = {"以上", "以下", "未満", "超", "이상", "이하", "초과", "미만"};
// Words the backward walk may step over between a number and its comparison or channel, as in
// "above about 500". The "a" also steps over the end of "fsc-a".
constexpr std::string_view kFillerWords[] = {
    "a",   "at",  "of",  "to", "à",  "de",   "di",  "na",  "od",    "bei",    "von",    "als",          "que",
    "del", "van", "dan", "på", "än", "than", "niż", "než", "about", "around", "approx", "approximately"};

// ---- the cut-off scan ----

struct MethodToken {
  enum class Kind { Number, Sign, Word } kind;
  std::size_t digits = 0;  // a number's digits before its first "." or ","
  std::string text;        // a word
};

// Splits the text into numbers, comparison signs and words; other characters are dropped and only
// end a token. Digits inside a word stay there: "cd4" is one word, while "4a" is a number and the
// word "a".
std::vector<MethodToken> method_tokens(std::u32string_view n) {
  std::vector<MethodToken> tokens;
  std::size_t i = 0;
  while (i < n.size()) {
    const char32_t c = n[i];
    if (ascii_digit(c)) {
      std::size_t digits = 0;
      bool separated = false;
      std::size_t j = i;
      while (j < n.size() && (ascii_digit(n[j]) || n[j] == U'.' || n[j] == U',')) {
        // The first separator stops the digit count but not the number: "1200" has 4 digits,
        // "12.5" has 2 and "1,200" has 1.
        if (n[j] == U'.' || n[j] == U',') separated = true;
        else if (!separated) ++digits;
        ++j;
      }
      // Takes "1e5" or "10^4" as one number; otherwise the exponent would become a token of its
      // own. The digit count stays that of the part before it, 2 for "10^4".
      if (j + 1 < n.size() && (n[j] == U'e' || n[j] == U'^') && ascii_digit(n[j + 1])) {
        j += 1;
        while (j < n.size() && ascii_digit(n[j])) ++j;
      }
      tokens.push_back({MethodToken::Kind::Number, digits, {}});
      i = j;
    } else if (std::u32string_view(U"<=>~≥≤≈").find(c) != std::u32string_view::npos) {
      tokens.push_back({MethodToken::Kind::Sign, 0, {}});
      ++i;
    } else if (ascii_letter(c) || (c >= 0x80 && unicode::is_alphanumeric(c))) {
      // The first character fixes the script, and the word ends where it changes. This also parts
      // CJK from accented letters, which the spacing step leaves joined.
      const bool cjk = is_cjk(c);
      std::size_t j = i + 1;
      while (j < n.size() && (ascii_alnum(n[j]) || (n[j] >= 0x80 && unicode::is_alphanumeric(n[j]))) &&
             is_cjk(n[j]) == cjk) {
        ++j;
      }
      tokens.push_back({MethodToken::Kind::Word, 0, unicode::from_code_points(n.substr(i, j - i))});
      i = j;
    } else {
      ++i;
    }
  }
  return tokens;
}

using gating_plan::is_channel_word;

// Tells whether a number in the text is used as a cut-off. Each number is judged by the word after
// it, then by up to three tokens before it, nearest first: in "cd4 above 500" the walk from 500
// meets "above". Expects lower-case text, as the lists are.
bool states_cut_off(std::u32string_view n) {
  const auto tokens = method_tokens(n);
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind != MethodToken::Kind::Number) continue;
    if (k + 1 < tokens.size() && tokens[k + 1].kind == MethodToken::Kind::Word &&
        std::ranges::any_of(kAfterNumberWords, [&](std::string_view w) { return tokens[k + 1].text.starts_with(w); })) {
      return true;
    }
    bool skipped = false;
    // looked < k keeps k - 1 - looked from wrapping below zero. Fillers use up the three steps as
    // well.
    for (std::size_t looked = 0; looked < 3 && looked < k; ++looked) {
      const MethodToken& t = tokens[k - 1 - looked];
      if (t.kind == MethodToken::Kind::Sign) return true;
      if (t.kind == MethodToken::Kind::Number) break;
      if (listed(kComparisonWords, t.text)) return true;
      if (std::ranges::any_of(kComparisonEndings, [&](std::string_view e) { return t.text.ends_with(e); })) return true;
      if (is_channel_word(t.text)) {
        // A number right after a channel counts from three digits up: "cd4 250" is a cut-off, "cd4
        // 25" is not. A filler between them lifts that limit, so "cd4 at 25" counts.
        if (skipped || tokens[k].digits > 2) return true;
        break;
      }
      if (listed(kFillerWords, t.text)) {
        skipped = true;
        continue;
      }
      // Any other word breaks the link: in "above all 5 tubes", "all" stops the walk before
      // "above" is seen.
      break;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> claimed_marker_names(std::string_view text) {
  // The set drops repeats and orders by bytes, so "CD19" comes before "CD4".
  std::set<std::string> names;
  for (auto& claim : gate_validation::parse_name_claims(text)) names.insert(std::move(claim.marker));
  return {names.begin(), names.end()};
}

namespace gating_plan {

bool is_channel_word(std::string_view word) {
  // Counts code points rather than bytes. "cd" alone fails here, "cd4" and "cd45ra" pass, and
  // "CD4" fails below because only lower case is compared.
  if (unicode::to_code_points(word).size() < 3) return false;
  if (word.starts_with("cd") && word.size() > 2 && word[2] >= '0' && word[2] <= '9') return true;
  return word.starts_with("fsc") || word.starts_with("ssc");
}

std::string space_script_boundaries(std::string_view text) {
  const std::u32string chars = unicode::to_code_points(text);
  std::u32string out;
  out.reserve(chars.size() + 8);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i > 0) {
      const char32_t a = chars[i - 1];
      const char32_t b = chars[i];
      // "使用FMO" becomes "使用 FMO", which lets "fmo" be found as a whole word after lower-casing.
      if ((is_cjk(a) && ascii_alnum(b)) || (ascii_alnum(a) && is_cjk(b))) out.push_back(U' ');
    }
    out.push_back(chars[i]);
  }
  return unicode::from_code_points(out);
}

std::vector<std::string> read_user_method(std::string_view message) {
  std::string lowered = unicode::to_lower(space_script_boundaries(message));
  std::u32string n = unicode::to_code_points(lowered);
  std::ranges::replace(n, U'\u2212', U'-');
  const std::string n_text = unicode::from_code_points(n);
  const std::vector<std::string> w = gate_validation::split_message_words(n_text);
  std::string c;
  // Dropping single bytes is sound in UTF-8, since a blank's byte never occurs inside a longer
  // character. This also takes out the blanks added at script boundaries.
  for (char ch : n_text) {
    if (ch != ' ') c.push_back(ch);
  }
  const auto any_word = [&](auto& list) {
    return std::ranges::any_of(w, [&](const std::string& word) { return listed(list, word); });
  };
  const auto c_has = [&](auto& list) {
    return std::ranges::any_of(list, [&](std::string_view term) { return contains(c, term); });
  };

  std::vector<std::string> notes;
  bool control = false;
  // Looks back only: in "based on the control", "based" stands three words before and sets the
  // note, while "control" alone does not. back <= k keeps the index from going below the first
  // word.
  for (std::size_t k = 0; k < w.size() && !control; ++k) {
    if (!listed(kControlWords, w[k])) continue;
    for (std::size_t back = 1; back <= 4 && back <= k; ++back) {
      if (listed(kUsageWords, w[k - back])) control = true;
    }
  }
  // CJK terms are tested as substrings, with no regard to distance or order between the control
  // term and the usage word.
  if (!control && c_has(kCjkControlTerms) && c_has(kCjkUsageWords)) control = true;
  if (!control) {
    control = std::ranges::any_of(w, [](const std::string& word) {
      return word == "fmo" || word == "fmos" || word == "isotype" || word == "isotypes";
    });
  }
  if (control) notes.emplace_back("a control");
  if (any_word(kHistogramWords) || contains(c, "ヒストグラム") || contains(c, "直方图") || contains(c, "히스토그램")) {
    notes.emplace_back("a histogram");
  }
  if (any_word(kQuadrantWords) || contains(c, "象限") || contains(c, "사분면")) notes.emplace_back("quadrants");
  // The sign is enough by itself; without it, a joiner must stand directly between two channel
  // words, as in "cd4 vs cd8".
  bool axes = contains(n_text, "×");
  for (std::size_t k = 0; k + 2 < w.size() && !axes; ++k) {
    axes = is_channel_word(w[k]) && listed(kJoiners, w[k + 1]) && is_channel_word(w[k + 2]);
  }
  if (axes) notes.emplace_back("its own axes");
  bool skip = false;
  for (std::size_t k = 0; k < w.size() && !skip; ++k) {
    if (!listed(kSkipWords, w[k])) continue;
    // Looks up to three words ahead: "skip the lymphocyte gate" reaches "gate" at the third. The
    // stem "gat" covers "gates" and "gating" too.
    for (std::size_t ahead = 1; ahead <= 3 && k + ahead < w.size(); ++ahead) {
      const std::string& next = w[k + ahead];
      if (is_channel_word(next) || (unicode::to_code_points(next).size() >= 3 && next.starts_with("gat"))) skip = true;
    }
  }
  if (skip) notes.emplace_back("skipping a parent gate");
  if (states_cut_off(n)) notes.emplace_back("its own numbers");
  if (any_word(kExistingWords) || contains(c, "既存") || contains(c, "现有") || contains(c, "已有") ||
      contains(c, "기존") ||
      std::ranges::any_of(kExistingPhrases, [&](std::string_view p) { return contains(n_text, p); })) {
    notes.emplace_back("its existing gates");
  }
  return notes;
}

}  // namespace gating_plan
}  // namespace morvantix::ai
