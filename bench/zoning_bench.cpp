// Automatic zoning on the corpus: for every page, do_zones through an engine instance, the
// zones read back with set_param 96-99, and a check against the ground truth that the text
// and table zones in reading order hold every printed line once and in the ground truth's
// order; then the time of do_zones on a 300 dpi A4 page (corpus p02).
//
// The printed lines are found here without the layout code: ruling strokes (runs longer
// than 80 pixels down or 200 across) are erased, the page's slope is the one whose sheared
// row profile is sharpest, and the lines are the runs of inked rows of that profile (specks
// and i-dots joined to their neighbours). Two-column pages (a clean gutter in the middle
// third) are split at the gutter: the lines that cross it come first, then the left
// column's lines, then the right column's, as the ground truth lists them. A line is held
// once when one text or table zone holds at least 90% of its ink; the lines are in order
// when the zones that hold them never go back in reading order.
//
//   zoning_bench [CORPUS_DIR] [--benchmark_filter=...]
//       prints one line per page, then runs the timing (GLYPHORA_CORPUS names the corpus).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/err.h"
#include "engine/frame/instance.h"
#include "engine/base/shim.h"
#include "engine/zelcore.h"
#include "tools/layout_page.h"

namespace {

std::string g_corpus = "/work/shared/corpus";

struct Zone {
  int16_t x0, x1, y0, y1, order, edges;
  int32_t type;
  std::vector<int16_t> ys, xs0, xs1;
};

struct Result {
  bool ok = false;
  std::vector<Zone> zones;
  double ms = 0;
};

int32_t ZEL_CALL quiet(int32_t module, int32_t, int32_t code) {
  std::fprintf(stderr, "  error %x %d\n", module, code);
  return 0;
}

// do_zones on a page and its zones read back.
Result zone_page(laypage::Page& page) {
  Result r;
  EngineInstance* ins = eng_create(shim_host_table());
  if (!ins) return r;
  g_eng.instance = ins;
  err_set_handler(quiet);
  if (set_param(ins, 2, page.bits.data(), page.width, page.rows, page.bpr, 38, 300, 0) == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t z = do_zones(ins);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    int16_t n = 0;
    if (z == 0 && set_param(ins, 96, &n, 0) == 0) {
      r.ok = true;
      for (int32_t i = 0; i < n; ++i) {
        Zone zr{};
        if (set_param(ins, 97, i, &zr.x0, &zr.x1, &zr.y0, &zr.y1, &zr.order, &zr.edges, &zr.type, 0) != 0) {
          r.ok = false;
          break;
        }
        for (int32_t k = 0; k < zr.edges; ++k) {
          int16_t y, a, b;
          if (set_param(ins, k ? 99 : 98, i, &y, &a, &b, 0) != 0) break;
          zr.ys.push_back(y), zr.xs0.push_back(a), zr.xs1.push_back(b);
        }
        r.zones.push_back(zr);
      }
    }
  }
  err_set_handler(nullptr);
  g_eng.instance = nullptr;
  eng_destroy(ins);
  return r;
}

// Zone label of every pixel: the zone's reading position, graphic zones 1000 + position.
std::vector<int16_t> label_map(const laypage::Page& p, const std::vector<Zone>& zones) {
  std::vector<int16_t> lab(size_t(p.width) * size_t(p.rows), -1);
  for (size_t i = 0; i < zones.size(); ++i) {
    const Zone& z = zones[i];
    std::vector<size_t> idx(z.ys.size());
    for (size_t k = 0; k < idx.size(); ++k) idx[k] = k;
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return z.ys[a] < z.ys[b]; });
    std::vector<int32_t> xs;
    size_t next = 0;
    const int16_t value = int16_t(z.type == 1 ? 1000 + int32_t(i) : int32_t(i));
    for (int32_t y = z.y0; y < z.y1 && y < p.rows; ++y) {
      while (next < idx.size() && z.ys[idx[next]] <= y) {
        xs.push_back(std::min(z.xs0[idx[next]], z.xs1[idx[next]]));
        xs.push_back(std::max(z.xs0[idx[next]], z.xs1[idx[next]]));
        ++next;
        std::sort(xs.begin(), xs.end());
        std::vector<int32_t> kept;
        for (size_t k = 0; k < xs.size(); ++k) {
          if (k + 1 < xs.size() && xs[k] == xs[k + 1]) {
            ++k;
            continue;
          }
          kept.push_back(xs[k]);
        }
        xs = kept;
      }
      if (y < 0) continue;
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int32_t x = std::max(xs[k], 0); x < std::min(xs[k + 1], p.width); ++x) {
          int16_t& l = lab[size_t(y) * size_t(p.width) + size_t(x)];
          if (l < 0) l = value;
        }
    }
  }
  return lab;
}

