// Faces, codes and scale of the field font.
#include "data/fieldfont/faces.h"

#include <cstdlib>
#include <fstream>

namespace fieldfont {

std::vector<Face> faces() {
  const Face all[] = {
      {"ocr-b", FIELD_FACE_OCRB, 28},
      {"sans-mono", FIELD_FACE_MONO, 25},
      {"typewriter", FIELD_FACE_TYPEWRITER, 29},
  };
  std::vector<Face> out;
  for (const Face& f : all)
    if (std::ifstream(f.path).good()) out.push_back(f);
  // The dedicated face makes the stand-in redundant.
  if (out.size() == 3) out.erase(out.begin() + 1);
  return out;
}

std::vector<uint16_t> codes() {
  std::vector<uint16_t> c;
  for (uint16_t d = '0'; d <= '9'; ++d) c.push_back(d);
  for (uint16_t l = 'A'; l <= 'Z'; ++l) c.push_back(l);
  for (uint16_t l = 'a'; l <= 'z'; ++l) c.push_back(l);
  for (uint16_t l : {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF}) c.push_back(l);
  for (uint16_t l : {'-', '.', '/'}) c.push_back(l);
  c.push_back(1);
  return c;
}

int32_t pixel_size_for(glyphgen::Renderer* r, int32_t cap_rows) {
  int32_t best = 40, best_diff = 1 << 30;
  for (int32_t px = 24; px <= 64; ++px) {
    glyphgen::Sample s;
    if (!r->render('H', px, glyphgen::Degrade{}, &s)) continue;
    const int32_t diff = std::abs(s.h - cap_rows);
    if (diff < best_diff) best = px, best_diff = diff;
  }
  return best;
}

std::string code_name(uint16_t code) {
  switch (code) {
    case 0xC4: return "\\A";
    case 0xD6: return "\\O";
    case 0xDC: return "\\U";
    case 0xE4: return "\\s";
    case 0xF6: return "\\u";
    case 0xFC: return "\\t";
    case 0xDF: return "\\B";
    case 1: return "\\I";
    default: return std::string(1, static_cast<char>(code));
  }
}

}  // namespace fieldfont
