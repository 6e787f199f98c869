// Synthetic grey fields for the field reader's tests and measurements: a line of text in
// one of the field faces at field scale (300 dpi), with optional form rules (a line under
// the text and bars at both ends), a tilt, the touching lines of text above and below,
// and scanner noise. 0 black, 255 white, rows of exactly one byte per column.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fieldfont {

struct PrintOptions {
  int32_t face = 0;         // index into faces()
  double tilt_degrees = 0;  // positive: the line rises to the right
  bool rules = false;
  bool neighbours = false;
  int32_t noise = 0;        // amplitude of the grey noise (0..60); also adds specks
  int32_t size_delta = 0;   // pixels added to the face's size at field scale
  uint32_t seed = 1;
};

struct GreyField {
  int32_t rows = 0, cols = 0;
  std::vector<uint8_t> pixels;
};

// Prints `text` (Latin-1 codes; a space leaves its cell empty) at the face's pitch.
// False when the face is missing.
bool print_field(const std::u16string& text, const PrintOptions& o, GreyField* out);

}  // namespace fieldfont
