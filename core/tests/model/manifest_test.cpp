/*
 * Checks how manifest text is read into records: which keys may be missing, which value types are
 * taken, and what each refusal says. Most tests change the tiny bundle's manifest as JSON, write
 * it out as text and pass it to read_manifest, so the reader sees text just as it would from a
 * bundle. Records may also be written as arrays in field order, and repeated keys are treated
 * differently in records and in maps. Many error messages are compared word for word.
 */
#include "core/model/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/model/bundle.hpp"
#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using bundle::HeadKind;
using bundle::read_manifest;
using nlohmann::ordered_json;

// The tiny bundle's manifest with one change, read back.
json::ReadResult<bundle::Manifest> read_changed(const std::function<void(ordered_json&)>& change) {
  // A new builder for each call, so no change carries over into the next case.
  auto tiny = testing::make_tiny_bundle();
  change(tiny.manifest);
  return read_manifest(tiny.text());
}

// Success becomes the text "(read)", so one string comparison covers both outcomes and a mismatch
// prints the reader's message.
std::string error_of(const json::ReadResult<bundle::Manifest>& r) { return r ? std::string("(read)") : r.error(); }

TEST(ManifestRecords, GateHeadKindAndParent) {
  auto m = read_changed([](ordered_json& j) {
    // A missing parent and a null one both read as no parent.
    j["gates"]["live"].erase("parent");
    j["gates"]["lymphocytes"]["parent"] = nullptr;
  });
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->gates.at("lymphocytes").head, HeadKind::Binary);
  EXPECT_FALSE(m->gates.at("lymphocytes").parent.has_value());
  EXPECT_FALSE(m->gates.at("live").parent.has_value());
  EXPECT_EQ(m->gates.at("cd4").parent, "cd3");
  EXPECT_EQ(m->gates.at("cd3").head, HeadKind::SoftmaxClass);

  // Unlike parent, head may not be null. Just the refusal is checked here, not its wording.
  EXPECT_NE(error_of(read_changed([](ordered_json& j) { j["gates"]["live"]["head"] = nullptr; })), "(read)");
  EXPECT_EQ(error_of(read_changed([](ordered_json& j) { j["gates"]["live"]["head"] = "sigmoid"; })),
            "unknown variant `sigmoid`, expected `binary` or `softmax_class`");
}

TEST(ManifestRecords, SelectedClasses) {
  // With nothing set, the gate selects class 0.
  bundle::GateSpec gate;
  EXPECT_EQ(head_class_indices(gate), (std::vector<std::uint64_t>{0}));
  gate.class_index = 3;
  EXPECT_EQ(head_class_indices(gate), (std::vector<std::uint64_t>{3}));
  // A non-empty class_indices wins over class_index: index 0 with list {1} selects class 1 alone.
  gate.class_index = 0;
  gate.class_indices = {1};
  EXPECT_EQ(head_class_indices(gate), (std::vector<std::uint64_t>{1}));
}

