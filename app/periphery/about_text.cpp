// Line breaking and centring of the About box's texts.
#include "app/periphery/about_text.h"

#include <cstdlib>

// Cuts text greedily at blanks and centres a line by integer arithmetic. The last piece is pushed
// even when empty, so empty text still gives one line.
std::vector<std::string> about_info_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (rest.size() > size_t(kAboutInfoCut)) {
    const size_t blank = rest.find(' ', kAboutInfoCut);
    if (blank == std::string::npos) break;
    lines.push_back(rest.substr(0, blank));
    rest.erase(0, blank + 1);
  }
  lines.push_back(rest);
  return lines;
}

// The product is divided before the subtraction, so width 13 gives 13 - 65 / 12 = 8.
int32_t about_column_width(int32_t client_width) { return client_width - 5 * client_width / 12; }

int32_t about_centred_x(int32_t client_width, int32_t text_width) {
  return 4 + (about_column_width(client_width) - text_width) / 2;
}

int32_t build_number() { return int32_t(std::strtol(kBuildText, nullptr, 10)); }
