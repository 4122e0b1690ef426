// The gating request of a chat message: the populations, further markers, subsets and
// quality-control steps it asks for. Words are tested against fixed tables in the European
// languages; Japanese, Chinese and Korean forms are searched in the text itself. A word with a
// negation just before it ("no singlets", "without the live gate") does not count.
#include <fmt/format.h>

#include <algorithm>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/ai/gating_plan/gating_plan.hpp"
#include "app/ai/request/word_tests.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::gating_plan {

namespace {

using namespace text;  // the word and phrase tests

using Words = std::vector<std::string>;

// ---- word tables ----

constexpr std::string_view kCancelWords[] = {
    "delete",    "remove",  "rename",  "explain",  "undo",     "lösche",    "löschen", "umbenennen", "supprime",
    "supprimer", "renomme", "elimina", "eliminar", "renombra", "rinomina",  "excluir", "verwijder",  "hernoem",
    "slet",      "omdøb",   "usuń",    "smaż",     "smaž",     "přejmenuj", "obriši",  "preimenuj"};
// Searched as substrings of the lower-cased message rather than compared word by word, because
// these scripts put no blanks between words.
constexpr std::string_view kCancelPhrases[] = {"削除", "名前を変更", "删除", "重命名", "삭제", "이름 변경"};
// Articles and short particles that is_negated steps over, so that "without the live gate" still
// negates "live". A skipped filler uses up one of the three places looked at.
constexpr std::string_view kRequestFillerWords[] = {"a",   "o",   "an",  "de",  "le",  "la",  "el",  "il",  "lo",
                                                    "os",  "as",  "en",  "et",  "the", "any", "der", "die", "das",
                                                    "den", "les", "los", "las", "gli", "het", "een", "ett"};
constexpr std::string_view kNegationWords[] = {
    "without", "no",   "not",    "skip",   "don't", "dont", "never", "w/o",  "except", "excluding", "omit",
    "ohne",    "kein", "keine",  "keinen", "nicht", "sans", "pas",   "sin",  "senza",  "non",       "sem",
    "não",     "nao",  "zonder", "geen",   "uden",  "ikke", "utan",  "inte", "bez",    "nie",       "ne",
};
constexpr std::string_view kLiveWords[] = {
    "live",   "vive",   "vivi", "zywe",    "vivas",   "vivos",   "żywe",    "žive",     "living",   "viable",
    "lebend", "vivant", "živé", "lebende", "vivants", "levende", "levande", "lebenden", "vivantes", "viability"};
constexpr std::string_view kLiveScriptForms[] = {"生細胞", "活细胞", "생세포"};
// Stems are compared with the start of a word, so one entry covers the endings of its language:
// "lymphocyt" takes "lymphocyte" and "lymphocytes".
constexpr std::string_view kLymphocyteStems[] = {"lymphocyt", "lymphozyt", "linfocit", "linfócit",
                                                 "lymfocyt",  "limfocyt",  "limfocit", "lymphs"};
constexpr std::string_view kLymphocyteScriptForms[] = {"リンパ球", "淋巴细胞", "림프구"};
// Written without a blank and in lower case because they are searched in the lower-cased text
// after its blanks are taken out. The script spacing has put one between "nk" and the next
// character by then.
constexpr std::string_view kNkScriptForms[] = {"nk細胞", "nk细胞", "nk세포"};
// Beginnings of the words that may stand next to a lone "t" or "b". The lymphocyte stems are among
// them, so "t lymphocytes" names T cells just as "t cells" does.
constexpr std::string_view kCellWords[] = {"cell", "zell",  "célul", "celul", "komórk", "komork", "buňk",
                                           "bunk", "ćelij", "celij", "lymph", "lymfo",  "linfo",  "limfo"};
// These count only between two marker tokens, as in "cd27 vs cd45ra"; that is why a word as short
// as "x" can be listed.
constexpr std::string_view kVersusWords[] = {"x",      "vs",    "mod",     "mot",     "gegen",
                                             "tegen",  "proti", "versus",  "contre",  "contro",
                                             "contra", "vůči",  "against", "przeciw", "naspram"};
constexpr std::string_view kMemoryScriptForms[] = {"メモリー", "メモリ", "ナイーブ", "記憶",
                                                   "记忆",     "初始",   "기억",     "나이브"};
constexpr std::string_view kTregStems[] = {"treg", "regulat", "régulat", "regolat", "regulador", "regulač"};
constexpr std::string_view kTregScriptForms[] = {"制御性", "调节性", "조절"};
// A quadrant word asks for a subset only when the message also names a pair of markers, since the
// pair supplies the two axes.
constexpr std::string_view kRequestQuadrantWords[] = {
    "quadrant",  "kwadrant",  "kvadrant",   "quadrants",  "quadrante",  "quadranti", "cuadrante",
    "kwadranty", "kvadranty", "quadranten", "cuadrantes", "kwadranten", "kvadranter"};
constexpr std::string_view kQuadrantScriptForms[] = {"象限", "사분면"};
// Used as word beginnings, and the table entry itself is recorded: "tregs" becomes the marker text
// "treg". The table order is the order in which they follow the claims in the request's markers.
constexpr std::string_view kCellTypeWords[] = {"treg",      "regulatory", "naive",      "memory",   "effector",
                                               "dendritic", "neutrophil", "eosinophil", "basophil", "granulocyte",
                                               "plasma",    "mait",       "ilc",        "leukocyte"};

// The two spans are tested differently: stems against the start of each word, with the negation
// test, and script forms anywhere in the text without white space, with no negation test. Both
// only view the static tables below.
struct Vocabulary {
  std::span<const std::string_view> stems;
  std::span<const std::string_view> script_forms;
};

constexpr std::string_view kSingletStems[] = {"singlet",  "singulet", "singolett", "einzelzell",
                                              "singlety", "singleti", "singleto"};
constexpr std::string_view kSingletForms[] = {"シングレット", "单细胞门", "单个细胞", "싱글렛"};
constexpr std::string_view kDoubletStems[] = {"doublet", "dublett", "doblet", "doppiett", "duplet", "dublet"};
constexpr std::string_view kDoubletForms[] = {"ダブレット", "双联体", "더블렛"};
constexpr std::string_view kScatterStems[] = {"debris",  "débris", "scatter",   "intact",
                                              "trümmer", "detrit", "streulicht"};
constexpr std::string_view kScatterForms[] = {"デブリ", "碎片", "잔해"};
constexpr std::string_view kMonocyteStems[] = {"monocyt", "monozyt", "monocit", "monócit"};
constexpr std::string_view kMonocyteForms[] = {"単球", "单核细胞", "단핵구"};
constexpr Vocabulary kSinglets{kSingletStems, kSingletForms};
constexpr Vocabulary kDoublets{kDoubletStems, kDoubletForms};
constexpr Vocabulary kScatter{kScatterStems, kScatterForms};
constexpr Vocabulary kMonocytes{kMonocyteStems, kMonocyteForms};

// Compared as whole words, unlike the stems that follow, so that a short form such as "tcm" or
// "naiv" does not match every longer word beginning with it.
constexpr std::string_view kMemoryExactWords[] = {"tcm", "emra", "tscm", "naiv", "temra", "naïf", "naïve", "naïfs"};
constexpr std::string_view kMemoryStems[] = {"memory",  "naive",   "naieve",   "naïeve",     "memoria",
                                             "memória", "mémoire", "geheugen", "gedächtnis", "hukommelse",
                                             "minne",   "pamięci", "paměťov",  "memorijsk",  "naiwn",
                                             "naivn",   "naiva",   "naivní",   "virgen",     "vírgen"};

// Markers that a positive claim turns into a population, and those a subset already stands for.
constexpr std::string_view kPopulationMarkers[] = {"CD3", "CD4", "CD8", "CD19", "CD20", "CD56", "CD14", "CD16"};
// Upper case and without a level, the shape is_extra_marker reduces a marker text to before it
// looks here.
constexpr std::string_view kSubsetMarkers[] = {"CD27", "CD45RA", "CCR7", "CD62L", "CD25", "CD127", "CD45RO"};
constexpr std::string_view kSubsetWords[] = {"treg", "naive", "memory", "effector", "regulatory"};

// The word at i has a negation among the (at most three) words before it, fillers skipped.
bool is_negated(const Words& words, std::size_t i) {
  // The nearest word that is not a filler decides. For "no t cells" at "t", the first step back
  // finds "no" and gives true; for "no singlets but live" at "live", it finds "but" and gives
  // false, so the "no" does not reach past it.
  for (std::size_t back = 1; back <= 3; ++back) {
    if (back > i) return false;
    const std::string& word = words[i - back];
    if (listed(kRequestFillerWords, word)) continue;
    return listed(kNegationWords, word);
  }
  return false;
}

// Returns positions rather than a yes or no because callers go on to test the neighbours and the
// negation of each hit.
template <class List>
std::vector<std::size_t> word_prefix_indices(const Words& words, const List& stems) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (begins_with_any(words[i], stems)) indices.push_back(i);
  }
  return indices;
}

