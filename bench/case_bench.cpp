// Letter case from geometry. Words are rendered glyph by glyph with FreeType in the faces of
// the classifier data generator (training faces, held-out families, independent designs) at
// the held-out pixel sizes; each glyph becomes a character record with its ink box on a
// common base line and an element whose reading is the true letter, except that every
// twin-shaped letter (one shape in both cases: c o s u v w x z, their capitals and accented
// forms) is read in a random case, as the classifier reads them from the glyph alone. The
// word is built through the real word build with the generated decision data, and the share
// of twin letters whose case comes out right is printed per face group and per case style
// of the word (small, capitalised, capitals), next to the share the readings had before.
// Then Google Benchmark times one word: its fixture, rendering and decision.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data/glyphgen/render.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/decision/word_buffer.h"

namespace {

constexpr int32_t kLanguage = 1;  // English
constexpr int32_t kBase = 200;    // base line of the rendered words, pixels
constexpr int32_t kSpacing = 3;   // pixels between glyphs
// GLYPHORA_CASE_MISSES lists every word whose decision differs from the truth.
const char* const g_misses = std::getenv("GLYPHORA_CASE_MISSES");

// Words rich in twin-shaped letters, with and without letters that show their case.
const char* const kWords[] = {
    "cows",   "vivid",  "oxen",   "zero",   "sauce",  "voice",   "wax",     "cozy",    "source", "version",
    "sweet",  "show",   "views",  "cocoa",  "zoo",    "vows",    "sox",     "cross",   "success", "wizard",
    "excuse", "novice", "convex", "citrus", "scuba",  "curious", "overview", "suzuki", "vacuum", "twice",
    "also",   "soviet", "course", "cousin", "occur",  "window",  "wave",    "waltz",   "oxford", "civic",
    "école",  "über",   "cœur",   "façade", "öl",     "zürich",  "ozone",   "vocal",   "scout",  "swiss"};

bool twin_letter(const wctest::WordFixture& f, UCOD c) {
  auto* ctx = const_cast<wctest::WordFixture&>(f).ctx();
  const UCOD t = dec_twin(ctx, c);
  // Case twins only: I and l have dotless i as their twin of shape, not of case.
  return t != 0 && t != c && dec_allowed(ctx, t) && (t == dec_upper(ctx, c) || t == dec_lower(ctx, c));
}

std::u16string style(const std::u16string& w, int32_t s, wctest::WordFixture& f) {
  std::u16string out = w;
  for (size_t i = 0; i < out.size(); ++i)
    if (s == 2 || (s == 1 && i == 0)) out[i] = dec_upper(f.ctx(), out[i]);
  return out;
}

uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

struct Tally {
  int64_t twins = 0, right = 0, right_before = 0;
  void add(const Tally& t) {
    twins += t.twins;
    right += t.right;
    right_before += t.right_before;
  }
};

std::vector<uint8_t> decision_file() {
  std::ifstream in(GLYPHORA_DECISION_FILE, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Renders and decides one word (the given word in case style s) in a fresh fixture; adds
// its twin letters to the tally. False when the face lacks a glyph of the word.
bool decide(const std::vector<uint8_t>& data, glyphgen::Renderer& r, const char* word, int32_t s, int32_t size,
            uint32_t seed, Tally* t) {
  wctest::WordFixture f(kLanguage, data);
  const std::u16string truth = style(wctest::codes(word), s, f);
  std::vector<uint16_t> stream = {0x9600};
  std::vector<bool> twin(truth.size());
  std::u16string read = truth;
  int32_t x = 10;
  for (size_t i = 0; i < truth.size(); ++i) {
    glyphgen::Sample g;
    if (!r.render(truth[i], size, glyphgen::Degrade{}, &g)) return false;
    twin[i] = twin_letter(f, truth[i]);
    if (twin[i] && (mix(seed * 131 + static_cast<uint32_t>(i)) & 1)) read[i] = dec_twin(f.ctx(), truth[i]);
    const std::string desc = "\\" + std::to_string(read[i]) + "; kind=2 h=" + std::to_string(g.h) +
                             " w=" + std::to_string(g.w);
    const int16_t el = f.element(desc);
    const int16_t ch = f.character(el, static_cast<int16_t>(x), static_cast<int16_t>(kBase - g.top),
                                   static_cast<int16_t>(x + g.w), static_cast<int16_t>(kBase + g.bottom));
    stream.push_back(static_cast<uint16_t>(ch));
    x += g.w + kSpacing;
  }
  stream.push_back(0x9501);
  f.set_stream(stream);
  PageWordRecord rec{};
  rec.code_offset = 1;
  rec.code_count = static_cast<uint16_t>(truth.size());
  rec.sublist_marker = -1;
  rec.group_count = static_cast<uint8_t>(f.state()->size_group_count);
  rec.flags_a = word_a::kLineStart | word_a::kLineEnd;
  WordBuffer* buf = f.buffer();
  if (f.build(buf, rec) < 0) return false;
  const std::u16string got = wctest::str(buf->word_text);
  if (g_misses && got != truth) {
    std::string a, b, c;
    for (char16_t ch : truth) a += ch < 128 ? static_cast<char>(ch) : '?';
    for (char16_t ch : read) b += ch < 128 ? static_cast<char>(ch) : '?';
    for (char16_t ch : got) c += ch < 128 ? static_cast<char>(ch) : '?';
    std::printf("miss: %s read %s decided %s (size %d)\n", a.c_str(), b.c_str(), c.c_str(), size);
  }
  for (size_t i = 0; i < truth.size(); ++i) {
    if (!twin[i]) continue;
    ++t->twins;
    t->right += i < got.size() && got[i] == truth[i];
    t->right_before += read[i] == truth[i];
  }
  return true;
}

void report() {
  const std::vector<uint8_t> data = decision_file();
  if (data.size() != static_cast<size_t>(kDecDataSize)) {
    std::printf("case_bench: no decision data at %s\n", GLYPHORA_DECISION_FILE);
    return;
  }
  const struct {
    const char* name;
    std::vector<glyphgen::Font> fonts;
  } groups[] = {{"training faces", glyphgen::training_fonts()},
                {"held-out faces", glyphgen::held_out_fonts()},
                {"independent faces", glyphgen::independent_fonts()}};
  const char* const styles[] = {"small", "Capitalised", "CAPITALS"};
  std::printf("Case of twin-shaped letters read in a random case, set by the word's geometry\n");
  std::printf("%-18s %-12s %7s %9s %8s\n", "faces", "words", "twins", "before %", "after %");
  uint32_t seed = 1;
  for (const auto& g : groups) {
    Tally all;
    Tally by_style[3];
    int32_t faces = 0;
    for (const auto& font : g.fonts) {
      glyphgen::Renderer r;
      if (!r.open(font.path)) continue;
      ++faces;
      for (int32_t size : glyphgen::held_out_sizes())
        for (const char* w : kWords)
          for (int32_t s = 0; s < 3; ++s) {
            Tally t;
            if (decide(data, r, w, s, size, ++seed, &t)) by_style[s].add(t);
          }
    }
    for (int32_t s = 0; s < 3; ++s) {
      const Tally& t = by_style[s];
      all.add(t);
      if (t.twins)
        std::printf("%-18s %-12s %7lld %9.1f %8.1f\n", g.name, styles[s], static_cast<long long>(t.twins),
                    100.0 * t.right_before / t.twins, 100.0 * t.right / t.twins);
    }
    if (all.twins)
      std::printf("%-18s %-12s %7lld %9.1f %8.1f   (%d faces)\n", g.name, "all", static_cast<long long>(all.twins),
                  100.0 * all.right_before / all.twins, 100.0 * all.right / all.twins, faces);
  }
  std::fflush(stdout);
}

void BM_WordBuild(benchmark::State& state) {
  const std::vector<uint8_t> data = decision_file();
  const auto fonts = glyphgen::held_out_fonts();
  if (data.size() != static_cast<size_t>(kDecDataSize) || fonts.empty()) {
    state.SkipWithError("no data or fonts");
    return;
  }
  glyphgen::Renderer r;
  r.open(fonts[0].path);
  uint32_t seed = 7;
  for (auto _ : state) {
    Tally t;
    decide(data, r, "overview", 1, 37, ++seed, &t);
  }
}
BENCHMARK(BM_WordBuild)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  report();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
