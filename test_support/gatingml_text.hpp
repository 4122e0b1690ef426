#pragma once
// The Gating-ML documents the program writes, as the tests expect to read them: the head that
// declares the three namespaces, the closing line, a dimension of a gate and the spectrum matrix
// of a compensation.

#include <string>
#include <string_view>
#include <vector>

namespace morvantix::testing::gatingml {

inline constexpr std::string_view kDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gating:Gating-ML xmlns:gating=\"http://www.isac-net.org/std/Gating-ML/v2.0/gating\" "
    "xmlns:data-type=\"http://www.isac-net.org/std/Gating-ML/v2.0/datatypes\" "
    "xmlns:transforms=\"http://www.isac-net.org/std/Gating-ML/v2.0/transformations\">\n";
inline constexpr std::string_view kDocumentTail = "</gating:Gating-ML>\n";

// A gate's dimension on `channel` with its compensation reference and bound attributes (each with
// its leading space), as written inside a gate element.
inline std::string dimension(std::string_view compensation_ref, std::string_view bounds, std::string_view channel) {
  return "    <gating:dimension gating:compensation-ref=\"" + std::string(compensation_ref) + "\"" +
         std::string(bounds) + ">\n      <data-type:fcs-dimension data-type:name=\"" + std::string(channel) +
         "\"/>\n    </gating:dimension>\n";
}

// The spectrum matrix "Morvantix" over `channels` (fluorochromes and detectors alike), one
// spectrum per row of coefficients as they are written.
inline std::string spectrum_matrix(const std::vector<std::string>& channels,
                                   const std::vector<std::vector<std::string>>& rows) {
  std::string channel_list;
  for (const std::string& c : channels)
    channel_list += "      <data-type:fcs-dimension data-type:name=\"" + c + "\"/>\n";
  std::string out = "  <transforms:spectrumMatrix transforms:id=\"Morvantix\">\n    <transforms:fluorochromes>\n" +
                    channel_list + "    </transforms:fluorochromes>\n    <transforms:detectors>\n" + channel_list +
                    "    </transforms:detectors>\n";
  for (const auto& row : rows) {
    out += "    <transforms:spectrum>\n";
    for (const std::string& value : row) out += "      <transforms:coefficient transforms:value=\"" + value + "\"/>\n";
    out += "    </transforms:spectrum>\n";
  }
  return out + "  </transforms:spectrumMatrix>\n";
}

}  // namespace morvantix::testing::gatingml