// One mention without a negation is enough: a negated mention elsewhere in the message does not
// cancel it.
template <class Test>
bool some_word_not_negated(const Words& words, Test test) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (test(words[i]) && !is_negated(words, i)) return true;
  }
  return false;
}

bool mentions_vocabulary(const Words& words, std::string_view no_white_space, const Vocabulary& vocabulary) {
  if (some_word_not_negated(words, [&](const std::string& w) { return begins_with_any(w, vocabulary.stems); })) {
    return true;
  }
  return contains_any(no_white_space, vocabulary.script_forms);
}

// T cells for "t", B cells for "b": "t cells", "células t", "t-zellen", or "T細胞" (but not NKT).
bool mentions_lineage_cells(const Words& words, std::string_view no_white_space, std::string_view letter) {
  const std::string hyphened = fmt::format("{}-", letter);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool next = i + 1 < words.size();
    // The lone letter must be followed by a cell word, and an "nk" before it rules it out: in "nk
    // t cells" the "t" belongs to NK-T, not to T cells in general.
    const bool separate = w == letter && next && begins_with_any(words[i + 1], kCellWords) &&
                          !(i > 0 && words[i - 1] == "nk");
    // The order of the Romance languages, "células t". The negation is then looked for before the
    // cell word, because i stands on that word and not on the letter.
    const bool after = w.size() >= 4 && begins_with_any(w, kCellWords) && next && words[i + 1] == letter;
    // Needs at least four bytes after the hyphen: "t-zellen" leaves "zellen", which begins with
    // "zell" and passes.
    const bool joined = w.starts_with(hyphened) && w.size() - hyphened.size() >= 4 &&
                        begins_with_any(std::string_view(w).substr(hyphened.size()), kCellWords);
    if ((separate || after || joined) && !is_negated(words, i)) return true;
  }
  // The letter and the script word are searched joined, which works because the caller passes text
  // from which the inserted blanks were removed. "nkt細胞" contains "t細胞", hence the second search
  // that rules it out.
  for (std::string_view suffix : {"細胞", "细胞", "세포"}) {
    const std::string form = fmt::format("{}{}", letter, suffix);
    if (contains(no_white_space, form) && !contains(no_white_space, fmt::format("nk{}", form))) return true;
  }
  return false;
}

