// Glyph samples for the classifier data generator and its benchmark: characters rendered
// with FreeType at a pixel size, degraded like a scan (blur, threshold level, noise,
// slight shear), cropped to their ink as the zone reader hands glyphs to the classifier.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace glyphgen {

// A 1-bit glyph cropped to its ink: rows of ceil(w / 32) words, leftmost pixel in bit 31.
struct Sample {
  int32_t h = 0, w = 0;
  std::vector<uint32_t> bits;
  std::vector<uint8_t> grey;  // h x w bytes, below 128 ink
  int32_t top = 0;            // ink top above the base line, pixels
  int32_t bottom = 0;         // ink bottom below the base line (negative above it)
};

struct Degrade {
  int32_t threshold = 128;  // grey level below which a pixel is ink
  int32_t blur = 0;         // 0 none, 1 a 3 x 3 box blur before the threshold
  int32_t noise = 0;        // per mille of edge pixels flipped
  int32_t shear = 0;        // per mille of a row's height: horizontal shift per row
  uint32_t seed = 1;
  // The threshold applies to the print's own ink level rather than to black, as a scan
  // exposed for the print at hand: the blurred hairlines of a light face then thin and
  // break like its print, where a fixed level wipes them. The level is `ink` (the darkest
  // coverage after the blur, 1 to 255); the renderer takes it from the face's stem (I) at
  // the size and blur; 0 takes the glyph's own darkest pixel.
  bool relative = false;
  int32_t ink = 0;
  // A scan's optics and grain: a Gaussian blur of sigma/10 pixels (in place of the box blur)
  // and grey noise of standard deviation `grain` levels on every pixel, before the threshold.
  int32_t sigma = 0;
  int32_t grain = 0;
};

struct Font {
  std::string path;
  std::string style;  // serif, sans, mono, condensed, typewriter
  // A shear of the outlines (per mille of the height: horizontal shift up the glyph); a
  // negative one draws a slanted face upright.
  int32_t slant = 0;
  // The only codes the face teaches (empty: every code of the set): a face trained for a
  // few designs of its own, whose other shapes would only blur the classes of ordinary text.
  std::vector<uint16_t> only = {};
};

// Fonts the generator learns from, and families and sizes held out for the benchmark.
std::vector<Font> training_fonts();
std::vector<Font> held_out_fonts();
// Held-out faces of designs unrelated to every training face (the held-out families above
// include metric clones and relatives of training faces); only the benchmark reads them.
std::vector<Font> independent_fonts();
// Pixel sizes (em) of the training samples and of the benchmark.
std::vector<int32_t> training_sizes();
std::vector<int32_t> held_out_sizes();
// Pixel sizes at which the generator probes its drafts (neither training nor held out).
std::vector<int32_t> probe_sizes();

// The Latin repertoire the data covers: letters, digits, punctuation and accented letters.
std::vector<uint16_t> latin_repertoire();
// Pairs of letters that print as one glyph in many faces (an overhanging f, an i whose dot
// meets the letter before it), learnt whole under the pair's name: read apart, their
// dot or hook passes for an accent over the pair (ti as ú, fi as ñ).
std::vector<std::vector<uint16_t>> latin_pairs();

// Coverage (bh x bw, 0 white .. 255 black, base line `top` rows below its first row)
// sheared, blurred, noised and thresholded as `d` says, then cropped to its ink; `salt`
// varies the noise. False when no ink is left.
bool degrade(const std::vector<int32_t>& coverage, int32_t bh, int32_t bw, int32_t top, uint32_t salt,
             const Degrade& d, Sample* out);

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  // A font file, or a drawn face of the cheque fonts ("drawn:...", see cheque.h); a font
  // file's outlines sheared by `slant` (see Font).
  bool open(const std::string& path, int32_t slant = 0);
  bool has(uint16_t code) const;
  // False when the font lacks the code or the rendering has no ink.
  bool render(uint16_t code, int32_t pixel_size, const Degrade& d, Sample* out);
  // A run of codes of a font file set with the face's advances and kerning (whole pixels),
  // as one glyph: a touching pair as the zone reader hands it over. False when a code is
  // missing or the face is a drawn one. `joined` (optional) tells whether each glyph's box
  // reaches into the next one's, as when a zone reader would hand the run over as one glyph.
  bool render_text(const uint16_t* codes, int32_t n, int32_t pixel_size, const Degrade& d, Sample* out,
                   bool* joined = nullptr);

 private:
  // Coverage of a run of codes on one canvas (see render_text), its base line `top` rows
  // below its first row.
  bool coverage(const uint16_t* codes, int32_t n, int32_t pixel_size, std::vector<int32_t>* ink, int32_t* bh,
                int32_t* bw, int32_t* top, bool* joined);
  // The ink level of the open face at a size and blur: the darkest coverage of its I after
  // the blur (255 when it has no I).
  int32_t face_ink(int32_t pixel_size, int32_t blur);

  void* lib_ = nullptr;
  void* face_ = nullptr;
  std::string drawn_;  // the drawn face open, if any
  std::vector<int32_t> inks_;  // face_ink by pixel size and blur, 0 unknown
};

}  // namespace glyphgen
