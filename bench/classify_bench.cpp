// Glyph classification benchmark on the generated classifier data. Before the timings it
// prints, for every data set the build made, top-1 and top-3 accuracy of cls_classify_glyph
// (grey and packed entries) per class group on font families and sizes the generator never
// saw, clean and degraded, with the look-alike sets counted apart. The timings use the
// Latin data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/glyphgen/probe.h"
#include "data/glyphgen/render.h"
#include "data/glyphgen/sets.h"
#include "engine/classifier/class_store.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_names.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/error_capture.h"
#include "engine/base/host.h"
#include "engine/testing/counting_host.h"

namespace {

FILE* g_file = nullptr;
// The data set being measured: its name and file.
const glyphgen::DataSet* g_set = nullptr;
std::string g_path;
// The files the build made, as "name=path,name=path".
std::map<std::string, std::string> data_files() {
  std::map<std::string, std::string> out;
  const std::string all = GLYPHORA_CLASSIFIER_FILES;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(at, end - at);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) out[item.substr(0, eq)] = item.substr(eq + 1);
    at = end + 1;
  }
  // GLYPHORA_<NAME>_FILE (GLYPHORA_LATIN_FILE, GLYPHORA_GREEK_FILE, ...) names another file
  // of a set to measure (e.g. an earlier generation).
  for (const std::string& name : glyphgen::data_set_names()) {
    std::string var = "GLYPHORA_";
    for (char ch : name) var += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    const char* p = std::getenv((var + "_FILE").c_str());
    if (p && *p) out[name] = p;
  }
  return out;
}
const char* data_path() { return g_path.c_str(); }
int32_t ZEL_CALL open_fn(int32_t, int32_t, const char* name) {
  (void)name;
  g_file = std::fopen(data_path(), "rb");
  return g_file ? 1 : 0;
}
int32_t ZEL_CALL close_fn(int32_t) {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  return 0;
}
int32_t ZEL_CALL read_fn(int32_t, void* buf, int32_t n) {
  return static_cast<int32_t>(std::fread(buf, 1, static_cast<size_t>(n), g_file));
}

struct Item {
  uint16_t code;
  glyphgen::Sample s;
  int32_t look;  // 0 clean, 1 degraded, 2 worn (Latin only)
  int32_t size;  // pixel size it was rendered at
  const glyphgen::Font* face;
  int32_t kept;  // its ink as a percentage of the clean rendering's (same face, code and size)
  // An ordinal indicator the face draws without its bar (its clean rendering is one piece): a
  // raised small a or o, which only its place on the line tells from the letter, so what counts
  // for the letter counts for it, as for a Greek or Cyrillic letter's size twin.
  bool raised_letter = false;
};

ClassifierData* g_data = nullptr;
// GLYPHORA_BENCH_MISSES lists the glyphs whose first answer is wrong: "1" clean packed,
// "d" degraded packed, "w" worn packed, "g" clean grey, "gd" degraded grey, "gw" worn grey;
// GLYPHORA_BENCH_MISS_RANK=3 lists only those whose first three answers are all wrong.
const char* const g_misses = std::getenv("GLYPHORA_BENCH_MISSES");
const bool g_show = std::getenv("GLYPHORA_BENCH_SHOW") != nullptr;
const int32_t g_miss_rank = std::getenv("GLYPHORA_BENCH_MISS_RANK") ? std::atoi(std::getenv("GLYPHORA_BENCH_MISS_RANK")) : 1;
bool list_miss(bool grey, int32_t look) {
  if (!g_misses) return false;
  const std::string m = g_misses;
  if (m == "1") return !grey && look == 0;
  const int32_t want = m.back() == 'd' ? 1 : m.back() == 'w' ? 2 : 0;
  return (m[0] == 'g') == grey && want == look;
}
// GLYPHORA_BENCH_TOP=n prints each group's n most frequent wrong first answers (3 unless
// set; 0 prints none): expected -> read, how often, and the faces and sizes they came from.
const int32_t g_top = std::getenv("GLYPHORA_BENCH_TOP") ? std::atoi(std::getenv("GLYPHORA_BENCH_TOP")) : 3;
// GLYPHORA_BENCH_DUMP=path writes every answer (texts, scores, extents) to `path` after the
// timed pass, so two builds can be compared answer by answer: every set measured, each line
// led by the set's name and the entry ("latin p", "latin g", "latin p-treeless").
const char* const g_dump = std::getenv("GLYPHORA_BENCH_DUMP");
// GLYPHORA_BENCH_KEPT=p also counts each degraded and worn group over the glyphs that kept at
// least p % of their clean ink: a look that wipes a light face's strokes leaves specks no
// reader can name, and this share shows what the classifier makes of the rest.
const int32_t g_kept = std::getenv("GLYPHORA_BENCH_KEPT") ? std::atoi(std::getenv("GLYPHORA_BENCH_KEPT")) : 0;
// GLYPHORA_BENCH_INK=path writes one line per rendered held-out glyph (set, face, size, look,
// code, % of clean ink kept, pieces of two pixels or more, the clean rendering's pieces, mean
// horizontal run): the looks' wear, to set beside what scanned pages keep.
const char* const g_ink = std::getenv("GLYPHORA_BENCH_INK");
std::vector<uint8_t> g_filter;
std::vector<Item> g_items;