// Ink without ruling strokes and without what graphic zones hold, one byte per pixel.
std::vector<uint8_t> text_ink(const laypage::Page& p, const std::vector<int16_t>& lab) {
  const int32_t w = p.width, h = p.rows;
  std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      ink[size_t(y) * size_t(w) + size_t(x)] = (p.bits[size_t(y) * size_t(p.bpr) + size_t(x / 8)] >> (7 - x % 8)) & 1;
  std::vector<uint8_t> keep = ink;
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y < h;) {
      if (!ink[size_t(y) * w + x]) { ++y; continue; }
      int32_t e = y;
      while (e < h && ink[size_t(e) * w + x]) ++e;
      if (e - y > 80)
        for (int32_t k = y; k < e; ++k) keep[size_t(k) * w + x] = 0;
      y = e;
    }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w;) {
      if (!ink[size_t(y) * w + x]) { ++x; continue; }
      int32_t e = x;
      while (e < w && ink[size_t(y) * w + e]) ++e;
      if (e - x > 200)
        for (int32_t k = x; k < e; ++k) keep[size_t(y) * w + k] = 0;
      x = e;
    }
  for (size_t i = 0; i < keep.size(); ++i)
    if (lab[i] >= 1000) keep[i] = 0;
  return keep;
}

struct Line {
  int32_t y0, y1;  // sheared rows
  int32_t x0, x1;  // the columns the line was looked for in
};

// Sheared row of a pixel for a slope in 1/512 (positive: lines fall to the right).
inline int32_t sheared(int32_t x, int32_t y, int32_t slope) { return y - (slope * x) / 512; }

std::vector<int32_t> profile(const std::vector<uint8_t>& ink, int32_t w, int32_t h, int32_t x0, int32_t x1,
                             int32_t slope, int32_t pad) {
  std::vector<int32_t> prof(size_t(h + 2 * pad), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = x0; x < x1; ++x)
      if (ink[size_t(y) * w + x]) {
        const int32_t s = sheared(x, y, slope) + pad;
        if (s >= 0 && s < int32_t(prof.size())) ++prof[size_t(s)];
      }
  return prof;
}

int32_t best_slope(const std::vector<uint8_t>& ink, int32_t w, int32_t h, int32_t x0, int32_t x1) {
  int32_t best = 0;
  double score = -1;
  for (int32_t s = -48; s <= 48; s += 1) {
    const std::vector<int32_t> pr = profile(ink, w, h, x0, x1, s, 64);
    double q = 0;
    for (int32_t v : pr) q += double(v) * v;
    if (q > score) score = q, best = s;
  }
  return best;
}

