// The faces and the scale of the field font, shared by its generator and by the tools that
// print synthetic fields: the machine-readable style (package fonts-ocr-b; a sans-serif
// monospace face stands in on a machine without it) and a typewriter face,
// each at the size that makes capitals about 28 rows tall at 300 dpi, the field reader's
// scale (characters 24 to 36 rows tall, 15 to 30 columns wide, pitch 24 to 29).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/glyphgen/render.h"

namespace fieldfont {

struct Face {
  std::string name;   // short label for reports
  std::string path;
  int32_t pitch = 0;  // columns per character when printed (the face's own advance, or the
                      // narrowest pitch of the reader)
};

// The installed faces of the field font, in font order (missing files are left out). The
// paths come from data/fieldfont.cmake, whose cache key covers the files' content.
std::vector<Face> faces();

// Every code of the nine field sets: digits, capitals, small letters, the German letters,
// '-', '.', '/' and the plain-stroke code 1.
std::vector<uint16_t> codes();

// The pixel size at which the face's capital 'H' is closest to `cap_rows` rows tall.
int32_t pixel_size_for(glyphgen::Renderer* r, int32_t cap_rows);
constexpr int32_t kCapRows = 28;

// The name of a code in the field-font section: the character, or a backslash escape.
std::string code_name(uint16_t code);

}  // namespace fieldfont