// Pieces of a glyph (8-connected, two pixels or more) and its mean horizontal run of ink.
int32_t pieces_of(const glyphgen::Sample& s, double* mean_run) {
  const int32_t words = glyph_bits::words_for(s.w);
  auto ink = [&](int32_t y, int32_t x) { return glyph_bits::get_pixel(s.bits.data() + y * words, x); };
  std::vector<int32_t> seen(static_cast<size_t>(s.h * s.w), 0), stack;
  int32_t pieces = 0, runs = 0, run_px = 0;
  for (int32_t y = 0; y < s.h; ++y)
    for (int32_t x = 0; x < s.w; ++x) {
      if (!ink(y, x)) continue;
      ++run_px;
      runs += x == 0 || !ink(y, x - 1);
      if (seen[static_cast<size_t>(y * s.w + x)]) continue;
      int32_t n = 0;
      stack.push_back(y * s.w + x);
      seen[static_cast<size_t>(y * s.w + x)] = 1;
      while (!stack.empty()) {
        const int32_t at = stack.back();
        stack.pop_back();
        ++n;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t yy = at / s.w + dy, xx = at % s.w + dx;
            if (yy < 0 || xx < 0 || yy >= s.h || xx >= s.w || !ink(yy, xx) || seen[static_cast<size_t>(yy * s.w + xx)]) continue;
            seen[static_cast<size_t>(yy * s.w + xx)] = 1;
            stack.push_back(yy * s.w + xx);
          }
      }
      pieces += n >= 2;
    }
  *mean_run = runs ? static_cast<double>(run_px) / runs : 0.0;
  return pieces;
}

// The text a reference of `code` reads as: its name parsed back ("<<" for 171). Empty when
// the data format has no name for the code, so no reference can answer it.
std::vector<UCOD> answer_of(uint16_t code) {
  if (code == 171 || code == 187) return {static_cast<UCOD>(code == 171 ? 60 : 62), static_cast<UCOD>(code == 171 ? 60 : 62)};
  char n[8] = {};
  UCOD t[kGlyphNameMaxCodes + 1] = {};
  if (cd_glyph_name_of(code, n) != 0 || cd_parse_glyph_name(n, t) != 0) return {};
  std::vector<UCOD> out;
  for (int32_t i = 0; t[i]; ++i) out.push_back(t[i]);
  return out;
}

// True when an answer text counts for the glyph: its own text, or a shape an isolated glyph
// cannot tell from it (the generator's rule for its probes).
bool is_hit(const Item& it, const UCOD* t) {
  std::vector<uint16_t> answer;
  for (; *t; ++t) answer.push_back(*t);
  if (it.raised_letter && glyphgen::reads_as(it.code == 170 ? 'a' : 'o', answer)) return true;
  return glyphgen::reads_as(it.code, answer);
}

