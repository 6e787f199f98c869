// The runtime's own answers on a draft of the data: the generator loads the file it is
// about to write with the engine's loader and classifies training samples with the
// engine's classifier, to see which ones it still reads wrongly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/glyphgen/render.h"

#include "engine/classifier/glyph_request.h"

struct ClassifierData;

namespace glyphgen {

// The request the probes and the benchmark classify with: accent split on, tree budget 2,
// 30-pixel size hint at 300 dpi.
GlyphClassRequest classify_request();

class Draft {
 public:
  // Loads the data file held in `bytes`, restricted to the characters of `repertoire`.
  Draft(const std::vector<uint8_t>& bytes, const std::vector<uint16_t>& repertoire);
  ~Draft();
  Draft(const Draft&) = delete;
  Draft& operator=(const Draft&) = delete;
  bool loaded() const { return data_ != nullptr; }
  // The first answer's text for a sample, classified as the packed glyph with `request`
  // (classify_request() when null); empty when there is none.
  std::vector<uint16_t> answer(const Sample& s, const GlyphClassRequest* request = nullptr);

 private:
  ClassifierData* data_ = nullptr;
  std::vector<uint8_t> filter_;
};

// True when `answer` reads as `code`: its own text, or a shape that an isolated glyph
// cannot tell from it (l I 1, O 0 o, c C, the same accent over such letters, the engine's
// look-alike pairs; a Greek or Cyrillic letter's size twin and the shape it is drawn as).
bool reads_as(uint16_t code, const std::vector<uint16_t>& answer);

// The look-alike set of a code (l I 1 | ! i ¡ ı İ, O 0 o Q D °, c C ...), -1 for none.
int32_t look_set(uint16_t code);
// The digit, sign, stroke or Latin letter a Greek or Cyrillic letter is drawn as (З 3,
// ι ı, Λ ^, ν v); the code itself for every other.
uint16_t script_shape(uint16_t code);
// The accent type that composes an accented letter from its base letter, -1 for others.
int32_t accent_of(uint16_t code);

}  // namespace glyphgen
