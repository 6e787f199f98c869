// Test helpers: Debian's independent PDF readers (qpdf, poppler's pdftotext, pdfimages,
// pdfinfo, pdftoppm) run on a written file, their output captured. Native build only; a
// test skips its checks where a tool is missing.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdf_tools {

#ifndef _WIN32
inline bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline bool qpdf_ok(const std::string& path, std::string* report) {
  *report = run("qpdf --check '" + path + "'");
  return report->find("No syntax or stream encoding errors found") != std::string::npos;
}

// One word of `pdftotext -bbox`: its text and box in points, top-left origin.
struct BoxWord {
  std::string text;
  double x_min, y_min, x_max, y_max;
};

inline std::vector<BoxWord> bbox_words(const std::string& path, int page) {
  const std::string html = run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                               path + "' -");
  std::vector<BoxWord> words;
  size_t at = 0;
  while ((at = html.find("<word ", at)) != std::string::npos) {
    BoxWord w{};
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &w.x_min,
                    &w.y_min, &w.x_max, &w.y_max) == 4) {
      const size_t open = html.find('>', at) + 1;
      w.text = html.substr(open, html.find("</word>", open) - open);
      words.push_back(w);
    }
    at += 6;
  }
  return words;
}

// Rows of `pdfimages -list` below its two header lines, split at spaces.
inline std::vector<std::vector<std::string>> image_list(const std::string& path) {
  const std::string out = run("pdfimages -list '" + path + "'");
  std::vector<std::vector<std::string>> rows;
  size_t line_start = 0;
  int line = 0;
  while (line_start < out.size()) {
    size_t end = out.find('\n', line_start);
    if (end == std::string::npos) end = out.size();
    if (line++ >= 2) {
      std::vector<std::string> cells;
      size_t i = line_start;
      while (i < end) {
        while (i < end && out[i] == ' ') ++i;
        size_t j = i;
        while (j < end && out[j] != ' ') ++j;
        if (j > i) cells.push_back(out.substr(i, j - i));
        i = j;
      }
      if (!cells.empty()) rows.push_back(cells);
    }
    line_start = end + 1;
  }
  return rows;
}
#endif

}  // namespace pdf_tools