const char* group_of(uint16_t code) {
  if (answer_of(code).empty()) return "unnamed (no data name)";
  if (g_set && g_set->cheque) return code <= '9' ? "digits" : "symbols";
  if (code >= 880) {
    // Greek and Cyrillic letters: a letter's size twin counts as a hit; the look-alikes are
    // the letters that share their shape with a digit, a sign or a stroke (о 0, І 1 l, З 3).
    const int32_t set = glyphgen::look_set(glyphgen::look_alike_key(glyphgen::script_shape(code)));
    const uint16_t shape = glyphgen::script_shape(code);
    const bool sign = shape < 128 && !((shape | 32) >= 'a' && (shape | 32) <= 'z');
    if (set == 0 || set == 1 || sign) return "look-alikes";
    if (glyphgen::accent_of(code) >= 0) return "accented";
    return "letters";
  }
  bool engine_pair = false;
  for (const CodePair& p : kLookAlikes) engine_pair = engine_pair || ((p.first == code || p.second == code) && p.first < 900 && p.second < 900);
  if (code < 192 && (glyphgen::look_set(code) >= 0 || engine_pair)) return "look-alikes";
  if (engine_pair || (glyphgen::accent_of(code) >= 0 && glyphgen::look_set(cs_base_letter(code)) >= 0))
    return "accented look-alikes";
  if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) return "letters";
  if (code >= '0' && code <= '9') return "digits";
  if (code < 128) return "punctuation";
  if (code >= 192) return "accented";
  return "punctuation";
}

