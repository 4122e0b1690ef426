/*
 * Checks how Gating-ML text is parsed and how its dimensions are bound to the channels and
 * compensation matrices of a data file. Small builders assemble XML fragments, and `fixture` wraps
 * them in a root element, parses them, builds the import context and then registers the spectrum
 * matrices. `bound` sends one dimension through `bind_dimension` and flattens the outcome to a
 * string, so a table row can state a channel, a matrix position, a marker or an issue. Expected
 * numbers are positions in the list from `channels` and in the context's matrix registry, so
 * reordering either changes many expectations.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/gatingml/read_context.hpp"
#include "core/gatingml/read_document.hpp"

namespace morvantix::gatingml::read {
namespace {

// Folds both outcomes into one string, so a test can compare acceptance and the exact user-facing
// message in the same way.
std::string refusal(std::string_view text) {
  auto document = parse_document(text);
  return document ? "ok" : document.error().display();
}

// The root is matched by local name without regard to case or prefix, but the hyphen counts:
// `Gating_ML` is refused by name. Empty text and mismatched tags fail earlier, as XML errors. For
// those the test compares just the fixed start of the message, because the rest is the parser's
// own wording.
TEST(GatingMlDocumentTest, Acceptance) {
  EXPECT_EQ(refusal("<GATING-ML/>"), "ok");
  EXPECT_EQ(refusal("<x:Gating-ML xmlns:x=\"urn:x\"/>"), "ok");
  EXPECT_EQ(refusal("<Gating_ML/>"), "Invalid gate: expected a Gating-ML document; the root element is <Gating_ML>");
  EXPECT_TRUE(refusal("").starts_with("Invalid gate: this is not well-formed XML: ")) << refusal("");
  EXPECT_TRUE(refusal("<gating-ml><a></b></gating-ml>").starts_with("Invalid gate: this is not well-formed XML: "));
}

// Elements and attributes match by local name, so `q:dimension`, `dimension` and `d:dimension` all
// count, and `q:min` answers to "min".
TEST(GatingMlDocumentTest, ElementsAreFoundByLocalName) {
  auto document = parse_document(R"(<Gating-ML xmlns:q="urn:q">
      <q:dimension q:min=" 1e3 " max="nan" other="x"/><dimension/><d:dimension xmlns:d="urn:d"/>
      <mean><coordinate value="1"/><coordinate data-type:value="2"/></mean>
      <mean><coordinate value="1"/><coordinate value="two"/></mean></Gating-ML>)");
  ASSERT_TRUE(document);
  const auto dims = children(document->root, "dimension");
  ASSERT_EQ(dims.size(), 3u);
  // Blanks around a number are ignored, so " 1e3 " reads as 1000.
  EXPECT_EQ(number_attribute(dims[0], "min"), 1000.0);
  // The text "nan" is a number here, unlike "x" or an absent attribute, which give no value. NaN
  // is unequal to itself, hence `isnan` instead of a comparison.
  EXPECT_TRUE(std::isnan(*number_attribute(dims[0], "max")));
  EXPECT_FALSE(number_attribute(dims[0], "other"));
  EXPECT_FALSE(number_attribute(dims[0], "absent"));
  const auto means = children(document->root, "mean");
  EXPECT_EQ(coordinate_numbers(means[0]), (std::vector<double>{1, 2}));
  // One unreadable coordinate makes the whole list fail; the valid 1 before "two" is not returned
  // on its own.
  EXPECT_FALSE(coordinate_numbers(means[1]));
}

// The channels of a small file: scatter, two channels that normalise alike, and labelled ones.
std::vector<ImportChannel> channels() {
  // Positions run from 0 to 5 and are what `bound` prints: FSC-A is 0, FL1-A is 1, its lookalike
  // is 2, FL2-A is 3, FL3-A is 4 and FL4-A is 5. CD3 labels two channels, so it is ambiguous,
  // while CD4 labels one.
  return {{"FSC-A", std::nullopt, std::nullopt}, {"FL1-A", "CD3", std::nullopt}, {" fl1-a", std::nullopt, std::nullopt},
          {"FL2-A", "CD3", std::nullopt},        {"FL3-A", "CD4", std::nullopt}, {"FL4-A", std::nullopt, std::nullopt}};
}

// Coefficients are listed row by row. With one zero off the diagonal the determinant is 1 whatever
// the argument, so the matrix can be inverted for any finite value.
fcs::Spillover spillover(double off_diagonal = 0.1) { return {{"FL1-A", "FL2-A"}, {1, off_diagonal, 0, 1}}; }

// Builds one spectrum matrix. Names and coefficients are inserted as given, without escaping, and
// the row count is not checked against the detectors, which lets a test build a matrix of the
// wrong shape. Coefficients are strings so that a test controls the exact digits. `extra` follows
// the closing quote of the id directly and must begin with a space.
std::string spectrum(std::string_view id, std::vector<std::string> fluorochromes, std::vector<std::string> detectors,
                     std::vector<std::vector<std::string>> rows, std::string_view extra = "") {
  std::string text = fmt::format("<transforms:spectrumMatrix transforms:id=\"{}\"{}><transforms:fluorochromes>", id,
                                 extra);
  for (const auto& f : fluorochromes) text += fmt::format("<data-type:fcs-dimension data-type:name=\"{}\"/>", f);
  text += "</transforms:fluorochromes><transforms:detectors>";
  for (const auto& d : detectors) text += fmt::format("<data-type:fcs-dimension data-type:name=\"{}\"/>", d);
  text += "</transforms:detectors>";
  for (const auto& row : rows) {
    text += "<transforms:spectrum>";
    for (const auto& v : row) text += fmt::format("<transforms:coefficient transforms:value=\"{}\"/>", v);
    text += "</transforms:spectrum>";
  }
  return text + "</transforms:spectrumMatrix>";
}

// Declares the three prefixes that the fragments from `spectrum` and `dim` use.
std::string document_of(const std::string& body) {
  return "<gating:Gating-ML xmlns:gating=\"g\" xmlns:data-type=\"d\" xmlns:transforms=\"t\">" + body +
         "</gating:Gating-ML>";
}

// Keeps the parsed document together with the context that was filled from it.
struct Fixture {
  Document document;
  ImportContext context;
};

// The body must be well-formed, since the parse result is dereferenced afterwards. The order of
// steps fixes the registry positions: `build_context` enters the acquisition and current matrices
// first, and the document's matrices follow. Matrices are read from the document after it has
// moved into the fixture, so the nodes visited belong to the copy that is kept.
Fixture fixture(const std::string& body, const std::optional<fcs::Spillover>& acquisition = spillover(),
                const std::optional<MatrixJson>& current = std::nullopt) {
  auto document = parse_document(document_of(body));
  EXPECT_TRUE(document);
  const auto list = channels();
  Fixture f{std::move(*document), build_context(list, acquisition, current)};
  read_spectrum_matrices(f.document.root, f.context);
  return f;
}

// "d" for a binding of parameter d without compensation, "d@p" with matrix p, or the issue.
std::string bound(const ImportContext& context, std::string_view dimension) {
  auto document = parse_document(document_of(std::string(dimension)));
  std::vector<DimensionBinding> bindings;
  std::vector<BoundMarker> markers;
  auto result = bind_dimension(context, document->root.first_child(), bindings, markers);
  // The debug form names the issue and its fields, which is what the expectation tables spell out.
  if (!result) return result.error().debug_text();
  // The parameter is the channel's position in the list, not its name.
  std::string text = std::to_string(bindings.back().parameter);
  if (bindings.back().compensated) text += fmt::format("@{}", bindings.back().position);
  // The marker is printed as the document wrote it, so " cd4 " keeps its blanks although the
  // lookup ignores them.
  for (const auto& m : markers) text += fmt::format(" marker {}={}", m.marker, m.channel);
  return text;
}

std::string dim(std::string_view name, std::string_view attributes = "") {
  return fmt::format("<gating:dimension {}><data-type:fcs-dimension data-type:name=\"{}\"/></gating:dimension>",
                     attributes, name);
}

// With a usable spillover at registry position 0, "Comp" lands at position 1, hence the "@1"
// results. A transformation reference is reported before an unknown channel or matrix, even when
// its value is empty. "FCS" is matched without case or outer blanks, but "Uncompensated" with a
// capital is an unknown matrix. "Short" has three detectors and two rows, so it fails for a
// channel it covers and leaves FL4-A alone.
TEST(GatingMlBindingTest, ChannelsAndCompensations) {
  const std::string body = spectrum("Comp", {"FITC", "PE"}, {"FL1-A", "CD4"}, {{"1", "0.2"}, {"0.1", "1"}}) +
                           spectrum("Short", {"a", "b", "c"}, {"FL1-A", "FL2-A", "FL3-A"},
                                    {{"1", "0", "0"}, {"0", "1", "0"}}) +
                           spectrum("Missing", {"FITC", "X"}, {"FL1-A", "FL9-A"}, {{"1", "0"}, {"0", "1"}});
  const auto f = fixture(body);
  ASSERT_EQ(f.context.acquisition.state, AcquisitionRecord::State::Usable);
  struct Case {
    std::string dimension;
    std::string expected;
  };
  const Case cases[] = {
      {dim("Fl1-A"), "1"},  // channels normalise alike; the first one wins
      {dim("FL1-A", "gating:compensation-ref=\" fcs \""), "1@0"},
      {dim("FSC-A", "gating:compensation-ref=\"FCS\""), "0"},  // not covered by the spillover
      {dim("FL1-A", "gating:compensation-ref=\"Uncompensated\""), "UnknownMatrix { matrix: \"Uncompensated\" }"},
      {dim("FL1-A", "gating:compensation-ref=\"\""), "UnknownMatrix { matrix: \"\" }"},
      {dim("FL1-A", "gating:compensation-ref=\"uncompensated\" gating:transformation-ref=\"\""), "Transformed"},
      {dim("nowhere", "gating:transformation-ref=\"T\" gating:compensation-ref=\"Nope\""), "Transformed"},
      {"<gating:dimension><data-type:fcs-dimension/><data-type:fcs-dimension data-type:name=\"FL1-A\"/></gating:dimension>",
       "NotAChannel"},
      {"<gating:dimension><data-type:new-dimension/></gating:dimension>", "NotAChannel"},
      {dim("CD3"), "AmbiguousMarker { channel: \"CD3\", channels: [\"FL1-A\", \"FL2-A\"] }"},
      {dim(" cd4 "), "4 marker  cd4 =FL3-A"},
      {dim("CD8"), "UnknownChannel { channel: \"CD8\" }"},
      // A fluorochrome stands for the detector at its position; detectors may be named by label.
      {dim("FITC", "gating:compensation-ref=\"Comp\""), "1@1"},
      {dim("PE", "gating:compensation-ref=\"Comp\""), "4@1"},
      {dim("FL4-A", "gating:compensation-ref=\"Comp\""), "5"},  // the matrix leaves FL4-A alone
      {dim("FL1-A", "gating:compensation-ref=\"Short\""), "MatrixNotApplicable { matrix: \"Short\" }"},
      {dim("FL4-A", "gating:compensation-ref=\"Short\""), "5"},
      {dim("X", "gating:compensation-ref=\"Missing\""),
       "MatrixChannelMissing { matrix: \"Missing\", channel: \"FL9-A\" }"},
      {dim("FL1-A", "gating:compensation-ref=\"Missing\""),
       "MatrixChannelMissing { matrix: \"Missing\", channel: \"FL9-A\" }"},
  };
  for (const auto& c : cases) EXPECT_EQ(bound(f.context, c.dimension), c.expected) << c.dimension;
  // The detector written as the label CD4 is stored under its channel name, FL3-A.
  EXPECT_EQ(f.context.registry.matrices[1].channels, (std::vector<std::string>{"FL1-A", "FL3-A"}));
}

// The matrix of four ones has determinant 0 and cannot be inverted. It then blocks just the
// channels it covers: FL2-A is refused, while FSC-A still binds uncompensated. With no spillover
// at all, a reference to "FCS" is no error and FL2-A binds plainly as 3.
TEST(GatingMlBindingTest, UnusableSpillover) {
  const auto f = fixture("", spillover(1.0) /* [[1, 1], [0, 1]] is fine */);
  EXPECT_EQ(f.context.acquisition.state, AcquisitionRecord::State::Usable);
  const auto singular = fixture("", fcs::Spillover{{"FL1-A", "FL2-A"}, {1, 1, 1, 1}});
  EXPECT_EQ(singular.context.acquisition.state, AcquisitionRecord::State::Unusable);
  EXPECT_EQ(bound(singular.context, dim("FL2-A", "gating:compensation-ref=\"FCS\"")), "AcquisitionUnusable");
  EXPECT_EQ(bound(singular.context, dim("FSC-A", "gating:compensation-ref=\"FCS\"")), "0");
  const auto none = fixture("", std::nullopt);
  EXPECT_EQ(bound(none.context, dim("FL2-A", "gating:compensation-ref=\"FCS\"")), "3");
}

