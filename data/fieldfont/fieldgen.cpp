// Generator of the field font: renders every code of the field sets in each field face at
// field scale (the ink at half coverage: the reader matches against its image dilated by
// a pixel, so a print a pixel off or a little thinner still holds the template), and
// inserts the glyphs as the field-font section into a copy of the classifier data.
//
//   fieldgen <classifier data in> <classifier data out>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/classdata/classdata_writer.h"
#include "data/fieldfont/faces.h"

namespace {

constexpr int32_t kTemplateThreshold = 128;  // the ink at half coverage

classdata::Glyph to_glyph(uint16_t code, const glyphgen::Sample& s, int32_t x0, int32_t x1) {
  classdata::Glyph g;
  g.name = fieldfont::code_name(code);
  g.width = x1 - x0;
  g.height = s.h;
  const int32_t row_bytes = (g.width + 7) / 8, words = (s.w + 31) / 32;
  g.rows.assign(static_cast<size_t>(row_bytes * g.height), 0);
  for (int32_t y = 0; y < s.h; ++y)
    for (int32_t x = x0; x < x1; ++x)
      if (s.bits[static_cast<size_t>(y * words + x / 32)] & (0x80000000u >> (x % 32)))
        g.rows[static_cast<size_t>(y * row_bytes + (x - x0) / 8)] |= static_cast<uint8_t>(0x80 >> ((x - x0) % 8));
  return g;
}

bool ink(const glyphgen::Sample& s, int32_t y, int32_t x) {
  return (s.bits[static_cast<size_t>(y * ((s.w + 31) / 32) + x / 32)] & (0x80000000u >> (x % 32))) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fieldgen <classifier data in> <classifier data out>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (base.size() < 12 || std::string(base.begin(), base.begin() + 7) != "zelaocr" ||
      base[11] < '0' || base[11] >= '9') {
    std::fprintf(stderr, "fieldgen: %s is no classifier data file with room for a section\n", argv[1]);
    return 1;
  }
  classdata::Section section;
  section.kind = classdata::SectionKind::kFieldFont;
  const std::vector<fieldfont::Face> faces = fieldfont::faces();
  if (faces.empty()) {
    std::fprintf(stderr, "fieldgen: no field face is installed\n");
    return 1;
  }
  for (const fieldfont::Face& face : faces) {
    glyphgen::Renderer r;
    if (!r.open(face.path)) {
      std::fprintf(stderr, "fieldgen: cannot open %s\n", face.path.c_str());
      return 1;
    }
    const int32_t base = fieldfont::pixel_size_for(&r, fieldfont::kCapRows);
    // The field's own size first, then a pixel smaller and larger (prints vary).
    for (int32_t px : {base, base - 1, base + 1}) {
      glyphgen::Degrade thin;
      thin.threshold = kTemplateThreshold;
      int32_t made = 0;
      for (uint16_t code : fieldfont::codes()) {
        glyphgen::Sample s;
        if (code == 1) {
          // The plain stroke: the stem of 'I' without its bars or serifs.
          if (!r.render('I', px, thin, &s)) continue;
          int32_t x0 = -1, x1 = -1;
          for (int32_t x = 0; x < s.w; ++x) {
            int32_t n = 0;
            for (int32_t y = 0; y < s.h; ++y) n += ink(s, y, x) ? 1 : 0;
            if (n * 10 >= s.h * 9) {
              if (x0 < 0) x0 = x;
              x1 = x + 1;
            }
          }
          if (x0 < 0) continue;
          section.glyphs.push_back(to_glyph(code, s, x0, x1));
        } else {
          if (!r.render(code, px, thin, &s)) continue;
          section.glyphs.push_back(to_glyph(code, s, 0, s.w));
        }
        ++made;
      }
      std::printf("fieldgen: %s at %d px: %d glyphs\n", face.name.c_str(), px, made);
    }
  }
  classdata::File file;
  file.sections.push_back(section);
  file.trailer.tables.resize(9);  // only the section is kept; the limits want a whole file
  const std::string limits = classdata::check_limits(file);
  if (!limits.empty()) {
    std::fprintf(stderr, "fieldgen: %s\n", limits.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  classdata::Layout layout;
  std::string why;
  if (!classdata::write_file(file, &bytes, &layout, &why)) {
    std::fprintf(stderr, "fieldgen: %s\n", why.c_str());
    return 1;
  }
  // The section goes in front of the others; the header counts one more.
  std::vector<uint8_t> out(base.begin(), base.begin() + 12);
  out[11] = static_cast<uint8_t>(out[11] + 1);
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(layout.section_headers[0]),
             bytes.begin() + static_cast<std::ptrdiff_t>(layout.trailer));
  out.insert(out.end(), base.begin() + 12, base.end());
  // Written under a temporary name and renamed whole: the build takes an existing file in
  // the cache for a finished one.
  const std::string tmp = std::string(argv[2]) + "." + std::to_string(getpid()) + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!o.good()) return 1;
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "fieldgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
