// Rendered text lines for the line-pipeline tests: a string laid out with FreeType at a
// pixel size (advances, kerning and an optional extra tracking), its coverage thresholded
// into a line image of the reversed word layout, with the grey coverage and, per
// character, the columns of its own ink.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zonereader/zr_line_testing.h"

struct ClassifierData;

namespace zrtest {

struct RenderedLine {
  LineImage image;
  std::vector<uint8_t> grey;  // rows x 32 * words bytes, 0 black .. 255 white
  std::string text;
  std::vector<int32_t> ink_first, ink_end;  // per character; ink_end 0 for blanks
  std::vector<int32_t> word;                // per character: word number, -1 for spaces
  std::vector<std::vector<int32_t>> ink;    // per character: its own ink pixels, y * 32 * words + x
  // Whether the own ink of characters i and j touches (8-connected) or overlaps.
  bool touch(size_t i, size_t j) const;
};

class LineRenderer {
 public:
  LineRenderer();
  ~LineRenderer();
  LineRenderer(const LineRenderer&) = delete;
  LineRenderer& operator=(const LineRenderer&) = delete;
  bool open(const std::string& path);
  // Italic angle of the face in degrees (positive leaning right), 0 when not given.
  double italic_angle() const;
  // Pixels per em of a point size at 300 dpi.
  static int32_t pixels(int32_t points) { return points * 300 / 72; }
  // Advance of a character in pixels (0 when missing).
  int32_t advance(char c, int32_t pixel_size);
  // False when a character is missing or nothing was inked. `threshold`: coverage (0..255)
  // from which a pixel is black.
  bool render(const std::string& text, int32_t pixel_size, int32_t tracking, RenderedLine* out,
              int32_t threshold = 128);

 private:
  void* lib_ = nullptr;
  void* face_ = nullptr;
};

// Paths of the faces present, from the glyph generator's training and held-out lists:
// upright (`italic` false) or italic and oblique faces.
std::vector<std::string> line_test_faces(bool italic);

// Classifier data read from the file at `path` through the engine's cells (the host must
// be set); null when the file is missing or refused.
ClassifierData* load_classifier_file(const char* path);
// The classifier data at `path` loaded once, with the Latin repertoire as its filter,
// locked, and the classifier's services installed; null when missing or refused. The host
// must be set.
ClassifierData* latin_classifier(const char* path);
// Edit distance of two texts, and a UTF-8 text as UTF-16 without white space.
int32_t edit_distance(const std::u16string& a, const std::u16string& b);
std::u16string letters_of(const std::string& utf8);

}  // namespace zrtest