// Loads the data set `name` and renders its held-out glyphs; false when the build made no
// file of it or the file does not load.
bool load(const std::string& name) {
  if (g_data && g_set && g_set->name == name) return true;
  if (g_data) {
    cd_unlock(g_data);
    cd_free(g_data);
    g_data = nullptr;
  }
  g_items.clear();
  const std::map<std::string, std::string> files = data_files();
  g_set = glyphgen::data_set(name);
  if (!g_set || !files.count(name)) return false;
  g_path = files.at(name);
  // The engine's own cell allocator on the C heap, as shipped: the moving test allocator
  // would add a copy and a fill of every block at each allocation, unlock and free.
  eng_set_host_callbacks(zeltest::CountingHost::table());
  cd_set_cells(eng_cell_table());
  g_data = cd_load(name.c_str(), open_fn, close_fn, read_fn);
  if (!g_data) return false;
  g_filter.assign(kUcodRange, 0);
  for (uint16_t c : g_set->repertoire) g_filter[c] = 1;
  cd_apply_char_filter(g_data, g_filter.data());
  cd_lock(g_data);
  glyphgen::Renderer r;
  const glyphgen::Degrade clean = glyphgen::set_look(*g_set, {128, 0, 0, 0, 11}),
                         rough = glyphgen::set_look(*g_set, {110, 1, 15, 30, 12});
  // Worn print as the corpus's scanned pages show it (a Gaussian blur, then a thickening,
  // thinning or grainy threshold, a slight skew), one of the three per glyph and size:
  // only the Latin set learns such looks.
  auto worn_look = [](int32_t threshold, int32_t shear, uint32_t seed, int32_t sigma, int32_t grain) {
    glyphgen::Degrade d{threshold, 0, 0, shear, seed};
    d.sigma = sigma;
    d.grain = grain;
    return d;
  };
  const glyphgen::Degrade worn[3] = {worn_look(160, 18, 13, 11, 0), worn_look(90, -10, 14, 10, 0),
                                     worn_look(142, 28, 15, 8, 16)};
  // The Latin degraded look: the scanned pages of the corpus and the held-out set as they were
  // made (Gaussian blur of sigma px at 300 dpi, a threshold, grey noise, skew), each glyph
  // printed at 10 pt and scanned at the resolution that gives it its pixel size, the blur
  // scaled with it as a scanner's optics are. A glyph of 23 px is then a 10 pt letter at
  // 166 dpi. The old look's fixed 3 x 3 blur is far more than such scans show at small sizes
  // (at 23 px 16 % of the glyphs kept under half their ink, a light mono face's 47 % at all
  // sizes; the scans' worst page 7 %) and less than their thinned pages at 47 px. GLYPHORA_BENCH_LOOK=old measures the old look,
  // =relative the old look thresholded at each face's ink level (the Greek and Cyrillic rule),
  // =scan this look for every set (Greek and Cyrillic measured as Latin is).
  struct Scan {
    int32_t sigma300;   // tenths of a pixel at 300 dpi
    int32_t threshold;  // ink below this grey level
    int32_t grain, shear;
  };
  static const Scan kScans[] = {
      {11, 163, 0, 21},  {10, 87, 0, -12},  {8, 143, 16, 31},  // thickened, thinned, noisy (corpus)
      {9, 102, 0, -28},  {12, 153, 12, 7},  {7, 133, 9, -42},  // thinned, thickened, noisy (held-out)
  };
  const char* look_env = std::getenv("GLYPHORA_BENCH_LOOK");
  const std::string look_name = look_env ? look_env : "";
  auto degraded_look = [&](uint16_t code, int32_t size) {
    if ((name != "latin" && look_name != "scan") || look_name == "old") return rough;
    if (look_name == "relative") {
      glyphgen::Degrade d = rough;
      d.relative = true;
      return d;
    }
    const Scan& sc = kScans[(code + size) % 6];
    glyphgen::Degrade d = glyphgen::set_look(*g_set, {sc.threshold, 0, 0, sc.shear, 16});
    d.sigma = (sc.sigma300 * size * 2 + 42) / 83;  // sigma300 * size / 41.7 px (10 pt at 300 dpi)
    d.grain = sc.grain;
    return d;
  };
  const int32_t looks = name == "latin" ? 3 : 2;
  // GLYPHORA_BENCH_STRIDE=n keeps every n-th held-out glyph (quick looks while tuning).
  const char* stride_env = std::getenv("GLYPHORA_BENCH_STRIDE");
  const int32_t stride = stride_env && std::atoi(stride_env) > 1 ? std::atoi(stride_env) : 1;
  int32_t seen = 0;
  // GLYPHORA_BENCH_SET=independent measures faces of designs unrelated to the training faces.
  const char* set = std::getenv("GLYPHORA_BENCH_SET");
  const bool independent = set && std::string(set) == "independent";
  static std::vector<glyphgen::Font> faces;
  faces = independent ? glyphgen::independent_fonts() : g_set->held_out;
  // GLYPHORA_BENCH_FACES=path,path measures those font files instead (a look at the misses of
  // the face a page was printed in); they count as sans faces.
  if (const char* only_faces = std::getenv("GLYPHORA_BENCH_FACES")) {
    faces.clear();
    for (std::string all = only_faces; !all.empty();) {
      const size_t comma = all.find(',');
      faces.push_back({all.substr(0, comma), "sans"});
      all = comma == std::string::npos ? "" : all.substr(comma + 1);
    }
  }
  FILE* ink_out = g_ink && *g_ink ? std::fopen(g_ink, "a") : nullptr;
  for (const glyphgen::Font& f : faces) {
    if (!r.open(f.path)) continue;
    for (uint16_t code : g_set->repertoire)
      for (int32_t size : glyphgen::held_out_sizes()) {
        int32_t clean_ink = 0, clean_pieces = 0;
        bool raised_letter = false;
        for (int32_t k = 0; k < looks; ++k) {
          Item it{code, {}, k, size, &f, 100};
          const glyphgen::Degrade d =
              k == 0 ? clean : k == 1 ? degraded_look(code, size) : glyphgen::set_look(*g_set, worn[(code + size) % 3]);
          if (!r.render(glyphgen::render_code(code), size, d, &it.s)) continue;
          int32_t ink = 0;
          for (uint32_t word : it.s.bits) ink += glyph_bits::count32(word);
          if (k == 0) clean_ink = ink;
          if (k == 0 && (code == 170 || code == 186)) {
            double run = 0;
            raised_letter = pieces_of(it.s, &run) == 1;
          }
          it.raised_letter = raised_letter;
          if (clean_ink > 0) it.kept = static_cast<int32_t>(100LL * ink / clean_ink);
          if (ink_out) {
            double run = 0;
            const int32_t pieces = pieces_of(it.s, &run);
            if (k == 0) clean_pieces = pieces;
            std::fprintf(ink_out, "%s %s %d %d %u %d %d %d %.2f\n", name.c_str(),
                         f.path.substr(f.path.rfind('/') + 1).c_str(), size, k, code, it.kept, pieces, clean_pieces, run);
          }
          if (seen++ % stride == 0) g_items.push_back(it);
        }
      }
  }
  if (ink_out) std::fclose(ink_out);
  return true;
}