// An index past the end gives false, so callers may ask about the character after a prefix without
// checking the length.
bool ascii_digit_at(std::string_view word, std::size_t i) {
  return i < word.size() && word[i] >= '0' && word[i] <= '9';
}

// Expects lower-case words. Only the digit straight after the prefix is tested, so "cd45ra" and
// "cd4+" pass while "cdc" does not.
bool is_marker_token(std::string_view word) {
  for (std::string_view prefix : {"cd", "ccr", "cxcr"}) {
    if (word.starts_with(prefix) && ascii_digit_at(word, prefix.size())) return true;
  }
  return false;
}

// Trailing signs go first, then the level letters, then the rest is put in upper case: "cd25hi+"
// becomes "cd25hi", "cd25" and finally "CD25". The result can be compared with the names in the
// marker tables.
std::string canonical_marker(std::string_view token) {
  std::string t(token);
  for (;;) {
    if (!t.empty() && (t.back() == '+' || t.back() == '-')) {
      t.pop_back();
    } else if (t.ends_with("\u2212")) {
      // The minus sign takes several bytes in UTF-8, so its whole length is cut off; removing one
      // byte would leave a broken character.
      t.resize(t.size() - std::string_view("\u2212").size());
    } else {
      break;
    }
  }
  while (t.ends_with("lo")) t.resize(t.size() - 2);
  while (t.ends_with("hi")) t.resize(t.size() - 2);
  return unicode::ascii_to_upper(t);
}

