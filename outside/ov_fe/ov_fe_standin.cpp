// The stand-in Asian recognizer: a parsed script (regions of lines and characters, answers and
// failures) drives the entry points, and every call is logged. Records are written field by
// field at their byte offsets (little-endian), as the recognizer's callers read them.
#include "outside/ov_fe/ov_fe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRecordBytes = 52;
constexpr int32_t kMaxCodes = 6;
constexpr int32_t kMaxConfidences = 5;
constexpr uint8_t kLineEnd = 2;  // attribute bit 1
constexpr int32_t kFailure = 7;  // any answer other than 0

struct Char {
  int32_t line = 0;
  int32_t box[4] = {};  // left, top, right, bottom
  uint8_t attr = 0;
  std::vector<uint16_t> codes;
  std::vector<int32_t> confidences;
};

struct Region {
  int32_t seg_result = 0;
  int32_t mode = -1;   // -1: leave the caller's mode
  int32_t lines = -1;  // -1: from the characters
  int32_t fail_line = -1;
  int32_t fail_post = -1;
  bool fail_post_last = false;
  bool fail_get = false;
  bool claims_count = false;
  int32_t count = 0;
  std::vector<Char> chars;
};

struct Script {
  bool given = false;
  int32_t init = 0;
  int32_t lang = 3;
  int32_t exit = 0;
  std::vector<Region> regions;
};

Script g_script;
std::string g_calls;
int32_t g_segments = 0;          // segmentations since the script was given
const Region* g_region = nullptr;  // the region of the last segmentation
std::vector<int32_t> g_read;     // lines read since then

void log_call(const std::string& entry) {
  if (!g_calls.empty()) g_calls += ';';
  g_calls += entry;
}

bool parse_int(const std::string& word, int32_t* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool parse_char(std::istringstream& in, Char* c) {
  std::string w;
  if (!(in >> w) || !parse_int(w, &c->line) || c->line < 0) return false;
  for (int32_t& v : c->box)
    if (!(in >> w) || !parse_int(w, &v)) return false;
  while (in >> w) {
    int32_t v = 0;
    if (w == "attr") {
      if (!(in >> w) || !parse_int(w, &v)) return false;
      c->attr = static_cast<uint8_t>(v);
      continue;
    }
    const size_t colon = w.find(':');
    int32_t conf = 0;
    if (colon == std::string::npos || !parse_int(w.substr(0, colon), &v) || !parse_int(w.substr(colon + 1), &conf))
      return false;
    c->codes.push_back(static_cast<uint16_t>(v));
    c->confidences.push_back(conf);
  }
  return true;
}

// Parses one directive into the script; false for a bad one.
bool parse_line(const std::string& raw, Script* s) {
  const std::string line = raw.substr(0, raw.find('#'));
  std::istringstream in(line);
  std::string word, arg;
  if (!(in >> word)) return true;
  if (s->regions.empty()) s->regions.emplace_back();
  Region& r = s->regions.back();
  int32_t v = 0;
  if (word == "init" || word == "lang" || word == "exit" || word == "count") {
    if (!(in >> arg) || !parse_int(arg, &v)) return false;
    if (word == "init") s->init = v;
    if (word == "lang") s->lang = v;
    if (word == "exit") s->exit = v;
    if (word == "count") r.claims_count = true, r.count = v;
  } else if (word == "region") {
    s->regions.emplace_back();
  } else if (word == "segment") {
    if (!(in >> arg) || !parse_int(arg, &r.seg_result)) return false;
    while (in >> word) {
      if (!(in >> arg) || !parse_int(arg, &v)) return false;
      if (word == "mode") r.mode = v;
      else if (word == "lines") r.lines = v;
      else return false;
    }
  } else if (word == "fail") {
    if (!(in >> word)) return false;
    if (word == "post_last") r.fail_post_last = true;
    else if (word == "get_result") r.fail_get = true;
    else if (!(in >> arg) || !parse_int(arg, &v)) return false;
    else if (word == "line") r.fail_line = v;
    else if (word == "post") r.fail_post = v;
    else return false;
  } else if (word == "char") {
    Char c;
    if (!parse_char(in, &c)) return false;
    r.chars.push_back(c);
  } else {
    return false;
  }
  return true;
}

// Marks the last character of every line of the region.
void mark_line_ends(Region* r) {
  for (size_t i = 0; i < r->chars.size(); ++i) {
    bool last = true;
    for (size_t j = i + 1; j < r->chars.size(); ++j)
      if (r->chars[j].line == r->chars[i].line) last = false;
    if (last) r->chars[i].attr |= kLineEnd;
  }
}

int32_t line_count_of(const Region& r) {
  if (r.lines >= 0) return r.lines;
  int32_t n = 0;
  for (const Char& c : r.chars)
    if (c.line + 1 > n) n = c.line + 1;
  return n;
}

void load_script_file() {
  const char* name = std::getenv("OV_FE_SCRIPT");
  if (!name || !*name) return;
  std::ifstream f(name);
  std::stringstream text;
  text << f.rdbuf();
  if (f) ov_fe_standin_script(text.str().c_str());
}

void put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void write_record(uint8_t* p, const Char& c) {
  std::memset(p, 0, kRecordBytes);
  for (int i = 0; i < 4; ++i) put32(p + 4 * i, c.box[i]);
  p[17] = c.attr;
  p[18] = static_cast<uint8_t>(c.codes.size());
  for (size_t k = 0; k < c.codes.size() && k < kMaxCodes; ++k) {
    p[20 + 2 * k] = static_cast<uint8_t>(c.codes[k]);
    p[21 + 2 * k] = static_cast<uint8_t>(c.codes[k] >> 8);
  }
  for (size_t k = 0; k < c.confidences.size() && k < kMaxConfidences; ++k) put32(p + 32 + 4 * k, c.confidences[k]);
}

int32_t black_pixels(const uint8_t* bits, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) {
  if (!bits || width <= 0 || height <= 0) return 0;
  const int32_t bpr = width / 8;
  int32_t n = 0;
  for (int32_t y = top < 0 ? 0 : top; y <= bottom && y < height; ++y)
    for (int32_t x = left < 0 ? 0 : left; x <= right && x < bpr * 8; ++x)
      n += (bits[y * bpr + x / 8] >> (7 - x % 8)) & 1;
  return n;
}

}  // namespace

