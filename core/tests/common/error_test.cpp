#include "core/common/error.hpp"

#include <gtest/gtest.h>

namespace morvantix {
namespace {

TEST(CoreErrorTest, DisplayTexts) {
  struct Case {
    CoreError error;
    std::string text;
  };
  const Case cases[] = {
      {CoreError::singular_matrix(), "Matrix is singular and cannot be inverted"},
      {CoreError::other(""), ""},
      {CoreError::other("plain"), "plain"},
      {CoreError::invalid_keyword_value("$TOT", "12x"), "Invalid keyword value for $TOT: 12x"},
      {CoreError::dimension_mismatch(3, 12345678901ULL), "Dimension mismatch: expected 3, got 12345678901"},
      {CoreError::unsupported_data_type(U'\u00e9'), "Unsupported data type: \xc3\xa9"},
      {CoreError::unsupported_data_type(U'\U0001F600'), "Unsupported data type: \xf0\x9f\x98\x80"},
      {CoreError::invalid_parameter_index(7), "Invalid parameter index: 7"},
      {CoreError::fcs_parse("Empty TEXT segment"), "FCS parsing error: Empty TEXT segment"},
      {CoreError::unsupported_version("FCS3.2"), "Unsupported FCS version: FCS3.2"},
      {CoreError::missing_keyword("$PAR"), "Missing required keyword: $PAR"},
      {CoreError::model("no bundle"), "Model error: no bundle"},
      {CoreError::serialization("bad"), "Serialization error: bad"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
  EXPECT_EQ(CoreError::singular_matrix().display().size(), 41u);
}

TEST(CoreErrorTest, IoCarriesTheSystemMessageAndNumber) {
  const auto e = CoreError::io(std::error_code(2, std::system_category()));
  EXPECT_EQ(e.kind(), CoreErrorKind::Io);
  EXPECT_EQ(e.display(), "I/O error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace morvantix