// The printed lines of the columns x0..x1 of the rows where `keep_row` (sheared) is true.
std::vector<Line> find_lines(const std::vector<uint8_t>& ink, int32_t w, int32_t h, int32_t x0, int32_t x1,
                             int32_t slope, const std::vector<uint8_t>* skip) {
  const int32_t pad = 64;
  std::vector<int32_t> pr = profile(ink, w, h, x0, x1, slope, pad);
  if (skip)
    for (size_t i = 0; i < pr.size() && i < skip->size(); ++i)
      if ((*skip)[i]) pr[i] = 0;
  std::vector<Line> runs;
  for (int32_t i = 0; i < int32_t(pr.size());) {
    if (pr[size_t(i)] < 3) { ++i; continue; }
    int32_t e = i;
    while (e < int32_t(pr.size()) && pr[size_t(e)] >= 3) ++e;
    runs.push_back({i - pad, e - pad, x0, x1});
    i = e;
  }
  // specks, i-dots and accents join the nearest line within 12 rows; what stays small goes
  std::vector<Line> lines;
  for (size_t k = 0; k < runs.size(); ++k) {
    const Line& r = runs[k];
    if (r.y1 - r.y0 >= 12) {
      lines.push_back(r);
      continue;
    }
    const int32_t up = lines.empty() ? 1 << 20 : r.y0 - lines.back().y1;
    const int32_t down = k + 1 < runs.size() ? runs[k + 1].y0 - r.y1 : 1 << 20;
    if (up <= 12 && up <= down) {
      lines.back().y1 = r.y1;
    } else if (down <= 12) {
      Line& n = runs[k + 1];
      n.y0 = r.y0;
    }
  }
  // two lines whose rows touch (thick strokes, a little skew left): a run far taller than
  // the typical line is cut at its thinnest row when that row is nearly white
  std::vector<int32_t> heights;
  for (const Line& l : lines) heights.push_back(l.y1 - l.y0);
  std::sort(heights.begin(), heights.end());
  const int32_t typical = heights.empty() ? 0 : heights[heights.size() / 2];
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line l = lines[k];
    if (typical == 0 || 10 * (l.y1 - l.y0) < 17 * typical) continue;
    int32_t cut = -1, least = 1 << 30, sum = 0;
    for (int32_t y = l.y0; y < l.y1; ++y) sum += pr[size_t(y + pad)];
    for (int32_t y = l.y0 + (l.y1 - l.y0) / 4; y < l.y1 - (l.y1 - l.y0) / 4; ++y)
      if (pr[size_t(y + pad)] < least) least = pr[size_t(y + pad)], cut = y;
    if (cut < 0 || 20 * least * (l.y1 - l.y0) > sum) continue;
    Line lower = l;
    lower.y0 = cut;
    lines[k].y1 = cut;
    lines.insert(lines.begin() + std::ptrdiff_t(k) + 1, lower);
    ++k;
  }
  // dirt: a "line" with a fortieth of the ink of a typical line is no printed line
  std::vector<int32_t> inks;
  for (const Line& l : lines) {
    int32_t sum = 0;
    for (int32_t y = l.y0; y < l.y1; ++y) sum += pr[size_t(y + pad)];
    inks.push_back(sum);
  }
  std::vector<int32_t> sorted = inks;
  std::sort(sorted.begin(), sorted.end());
  const int32_t median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  std::vector<Line> kept;
  for (size_t k = 0; k < lines.size(); ++k)
    // (and the ragged edge of a scanner's black border at the very top or bottom)
    if (inks[k] >= std::max(150, median / 40) && lines[k].y1 > 40 && lines[k].y0 < h - 40) kept.push_back(lines[k]);
  return kept;
}

struct Check {
  int32_t found = 0, once = 0, split = 0, in_order = 0, text_zones = 0, table_zones = 0, graphic_zones = 0;
  std::string note;
};