TEST(ManifestRecords, RequiredKeysAndValueTypes) {
  struct Case {
    const char* what;
    std::function<void(ordered_json&)> change;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {"gate without hidden and threshold",
       [](ordered_json& j) {
         // Two fields are missing but one is reported: hidden, which comes before threshold in
         // field order.
         j["gates"]["live"].erase("hidden");
         j["gates"]["live"].erase("threshold");
       },
       "missing field `hidden`"},
      {"architecture without ff", [](ordered_json& j) { j["architecture"].erase("ff"); }, "missing field `ff`"},
      {"architecture note",
       [](ordered_json& j) {
         // The note may be an object; its type is not checked.
         j["architecture"]["note"] = {{"any", 1}};
       },
       ""},
      {"d_model as a float", [](ordered_json& j) { j["architecture"]["d_model"] = 128.0; },
       "invalid type: floating point `128.0`, expected u64"},
      {"negative n_layers", [](ordered_json& j) { j["architecture"]["n_layers"] = -3; },
       "invalid value: integer `-3`, expected u64"},
      {"manifest without tensors", [](ordered_json& j) { j.erase("tensors"); }, "missing field `tensors`"},
      {"manifest without provenance, calibration and ood",
       [](ordered_json& j) {
         j.erase("provenance");
         j.erase("calibration");
         j.erase("ood");
       },
       ""},
      {"species_trained null",
       [](ordered_json& j) {
         // Null does not count as missing: the next case leaves species_trained out and reads,
         // while null is a type error.
         j["provenance"] = {{"species_trained", nullptr}};
       },
       "invalid type: null, expected a string"},
      {"provenance without species",
       [](ordered_json& j) {
         j["provenance"] = {{"training_studies", {"a"}}};
       },
       ""},
      {"cascade entry as text", [](ordered_json& j) { j["cascade"]["Live"] = "x"; },
       "invalid type: string \"x\", expected struct CascadeSpec"},
      {"ood with 4,095 centroid values",
       [](ordered_json& j) {
         // 32 centroids of 128 values would be 4,096, so this list is one short. The reader still
         // takes it: it does not compare the length with the other two fields.
         j["ood"] = {{"status", "populated"},
                     {"n_centroids", 32},
                     {"d_model", 128},
                     {"centroids", std::vector<float>(4095, 0.5f)}};
       },
       ""},
      {"members no record reads",
       [](ordered_json& j) {
         // Unknown members are skipped at the top level and inside provenance, ood and a gate,
         // whatever their type. The ood object here also shows that status and centroids may be
         // missing.
         j["created"] = "today";
         j["excluded_gates"] = {{"singlets", "not trained"}};
         j["metrics"] = {{"f1", {1, 2}}};
         j["provenance"]["code"] = {{"rev", "abc"}};
         j["ood"] = {{"rationale", "r"}, {"fit", {1}}, {"interpretation", nullptr}};
         j["gates"]["live"]["comment"] = "anything";
       },
       ""},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and `what` names the
  // one that failed.
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(read_changed(c.change)), c.error.empty() ? "(read)" : c.error) << c.what;
  }
}

TEST(ManifestRecords, ThresholdsAreSinglePrecision) {
  auto m = read_changed([](ordered_json& j) {
    // An integer is accepted where a fraction is usual and becomes 1.0f.
    j["gates"]["live"]["threshold"] = 1;
    j["gates"]["lymphocytes"]["threshold"] = 0.65;
  });
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->gates.at("live").threshold, 1.0f);
  // 0.65 has no exact float; the nearest one is 0.649999976, and that is the value kept.
  EXPECT_EQ(m->gates.at("lymphocytes").threshold, 0.649999976f);
}