// Gives the first pair found, X axis first. The slash form is tried over the whole message before
// the three-word form: "cd45ra/ccr7" gives CD45RA and CCR7, and "cd27 vs cd45ra" gives CD27 and
// CD45RA.
std::optional<std::pair<std::string, std::string>> marker_pair(const Words& words) {
  for (const std::string& w : words) {
    const std::size_t slash = w.find('/');
    if (slash == std::string::npos) continue;
    const std::string_view left = std::string_view(w).substr(0, slash);
    const std::string_view right = std::string_view(w).substr(slash + 1);
    if (is_marker_token(left) && is_marker_token(right))
      return std::pair{canonical_marker(left), canonical_marker(right)};
  }
  // The bound is written as i + 2 < size because size - 2 would wrap round to a huge number for a
  // message of fewer than two words.
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (is_marker_token(words[i]) && listed(kVersusWords, words[i + 1]) && is_marker_token(words[i + 2])) {
      return std::pair{canonical_marker(words[i]), canonical_marker(words[i + 2])};
    }
  }
  return std::nullopt;
}

// Tells whether a marker still says something the subsets do not. "CD127lo" is reduced to "CD127",
// a subset marker, and gives false; "CD38+" is reduced to "CD38" and gives true unless a subset's
// pair has CD38 as an axis.
bool is_extra_marker(std::string_view marker, std::span<const PlanSubset> subsets) {
  if (listed(kSubsetWords, marker)) return false;
  std::string stripped(marker);
  while (!stripped.empty() && (stripped.back() == '-' || stripped.back() == '+')) stripped.pop_back();
  while (stripped.ends_with("lo")) stripped.resize(stripped.size() - 2);
  if (listed(kSubsetMarkers, stripped)) return false;
  return std::ranges::none_of(subsets, [&](const PlanSubset& s) {
    return s.pair && (s.pair->first == stripped || s.pair->second == stripped);
  });
}

// Filters whole code points, not bytes, so characters of several bytes stay intact.
std::string without_characters(std::string_view text, bool (*drop)(char32_t)) {
  std::u32string kept;
  for (char32_t c : unicode::to_code_points(text)) {
    if (!drop(c)) kept.push_back(c);
  }
  return unicode::from_code_points(kept);
}

}  // namespace

