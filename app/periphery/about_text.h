// The About box's text layout that does not need a device: the info line cut into lines (a
// line longer than 32 characters is cut at the first blank at or after its 33rd character,
// the blank dropped, and the rest goes on the same way), the centred x of a line in the text
// column, and the build number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kAboutInfoCut = 32;  // characters a line of the info text keeps before a cut
constexpr const char* kBuildText = "2397";

std::vector<std::string> about_info_lines(const std::string& text);
// Width of the text column of a client area w pixels wide: w - 5w/12.
int32_t about_column_width(int32_t client_width);
// x of a line of that width centred in the column, which starts at x = 4.
int32_t about_centred_x(int32_t client_width, int32_t text_width);
// The build text read as a decimal number.
int32_t build_number();