bool classify(const Item& it, bool grey, GlyphResult* r) {
  GlyphClassRequest q = glyphgen::set_request(*g_set, it.size);
  int32_t oh = 0;
  if (grey)
    return cls_classify_glyph(g_data, &q, 30, 24, it.s.grey.data(), it.s.bits.data(), it.s.h, it.s.w, r, &oh) == 0;
  return cls_classify_glyph_bits(g_data, &q, 30, 24, 0, 0, it.s.bits.data(), it.s.h, it.s.w, r) == 0;
}

// Detaches (false) or reattaches (true) the class trees of every table.
void use_trees(bool on) {
  static std::vector<ClassTree*> saved;
  static ClassifierData* of = nullptr;
  if (of != g_data) saved.clear();
  of = g_data;
  if (saved.empty())
    for (int32_t t = 0; t < g_data->table_count; ++t) saved.push_back(cd_store_tree(g_data->tables[t].store));
  for (int32_t t = 0; t < g_data->table_count; ++t)
    cd_store_set_tree(g_data->tables[t].store, on ? saved[static_cast<size_t>(t)] : nullptr);
}

// A code as UTF-8 and as its number ("Υ 933"); the shape codes below 32 by number alone.
std::string code_text(uint16_t c) {
  std::string out;
  if (c >= 32 && c < 128) {
    out += static_cast<char>(c);
  } else if (c >= 128 && c < 2048) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 63));
  } else if (c >= 2048) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 63));
    out += static_cast<char>(0x80 | (c & 63));
  }
  return out + (out.empty() ? "" : " ") + std::to_string(c);
}

// One kind of wrong first answer: how often, and where (face and size, each once).
struct Miss {
  int32_t n = 0;
  std::vector<std::string> where;
};

void print_misses(const std::map<std::pair<uint16_t, std::string>, Miss>& misses) {
  std::vector<std::pair<int32_t, const std::pair<const std::pair<uint16_t, std::string>, Miss>*>> order;
  for (const auto& kv : misses) order.push_back({-kv.second.n, &kv});
  // Equal counts keep the map's order (expected code, then reading): the listing is the
  // same from run to run, whatever the records' addresses.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < order.size() && i < static_cast<size_t>(g_top); ++i) {
    const auto& kv = *order[i].second;
    std::printf("      %s -> %s x%d:", code_text(kv.first.first).c_str(), kv.first.second.c_str(), kv.second.n);
    for (size_t k = 0; k < kv.second.where.size() && k < 4; ++k) std::printf(" %s", kv.second.where[k].c_str());
    std::printf("%s\n", kv.second.where.size() > 4 ? " ..." : "");
  }
}