std::optional<PlanRequest> parse_plan_request(std::string_view message) {
  if (message.empty()) return std::nullopt;
  // Normalisation: script boundaries spaced, lower case, minus signs as hyphens.
  const std::string spaced = space_script_boundaries(message);
  // With U+2212 turned into a hyphen, "cd4−" and "cd4-" read alike in the word tests. The claims
  // further down are read from the spaced text instead, which keeps its case and its minus signs.
  std::u32string lowered = unicode::to_code_points(unicode::to_lower(spaced));
  std::ranges::replace(lowered, U'\u2212', U'-');
  const std::string normalised = unicode::from_code_points(lowered);
  const Words words = gate_validation::split_message_words(normalised);
  // Two squeezed texts: this one loses only the plain blank, the next one all white space, line
  // breaks included. Script forms are searched in them because the boundary spacing may have split
  // a form such as "nk細胞".
  const std::string no_blanks = without_characters(normalised, [](char32_t c) { return c == U' '; });
  const std::string no_white_space = without_characters(normalised, unicode::is_white_space);
  const auto word_is = [&](std::size_t i, std::string_view w) { return i < words.size() && words[i] == w; };

  // A request to delete, undo, rename, remove or explain starts no plan.
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Tested without regard to negation: "don't remove the live gate" starts no plan either.
    if (listed(kCancelWords, words[i])) return std::nullopt;
    // Swedish verbs of two words, "ta bort" and "byt namn". Their first words are common on their
    // own, so both must stand side by side.
    if ((words[i] == "ta" && word_is(i + 1, "bort")) || (words[i] == "byt" && word_is(i + 1, "namn"))) {
      return std::nullopt;
    }
  }
  if (contains_any(normalised, kCancelPhrases)) return std::nullopt;

  PlanRequest request;
  // Quality-control steps.
  bool dead_exclusion = contains(normalised, "dead cell exclusion");
  for (std::size_t i = 0; i < words.size() && !dead_exclusion; ++i) {
    // Excluding dead cells is the same step as a live gate, so "exclude dead cells" sets the live
    // flag though no live word occurs.
    dead_exclusion = words[i].starts_with("exclud") && word_is(i + 1, "dead");
  }
  // Doublet words ask for the singlet step too, since separating the two is one gate.
  request.singlets = mentions_vocabulary(words, no_white_space, kSinglets) ||
                     mentions_vocabulary(words, no_white_space, kDoublets);
  request.live = some_word_not_negated(words, [](const std::string& w) { return listed(kLiveWords, w); }) ||
                 dead_exclusion || contains_any(no_blanks, kLiveScriptForms);
  for (std::size_t i : word_prefix_indices(words, kLymphocyteStems)) {
    // A lymphocyte word beside a lone "t" or "b", as in "t lymphocytes" or "linfociti t", names a
    // lineage and not the scatter gate. The search goes on to the next such word, which may still
    // ask for it.
    const bool lineage_next = word_is(i + 1, "b") || word_is(i + 1, "t");
    const bool lineage_before = i > 0 && (words[i - 1] == "t" || words[i - 1] == "b");
    if (is_negated(words, i) || lineage_next || lineage_before) continue;
    request.scatter = PlanScatter::Lymphocytes;
    break;
  }
  // Lymphocytes win over the general scatter words: "scatter gate on lymphocytes" gives
  // Lymphocytes, and Cells is tried only when no lymphocyte form was found.
  if (!request.scatter) {
    if (contains_any(no_blanks, kLymphocyteScriptForms)) {
      request.scatter = PlanScatter::Lymphocytes;
    } else if (mentions_vocabulary(words, no_white_space, kScatter)) {
      request.scatter = PlanScatter::Cells;
    }
  }

  // Claims and lineage words.
  using gate_validation::ExpressionLevel;
  const gate_validation::ClaimSet claims = name_claim_set(spaced);
  const auto claims_at = [&](std::string_view marker, ExpressionLevel level) {
    return claims.contains({std::string(marker), level});
  };
  const auto positive = [&](std::string_view marker) { return claims_at(marker, ExpressionLevel::Positive); };
  const auto negative = [&](std::string_view marker) { return claims_at(marker, ExpressionLevel::Negative); };

  bool nk_t = std::ranges::any_of(
      words, [](const std::string& w) { return w == "nkt" || w == "nk-t" || w.starts_with("nkt-"); });
  for (std::size_t i = 0; i < words.size() && !nk_t; ++i) nk_t = words[i] == "nk" && word_is(i + 1, "t");
  // CD3 and CD56 claimed together mean NK-T even without the name.
  if (!nk_t) nk_t = positive("CD3") && positive("CD56");
  bool nk = false;
  // Must come after nk_t is settled. "nk-t" also starts with "nk-", and CD56 is positive on both
  // kinds, so without this guard an NK-T request would add NK as well.
  if (!nk_t) {
    nk = some_word_not_negated(words,
                               [](const std::string& w) { return w == "nk" || w == "nks" || w.starts_with("nk-"); }) ||
         contains(normalised, "natural killer") || contains_any(no_blanks, kNkScriptForms) || positive("CD56");
  }
  const bool t_cells = mentions_lineage_cells(words, no_white_space, "t");

  // Populations.
  auto& populations = request.populations;
  const auto has_population = [&](std::string_view name) { return listed(populations, name); };
  const bool double_negative = negative("CD4") && negative("CD8");
  // A claim of CD3- shuts out the three T-cell populations here: a message claiming CD3- and CD56+
  // gives NK alone.
  if (!negative("CD3")) {
    if (positive("CD4") && !double_negative) populations.emplace_back("CD4-T");
    if (positive("CD8") && !double_negative) populations.emplace_back("CD8-T");
    // CD3 is added only when nothing narrower was: claims of CD3+ and CD4+ give CD4-T alone. With
    // CD4- and CD8- both claimed, the two narrower names are held back and CD3+ gives CD3.
    if (populations.empty() && !nk_t && (positive("CD3") || (t_cells && !nk))) populations.emplace_back("CD3");
  }
  if (nk_t) populations.emplace_back("NK-T");
  if (nk) populations.emplace_back("NK");
  if (mentions_lineage_cells(words, no_white_space, "b") || positive("CD19") || positive("CD20")) {
    populations.emplace_back("B-cell");
  }
  if (mentions_vocabulary(words, no_white_space, kMonocytes) || positive("CD14")) populations.emplace_back("Monocyte");

  // Subsets.
  const auto pair = marker_pair(words);
  const bool memory = some_word_not_negated(words,
                                            [](const std::string& w) {
                                              return listed(kMemoryExactWords, w) || begins_with_any(w, kMemoryStems);
                                            }) ||
                      contains_any(no_white_space, kMemoryScriptForms);
  bool tregs = false;
  for (std::size_t i : word_prefix_indices(words, kTregStems)) tregs = tregs || !is_negated(words, i);
  if (!tregs) tregs = contains_any(no_white_space, kTregScriptForms);
  const bool quadrants = pair && (std::ranges::any_of(
                                      words, [](const std::string& w) { return listed(kRequestQuadrantWords, w); }) ||
                                  contains_any(no_white_space, kQuadrantScriptForms));
  // Order matters from here to the end of the block: axes leave the populations first, then the
  // parents are chosen from what remains, and the chosen parents are put back if absent.
  if (memory || tregs || quadrants) {
    if (pair) {
      const auto names = [&](std::string_view marker) { return pair->first == marker || pair->second == marker; };
      // A marker that is an axis of the pair is there to be split, not gated on beforehand, so the
      // population its claim produced is dropped.
      if (names("CD4")) std::erase(populations, std::string_view("CD4-T"));
      if (names("CD8")) std::erase(populations, std::string_view("CD8-T"));
    }
    std::vector<std::string_view> parents;
    for (std::string_view p : populations) {
      if (p == "CD3" || p == "CD4-T" || p == "CD8-T") parents.push_back(p);
    }
    // Tregs replace whatever parents were collected. They are taken from CD4-T, except when CD8-T
    // is requested and CD4-T is not.
    if (tregs) {
      const bool cd8_only = listed(parents, "CD8-T") && !listed(parents, "CD4-T");
      // The list becomes a single parent, so a Treg request makes exactly one subset even when
      // several T-cell populations are named.
      parents = {cd8_only ? std::string_view("CD8-T") : std::string_view("CD4-T")};
    } else if (parents.empty() && (t_cells || memory || positive("CD3"))) {
      parents = {"CD3"};
    }
    // Keeps the rule that a subset's parent is also among the populations: "memory cells" alone
    // adds CD3 as well as a subset under it.
    for (std::string_view p : parents) {
      if (!has_population(p)) populations.push_back(p);
    }
    // Tregs come before memory and memory before a plain split, so "memory tregs" gives one Tregs
    // subset and no Memory one.
    const PlanSubsetKind kind = tregs ? PlanSubsetKind::Tregs : memory ? PlanSubsetKind::Memory : PlanSubsetKind::Split;
    // Only a Split can arrive here without a parent, since Tregs and memory have been given one
    // above. "cd27 vs cd38 quadrants" with no T-cell word or claim is such a case.
    if (parents.empty()) {
      request.subsets.push_back({pair, std::nullopt, kind});
    } else {
      // One subset for each parent, with the same pair and kind: memory cells of both CD4-T and
      // CD8-T make two entries.
      for (std::string_view p : parents) request.subsets.push_back({pair, p, kind});
    }
  }

  // Further markers.
  auto& markers = request.markers;
  for (const auto& [marker, level] : claims) {
    if (level == ExpressionLevel::Positive && listed(kPopulationMarkers, marker)) continue;
    // NK already implies CD3-, so repeating it as a further marker would add nothing.
    if (level == ExpressionLevel::Negative && marker == "CD3" && nk) continue;
    const std::string_view suffix = level == ExpressionLevel::Positive ? "+"
                                    : level == ExpressionLevel::Dim    ? "lo"
                                                                       : "-";
    std::string text = marker + std::string(suffix);
    // Guards against two claims that end in the same text, since every level other than positive
    // and dim is written "-".
    if (!listed(markers, text)) markers.push_back(std::move(text));
  }
  for (std::string_view word : kCellTypeWords) {
    // word_prefix_indices takes a list of stems, so the single word is wrapped in an array of one.
    const std::string_view stem[] = {word};
    bool named = false;
    for (std::size_t i : word_prefix_indices(words, stem)) named = named || !is_negated(words, i);
    const bool present = std::ranges::any_of(
        markers, [&](const std::string& m) { return unicode::ascii_to_lower(m) == unicode::ascii_to_lower(word); });
    if (named && !present) markers.emplace_back(word);
  }
  // Runs last because it needs both lists complete. For a Tregs subset, "CD25+", "CD127lo" and
  // "treg" all go, while "CD38+" stays; without a subset nothing is dropped.
  if (!request.subsets.empty()) {
    std::erase_if(markers, [&](const std::string& m) { return !is_extra_marker(m, request.subsets); });
  }

  // Markers are left out of this test on purpose of the rule that they modify a step and are none
  // themselves: a message that yields only "CD38+" gives no request.
  if (!request.singlets && !request.live && !request.scatter && populations.empty() && request.subsets.empty()) {
    return std::nullopt;
  }
  return request;
}

void install_population_reader() {
  app::gating_model::set_population_reader([](std::string_view name) -> std::optional<std::string> {
    // The name goes through the same reader as a chat message, so both agree on what a name means.
    // Quality-control flags are not looked at: "live NK cells" still reads as "NK".
    auto request = parse_plan_request(name);
    // A subset (Tregs, memory cells) is not the population it is taken from: the model names it
    // not trained rather than answer with its parent's figure.
    if (!request || request->populations.size() != 1 || !request->markers.empty() || !request->subsets.empty()) {
      return std::nullopt;
    }
    // Copied into a string of its own because the request, which holds only views, ends with this
    // call.
    return std::string(request->populations.front());
  });
}

}  // namespace morvantix::ai::gating_plan
