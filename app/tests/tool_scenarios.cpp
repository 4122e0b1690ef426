/*
 * Reads a JSON scenario, creates the FCS files it asks for in a temporary folder, and plays its
 * tool calls one after another through a replaceable runner. Files come first, because their paths
 * fill the placeholders that the workspace context and the calls refer to. The context is then
 * read, and each answer is compared with the expectations scripted beside its call. Optional hooks
 * run before the first call, after each answer and at the end, so a stateful runner can add checks
 * of its own. The temporary folder lives until the run returns, which keeps the files readable for
 * all calls.
 */
#include "app/tests/tool_scenarios.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "app/tests/fcs_files.hpp"
#include "core/common/json_reader.hpp"
#include "test_support/simulated_panel.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app::testing {

namespace {

using json::Json;

// "${key}" and "${key:name}" replaced in every string of the value.
class Placeholders {
 public:
  // A key `small` whose file is /tmp/x/small.fcs yields two pairs: "${small}" for the whole path
  // and "${small:name}" for small.fcs. The closing brace is part of the first pattern, so it
  // cannot match inside the second, and the order of the pairs does not matter.
  void add(const std::string& key, const std::filesystem::path& path) {
    values_.emplace_back("${" + key + "}", path.string());
    values_.emplace_back("${" + key + ":name}", path.filename().string());
  }

  std::string apply(std::string text) const {
    for (const auto& [from, to] : values_) {
      // The search resumes behind the inserted text, so a path that happened to contain its own
      // placeholder could not make this loop endless.
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
      }
    }
    return text;
  }

  // Rebuilds the value recursively and leaves the input untouched. Only values are replaced:
  // object keys are copied as they are, and numbers, booleans and null pass through unchanged.
  Json apply(const Json& value) const {
    if (value.is_string()) return apply(value.get<std::string>());
    if (value.is_array()) {
      Json out = Json::array();
      for (const Json& v : value) out.push_back(apply(v));
      return out;
    }
    if (value.is_object()) {
      Json out = Json::object();
      for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = apply(it.value());
      return out;
    }
    return value;
  }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

// Events around a centre: each value moves by up to its spread, in an even, fixed sequence.
void append_cluster(const Json& cluster, std::size_t columns, std::vector<double>& events) {
  const auto count = cluster.at("count").get<std::size_t>();
  const auto& center = cluster.at("center");
  const Json spread = cluster.value("spread", Json::array());
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < columns; ++c) {
      // A missing or short spread list leaves the remaining columns exactly at their centre,
      // whereas `center` needs a value for every column because at() throws.
      const double s = c < spread.size() ? spread[c].get<double>() : 0.0;
      // A different low-discrepancy step per column keeps the columns uncorrelated.
      const double phase = std::fmod(static_cast<double>(i) * (0.6180339887498949 + 0.1 * static_cast<double>(c)) +
                                         0.5 / static_cast<double>(count),
                                     1.0);
      events.push_back(center.at(c).get<double>() + s * (2 * phase - 1));
    }
  }
}

std::filesystem::path make_file(const std::string& key, const Json& file, const morvantix::testing::TempDir& dir) {
  // The kinds of file are tried in a fixed order: "shared" wins over "simulated_panel", and
  // "channels" is required only when neither is given.
  if (file.contains("shared")) return shared_fcs(file.at("shared").get<std::string>());
  if (file.contains("simulated_panel")) {
    const Json& p = file.at("simulated_panel");
    auto panel = morvantix::testing::heldout_panel(MORVANTIX_SOURCE_DIR);
    if (p.contains("without"))
      panel = morvantix::testing::without_channels(panel, p.at("without").get<std::vector<std::string>>());
    // Channels are dropped before the resampling. The seed has an effect only together with
    // "cells"; without "cells" the panel is written at its own size.
    if (p.contains("cells")) {
      panel = morvantix::testing::resampled(panel, p.at("cells").get<std::size_t>(), p.value("seed", std::uint64_t{1}));
    }
    return morvantix::testing::write_panel(dir, key + ".fcs", panel);
  }
  const Json& channels = file.at("channels");
  std::vector<std::string> names;
  for (const Json& channel : channels) names.push_back(channel.at("name").get<std::string>());
  std::vector<double> events;
  for (const Json& row : file.value("rows", Json::array())) {
    for (const Json& v : row) {
      // JSON has no literal for NaN or infinity, so such values are scripted as strings, which
      // std::stod understands.
      events.push_back(v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>());  // "nan", "inf"
    }
  }
  // Clusters follow the literal rows in the same flat list, so a scenario can rely on its rows
  // being the first events.
  for (const Json& cluster : file.value("clusters", Json::array())) append_cluster(cluster, names.size(), events);
  std::vector<std::pair<std::string, std::string>> keywords;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    // FCS numbers parameters from 1: a stain on the second channel (c = 1) becomes the keyword
    // $P2S.
    if (channels[c].contains("stain"))
      keywords.emplace_back(fmt::format("$P{}S", c + 1), channels[c].at("stain").get<std::string>());
  }
  const Json extra = file.value("keywords", Json::object());
  for (auto it = extra.begin(); it != extra.end(); ++it) keywords.emplace_back(it.key(), it.value().get<std::string>());
  return write_fcs(dir, key + ".fcs", std::move(names), std::move(events), keywords);
}