void report(bool grey, const char* how = "") {
  struct Count {
    int32_t n = 0, top1 = 0, top3 = 0;
    int32_t kept_n = 0, kept_top1 = 0, kept_top3 = 0;  // the glyphs keeping g_kept % of their ink
    std::map<std::pair<uint16_t, std::string>, Miss> misses;  // (expected, read) -> where
  };
  std::map<std::string, Count> counts;
  std::map<uint16_t, int32_t> failed;  // code -> classifications that failed
  const auto t0 = std::chrono::steady_clock::now();
  for (const Item& it : g_items) {
    GlyphResult r;
    if (!classify(it, grey, &r)) {
      ++failed[it.code];
      r.count = 0;
    }
    static const char* const kLooks[] = {" clean", " degraded", " worn"};
    const std::string key = std::string(group_of(it.code)) + kLooks[it.look];
    Count& c = counts[key];
    ++c.n;
    const bool kept = it.look != 0 && g_kept > 0 && it.kept >= g_kept;
    c.kept_n += kept;
    if (list_miss(grey, it.look)) {
      const UCOD* t = r.text + r.offset[0];
      bool ok = false;
      for (int32_t i = 0; i < r.count && i < g_miss_rank; ++i) ok = ok || is_hit(it, r.text + r.offset[i]);
      if (!ok)
        std::printf("  miss [%s] %u (%dx%d) -> %u score %d, then %u score %d  %s %d  kept %d%%\n", key.c_str(), it.code, it.s.h, it.s.w,
                    r.count ? t[0] : 0, r.count ? r.score[0] : -1, r.count > 1 ? r.text[r.offset[1]] : 0,
                    r.count > 1 ? r.score[1] : -1, it.face->path.substr(it.face->path.rfind('/') + 1).c_str(), it.size, it.kept);
      // GLYPHORA_BENCH_SHOW=1 draws each listed miss: black ink #, grey ink below 192 alone +.
      if (!ok && g_show) {
        const int32_t words = glyph_bits::words_for(it.s.w);
        for (int32_t y = 0; y < it.s.h; ++y) {
          std::string row = "      ";
          for (int32_t x = 0; x < it.s.w; ++x) {
            const bool black = glyph_bits::get_pixel(it.s.bits.data() + y * words, x);
            row += black ? '#' : it.s.grey[static_cast<size_t>(y * it.s.w + x)] < 192 ? '+' : '.';
          }
          std::printf("%s\n", row.c_str());
        }
      }
    }
    for (int32_t i = 0; i < r.count && i < 3; ++i) {
      if (is_hit(it, r.text + r.offset[i])) {
        if (i == 0) ++c.top1;
        ++c.top3;
        if (kept) {
          if (i == 0) ++c.kept_top1;
          ++c.kept_top3;
        }
        break;
      }
    }
    if (g_top > 0 && (r.count == 0 || !is_hit(it, r.text + r.offset[0]))) {
      std::string read;
      for (const UCOD* t = r.text + r.offset[0]; r.count && *t; ++t) read += (read.empty() ? "" : "+") + code_text(*t);
      Miss& m = c.misses[{it.code, r.count ? read : "nothing"}];
      ++m.n;
      const std::string where = it.face->path.substr(it.face->path.rfind('/') + 1) + "@" + std::to_string(it.size);
      if (std::find(m.where.begin(), m.where.end(), where) == m.where.end()) m.where.push_back(where);
    }
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (g_dump && *g_dump) {
    FILE* d = std::fopen(g_dump, "a");
    for (size_t k = 0; d && k < g_items.size(); ++k) {
      GlyphResult r;
      const bool ok = classify(g_items[k], grey, &r);
      std::fprintf(d, "%s %s%s %zu %u %d:", g_set->name.c_str(), grey ? "g" : "p", *how ? "-treeless" : "", k,
                   g_items[k].code, ok ? r.count : -1);
      for (int32_t i = 0; ok && i < r.count; ++i) {
        std::fprintf(d, " [");
        for (const UCOD* t = r.text + r.offset[i]; *t; ++t) std::fprintf(d, "%u,", *t);
        std::fprintf(d, " %d %d %d %d]", r.score[i], r.style_a[i], r.style_b[i], r.extent[i]);
      }
      std::fprintf(d, "\n");
    }
    if (d) std::fclose(d);
  }
  std::printf("%s entry%s, %zu held-out glyphs, %.0f glyphs/s\n", grey ? "grey" : "packed", how, g_items.size(),
              static_cast<double>(g_items.size()) / secs);
  for (const auto& kv : counts) {
    std::printf("  %-32s n=%6d top1 %6.2f%% top3 %6.2f%%\n", kv.first.c_str(), kv.second.n,
                100.0 * kv.second.top1 / kv.second.n, 100.0 * kv.second.top3 / kv.second.n);
    if (kv.second.kept_n > 0)
      std::printf("    %-30s n=%6d top1 %6.2f%% top3 %6.2f%%\n",
                  ("keeping >= " + std::to_string(g_kept) + "% of their ink").c_str(), kv.second.kept_n,
                  100.0 * kv.second.kept_top1 / kv.second.kept_n, 100.0 * kv.second.kept_top3 / kv.second.kept_n);
    print_misses(kv.second.misses);
  }
  const auto raised = std::count_if(g_items.begin(), g_items.end(), [](const Item& it) { return it.raised_letter; });
  if (raised > 0)
    std::printf("  %ld ordinal indicators drawn without their bar: what counts for their small letter counts for them\n",
                static_cast<long>(raised));
  if (!failed.empty()) {
    std::printf("  failed classifications (code x count):");
    for (const auto& kv : failed) std::printf(" %u x %d", kv.first, kv.second);
    std::printf("\n");
  }
}

void run_entry(benchmark::State& state, bool grey) {
  if (!load("latin") || g_items.empty()) {
    state.SkipWithError("no data");
    return;
  }
  // Without trees: every class of a fitting table is matched in detail.
  use_trees(state.range(0) != 0);
  size_t i = 0;
  for (auto _ : state) {
    GlyphResult r;
    classify(g_items[i], grey, &r);
    benchmark::DoNotOptimize(r.count);
    i = (i + 1) % g_items.size();
  }
  use_trees(true);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
void BM_ClassifyPacked(benchmark::State& state) { run_entry(state, false); }
void BM_ClassifyGrey(benchmark::State& state) { run_entry(state, true); }
BENCHMARK(BM_ClassifyPacked)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassifyGrey)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Loading the Latin data as a page run does: read, decode, derive the planes, read the
// trees and build their search walks, then free it all.
void BM_LoadLatin(benchmark::State& state) {
  if (!load("latin")) {
    state.SkipWithError("no data");
    return;
  }
  for (auto _ : state) {
    ClassifierData* d = cd_load("latin", open_fn, close_fn, read_fn);
    if (!d) {
      state.SkipWithError("load failed");
      return;
    }
    cd_free(d);
  }
}
BENCHMARK(BM_LoadLatin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  zeltest::ErrorCapture quiet;  // failures are counted per code in the report
  // GLYPHORA_BENCH_SETS=name,name measures only those data sets (all the build made else).
  const char* only = std::getenv("GLYPHORA_BENCH_SETS");
  // The dump starts empty; every set's passes append to it (a pass that truncated it kept
  // only the last set's answers, or those without trees).
  if (g_dump && *g_dump) {
    FILE* d = std::fopen(g_dump, "w");
    if (d) std::fclose(d);
  }
  for (const auto& kv : data_files()) {
    if (only && *only && ("," + std::string(only) + ",").find("," + kv.first + ",") == std::string::npos) continue;
    if (!load(kv.first)) {
      std::fprintf(stderr, "cannot load %s\n", kv.second.c_str());
      return 1;
    }
    FILE* f = std::fopen(data_path(), "rb");
    if (f) {
      std::fseek(f, 0, SEEK_END);
      std::printf("data set %s, %s: %ld bytes, %d font tables\n", kv.first.c_str(), data_path(), std::ftell(f),
                  g_data->table_count);
      std::fclose(f);
    }
    // GLYPHORA_BENCH_ENTRY=packed or grey measures that entry alone (profiles of one entry).
    const char* entry = std::getenv("GLYPHORA_BENCH_ENTRY");
    const bool packed = !entry || !*entry || std::string(entry) == "packed";
    const bool grey = !entry || !*entry || std::string(entry) == "grey";
    if (packed) report(false);
    if (grey) report(true);
    // GLYPHORA_BENCH_TREELESS=1 also measures both entries without trees: what the trees lose.
    if (std::getenv("GLYPHORA_BENCH_TREELESS")) {
      use_trees(false);
      if (packed) report(false, " without trees");
      if (grey) report(true, " without trees");
      use_trees(true);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
