// The gating plan's support operations: whether a turn may run a plan, the existing gates it
// builds on, what the gating model can draw, the plan's tool calls and its proposal steps with the
// checks that refuse an unreliable data-driven cut, and the gating model's reuse and progress.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/ai/gating_plan/gating_plan.hpp"
#include "app/ai/request/word_tests.hpp"
#include "app/platform/events.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::gating_plan {

namespace {

using namespace text;  // the word and phrase tests

using app::gating_model::SuggestedGate;
using json::Json;

// Compared with the start of the lower-cased message in is_plan_turn. A match skips the question
// test entirely, so "How about we split the T cells?" is not refused for opening with "how"; it
// must still contain an action word to pass.
constexpr std::string_view kFollowUpPhrases[] = {"how about",   "what about", "et si",    "qué tal",  "e se",
                                                 "che ne dici", "hoe zou",    "hvad med", "vad sägs", "a może",
                                                 "co takhle",   "wie wär es", "šta kažeš"};
// Used in two ways: against the first word of any message, and against every word when the message
// ends with a question mark. Entries must be lower case, because the message is lower-cased before
// the comparison.
constexpr std::string_view kQuestionOpeners[] = {
    "what",     "what's",  "whats",    "how",     "which",     "why",     "when",     "where",   "who",     "is",
    "are",      "does",    "wie",      "was",     "welche",    "welcher", "welches",  "warum",   "wann",    "wo",
    "wer",      "wieviel", "wieviele", "ist",     "sind",      "comment", "quel",     "quelle",  "quels",   "quelles",
    "pourquoi", "quand",   "où",       "combien", "qu'est-ce", "est-ce",  "cómo",     "qué",     "cuál",    "cuáles",
    "cuándo",   "dónde",   "cuánto",   "cuántos", "cuántas",   "como",    "qual",     "quais",   "quanto",  "quantos",
    "quantas",  "onde",    "come",     "cosa",    "quale",     "quali",   "perché",   "quando",  "dove",    "quanti",
    "quante",   "hoe",     "wat",      "welke",   "waarom",    "wanneer", "waar",     "hoeveel", "hvordan", "hvad",
    "hvilke",   "hvilken", "hvorfor",  "hvornår", "hvor",      "hur",     "vad",      "vilka",   "vilken",  "varför",
    "när",      "jak",     "co",       "który",   "która",     "które",   "dlaczego", "kiedy",   "gdzie",   "ile",
    "jaký",     "jaká",    "které",    "proč",    "kdy",       "kde",     "kolik",    "kako",    "šta",     "koji",
    "koja",     "koje",    "zašto",    "kada",    "gde",       "koliko"};
// Any of these words makes a question only if the message also begins with one of kExplainPhrases.
// "Explain why ..." is a question, while "explain" with none of these words falls through to the
// later tests.
constexpr std::string_view kQuestionWords[] = {
    "how",     "what",     "why",   "which",  "whether", "wie",   "was",    "warum",    "welche",  "ob",
    "comment", "pourquoi", "quel",  "quelle", "quoi",    "cómo",  "como",   "qué",      "por",     "cuál",
    "come",    "perché",   "quale", "cosa",   "hoe",     "wat",   "waarom", "welke",    "hvordan", "hvad",
    "hvorfor", "hvilke",   "hur",   "vad",    "varför",  "vilka", "jak",    "dlaczego", "który",   "jaki",
    "proč",    "který",    "kako",  "šta",    "zašto",   "koji"};
// Tested as openings of the message, so each entry may hold several words. An opening from this
// list does not refuse a turn by itself; a word from kQuestionWords has to accompany it.
constexpr std::string_view kExplainPhrases[] = {"tell me",
                                                "explain",
                                                "describe",
                                                "can you explain",
                                                "could you explain",
                                                "i want to know",
                                                "i'd like to know",
                                                "sag mir",
                                                "erkläre",
                                                "erklär",
                                                "erklären sie",
                                                "beschreibe",
                                                "dis-moi",
                                                "dites-moi",
                                                "explique",
                                                "expliquez",
                                                "dime",
                                                "dígame",
                                                "explica",
                                                "explícame",
                                                "dimmi",
                                                "mi dica",
                                                "spiega",
                                                "spiegami",
                                                "diga-me",
                                                "me diga",
                                                "me explique",
                                                "explique-me",
                                                "vertel",
                                                "leg uit",
                                                "fortæl",
                                                "forklar",
                                                "berätta",
                                                "förklara",
                                                "powiedz",
                                                "wyjaśnij",
                                                "řekni",
                                                "vysvětli",
                                                "reci mi",
                                                "objasni"};
// Looked for in the whole text instead of the word list, since these scripts do not reliably put
// spaces between words. A hit refuses the turn even when a request phrase is present, unlike a hit
// in kQuestionEndings.
constexpr std::string_view kCjkQuestionMarkers[] = {"教えて", "どうやって", "ですか", "なぜ", "いくつ", "どのくらい",
                                                    "何%",    "何％",       "怎么",   "如何", "多少",   "为什么",
                                                    "什么",   "어떻게",     "몇",     "왜",   "무엇",   "무슨"};
// Serves twice in is_plan_turn: it overrides a question ending, so a politely phrased request
// still counts as one, and it is accepted at the end in place of an action word.
constexpr std::string_view kCjkRequestPhrases[] = {
    "分けて", "分割", "拆分", "划分",     "나누",   "ゲート", "ゲーティング", "作成", "描いて", "描画",
    "囲んで", "分離", "抽出", "表示して", "设门",   "圈门",   "门控",         "创建", "画出",   "绘制",
    "选出",   "分离", "找出", "게이트",   "게이팅", "만들어", "생성",         "그려", "분리",   "찾아"};
// Single words only, compared with the first ten words of the message. A request verb made of two
// words cannot match here, which is why "set up" has its own test at the end of is_plan_turn.
constexpr std::string_view kActionWords[] = {
    "split",         "subdivide",   "divide",    "teile",       "aufteilen", "unterteile",   "divise",
    "diviser",       "subdivise",   "dividi",    "suddividi",   "divida",    "splits",       "opsplitsen",
    "verdeel",       "opdel",       "podziel",   "rozděl",      "podeli",    "razdeli",      "gate",
    "gates",         "gated",       "gating",    "draw",        "drawn",     "create",       "make",
    "add",           "build",       "isolate",   "identify",    "define",    "place",        "propose",
    "separate",      "apply",       "setup",     "select",      "find",      "show",         "outline",
    "circle",        "gaten",       "gatet",     "erstelle",    "erstellen", "erstellt",     "zeichne",
    "zeichnen",      "lege",        "anlegen",   "eingrenzen",  "grenze",    "isoliere",     "isolieren",
    "identifiziere", "wähle",       "auswählen", "finde",       "zeige",     "setze",        "gater",
    "gatez",         "crée",        "créer",     "créez",       "dessine",   "dessiner",     "dessinez",
    "trace",         "tracer",      "tracez",    "isole",       "isoler",    "sélectionne",  "sélectionner",
    "identifie",     "identifier",  "définis",   "ajoute",      "ajoutez",   "montre",       "montrez",
    "trouve",        "trouvez",     "crea",      "crear",       "cree",      "dibuja",       "dibujar",
    "dibuje",        "traza",       "trazar",    "aísla",       "aislar",    "selecciona",   "seleccionar",
    "identifica",    "identificar", "añade",     "agrega",      "muestra",   "encuentra",    "haz",
    "delimita",      "creare",      "disegna",   "disegnare",   "traccia",   "isola",        "seleziona",
    "definisci",     "aggiungi",    "mostra",    "trova",       "fai",       "gatea",        "crie",
    "criar",         "cria",        "desenhe",   "desenhar",    "desenha",   "selecione",    "seleciona",
    "identifique",   "defina",      "adicione",  "mostre",      "encontre",  "faça",         "maak",
    "maken",         "teken",       "tekenen",   "selecteer",   "isoleer",   "identificeer", "definieer",
    "voeg",          "toon",        "zoek",      "vind",        "lav",       "opret",        "tegn",
    "gat",           "vælg",        "isolér",    "identificer", "definer",   "tilføj",       "vis",
    "skapa",         "rita",        "gata",      "välj",        "isolera",   "identifiera",  "definiera",
    "lägg",          "visa",        "hitta",     "utwórz",      "stwórz",    "narysuj",      "wyznacz",
    "bramkuj",       "zbramkuj",    "zaznacz",   "wybierz",     "wyizoluj",  "zidentyfikuj", "zdefiniuj",
    "dodaj",         "pokaż",       "znajdź",    "vytvoř",      "vytvořte",  "nakresli",     "nakreslete",
    "gatuj",         "gatujte",     "ohranič",   "vyber",       "vyberte",   "izoluj",       "identifikuj",
    "definuj",       "přidej",      "ukaž",      "najdi",       "napravi",   "napravite",    "nacrtaj",
    "nacrtajte",     "izdvoj",      "izaberi",   "odaberi",     "definiši",  "prikaži",      "pronađi"};
// Each ending is listed with both the ASCII and the full-width question mark where both are
// recognised. "分けてくれますか？" ends in one of them but contains "分けて", so it is still taken as a
// request.
constexpr std::string_view kQuestionEndings[] = {"か？", "か?", "吗？", "吗?", "나요?", "나요？", "까요?"};

// Defining markers of the populations the step filter tests.
std::span<const std::string_view> step_defining_markers(std::string_view population) {
  // These arrays are static because the function returns spans over them; ordinary local arrays
  // would be gone by the time the caller reads the span.
  static constexpr std::string_view kNk[] = {"CD56"};
  static constexpr std::string_view kCd3[] = {"CD3"};
  static constexpr std::string_view kNkT[] = {"CD3", "CD56"};
  static constexpr std::string_view kCd4[] = {"CD3", "CD4"};
  static constexpr std::string_view kCd8[] = {"CD3", "CD8"};
  static constexpr std::string_view kB[] = {"CD20"};
  if (population == "NK") return kNk;
  if (population == "CD3") return kCd3;
  if (population == "NK-T") return kNkT;
  if (population == "CD4-T") return kCd4;
  if (population == "CD8-T") return kCd8;
  if (population == "B-cell") return kB;
  // An unknown population has no defining markers, so filter_plan_steps never drops it.
  return {};
}

// The deepest gate among those that pass and whose name no other gate shares.
template <class Passes>
std::optional<std::string> deepest_gate(std::span<const GateContextEntry> gates, Passes passes) {
  // Points into the caller's span, and only the name is copied out at the end. With no qualifying
  // gate it stays null and the result is empty.
  const GateContextEntry* chosen = nullptr;
  std::size_t chosen_depth = 0;
  for (const GateContextEntry& gate : gates) {
    if (!passes(gate)) continue;
    // The result is handed back as a bare name, so a name shared by two gates could not tell them
    // apart. The count runs over all the gates, including those that fail the predicate, so one
    // duplicate anywhere rules the name out.
    if (std::ranges::count_if(gates, [&](const GateContextEntry& g) { return g.name == gate.name; }) != 1) continue;
    const std::size_t depth = gate_validation::gate_lineage(gate, gates).size();
    // A gate without an event count ranks as if it held zero events, which matters only when
    // depths are equal.
    const std::uint64_t count = gate.event_count.value_or(0);
    // Depth decides first, then the larger event count, and on a full tie the later entry wins
    // because of the >=. With two gates at depth 2 holding 500 and 800 events, the one with 800 is
    // chosen; a third at depth 2 with 800 would replace it.
    if (!chosen || depth > chosen_depth || (depth == chosen_depth && count >= chosen->event_count.value_or(0))) {
      chosen = &gate;
      chosen_depth = depth;
    }
  }
  if (!chosen) return std::nullopt;
  return chosen->name;
}

// Classifies a gate from its name and its axes together. A gate without axis indices is passed as
// an empty span, backed by a local vector that lives until the call returns.
std::optional<proposers::QcKind> qc_kind_of_gate(Channels channels, const GateContextEntry& gate) {
  const std::vector<std::uint64_t> none;
  return proposers::qc_gate_kind(
      gate.name,
      gate.axis_indices ? std::span<const std::uint64_t>(*gate.axis_indices) : std::span<const std::uint64_t>(none),
      channels);
}

// The lines of a text: a line feed ends one, a carriage return before it is dropped.
std::vector<std::string_view> text_lines(std::string_view text) {
  // The lines are views into the given text, so that text must outlive them. There is always at
  // least one line: an empty text gives one empty line, and a text ending in a line feed gives a
  // last empty line.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Only a carriage return that precedes a line feed is dropped. "a\r\nb\r" gives "a" and "b\r",
    // because the last line has no line feed after it.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Written as plain ranges so that the result does not depend on the locale and the bytes of a
// multi-byte UTF-8 character are never accepted.
bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A capital P followed by digits alone: "P12" passes, "p1" and "P1a" do not. The size test is
// needed to reject a bare "P", since all_of is true for an empty range.
bool is_proposal_id(std::string_view id) {
  return id.size() >= 2 && id[0] == 'P' &&
         std::ranges::all_of(id.substr(1), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares ids without regard to ASCII case. The pointer leads into context.measured_proposals, so
// use it before anything changes that list; a further tool call receives the same state.
const proposers::MeasuredProposal* stored_proposal(const pending_proposals::RequestProposalState& context,
                                                   std::string_view id) {
  for (const auto& p : context.measured_proposals) {
    if (unicode::ascii_to_lower(p.id) == unicode::ascii_to_lower(id)) return &p;
  }
  return nullptr;
}

// The parent key is left out when there is no parent, instead of being sent as null or as an empty
// string.
Json create_gate_arguments(std::string_view id, std::string_view name, const std::optional<std::string>& parent) {
  Json arguments = Json::object();
  arguments["from_proposal"] = std::string(id);
  arguments["name"] = std::string(name);
  if (parent) arguments["parent_gate_name"] = *parent;
  return arguments;
}

// Works on a copy, so the caller's arguments stay unchanged. Arguments that are not an object are
// replaced by an empty one, and a given parent overwrites any parent_gate_name already there.
Json with_parent(const Json& arguments, const std::optional<std::string>& parent) {
  Json copy = arguments.is_object() ? arguments : Json::object();
  if (parent) copy["parent_gate_name"] = *parent;
  return copy;
}

// Gives null for every way the member can be absent: the gate is no object, it has no provenance
// object, or the key is not in it. The pointer leads into the gate's own JSON and is valid only
// while that is alive and unchanged.
const Json* provenance_member(const Json& gate, std::string_view key) {
  if (!gate.is_object()) return nullptr;
  const auto provenance = gate.find("provenance");
  if (provenance == gate.end() || !provenance->is_object()) return nullptr;
  const auto it = provenance->find(std::string(key));
  return it == provenance->end() ? nullptr : &*it;
}

// Accepts integers as well as floating-point numbers, and treats a number written as a string as
// absent. The caller therefore has to handle only present or absent.
std::optional<double> provenance_number(const Json& gate, std::string_view key) {
  const Json* value = provenance_member(gate, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

}  // namespace

// ---- whether a turn may run a plan ----

bool is_plan_turn(Intent turn_mode, IntentSource source, std::string_view message) {
  // A turn of any other intent is refused before its wording is looked at.
  if (turn_mode != Intent::Action) return false;
  // For the first four sources the action intent is accepted as it stands. For the other three the
  // function goes on to judge the message by its words, and needs positive evidence of a request.
  switch (source) {
    case IntentSource::Hint:
    case IntentSource::FastPath:
    case IntentSource::Model:
    case IntentSource::Cached: return true;
    case IntentSource::Fallback:
    case IntentSource::TimedOut:
    case IntentSource::Skipped: break;
  }
  std::string_view t = unicode::trim(message);
  // Strips any run of opening Spanish marks, such as "¿¡", because the tests below look at the
  // first word and at the start of the text. prefix lengths are taken in bytes, as each mark takes
  // more than one in UTF-8.
  for (;;) {
    if (t.starts_with("¿")) {
      t.remove_prefix(std::string_view("¿").size());
    } else if (t.starts_with("¡")) {
      t.remove_prefix(std::string_view("¡").size());
    } else {
      break;
    }
  }
  // Trimmed again because a space may follow the removed marks.
  const std::string text = unicode::to_lower(unicode::trim(t));
  const std::vector<std::string> words = gate_validation::split_message_words(text);
  const auto any_word = [&](const auto& list) {
    return std::ranges::any_of(words, [&](const std::string& w) { return listed(list, w); });
  };
  if (!begins_with_any(text, kFollowUpPhrases)) {
    // One matching form is enough to refuse the turn. "How many gates are there" is a question by
    // its first word. "Can you split the lymphocytes?" ends with a question mark but has no
    // question opener, so it passes on to the action words and is accepted through "split".
    const bool question = (!words.empty() && listed(kQuestionOpeners, words.front())) ||
                          (any_word(kQuestionWords) && begins_with_any(text, kExplainPhrases)) ||
                          ((text.ends_with("?") || text.ends_with("？")) && any_word(kQuestionOpeners)) ||
                          contains_any(text, kCjkQuestionMarkers) ||
                          (std::ranges::any_of(kQuestionEndings,
                                               [&](std::string_view e) { return text.ends_with(e); }) &&
                           !contains_any(text, kCjkRequestPhrases));
    if (question) return false;
  }
  // Only the first ten words count, so an action word that turns up late in a long message does
  // not start a plan.
  for (std::size_t i = 0; i < words.size() && i < 10; ++i) {
    if (listed(kActionWords, words[i])) return true;
  }
  // "set up" counts only at the very start of the message, while the request phrases may stand
  // anywhere in it.
  return text.starts_with("set up") || contains_any(text, kCjkRequestPhrases);
}

// ---- small operations ----

std::string_view first_line(std::string_view text) {
  // Follows the same rule as text_lines: a carriage return goes only when a line feed follows it.
  // A text without a line feed comes back whole, and the result is a view into the input.
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return text;
  std::string_view line = text.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// resolve_marker_channel answers with either an index or something else; anything but an index
// becomes an empty result here, so callers that need the reason must call the resolver themselves.
std::optional<std::uint64_t> marker_channel_index(Channels channels, std::string_view marker) {
  const auto resolved = proposers::resolve_marker_channel(Json{{"marker", std::string(marker)}}, channels);
  if (const auto* index = std::get_if<std::uint64_t>(&resolved)) return *index;
  return std::nullopt;
}

bool panel_has_marker_channel(Channels channels, std::string_view marker) {
  return marker_channel_index(channels, marker).has_value();
}

// Looks for the exact pair of marker and positive level among the claims read from the name. A
// name that claims the marker at another level does not satisfy it.
bool name_claims_positive(std::string_view name, std::string_view marker) {
  return name_claim_set(name).contains({std::string(marker), gate_validation::ExpressionLevel::Positive});
}

bool gate_has_axis_kind(Channels channels, std::optional<proposers::QcKind> kind, const GateContextEntry& gate) {
  // Without this test an empty kind would equal the empty result of a gate that is no QC gate, and
  // every such gate would match.
  if (!kind) return false;
  return qc_kind_of_gate(channels, gate) == kind;
}

bool is_qc_gate_entry(Channels channels, const GateContextEntry& gate) {
  return qc_kind_of_gate(channels, gate).has_value();
}

// Empty when no gate of that kind exists, and also when the ones that do share their name with
// another gate.
std::optional<std::string> deepest_gate_of_kind(std::span<const GateContextEntry> gates, Channels channels,
                                                proposers::QcKind kind) {
  return deepest_gate(gates, [&](const GateContextEntry& g) { return gate_has_axis_kind(channels, kind, g); });
}

std::optional<std::string> deepest_qc_gate(std::span<const GateContextEntry> gates, Channels channels) {
  return deepest_gate(gates, [&](const GateContextEntry& g) { return is_qc_gate_entry(channels, g); });
}

// Drops a name as soon as one of its defining markers is in the given list. With "CD4" listed,
// CD4-T goes and CD8-T stays; with "CD3" listed, CD3, NK-T, CD4-T and CD8-T go, while NK and
// B-cell stay. The order of the names is kept.
std::vector<std::string> filter_plan_steps(std::span<const std::string> names, bool flag,
                                           std::span<const std::string> markers) {
  std::vector<std::string> kept;
  // A false flag gives an empty plan, not an unfiltered one.
  if (!flag) return kept;
  for (const std::string& name : names) {
    const auto defining = step_defining_markers(name);
    const bool dropped = std::ranges::any_of(defining, [&](std::string_view m) { return listed(markers, m); });
    if (!dropped) kept.push_back(name);
  }
  return kept;
}

namespace {
// The limit is inclusive: a Live gate with a contamination fraction of 0.15 is accepted and one
// with 0.16 is not.
constexpr double kLiveContamination = 0.15;
}  // namespace

// Walks the names and not the gates, so the result follows the order of the request and several
// usable gates for one population add its name only once per request entry.
std::vector<std::string> populations_with_usable_model_gate(std::span<const std::string> names,
                                                            std::span<const SuggestedGate> gates) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (std::ranges::any_of(gates, [&](const SuggestedGate& g) { return g.usable && g.population == name; })) {
      kept.push_back(name);
    }
  }
  return kept;
}

// Takes the first usable CD3 gate in the order given, without comparing it with later ones, and
// returns its label instead of its population name.
std::optional<std::string> usable_cd3_gate_label(std::span<const SuggestedGate> gates) {
  for (const SuggestedGate& g : gates) {
    if (g.usable && g.population == "CD3") return g.label;
  }
  return std::nullopt;
}

bool model_has_clean_live_gate(std::span<const SuggestedGate> gates) {
  return std::ranges::any_of(gates, [](const SuggestedGate& g) {
    return g.usable && g.population == "Live" && g.contamination_fraction <= kLiveContamination;  // NaN never passes
  });
}

// Keeps the order of the names, and repeated names stay repeated.
std::vector<std::string> names_not_in_list(std::span<const std::string> names, std::span<const std::string> list) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (!listed(list, name)) out.push_back(name);
  }
  return out;
}

namespace {
// The exact names matter: NK-T is not one of them, so remove_t_cell_targets leaves it in place and
// has_t_cell_target does not report it.
bool is_t_cell_target(std::string_view name) { return name == "CD3" || name == "CD4-T" || name == "CD8-T"; }
}  // namespace

void remove_t_cell_targets(std::vector<std::string>& names) {
  std::erase_if(names, [](const std::string& n) { return is_t_cell_target(n); });
}

bool has_t_cell_target(std::span<const std::string> names) {
  return std::ranges::any_of(names, [](const std::string& n) { return is_t_cell_target(n); });
}

// ---- the plan's tool calls ----

PlanCallResult run_plan_tool_call(std::string_view tool, const Json& arguments, PlanCalls& calls) {
  // Counted before the call so that ids start at plan_1 and stay distinct within one PlanCalls,
  // even when a call fails.
  ++calls.steps;
  const ToolCall call{fmt::format("plan_{}", calls.steps), std::string(tool), arguments};
  auto outcome = calls.dispatch
                     ? calls.dispatch(calls.proposals, call, calls.workspace)
                     : pending_proposals::execute_tool_with_proposals(calls.proposals, call, calls.workspace);
  // Recorded for failed calls too. The content is copied here and moved out only in the return
  // statement, so this line must stay ahead of it. The record keeps the tool's own error flag,
  // without the repeated-proposal case.
  calls.executions.push_back({std::string(tool), arguments, outcome.content, outcome.is_error});
  for (auto& action : outcome.actions) calls.actions.push_back(std::move(action));
  // A repeated proposal counts as a failure for the plan although the tool did not report an
  // error, so the step that made the call stops and returns the text as its reason.
  return {std::move(outcome.content), outcome.is_error || outcome.repeated_proposal};
}

// ---- proposal steps ----

StepOutcome propose_single_step(std::string_view tool, const Json& arguments, const std::optional<std::string>& parent,
                                std::string_view gate_name, PlanCalls& calls) {
  // Runs in two calls, first the measuring tool and then create_gate, both with the same parent so
  // that the gate sits under the population it was measured on. The outcome is a plain text when
  // either call stops the step, and StepGates when both succeed.
  auto proposed = run_plan_tool_call(tool, with_parent(arguments, parent), calls);
  if (proposed.failed) return std::move(proposed.text);
  constexpr std::string_view kProposal = "Proposal ";
  // A reply that does not open this way carries no proposal id to build on, so its text becomes
  // the reason for the step's failure.
  if (!proposed.text.starts_with(kProposal)) return std::move(proposed.text);
  const std::string_view rest = std::string_view(proposed.text).substr(kProposal.size());
  // For "Proposal P3: ..." the id is "P3", the part between the opening word and the colon.
  const std::string id(rest.substr(0, rest.find(':')));
  auto created = run_plan_tool_call("create_gate", create_gate_arguments(id, gate_name, parent), calls);
  if (created.failed) return std::move(created.text);

  std::vector<std::string_view> kept;
  // The instruction on how to propose the gate is removed from the summary, since create_gate has
  // just done so. The collected lines are views into proposed.text, which must stay untouched
  // until they are joined.
  for (std::string_view line : text_lines(proposed.text)) {
    if (!line.starts_with("To propose it")) kept.push_back(line);
  }
  std::string summary = fmt::format("{}", fmt::join(kept, " "));
  // Handles the same instruction when it follows a sentence on one line. Everything from there to
  // the end goes, and the +1 keeps the full stop: "Cut at 5. To propose it, ..." becomes "Cut at
  // 5."
  if (const std::size_t at = summary.find(". To propose it"); at != std::string::npos) summary.resize(at + 1);
  return StepGates{{std::string(gate_name)}, std::move(summary)};
}

// Reads pairs of id and label out of a tool's reply: "P1 = 'A', P2 = 'B'" gives (P1, A) and (P2,
// B), in the order of the text.
std::vector<std::pair<std::string, std::string>> labelled_proposals(std::string_view text) {
  constexpr std::string_view kMark = " = '";
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(kMark, from);
    if (at == std::string_view::npos) break;
    // The id is found by walking back from the mark over letters and digits, down to the start of
    // the text at most.
    std::size_t start = at;
    while (start > 0 && ascii_alnum(text[start - 1])) --start;
    const std::size_t label_start = at + kMark.size();
    const std::size_t close = text.find('\'', label_start);
    // A quote that is never closed ends the scan; pairs found before it are still returned.
    if (close == std::string_view::npos) break;
    const std::string_view id = text.substr(start, at - start);
    // Other assignments in the text have the same shape, so "cut = 'x'" is passed over because
    // "cut" is no proposal id.
    if (is_proposal_id(id))
      pairs.emplace_back(std::string(id), std::string(text.substr(label_start, close - label_start)));
    from = close;
  }
  return pairs;
}

StepOutcome propose_named_cuts(const Json& arguments, const std::optional<std::string>& parent,
                               std::span<const std::pair<std::string, std::string>> wanted, const ProposalCheck& check,
                               PlanCalls& calls) {
  // One measurement serves all the wanted gates. Every label is then resolved and checked before
  // the first create_gate call, so a missing label or a refused cut ends the step with no gate
  // created.
  auto measured = run_plan_tool_call("find_threshold", with_parent(arguments, parent), calls);
  if (measured.failed) return std::move(measured.text);
  const auto pairs = labelled_proposals(measured.text);
  std::vector<std::string> ids;
  for (const auto& [label, gate_name] : wanted) {
    const auto found = std::ranges::find_if(pairs, [&](const auto& p) { return p.second == label; });
    if (found == pairs.end()) return fmt::format("no '{}' proposal in: {}", label, first_line(measured.text));
    // The check reads the gate stored with the proposal, since the provenance it needs is
    // structured data there and not in the reply's wording.
    if (const auto* stored = stored_proposal(calls.proposals, found->first); stored && check) {
      if (auto refusal = check(stored->gate)) return std::move(*refusal);
    }
    // Keeps ids[i] matched to wanted[i], which the creating loop below relies on.
    ids.push_back(found->first);
  }
  StepGates gates;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    auto created = run_plan_tool_call("create_gate", create_gate_arguments(ids[i], wanted[i].second, parent), calls);
    if (created.failed) return std::move(created.text);
    gates.names.push_back(wanted[i].second);
  }
  // Has to equal the tool's sentence byte for byte, including the leading space, or it stays in
  // the summary.
  constexpr std::string_view kProvisional =
      " A data-driven cut is provisional; an FMO or other control is the reference when one exists.";
  std::vector<std::string> kept;
  for (std::string_view line : text_lines(measured.text)) {
    if (line.starts_with("Proposals:") || line.starts_with("To propose it")) continue;
    std::string text(line.substr(0, line.find(" To propose it")));
    // Erasing moves the rest of the text down to the same position, so the next search starts
    // there again and not further on.
    for (std::size_t at = text.find(kProvisional); at != std::string::npos; at = text.find(kProvisional, at)) {
      text.erase(at, kProvisional.size());
    }
    // A line may hold nothing but removed text; skipping it avoids stray spaces in the joined
    // summary.
    if (unicode::trim(text).empty()) continue;
    kept.push_back(std::move(text));
  }
  gates.summary = fmt::format("{}", fmt::join(kept, " "));
  return gates;
}

