#include "data/glyphgen/cheque.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace glyphgen {

namespace {

// E13B on a grid of half units: 18 rows (top first) of up to 14 columns; the base line is
// under the last row. Thin strokes are one unit, the heavy lower parts two or more, as the
// font draws them so that each character's ink differs along a horizontal scan.
struct E13bChar {
  uint16_t code;
  const char* rows[18];
};

#define R2(a) a, a
#define R4(a) a, a, a, a
#define R6(a) a, a, a, a, a, a
const E13bChar kE13b[] = {
    {'0', {"..########..", ".##########.", R4("###......###"), R4("###......###"), R4("###......###"),
           "###......###", "###......###", ".##########.", "..########.."}},
    {'1', {R2(".#####.."), R4("...###.."), R4("...###.."), R2("...###.."), R6("..######")}},
    {'2', {R2(".##########."), R6(".........###"), R2(".##########."), R6("####........"), R2("############")}},
    {'3', {R2("##########.."), R6(".......###.."), R2("...#######.."), R6("......######"), R2("############")}},
    {'4', {R4("###........."), R6("###....###.."), R2("############"), R6(".......#####")}},
    {'5', {R2("############"), R6("###........."), R2("##########.."), R6("......######"), R2("###########.")}},
    {'6', {R2(".#######...."), R6("###........."), R2("############"), R6("###.....####"), R2("############")}},
    {'7', {R2("############"), R6(".........###"), R2(".......#####"), R6(".....#####.."), R2(".....#####..")}},
    {'8', {R2("..########.."), R4("..##....##.."), "..##....##..", R2(".##########."), R6("###....#####"),
           "###....#####", R2("############")}},
    {'9', {R2("############"), R6("###......###"), R2("############"), R6(".......#####"), R2(".......#####")}},
    // transit: a bar and two squares
    {'A', {R4("###.....####"), R6("###........."), R4("###........."), R4("###.....####")}},
    // amount: two bars and a square between them
    {'B', {R6("###......###"), "###......###", R4("###.####.###"), R6("###......###"), "###......###"}},
    // on-us: two bars and a square under the right of them
    {'C', {R6("###..###...."), R6("###..###...."), R6("###..###.###")}},
    // dash: three short bars
    {'D', {R4("............."), ".............", R6("###..###..###"), R2("###..###..###"), R4("............."),
           "............."}},
};

// CMC7: 14 rows (top first) of the 7 strokes; a stroke is inked in the rows marked.
struct Cmc7Char {
  uint16_t code;
  const char* rows[14];
  int8_t wide[2];  // the two wide gaps (0 between strokes 0 and 1 .. 5)
};
const Cmc7Char kCmc7[] = {
    {'0', {".#####.", "##...##", R4("#.....#"), R4("#.....#"), R2("#.....#"), "##...##", ".#####."}, {0, 1}},
    {'1', {"..###..", ".####..", "#.###..", R4("..###.."), R4("..###.."), R2("#######"), "#######"},
     {0, 2}},
    {'2', {".#####.", "##...##", R2(".....##"), ".....##", "....##.", "...##..", "..##...", ".##....", R2("##....."),
           "##.....", R2("#######")},
     {0, 3}},
    {'3', {"#######", "....##.", "...##..", "..##...", "..####.", R4(".....##"), R2(".....##"), "##...##",
           R2(".#####.")},
     {0, 4}},
    {'4', {"....##.", "...###.", "..#.##.", ".#..##.", R4("#...##."), R2("#######"), R4("....##.")}, {0, 5}},
    {'5', {R2("#######"), R2("##....."), "##.....", "######.", R4(".....##"), ".....##", "##...##", R2(".#####.")},
     {1, 2}},
    {'6', {"..####.", ".##....", R2("##....."), "##.....", "######.", R6("##...##"), R2(".#####.")}, {1, 3}},
    {'7', {R2("#######"), R2(".....##"), R2("....##."), R2("...##.."), R6("..##...")}, {1, 4}},
    {'8', {".#####.", R4("##...##"), R2(".#####."), R4("##...##"), "##...##", R2(".#####.")}, {1, 5}},
    {'9', {".#####.", R6("##...##"), ".######", R2(".....##"), ".....##", "....##.", R2(".####..")}, {2, 3}},
    {'A', {R2("...#..."), "...#...", R2("..###.."), "..###..", R2(".#####."), ".#####.", R4("#######"),
           "#######"},
     {2, 4}},
    {'B', {R6("#######"), R6("#######"), R2("#######")}, {2, 5}},
    {'C', {R4("#######"), R6("......."), R4("#######")}, {3, 4}},
    {'D', {R4("#######"), "#######", R2(".#####."), ".#####.", R2("..###.."), "..###..", R2("...#..."), "...#..."},
     {3, 5}},
    {'E', {R2("#......"), R2("##....."), R2("###...."), R2("####..."), R2("#####.."), R2("######."), R2("#######")},
     {4, 5}},
};
#undef R2
#undef R4
#undef R6

// CMC7 proportions in units of about 0.1 mm: stroke, narrow gap, wide gap; 28 units high.
// The strokes are drawn at the heavy end of printed ones, so that a scan's blur at 200 dpi
// thins them without wiping them out.
constexpr double kStroke = 2.0, kNarrow = 2.2, kWide = 4.2, kCmc7Height = 28.0;

struct Face {
  bool e13b = false;
  double spread = 0;  // units added on every side of the ink
  double width = 1;   // horizontal scale
};

bool parse_face(const std::string& path, Face* f) {
  if (path.compare(0, 6, "drawn:") != 0) return false;
  const std::string rest = path.substr(6);
  const size_t a = rest.find(':');
  if (a == std::string::npos) return false;
  const std::string font = rest.substr(0, a);
  if (font != "e13b" && font != "cmc7") return false;
  const size_t b = rest.find(':', a + 1);
  if (b == std::string::npos) return false;
  f->e13b = font == "e13b";
  f->spread = std::atoi(rest.substr(a + 1, b - a - 1).c_str()) / 100.0;
  f->width = std::atoi(rest.substr(b + 1).c_str()) / 100.0;
  return f->width > 0.5 && f->width < 2;
}

const E13bChar* e13b_char(uint16_t code) {
  for (const E13bChar& c : kE13b)
    if (c.code == code) return &c;
  return nullptr;
}
const Cmc7Char* cmc7_char(uint16_t code) {
  for (const Cmc7Char& c : kCmc7)
    if (c.code == code) return &c;
  return nullptr;
}

// The ink of a character at design point (x, y) in units, y down from the top.
bool e13b_ink(const E13bChar& c, double x, double y) {
  if (x < 0 || y < 0) return false;
  const int32_t row = static_cast<int32_t>(y * 2), col = static_cast<int32_t>(x * 2);
  if (row >= 18) return false;
  const char* r = c.rows[row];
  return r && col < static_cast<int32_t>(std::strlen(r)) && r[col] == '#';
}
double e13b_width(const E13bChar& c) {
  size_t w = 0;
  for (const char* r : c.rows) w = std::strlen(r) > w ? std::strlen(r) : w;
  return static_cast<double>(w) / 2;
}

double cmc7_stroke_x(const Cmc7Char& c, int32_t k) {
  double x = 0;
  for (int32_t i = 0; i < k; ++i) x += kStroke + ((i == c.wide[0] || i == c.wide[1]) ? kWide : kNarrow);
  return x;
}
bool cmc7_ink(const Cmc7Char& c, double x, double y) {
  if (y < 0 || y >= kCmc7Height) return false;
  const int32_t row = static_cast<int32_t>(y / 2);
  for (int32_t k = 0; k < 7; ++k) {
    const double x0 = cmc7_stroke_x(c, k);
    if (x >= x0 && x < x0 + kStroke) return c.rows[row][k] == '#';
  }
  return false;
}

}  // namespace

