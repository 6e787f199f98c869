// The classifier data sets the generator makes, one file each: the characters a set
// covers, the faces it learns from and those the benchmark holds out, and how a face's
// rendering of a character is named (the italic Cyrillic shapes have names of their own).
// Also the shapes of one script or of two scripts that an isolated glyph cannot tell
// apart, for the generator's probes and the benchmark's scoring.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/glyphgen/render.h"
#include "data/glyphgen/route.h"
#include "engine/classifier/glyph_request.h"

namespace glyphgen {

struct DataSet {
  std::string name;                  // the script name the engine loads it by
  std::vector<uint16_t> repertoire;  // data codes (below 1280)
  std::vector<Font> training, held_out;
  // Faces that teach only their digits and capitals (I, a plain stroke, left out): shapes
  // of typed forms whose strokes, small letters and signs would only blur the classes of
  // ordinary text.
  std::vector<Font> form_faces;
  // The cheque fonts: their own font tables (CMC7 a pair section, its second glyph the
  // care mask), trailer flag 1 with extents in 1/300 inch, a nominal character height
  // (1/300 inch) that sets the resolution of a rendering, and their own request.
  bool cheque = false;
  bool pairs = false;
  int32_t nominal_height = 0;
  std::vector<GridTable> tables;  // empty: the Latin layout
  // Degraded samples that lost a part of their letter (see keeps_parts) are no training
  // material; without it only those of the accented letters are left out.
  bool whole_samples = false;
  // Renderings threshold at the ink level of their face (Degrade::relative), in training
  // and in the benchmark: the scripts' held-out and training faces include hairline
  // designs that a fixed light threshold wipes to specks no scan of their print shows.
  bool relative_ink = false;
};

// `d` as set `set` renders with it.
Degrade set_look(const DataSet& set, Degrade d);

// The font tables of a set, in file order.
const std::vector<GridTable>& set_tables(const DataSet& set);
// The request a set's glyphs of nominal height `pixel_size` are classified with: the
// isolated-glyph request; for the cheque fonts that of their recognition mode (no accent
// split, tree budget 2 for E13B and 4 for CMC7) at the resolution the size stands for.
GlyphClassRequest set_request(const DataSet& set, int32_t pixel_size);

// The set of that name; null for an unknown name.
const DataSet* data_set(const std::string& name);
// Every set, in the order the build makes them.
std::vector<std::string> data_set_names();

// A true italic: letters take their italic forms (Cyrillic т drawn as an m, a descending
// f); the sans faces of the URW family named italic are slanted upright forms.
bool is_true_italic(const Font& font);
// A bold weight (Bold, BdIta, Demi in the file's name).
bool is_bold(const Font& font);

// The middle value of a code's measured extents (the upper one of an even count).
int32_t median_extent(std::vector<int32_t> v);
// The codes that descend in the italics alone: whose median lower extent over the italic
// faces exceeds the median over all faces by at least `margin` (both in the same unit).
std::vector<uint16_t> italic_descenders(const std::map<uint16_t, std::vector<int32_t>>& all_lower,
                                        const std::map<uint16_t, std::vector<int32_t>>& italic_lower,
                                        int32_t margin);

// The character a face renders for a data code (the sign 8470 for code 1024, whose name
// stands for it); the code itself for every other.
uint16_t render_code(uint16_t code);
// The code a face's rendering of `code` is named by: in a true italic face the Cyrillic
// letters whose italic form has a shape of its own (в г д и й п т) get the shape codes
// 3 to 9; every other code is named by itself.
uint16_t shape_code(const Font& font, uint16_t code);

// False when `s`, a degraded rendering of `code` at `size` by `r`, lost a part that sets
// its letter apart: a descender, a dot, a mark or a serif gone, as its ink box shrank from
// that of the clean rendering. Such a sample is another letter's image (щ without its tail
// is a ш, Ä without its dots an A). A set without whole_samples judges only the accented
// letters so.
bool keeps_parts(const DataSet& set, Renderer* r, uint16_t code, int32_t size, const Sample& s);

// True when the accent split of `s`, a rendering of ΐ or ΰ at `size` in look `d`, cuts the
// tonos alone and leaves the dialytika on the base: where the dots sit below the tonos with
// a gap between them, the base is the dotted letter (ϊ ϋ), taller than the plain one.
bool split_leaves_dialytika(const DataSet& set, Renderer* r, uint16_t code, int32_t size, const Degrade& d,
                            const Sample& s);

// The code the base of `code` is named by when the accent split cuts it and the set has
// no letter of that shape: the dotless j of Cyrillic ј (dotless j with the dot above
// composes j, which the Cyrillic filter maps to ј); 0 for every other code.
uint16_t split_base(const DataSet& set, uint16_t code);

// The letter an ordinal sign is drawn as, raised over a bar: a for ª, o for º; 0 for every
// other code.
uint16_t ordinal_letter(uint16_t code);

// The look-alike key of a code: the code the engine's look-alike table substitutes it
// for (Cyrillic о and digit 0 for o, К for K), else the code itself.
uint16_t look_alike_key(uint16_t code);
// True when an isolated glyph of `a` cannot be told from one of `b` by its shape: the
// same look-alike key, or a letter and the shape code it completes to (т and 9).
bool same_shape(uint16_t a, uint16_t b);

}  // namespace glyphgen