// ---- checks of a measured cut ----

std::optional<std::string> provenance_text(const Json& gate, std::string_view key) {
  const Json* value = provenance_member(gate, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// As in the other checks, an empty result lets the cut through and a text is the reason for
// refusing it. Only the exact value "low" refuses; a gate without a recorded confidence passes.
std::optional<std::string> check_cut_confidence(const Json& gate) {
  if (provenance_text(gate, "confidence") != "low") return std::nullopt;
  return fmt::format(
      "the cut has LOW confidence ({}), so no gate was proposed; review this marker on a plot or against a control",
      provenance_text(gate, "method").value_or(""));
}

std::optional<std::string> check_axis_cuts(Channels channels, std::string_view population, std::string_view noun,
                                           const Json& gate) {
  // Collects the markers of the low-confidence axes, so that the refusal can say which cut to look
  // at instead of refusing the gate as a whole.
  std::vector<std::string> markers;
  if (const Json* axes = provenance_member(gate, "axes"); axes && axes->is_array()) {
    for (const Json& axis : *axes) {
      if (!axis.is_object()) continue;
      const auto confidence = axis.find("confidence");
      const auto parameter = axis.find("parameter");
      if (confidence == axis.end() || !confidence->is_string() || confidence->get<std::string>() != "low") continue;
      if (parameter == axis.end() || !parameter->is_number_integer()) continue;
      // Keeps a negative index from being converted to a huge unsigned one in the next line.
      if (parameter->is_number_unsigned() ? false : parameter->get<std::int64_t>() < 0) continue;
      const auto index = parameter->get<std::uint64_t>();
      if (index >= channels.size()) continue;
      // A channel that does not resolve to a single marker is named by its own channel name.
      markers.push_back(proposers::single_marker_of_channel(channels[index]).value_or(channels[index].name));
    }
  }
  // With no axis to name, the confidence of the gate as a whole decides. A low axis whose
  // parameter was unusable can therefore still be refused here.
  if (markers.empty()) return check_cut_confidence(gate);
  const std::string joined = fmt::format("{}", fmt::join(markers, " and "));
  return fmt::format(
      "the cut on {} has LOW confidence inside '{}' (no clear valley between its positive and negative cells there), "
      "so no {} were proposed; check {} on a plot of '{}' or against an FMO control",
      joined, population, noun, joined, population);
}

std::optional<std::string> check_viability_cut(const Json& gate) {
  const std::string method = provenance_text(gate, "method").value_or("");
  // Stays at zero when the counts are missing or nothing was analyzed, so a cut without usable
  // counts is refused, and the zero test also avoids a division by zero.
  double kept = 0;
  const auto above = provenance_number(gate, "above");
  const auto analyzed = provenance_number(gate, "analyzed");
  // The cells kept are those not above the cut. With 200 of 1000 above it, 0.8 is kept and this
  // condition is met; with 700 above it, 0.3 is kept and the message reports 30%.
  if (above && analyzed && *analyzed > 0) kept = 1 - *above / *analyzed;
  bool above_first_mode = false;
  const Json* cuts = provenance_member(gate, "cuts");
  const Json* modes = provenance_member(gate, "modes");
  // Only the first cut and the first mode are compared. If either is missing or not a number, the
  // flag stays false and the cut is refused.
  if (cuts && cuts->is_array() && !cuts->empty() && cuts->front().is_object() && modes && modes->is_array() &&
      !modes->empty() && modes->front().is_number()) {
    const auto value = cuts->front().find("value");
    if (value != cuts->front().end() && value->is_number())
      above_first_mode = value->get<double>() > modes->front().get<double>();
  }
  // All three conditions are needed: the cut lies above the first mode, at least half the parent
  // is kept, and the method is not "lower_tail". A majority alone is not enough.
  if (above_first_mode && kept >= 0.5 && method != "lower_tail") return std::nullopt;
  return fmt::format(
      "the viability cut would keep {}% of the parent ({}), which is not a plausible live majority holding the "
      "dye-dim population; check the dye on a histogram",
      std::llround(kept * 100), method);
}

// ---- the gating model ----

std::optional<app::gating_model::ModelPrediction> cached_model_run(
    std::string_view path, const std::optional<std::vector<std::string>>& requested) {
  // Hands the request on unchanged, so an absent list and an empty one remain distinguishable to
  // reuse_prediction.
  return app::gating_model::reuse_prediction(path, requested);
}

void emit_plan_progress(bool running, const std::optional<std::string>& request_id) {
  json::OrderedJson payload = json::OrderedJson::object();
  payload["running"] = running;
  // The key is present in every event, as null when there is no request id, so a listener can read
  // it without first testing for it.
  payload["request_id"] = request_id ? json::OrderedJson(*request_id) : json::OrderedJson(nullptr);
  platform::EventHub::get().emit("copilot-gx4-progress", payload);
}

}  // namespace morvantix::ai::gating_plan