// Keeps empty lines, including the one after a final newline: "a\nb\n" gives "a", "b" and "", and
// an empty text gives one empty line. A scripted "lines" list must therefore show a trailing
// newline as a last empty string.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Uses EXPECT throughout, so one call reports all its mismatches and the scenario goes on. An
// absent "is_error" means that success is expected.
void check_answer(const ai::ToolResult& result, const Json& expect, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(result.is_error, expect.value("is_error", false)) << result.content;
  if (expect.contains("content")) {
    EXPECT_EQ(result.content, expect.at("content").get<std::string>());
  }
  if (expect.contains("lines")) {
    EXPECT_EQ(split_lines(result.content), expect.at("lines").get<std::vector<std::string>>()) << result.content;
  }
  if (expect.contains("starts_with")) {
    const auto prefix = expect.at("starts_with").get<std::string>();
    EXPECT_TRUE(result.content.starts_with(prefix)) << "expected to start with\n"
                                                    << prefix << "\ngot\n"
                                                    << result.content;
  }
  for (const Json& part : expect.value("contains", Json::array())) {
    EXPECT_NE(result.content.find(part.get<std::string>()), std::string::npos) << "missing\n"
                                                                               << part.get<std::string>() << "\nin\n"
                                                                               << result.content;
  }
  for (const Json& part : expect.value("not_contains", Json::array())) {
    EXPECT_EQ(result.content.find(part.get<std::string>()), std::string::npos) << "unexpected\n"
                                                                               << part.get<std::string>() << "\nin\n"
                                                                               << result.content;
  }
  Json actions = Json::array();
  // The action is written out and parsed again so that it becomes the same Json type as the
  // scripted one and the two can be compared.
  for (const auto& action : result.actions) actions.push_back(Json::parse(ai::to_json(action).dump()));
  if (expect.contains("action_types")) {
    Json types = Json::array();
    for (const Json& action : actions) types.push_back(action.at("type"));
    EXPECT_EQ(types, expect.at("action_types")) << actions.dump(2);
  } else {
    // Without "action_types" the actions are compared in full, and with neither key the list must
    // be empty, so an unscripted action fails the call.
    EXPECT_EQ(actions, expect.value("actions", Json::array())) << actions.dump(2);
  }
  if (expect.contains("tool_call_id")) {
    EXPECT_EQ(result.tool_call_id, expect.at("tool_call_id").get<std::string>());
  }
}

}  // namespace

std::vector<std::filesystem::path> scenario_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // A directory iterator gives entries in no specified order; sorting keeps the order of the tests
  // stable.
  std::ranges::sort(files);
  return files;
}

std::filesystem::path tool_scenario_folder() {
  return std::filesystem::path(MORVANTIX_SOURCE_DIR) / "app" / "tests" / "tool_scenarios";
}

// GoogleTest accepts only letters, digits and underscores in parameter names, and they must be
// unique. Stems such as a-b and a_b both become a_b, so scenario files must differ in more than
// punctuation.
std::string scenario_test_name(const std::filesystem::path& file) {
  std::string name = file.stem().string();
  for (char& c : name) {
    // std::isalnum is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

void run_tool_scenario(const std::filesystem::path& file, const ToolRunner& runner, const ScenarioHooks& hooks) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const auto parsed = json::parse_strict(text.str());
  ASSERT_TRUE(parsed) << file << ": " << parsed.error();
  const Json& scenario = *parsed;

  morvantix::testing::TempDir dir;
  Placeholders placeholders;
  const Json files = scenario.value("files", Json::object());
  for (auto it = files.begin(); it != files.end(); ++it)
    placeholders.add(it.key(), make_file(it.key(), it.value(), dir));
  auto read_context = [&](const Json& value) { return ai::read_workspace_context(placeholders.apply(value)); };
  const auto context = read_context(scenario.value("context", Json{{"gates", Json::array()}}));
  // A scenario about a refused context ends here: neither its calls nor the hooks run.
  if (scenario.contains("context_error")) {
    ASSERT_FALSE(context) << file << ": the context was read";
    EXPECT_EQ(context.error(), scenario.at("context_error").get<std::string>()) << file;
    return;
  }
  ASSERT_TRUE(context) << file << ": " << context.error();

  if (hooks.begin) hooks.begin(placeholders.apply(scenario));
  const Json& calls = scenario.at("calls");
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Json& step = placeholders.apply(calls[i]);
    const std::string where = fmt::format("{} call {} ({})", file.filename().string(), i + 1,
                                          step.value("note", step.at("name").get<std::string>()));
    // Calls without an id are numbered from 1, so the first one is "call-1", which "tool_call_id"
    // can be checked against.
    ai::ToolCall call{step.value("id", fmt::format("call-{}", i + 1)), step.at("name").get<std::string>(),
                      step.value("arguments", Json::object())};
    ai::WorkspaceContext call_context;
    // A call's own context replaces the shared one entirely, with no merging, and the next call
    // without one gets the shared context again.
    if (step.contains("context")) {
      auto own = read_context(step.at("context"));
      ASSERT_TRUE(own) << where << ": " << own.error();
      call_context = std::move(*own);
    } else {
      call_context = *context;
    }
    check_answer(runner(call, call_context), step.value("expect", Json::object()), where);
    if (hooks.after_call) hooks.after_call(step.value("expect", Json::object()), where);
  }
  if (hooks.end) hooks.end(scenario);
}

}  // namespace morvantix::app::testing