TEST(ManifestRecords, ArrayForms) {
  // Values are matched to fields by position. The last is nbytes: 2 floats of 4 bytes make 8.
  auto tensor = read_changed([](ordered_json& j) { j["tensors"][0] = {"w", {2}, "f32", 0, 8}; });
  ASSERT_TRUE(tensor) << tensor.error();
  EXPECT_EQ(tensor->tensors[0].name, "w");
  EXPECT_EQ(tensor->tensors[0].shape, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(tensor->tensors[0].nbytes, 8u);
  EXPECT_EQ(error_of(read_changed([](ordered_json& j) {
              j["tensors"][0] = {"w", {2}, "f32"};
            })),
            "invalid length 3, expected struct TensorSpec with 5 elements");
  // An extra value is refused too, so the length must be exactly five.
  EXPECT_NE(error_of(read_changed([](ordered_json& j) { j["tensors"][0] = {"w", {2}, "f32", 0, 8, 1}; })), "(read)");

  auto gate = read_changed([](ordered_json& j) {
    // Five values are enough for a gate: tensors, hidden, threshold, required markers and parent.
    // The fields after them take defaults, such as a binary head and no classes. Parent may be
    // missing from an object, but an array must hold its place, if only with null; four values are
    // refused.
    j["gates"]["live"] = {{"head.live.net.0.weight"}, 5, 0.5, {"VIABILITY"}, nullptr};
  });
  ASSERT_TRUE(gate) << gate.error();
  EXPECT_EQ(gate->gates.at("live").head, HeadKind::Binary);
  EXPECT_TRUE(gate->gates.at("live").classes.empty());
  EXPECT_EQ(error_of(read_changed([](ordered_json& j) {
              j["gates"]["live"] = {{"head.live.net.0.weight"}, 5, 0.5, {"VIABILITY"}};
            })),
            "invalid length 4, expected struct GateSpec with 9 elements");

  // The whole manifest as an array of its 16 values in field order.
  auto tiny = testing::make_tiny_bundle();
  ordered_json array = ordered_json::array();
  for (const char* key : {"format", "format_version", "weights_file", "weights_crc32", "weights_bytes", "vocab_file",
                          "vocab_crc32", "vocab_bytes"}) {
    array.push_back(tiny.manifest[key]);
  }
  // Position decides the field, so provenance cannot be skipped here even though an object may
  // leave it out.
  array.push_back(ordered_json::object());  // provenance
  for (const char* key : {"architecture", "vocab", "gates", "cascade", "tensors"}) array.push_back(tiny.manifest[key]);
  auto from_array = read_manifest(array.dump());
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->tensors.size(), tiny.manifest["tensors"].size());
  // The array ends at tensors, so ood takes its default, with an empty status.
  EXPECT_TRUE(from_array->ood.status.empty());
}

TEST(ManifestRecords, RepeatedKeys) {
  // The edits are made on the text because a JSON object in memory cannot hold one key twice.
  const std::string text = testing::make_tiny_bundle().text();
  auto with = [&](const std::string& from, const std::string& to) {
    // Replaces the first match in a copy. The patterns have no space after a colon, so they rely
    // on text() writing compact JSON.
    std::string t = text;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return read_manifest(t.replace(at, from.size(), to));
  };
  // A repeated field of a record is an error, at the top level and in nested records such as a
  // cascade entry.
  EXPECT_EQ(error_of(with("\"format\":", "\"format\":\"x\",\"format\":")), "duplicate field `format`");
  EXPECT_EQ(error_of(with("\"label\":\"Live lymphocytes\"", "\"label\":\"a\",\"label\":\"b\"")),
            "duplicate field `label`");
  // Two members of one map with one name: the later one counts, without a message.
  auto twice = with("\"cd3\":{",
                    "\"cd3\":{\"tensors\":[],\"hidden\":1,\"threshold\":0.1,\"required_markers\":[]},\"cd3\":{");
  ASSERT_TRUE(twice) << twice.error();
  // The inserted cd3 comes first with 0.1; the bundle's own follows with 0.5 and replaces it.
  EXPECT_EQ(twice->gates.at("cd3").threshold, 0.5f);
  // Repeated names inside members that nothing reads are not looked at.
  EXPECT_TRUE(with("\"vocab\":", "\"metrics\":{\"a\":1,\"a\":2},\"vocab\":"));
}

TEST(ManifestRecords, TextAfterTheManifest) {
  const std::string text = testing::make_tiny_bundle().text();
  // Trailing JSON whitespace is allowed; anything else after the closing brace is not.
  EXPECT_TRUE(read_manifest(text + " \t\r\n"));
  // The explicit length 2 keeps the zero byte in the string. The reader must refuse it rather than
  // take it for the end of the text.
  for (const std::string& after : {std::string(" x"), std::string("\0x", 2)}) {
    const auto trailing = read_manifest(text + after);
    ASSERT_FALSE(trailing);
    EXPECT_NE(trailing.error().find("line 1"), std::string::npos) << trailing.error();
  }
}

}  // namespace
}  // namespace morvantix::model