bool is_drawn_face(const std::string& path) { return path.compare(0, 6, "drawn:") == 0; }

std::vector<uint16_t> drawn_codes(const std::string& path) {
  Face f;
  std::vector<uint16_t> out;
  if (!parse_face(path, &f)) return out;
  if (f.e13b)
    for (const E13bChar& c : kE13b) out.push_back(c.code);
  else
    for (const Cmc7Char& c : kCmc7) out.push_back(c.code);
  return out;
}

bool draw_glyph(const std::string& path, uint16_t code, int32_t pixel_size, std::vector<uint8_t>* coverage,
                int32_t* rows, int32_t* width, int32_t* top) {
  Face f;
  if (!parse_face(path, &f) || pixel_size < 4) return false;
  const E13bChar* e = f.e13b ? e13b_char(code) : nullptr;
  const Cmc7Char* m = f.e13b ? nullptr : cmc7_char(code);
  if (!e && !m) return false;
  // Pixels per unit, across and down; the design in units.
  const double uy = pixel_size / (f.e13b ? 9.0 : kCmc7Height), ux = uy * f.width;
  const double dw = e ? e13b_width(*e) : cmc7_stroke_x(*m, 6) + kStroke, dh = e ? 9.0 : kCmc7Height;
  // Samples of 4 x 4 per pixel on a canvas with a margin for the ink spread.
  constexpr int32_t kSs = 4;
  const int32_t margin = 2 + static_cast<int32_t>(std::fabs(f.spread) * uy * 2);
  const int32_t w = static_cast<int32_t>(std::ceil(dw * ux)) + 2 * margin;
  const int32_t h = static_cast<int32_t>(std::ceil(dh * uy)) + 2 * margin;
  const int32_t sw = w * kSs, sh = h * kSs;
  std::vector<uint8_t> ink(static_cast<size_t>(sw * sh), 0);
  for (int32_t sy = 0; sy < sh; ++sy) {
    const double y = ((sy + 0.5) / kSs - margin) / uy;
    for (int32_t sx = 0; sx < sw; ++sx) {
      const double x = ((sx + 0.5) / kSs - margin) / ux;
      ink[static_cast<size_t>(sy * sw + sx)] = (e ? e13b_ink(*e, x, y) : cmc7_ink(*m, x, y)) ? 1 : 0;
    }
  }
  // Ink spread: a square dilation (or erosion) of the samples, rows then columns, each a
  // sliding count of the samples of the wanted value within k (outside the canvas is white).
  const int32_t k = static_cast<int32_t>(std::lround(std::fabs(f.spread) * uy * kSs));
  const uint8_t grow = f.spread > 0 ? 1 : 0;
  for (int32_t pass = 0; pass < 2 && k > 0; ++pass) {
    std::vector<uint8_t> out(ink);
    const int32_t lines = pass == 0 ? sh : sw, len = pass == 0 ? sw : sh;
    for (int32_t l = 0; l < lines; ++l) {
      auto at = [&](int32_t i) -> uint8_t {
        if (i < 0 || i >= len) return 0;
        return ink[static_cast<size_t>(pass == 0 ? l * sw + i : i * sw + l)];
      };
      int32_t n = 0;
      for (int32_t i = -k; i <= k; ++i) n += at(i) == grow;
      for (int32_t i = 0; i < len; ++i) {
        if (n > 0) out[static_cast<size_t>(pass == 0 ? l * sw + i : i * sw + l)] = grow;
        n += (at(i + k + 1) == grow) - (at(i - k) == grow);
      }
    }
    ink.swap(out);
  }
  coverage->assign(static_cast<size_t>(w * h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t n = 0;
      for (int32_t dy = 0; dy < kSs; ++dy)
        for (int32_t dx = 0; dx < kSs; ++dx) n += ink[static_cast<size_t>((y * kSs + dy) * sw + x * kSs + dx)];
      (*coverage)[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(n * 255 / (kSs * kSs));
    }
  *rows = h;
  *width = w;
  // The base line lies under the design's last row.
  *top = h - margin;
  return true;
}

}  // namespace glyphgen
