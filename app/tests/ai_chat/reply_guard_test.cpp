// The check of a Copilot answer: sentences naming a tool removed, and the numbers nothing backs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/ai/copilot/copilot_turn.hpp"
#include "app/ai/copilot/reply_guard.hpp"

namespace morvantix::ai::reply_guard {
namespace {

// Joins the tokens into one string, so a table row can check text, value, decimals and percent
// mark together and also catch a token too many.
std::string tokens_of(std::string_view text) {
  std::string out;
  for (const auto& token : extract_number_tokens(text)) {
    out += fmt::format("[{}|{}|{}|{}]", token.text, token.value, token.decimals, token.is_percent ? "%" : "");
  }
  return out;
}

// A comma joins digits only in groups of three: "1,234,567" is one number, while "1,23" splits
// into 1 and 23. The sign is left out, and digits attached to letters, as in "CD4" or "10x", give
// no token.
TEST(ReplyNumbers, TokensOfTheTable) {
  struct Case {
    std::string text;
    std::string tokens;
  };
  const Case cases[] = {
      {"-3", "[3|3|0|]"},
      {"1,234,567", "[1,234,567|1234567|0|]"},
      {"1,23", "[1|1|0|][23|23|0|]"},
      {"1,2345", "[1|1|0|][2345|2345|0|]"},
      {"1.2.3", "[1.2|1.2|1|]"},
      {"1,234.56", "[1,234.56|1234.56|2|]"},
      {"CD4, p53, 5th, 10x", ""},
      {"45.2 %", "[45.2 %|45.2|1|%]"},
      {"12,5 %", "[12|12|0|][5 %|5|0|%]"},
      {"70％", "[70％|70|0|%]"},
      {"gate 5. Next", "[5|5|0|]"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

// The whole sentence goes, not just the tool's name. If nothing else stands on the line, its
// bullet and line break go too. Windows line ends come out as plain newlines.
TEST(ReplyNumbers, SentencesNamingAToolAreRemoved) {
  struct Case {
    std::string line;
    std::string kept;
  };
  const Case cases[] = {
      {"I called `list_gates` to check. The CD4 gate holds 12,345 events.", "The CD4 gate holds 12,345 events."},
      {"- Used `analyze_distributions`.\nNext line", "Next line"},
      {"  * Ran `evaluate_gate`. Result: 45%", "Result: 45%"},
      {"  * Result: 45%. Source: `evaluate_gate`.", "  * Result: 45%."},
      {"The run_auto_gate_v2 step is done.", "The run_auto_gate_v2 step is done."},
      {"Plain\r\nlines \r\n", "Plain\nlines \n"},
      {"完成了。list_gates を使いました。結果です", "完成了。結果です"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_reply_numbers(c.line, {}).content, c.kept) << c.line;
}

// The precision written in the answer sets the tolerance: 12041 backs "12,000" but not "12,100",
// and 12000 doesn't back the more exact "12,041". For percentages, a fraction (0.452 for 45.2%) or
// the complement (30 for 70%) also counts. A repeated number is reported once per spelling.
TEST(ReplyNumbers, MatchingAgainstTheReferences) {
  struct Case {
    std::string reference;
    std::string answer;
    std::vector<std::string> unmatched;
  };
  const Case cases[] = {
      {"12345", "12,345 events", {}},
      {"12345", "12,346 events", {"12,346"}},
      {"12041", "about 12,000 events", {}},
      {"12041", "about 12,100 events", {"12,100"}},
      {"12000", "12,041 events", {"12,041"}},
      {"0.452", "45% and 45.2%", {}},
      {"30", "70% of them", {}},
      {"45.24", "45.2%", {}},
      {"45.24", "45.3%", {"45.3%"}},
      {"", "999 events, 1000.5 events", {}},
      {"", "1,500 events and 20%", {"1,500", "20%"}},
      {"", "12,345 and 12345 and 12,345 again", {"12,345", "12345"}},
      {"", "Skipped: `list_gates` said 99999. Kept 5.", {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string_view> references = {c.reference};
    EXPECT_EQ(check_reply_numbers(c.answer, references).unmatched_numbers, c.unmatched) << c.answer;
  }
}

// The assistant's earlier 99999 is left out of the references, so the model can't back a number by
// repeating itself.
TEST(ReplyNumbers, ReferenceTextsAreThePromptTheResultsAndTheUserMessages) {
  std::vector<ToolExecution> executions(2);
  executions[0].result = "41250 events";
  executions[1].result = "Not run: budget";
  const std::vector<ChatMessage> messages = {{ChatRole::User, "above 2000", {}, {}, {}},
                                             {ChatRole::Assistant, "99999", {}, {}, {}},
                                             {ChatRole::Tool, "77777", {}, {}, {}}};
  // The result holds string views, so `executions` and `messages` must stay alive until the check
  // below has run.
  const auto texts = collect_reply_reference_texts("prompt 62.5%", executions, messages);
  EXPECT_EQ(texts, (std::vector<std::string_view>{"prompt 62.5%", "41250 events", "Not run: budget", "above 2000"}));
  const auto checked = check_reply_numbers("41,250 events, 62.5%, 2,000 and 99,999", texts);
  EXPECT_EQ(checked.unmatched_numbers, std::vector<std::string>{"99,999"});
}

// "é" takes two bytes in UTF-8, so a cut after two bytes would split it.
TEST(ReplyNumbers, TruncateCountsCharactersNotBytes) {
  EXPECT_EQ(truncate_chars("héllo", 2), "hé");
  EXPECT_EQ(truncate_chars("héllo", 0), "");
  EXPECT_EQ(truncate_chars("hé", 9), "hé");
}

}  // namespace
}  // namespace morvantix::ai::reply_guard