// Five matrices in the document yield four registry entries, because "Near" and "Cur" join entries
// that already exist and the repeated "Inv" is ignored. The coefficient 0.1000000000000001 is
// close enough to 0.1 to count as the same matrix.
TEST(GatingMlBindingTest, MatrixRegistration) {
  const std::string body = spectrum("Near", {"a", "b"}, {"FL1-A", "FL2-A"}, {{"1", "0.1000000000000001"}, {"0", "1"}}) +
                           spectrum("Inv", {"a", "b"}, {"FL1-A", "FL4-A"}, {{"1", "-0.25"}, {"0", "1"}},
                                    " transforms:matrix-inverted-already=\" true \"") +
                           spectrum("Caps", {"a", "b"}, {"FL1-A", "FL4-A"}, {{"1", "-0.25"}, {"0", "1"}},
                                    " transforms:matrix-inverted-already=\"TRUE\"") +
                           spectrum("Cur", {"a", "b"}, {"FL3-A", "FL4-A"}, {{"1", "0.3"}, {"0", "1"}}) +
                           spectrum("Inv", {"a"}, {"FL1-A"}, {{"1"}});  // a second matrix with an id changes nothing
  const auto f = fixture(body, spillover(), MatrixJson{{"CD4", "fl4-a"}, {1, 0.3, 0, 1}});
  const auto& registry = f.context.registry;
  ASSERT_EQ(registry.matrices.size(), 4u);
  EXPECT_EQ(registry.matrices[0].space, CompensationSpace::acquisition());  // "Near" merged with the spillover
  EXPECT_EQ(registry.matrices[1].channels, (std::vector<std::string>{"FL3-A", "FL4-A"}));  // canonical names
  EXPECT_EQ(registry.matrices[1].space, CompensationSpace::matrix("Cur"));  // the current matrix took the id
  EXPECT_EQ(f.context.current_position, 1u);
  // "Inv" is marked as already inverted, so it is inverted back: [[1, -0.25], [0, 1]] becomes [[1,
  // 0.25], [0, 1]]. "Caps" says "TRUE", which is not accepted as true, and its values stay as
  // written.
  EXPECT_EQ(registry.matrices[2].values, (std::vector<double>{1, 0.25, 0, 1}));
  EXPECT_EQ(registry.matrices[3].values, (std::vector<double>{1, -0.25, 0, 1}));
  // The list follows the document's order, not the registry's: Near is 0, Inv is 2, Caps is 3 and
  // Cur is 1.
  EXPECT_EQ(registry.document_list, (std::vector<std::size_t>{0, 2, 3, 1}));
  EXPECT_EQ(f.context.spectrum_matrices.at("Inv").detectors.size(), 2u);
  // Covered channels are list positions. FL1-A counts as 1 and not as its lookalike at 2, and
  // FL2-A is 3.
  EXPECT_EQ(registry.matrices[0].covered, (std::set<std::size_t>{1, 3}));
}

}  // namespace
}  // namespace morvantix::gatingml::read