Check evaluate(const laypage::Page& p, const std::vector<Zone>& zones, bool two_columns, bool upside_down,
               bool debug) {
  Check c;
  if (debug)
    for (size_t i = 0; i < zones.size(); ++i)
      std::printf("  zone %zu type %d x %d..%d y %d..%d edges %d\n", i, zones[i].type, zones[i].x0, zones[i].x1,
                  zones[i].y0, zones[i].y1, zones[i].edges);
  for (const Zone& z : zones) {
    c.text_zones += z.type == 0;
    c.table_zones += z.type == 2;
    c.graphic_zones += z.type == 1;
  }
  const int32_t w = p.width, h = p.rows;
  const std::vector<int16_t> lab = label_map(p, zones);
  const std::vector<uint8_t> ink = text_ink(p, lab);
  const int32_t slope = best_slope(ink, w, h, w / 8, w - w / 8);
  std::vector<Line> lines;
  if (!two_columns) {
    lines = find_lines(ink, w, h, 0, w, slope, nullptr);
  } else {
    // the gutter: the emptiest band of the middle third, deskewed, measured below the top
    // third of the page (where titles across the page would fill it)
    std::vector<int32_t> col(size_t(w), 0);
    for (int32_t y = h / 3; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (ink[size_t(y) * w + x]) {
          const int32_t dx = x + (slope * y) / 512;
          if (dx >= 0 && dx < w) ++col[size_t(dx)];
        }
    int32_t g = w / 2, best = 1 << 30;
    for (int32_t x = w / 3; x < 2 * w / 3; ++x) {
      int32_t s = 0;
      for (int32_t k = -20; k <= 20; ++k) s += col[size_t(x + k)];
      if (s < best) best = s, g = x;
    }
    // the gutter's white band around its emptiest point
    int32_t ga = g, gb = g;
    while (ga > w / 4 && col[size_t(ga - 1)] <= col[size_t(g)] + 2) --ga;
    while (gb < 3 * w / 4 && col[size_t(gb + 1)] <= col[size_t(g)] + 2) ++gb;
    if (debug) std::printf("  gutter %d, white %d..%d, slope %d\n", g, ga, gb, slope);
    const std::vector<Line> full = find_lines(ink, w, h, 0, w, slope, nullptr);
    std::vector<uint8_t> skip(size_t(h + 128), 0);
    for (const Line& l : full) {
      // a line across the page has ink inside the gutter's white band, over 8 columns or more
      std::vector<uint8_t> hit(size_t(gb - ga + 1), 0);
      for (int32_t y = std::max(0, l.y0 - 40); y < std::min(h, l.y1 + 40); ++y)
        for (int32_t dx = ga; dx <= gb; ++dx) {
          const int32_t x = dx - (slope * y) / 512;
          if (x >= 0 && x < w && ink[size_t(y) * w + x] && sheared(x, y, slope) >= l.y0 && sheared(x, y, slope) < l.y1)
            hit[size_t(dx - ga)] = 1;
        }
      int32_t columns = 0;
      for (uint8_t v : hit) columns += v;
      if (columns < 8) continue;
      lines.push_back(l);
      for (int32_t s = l.y0; s < l.y1; ++s)
        if (s + 64 >= 0 && s + 64 < int32_t(skip.size())) skip[size_t(s + 64)] = 1;
    }
    const int32_t gx = g - (slope * (h / 2)) / 512;
    for (const Line& l : find_lines(ink, w, h, 0, gx, slope, &skip)) lines.push_back(l);
    for (const Line& l : find_lines(ink, w, h, gx, w, slope, &skip)) lines.push_back(l);
  }
  if (upside_down) std::reverse(lines.begin(), lines.end());
  c.found = int32_t(lines.size());
  int32_t last = -1;
  bool ordered = true;
  for (const Line& l : lines) {
    std::vector<int32_t> by_zone(zones.size() + 1, 0);
    int32_t total = 0;
    for (int32_t y = std::max(0, l.y0 - 40); y < std::min(h, l.y1 + 40); ++y)
      for (int32_t x = l.x0; x < l.x1; ++x) {
        if (!ink[size_t(y) * w + x]) continue;
        const int32_t s = sheared(x, y, slope);
        if (s < l.y0 || s >= l.y1) continue;
        ++total;
        const int16_t z = lab[size_t(y) * w + x];
        ++by_zone[z >= 0 && z < 1000 ? size_t(z) : zones.size()];
      }
    // the zones that hold a share of the line, in reading order; a line split between
    // zones side by side is read in order when they follow each other left to right
    int32_t held = 0, first = -1, last_zone = -1, pieces = 0, prev_x = -1;
    bool consecutive = true;
    for (size_t z = 0; z < zones.size(); ++z) {
      if (zones[z].type == 1 || 20 * by_zone[z] < total) continue;
      held += by_zone[z];
      if (first < 0) first = int32_t(z);
      else if (int32_t(z) != last_zone + 1 || zones[z].x0 < prev_x) consecutive = false;
      last_zone = int32_t(z);
      prev_x = zones[z].x0;
      ++pieces;
    }
    const bool covered = total > 0 && first >= 0 && 10 * held >= 9 * total && consecutive;
    c.once += covered;
    c.split += covered && pieces > 1;
    if (covered) {
      if (first < last) ordered = false;
      else c.in_order += 1;
      last = std::max(last, last_zone);
    }
    if (debug)
      std::printf("  line y %d..%d x %d..%d: zones %d..%d (%d) hold %d of %d%s\n", l.y0, l.y1, l.x0, l.x1, first,
                  last_zone, pieces, held, total, covered ? "" : "  <-- not once");
  }
  if (!ordered) c.note += " order goes back;";
  return c;
}

int32_t text_lines(const std::string& path) {
  std::ifstream in(path);
  int32_t n = 0;
  for (std::string s; std::getline(in, s);) n += !s.empty();
  return n;
}

void report() {
  const char* pages[] = {"p01", "p02", "p03", "p04", "p05", "p06", "p07", "p08",
                         "p09", "p10", "p11", "p12", "p13", "p14", "p15"};
  std::printf("page  truth found  once split order  zones(text/table/graphic)    ms  verdict\n");
  int32_t right = 0;
  for (const char* name : pages) {
    laypage::Page page;
    std::string why;
    if (!laypage::load(g_corpus + "/" + name + ".tif", &page, &why)) {
      std::printf("%s  %s\n", name, why.c_str());
      continue;
    }
    const int32_t truth = text_lines(g_corpus + "/" + name + ".txt");
    const Result r = zone_page(page);
    if (!r.ok) {
      std::printf("%s  do_zones failed\n", name);
      continue;
    }
    const std::string n = name;
    const bool two = n == "p02" || n == "p07" || n == "p12";
    const char* dbg = std::getenv("GLYPHORA_ZONING_DEBUG");
    Check c = evaluate(page, r.zones, two, n == "p13", dbg && n == dbg);
    bool good = c.found == truth && c.once == truth && c.in_order == truth;
    if (n == "p08" && c.graphic_zones < 1) good = false, c.note += " no graphic zone;";
    if (n == "p06" && c.table_zones < 2) good = false, c.note += " tables not table zones;";
    if (n == "p13") c.note += " upside down: read bottom up in the page's frame;";
    right += good;
    std::printf("%s  %5d %5d %5d %5d %5d   %9d/%d/%d %12.0f  %s%s\n", name, truth, c.found, c.once, c.split,
                c.in_order, c.text_zones, c.table_zones, c.graphic_zones, r.ms, good ? "right" : "wrong",
                c.note.c_str());
  }
  std::printf("pages right: %d of 15\n", right);
}

void BM_DoZonesA4(benchmark::State& state) {
  static laypage::Page page;
  std::string why;
  if (page.rows == 0 && !laypage::load(g_corpus + "/p02.tif", &page, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  EngineInstance* ins = eng_create(shim_host_table());
  g_eng.instance = ins;
  err_set_handler(quiet);
  int16_t n = 0;
  for (auto _ : state) {
    // a new page each time: binarised bits given, speck-free copy and layout made again
    set_param(ins, 2, page.bits.data(), page.width, page.rows, page.bpr, 0);
    if (do_zones(ins) != 0) state.SkipWithError("do_zones failed");
  }
  set_param(ins, 96, &n, 0);
  state.counters["zones"] = n;
  err_set_handler(nullptr);
  g_eng.instance = nullptr;
  eng_destroy(ins);
}
BENCHMARK(BM_DoZonesA4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* env = std::getenv("GLYPHORA_CORPUS")) g_corpus = env;
  if (argc > 1 && argv[1][0] != '-') {
    g_corpus = argv[1];
    --argc, ++argv;
  }
  report();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