extern "C" {

int32_t OVFE_CALL ov_fe_standin_script(const char* text) {
  Script s;
  s.given = true;
  std::istringstream in(text ? text : "");
  std::string line;
  int32_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!parse_line(line, &s)) {
      g_script = Script{};
      g_script.given = true;
      return number;
    }
  }
  for (Region& r : s.regions) mark_line_ends(&r);
  g_script = s;
  g_calls.clear();
  g_segments = 0;
  g_region = nullptr;
  g_read.clear();
  return 0;
}

const char* OVFE_CALL ov_fe_standin_calls() { return g_calls.c_str(); }

int32_t OVFE_CALL ov_fe_ocr_initialize(const char* lang_dic, const char*, const char*, const char*) {
  if (!g_script.given) load_script_file();
  log_call(std::string("init ") + (lang_dic ? lang_dic : ""));
  return g_script.init;
}

int32_t OVFE_CALL ov_fe_ocr_linesegment(int32_t* mode, const uint8_t* bits, int32_t width, int32_t height,
                                        int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dpi,
                                        int32_t* line_count) {
  char entry[160];
  std::snprintf(entry, sizeof entry, "seg %d %d %d %d %d %d %d %d ink=%d", width, height, left, top, right, bottom,
                dpi, mode ? *mode : -1, black_pixels(bits, width, height, left, top, right, bottom));
  log_call(entry);
  g_read.clear();
  g_region = nullptr;
  if (g_script.regions.empty()) return 5;  // no text lines
  const size_t k = static_cast<size_t>(g_segments) < g_script.regions.size() ? g_segments : g_script.regions.size() - 1;
  ++g_segments;
  g_region = &g_script.regions[k];
  if (mode && g_region->mode >= 0) *mode = g_region->mode;
  if (line_count) *line_count = line_count_of(*g_region);
  return g_region->seg_result;
}

int32_t OVFE_CALL ov_fe_ocr_1line(int32_t line) {
  log_call("line " + std::to_string(line));
  if (!g_region || line < 0 || line >= line_count_of(*g_region)) return kFailure;
  if (line == g_region->fail_line) return kFailure;
  g_read.push_back(line);
  return 0;
}

int32_t OVFE_CALL ov_fe_ocr_post(int32_t value) {
  log_call("post " + std::to_string(value));
  if (g_region && !g_read.empty() && g_read.back() == g_region->fail_post) return kFailure;
  return value == 3 ? 0 : kFailure;
}

int32_t OVFE_CALL ov_fe_ocr_post_last(int32_t value) {
  log_call("post_last " + std::to_string(value));
  if (g_region && g_region->fail_post_last) return kFailure;
  return value == 3 ? 0 : kFailure;
}

int32_t OVFE_CALL ov_fe_ocr_get_result(int32_t capacity, int32_t* count, uint8_t* records) {
  log_call("get " + std::to_string(capacity));
  if (!g_region || g_region->fail_get || !count || (capacity > 0 && !records)) return kFailure;
  int32_t n = 0;
  for (int32_t line : g_read)
    for (const Char& c : g_region->chars)
      if (c.line == line && n < capacity) write_record(records + kRecordBytes * n++, c);
  *count = g_region->claims_count ? g_region->count : n;
  return 0;
}

int32_t OVFE_CALL ov_fe_ocr_exit() {
  log_call("exit");
  return g_script.exit;
}

int32_t OVFE_CALL ov_fe_get_lang_type() { return g_script.lang; }

}  // extern "C"
