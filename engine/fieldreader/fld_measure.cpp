// Measures the field reader on synthetic fields: for every field type and every field
// face, fields printed with form rules, a tilt of up to 2 degrees, touching lines above
// and below and scanner noise are read, and the share read exactly is reported per type.
//
// A field whose umlaut is read as its base letter with the umlaut as alternative 1 (the
// decision stage's lexicon chooses between them) counts as offered.
//
//   fld_measure <classifier data with a field font> [fields per type and face] [-v [T,F,K,R]]
//   fld_measure - show <face> <text>     prints a field's ink as characters
// -v prints every miss with its items, tagged [type,face,field,round]; given a tag, only
// that field is read.
#include <cstdio>
#include <cstring>
#include <string>

#include "data/fieldfont/faces.h"
#include "data/fieldfont/print.h"
#include "engine/fieldreader/fld_fields_testing.h"
#include "engine/fieldreader/fld_read.h"
#include "engine/base/host.h"
#include "engine/testing/counting_host.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_render_testing.h"

namespace {

// UTF-8 for printing; codes outside Latin-1 (and the stroke code) as '?'.
std::string narrow(const std::u16string& s) {
  std::string o;
  for (char16_t c : s) {
    if (c >= 32 && c < 128) {
      o += static_cast<char>(c);
    } else if (c >= 160 && c < 256) {
      o += static_cast<char>(0xC0 | (c >> 6));
      o += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      o += '?';
    }
  }
  return o;
}

// The reported items read `want`, an umlaut also as its base letter offering it as
// alternative 1.
bool offered(const FieldLine& line, const std::u16string& want) {
  size_t i = 0;
  for (int32_t k = 0; k < line.count; ++k) {
    const FieldItem& it = line.items[k];
    if (it.score >= 255) continue;
    if (i >= want.size()) return false;
    const char16_t w = want[i++];
    if (it.code == w) continue;
    const char16_t base = w == 0xC4 ? u'A' : w == 0xD6 ? u'O' : w == 0xDC ? u'U' : 0;
    if (base == 0 || it.code != base || it.count < 2 || it.alt_code[1] != w) return false;
  }
  return i == want.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fld_measure <classifier data> [fields] [-v] | - show <face> <text>\n");
    return 2;
  }
  if (argc > 2 && std::strcmp(argv[2], "show") == 0) {
    // Prints one face's rendering of a text as characters, for a look at its shapes.
    fieldfont::GreyField g;
    fieldfont::PrintOptions o;
    o.face = argc > 3 ? std::atoi(argv[3]) : 0;
    const char* t = argc > 4 ? argv[4] : "0O8B";
    std::u16string text;
    for (const char* c = t; *c != 0; ++c) text += static_cast<char16_t>(static_cast<unsigned char>(*c));
    if (!fieldfont::print_field(text, o, &g)) return 1;
    for (int32_t y = 30; y < 80; ++y) {
      for (int32_t x = 30; x < g.cols - 30; ++x) std::putchar(g.pixels[size_t(y) * g.cols + x] < 128 ? '#' : '.');
      std::putchar('\n');
    }
    return 0;
  }
  const int32_t per = argc > 2 ? std::atoi(argv[2]) : 10;
  const bool verbose = argc > 3 && std::strcmp(argv[3], "-v") == 0;
  int32_t only[4] = {-1, -1, -1, -1};
  if (verbose && argc > 4 && std::sscanf(argv[4], "%d,%d,%d,%d", &only[0], &only[1], &only[2], &only[3]) != 4) {
    std::fprintf(stderr, "fld_measure: a tag is type,face,field,round\n");
    return 2;
  }
  eng_set_host_callbacks(zeltest::CountingHost::table());
  ClassifierData* data = zrtest::latin_classifier(argv[1]);
  FieldFont* font = nullptr;
  if (data == nullptr || cd_field_font(data, &font) != 0 || font == nullptr) {
    std::fprintf(stderr, "fld_measure: no field font in %s\n", argv[1]);
    return 1;
  }
  zeltest::ErrorCapture errors;
  const AllocatorTable* at = zeltest::MovingAllocator::table();
  RecognitionParams rp{};
  rp.classifier_data = data;
  rp.resolution = 300;
  rp.score_limit = 255;
  const int32_t faces = static_cast<int32_t>(fieldfont::faces().size());
  // Round 0 prints at the font's own size, round 1 two pixels smaller or larger.
  for (int32_t round = 0; round < 2; ++round) {
  std::printf(round == 0 ? "printed at the field font's size\n" : "printed 2 pixels smaller or larger\n");
  int32_t all_exact = 0, all_offered = 0, all = 0;
  for (int32_t type = 1; type <= 9; ++type) {
    int32_t exact = 0, with_umlauts = 0, n = 0;
    for (int32_t face = 0; face < faces; ++face)
      for (int32_t k = 0; k < per; ++k) {
        if (only[0] >= 0 && (only[0] != type || only[1] != face || only[2] != k || only[3] != round)) continue;
        const uint32_t id = static_cast<uint32_t>(type * 1000 + face * 100 + k);
        const fldtest::FieldText text = fldtest::field_text(type, id);
        fieldfont::PrintOptions o;
        o.face = face;
        o.tilt_degrees = ((static_cast<int32_t>(id * 7919u % 41u)) - 20) / 10.0;
        o.rules = true;
        o.neighbours = true;
        o.noise = 12;
        o.seed = id;
        o.size_delta = round == 0 ? 0 : (k % 2 ? 2 : -2);
        fieldfont::GreyField g;
        if (!fieldfont::print_field(text.printed, o, &g)) continue;
        FieldLine line;
        const int32_t r = fld_read_line(at, &rp, font, type, 0, g.pixels.data(), g.rows, g.cols, &line);
        const std::u16string got = r == 0 ? fldtest::reported(line.items, line.count) : u"<failed>";
        if (verbose && got != text.read)
          for (int32_t i = 0; i < line.count; ++i) {
            const FieldItem& it = line.items[i];
            std::printf("  [%d..%d] ", it.x0, it.x1);
            for (int32_t a = 0; a < it.count; ++a) { if (it.alt_code[a] >= 32 && it.alt_code[a] < 128) std::printf("%c:%d ", it.alt_code[a], it.alt_score[a]); else std::printf("%#x:%d ", it.alt_code[a], it.alt_score[a]); }
            std::printf("\n");
          }
        const bool umlauts_offered = r == 0 && offered(line, text.read);
        fld_line_free(at, &line);
        ++n;
        if (got == text.read) ++exact;
        if (got == text.read || umlauts_offered) ++with_umlauts;
        if (verbose && got != text.read)
          std::printf("^ [%d,%d,%d,%d] type %d face %d tilt %+.1f: want %s got %s%s\n", type, face, k, round, type, face,
                      o.tilt_degrees, narrow(text.read).c_str(), narrow(got).c_str(),
                      umlauts_offered ? " (umlauts offered)" : "");
      }
    if (n > 0)
      std::printf("type %d: %d of %d read exactly (%d%%), %d with umlauts offered\n", type, exact, n,
                  100 * exact / n, with_umlauts);
    all_exact += exact;
    all_offered += with_umlauts;
    all += n;
  }
  std::printf("all: %d of %d read exactly, %d with umlauts offered\n", all_exact, all, all_offered);
  }
  return 0;
}
