#include "data/glyphgen/sets.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "data/glyphgen/cheque.h"

#include "engine/classifier/repertoire.h"

namespace glyphgen {

namespace {

const char* const kTT = "/usr/share/fonts/truetype/";

bool exists(const std::string& p) {
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// ASCII punctuation and digits, and the signs of Latin-1 every script's text uses.
void add_common(std::vector<uint16_t>* codes) {
  for (uint16_t c = 33; c < 65; ++c) codes->push_back(c);
  for (uint16_t c = 91; c < 97; ++c) codes->push_back(c);
  for (uint16_t c = 123; c < 127; ++c) codes->push_back(c);
  for (uint16_t c : {167, 171, 176, 187}) codes->push_back(c);
}

std::vector<uint16_t> cyrillic_repertoire() {
  std::vector<uint16_t> codes;
  add_common(&codes);
  codes.push_back(1024);  // the number sign
  for (uint16_t c = 1025; c < 1120; ++c)
    if (c != 1037 && c != 1104 && c != 1117) codes.push_back(c);
  return codes;
}

std::vector<uint16_t> greek_repertoire() {
  std::vector<uint16_t> codes;
  add_common(&codes);
  for (uint16_t c : {902, 904, 905, 906, 908, 910, 911, 912}) codes.push_back(c);
  for (uint16_t c = 913; c < 975; ++c)
    if (c != 930) codes.push_back(c);
  return codes;
}

std::vector<Font> present(std::vector<Font> all) {
  std::vector<Font> out;
  for (const Font& f : all)
    if (exists(f.path)) out.push_back(f);
  return out;
}

// The Latin training faces, and the faces of the held-out families that the benchmark
// does not read (other weights and slants). The Latin held-out faces are clones and
// relatives of Latin training faces; the Greek and Cyrillic letters of the Free and URW
// Gothic families were drawn apart from every training face, so without a face of their
// family in training their designs (a hooked Υ, an Д with a pointed top) were never seen.
std::vector<Font> script_training() {
  std::vector<Font> f = training_fonts();
  const std::string free = std::string(kTT) + "freefont/", urw = "/usr/share/fonts/opentype/urw-base35/";
  for (const Font& e : present({{free + "FreeSerifBoldItalic.ttf", "serif"},
                                {free + "FreeSansOblique.ttf", "sans"},
                                {free + "FreeSansBoldOblique.ttf", "sans"},
                                {free + "FreeMonoBold.ttf", "typewriter"},
                                {free + "FreeMonoOblique.ttf", "typewriter"},
                                {urw + "URWGothic-Demi.otf", "sans"},
                                {urw + "URWGothic-BookOblique.otf", "sans"}}))
    f.push_back(e);
  return f;
}

// The Latin training faces: the common ones, and two geometric sans faces for the shapes
// no other training face draws and geometric sans print does: the round single-storey a
// (plain and marked), the spurred G, the t of a bare stem under a high bar (plain and
// marked; read as f before), and the 1, 6 and square brackets of that design. Their other
// shapes (a bar-like I, their punctuation) would only blur the classes of the common faces'
// text, so they teach those codes alone.
std::vector<Font> latin_training() {
  std::vector<Font> f = training_fonts();
  const std::vector<uint16_t> letters = {'a', 224, 225, 226, 227, 228, 229, 257, 259, 261, 'G', 286,
                                         't', 355, 357, '1', '6', '[', ']'};
  const std::string bk = std::string(kTT) + "beteckna/", ls = "/usr/share/fonts/opentype/league-spartan/";
  for (Font e : present({{bk + "BetecknaGS.ttf", "sans"}, {ls + "LeagueSpartan-Regular.otf", "sans"}})) {
    e.only = letters;
    f.push_back(e);
  }
  // Italics of the old-style and Century families teach their letters alone: their t (a hooked
  // stem with a short bar), round-bottomed v and w and looped k are drawn by no other training
  // italic (all Times-like), and italic print in such faces read t as f and w as |'|) before.
  // Mixed into the common classes, their figures and capitals cost roman print (1 read I, D read O).
  std::vector<uint16_t> alphabet;
  for (uint16_t c = 'a'; c <= 'z'; ++c) alphabet.push_back(c);
  for (uint16_t c = 'A'; c <= 'Z'; ++c) alphabet.push_back(c);
  const std::string urw = "/usr/share/fonts/opentype/urw-base35/";
  for (Font e : present({{urw + "P052-Italic.otf", "serif"}, {urw + "C059-Italic.otf", "serif"}})) {
    e.only = alphabet;
    f.push_back(e);
  }
  // A bold italic teaches its letters alone too, in a set of its own (see design_tables):
  // no common face is one, and the heavy italic a, s, t and v of old-style and Century
  // bold italics read as the ordinal sign, 8, f and |) or came apart into strokes.
  for (Font e : present({{urw + "URWBookman-DemiItalic.otf", "serif"}})) {
    e.only = alphabet;
    f.push_back(e);
  }
  // The Times-like bold italic teaches its a alone: the old-style bold italic a (a closed
  // bowl under a stem) is its shape, not the Bookman one; its other letters cost other print.
  for (Font e : present({{std::string(kTT) + "liberation/LiberationSerif-BoldItalic.ttf", "serif"}})) {
    e.only = {'a'};
    f.push_back(e);
  }
  // A Baskerville-like bold italic teaches its small letters: its s, t, round v, looped k, g
  // and h are drawn as the Century and old-style bold italics draw them, whose print read
  // them as 8, f, |), h, tt and n before. Its capitals made the italic crossed D read as D.
  // Two sturdy book faces' bold italics teach their s alone: the heavy s of large bold italic
  // titles, and the old-style bold italic s opening or closing a word, still read 8 or B
  // beside the Baskerville-like s.
  std::vector<uint16_t> small(alphabet.begin(), alphabet.begin() + 26);
  for (Font e : present({{std::string(kTT) + "adf/BaskervaldADFStd-BoldItalic.otf", "serif"}})) {
    e.only = small;
    f.push_back(e);
  }
  for (Font e : present({{std::string(kTT) + "charis/CharisSIL-BoldItalic.ttf", "serif"},
                         {std::string(kTT) + "noto/NotoSerif-BoldItalic.ttf", "serif"}})) {
    e.only = {'s'};
    f.push_back(e);
  }
  return f;
}

// The Greek training faces: the script faces, and the Free serif's bold italic drawn
// upright (its slant of 15 degrees undone), the one source of that family's upright Greek
// capitals with hooked arms (Υ Ύ), which no other training face draws.
std::vector<Font> greek_training() {
  std::vector<Font> f = script_training();
  for (const Font& e : present({{std::string(kTT) + "freefont/FreeSerifBoldItalic.ttf", "serif", -274}})) f.push_back(e);
  return f;
}

// The script training faces and Cyrillic faces of their own.
std::vector<Font> cyrillic_training() {
  std::vector<Font> f = script_training();
  const std::string pt = std::string(kTT) + "paratype/";
  for (const Font& e : present({{pt + "PTS55F.ttf", "sans"}, {pt + "PTS75F.ttf", "sans"}, {pt + "PTF56F.ttf", "serif"}}))
    f.push_back(e);
  return f;
}

std::vector<Font> cyrillic_held_out() {
  std::vector<Font> f = held_out_fonts();
  const std::string pt = std::string(kTT) + "paratype/";
  for (const Font& e : present({{pt + "PTF55F.ttf", "serif"}, {pt + "PTN57F.ttf", "condensed"}})) f.push_back(e);
  return f;
}

// Drawn faces of a cheque font: print weights (ink spread in 1/100 unit) and widths (per
// cent); the held-out faces take weights and widths between and beyond the training ones.
std::vector<Font> drawn_faces(const std::string& font, std::vector<int32_t> spreads, std::vector<int32_t> widths) {
  std::vector<Font> out;
  for (int32_t s : spreads)
    for (int32_t w : widths) out.push_back({"drawn:" + font + ":" + std::to_string(s) + ":" + std::to_string(w), "cheque"});
  return out;
}

DataSet cheque_set(const std::string& font) {
  DataSet s;
  s.name = font;
  s.repertoire = drawn_codes("drawn:" + font + ":0:100");
  s.training = drawn_faces(font, {-15, 0, 15, 30}, {92, 100, 108});
  s.held_out = drawn_faces(font, {-8, 8, 22}, {96, 104});
  s.cheque = true;
  if (font == "cmc7") {
    // One pair section on 30 x 24.
    s.pairs = true;
    s.nominal_height = 34;
    s.tables = {{0, 30, 24}};
  } else {
    // The main set on 30 x 24 and 30 x 16.
    s.nominal_height = 35;
    s.tables = {{0, 30, 24}, {0, 30, 16}};
  }
  return s;
}

std::vector<DataSet> make_sets() {
  std::vector<DataSet> out;
  auto script = [](const char* name, std::vector<uint16_t> codes, std::vector<Font> training, std::vector<Font> held,
                   bool whole_samples) {
    DataSet s;
    s.name = name;
    s.repertoire = std::move(codes);
    s.training = std::move(training);
    s.held_out = std::move(held);
    s.whole_samples = whole_samples;
    s.relative_ink = whole_samples;
    return s;
  };
  out.push_back(script("latin", latin_repertoire(), latin_training(), held_out_fonts(), true));
  // The Latin faces print full strokes, and a scan of them thresholds at a fixed level.
  out.back().relative_ink = false;
  // The machine-readable face of typed form fields, whose open 4 and flat-topped 3 no
  // other face draws: the field reader confirms its template matches through these classes.
  out.back().form_faces = present({{"/usr/share/fonts/opentype/ocr-b/OCRB.otf", "mono"}});
  out.push_back(script("cyrillic", cyrillic_repertoire(), cyrillic_training(), cyrillic_held_out(), true));
  out.push_back(script("greek", greek_repertoire(), greek_training(), held_out_fonts(), true));
  out.push_back(cheque_set("e13b"));
  out.push_back(cheque_set("cmc7"));
  return out;
}

const std::vector<DataSet>& sets() {
  static const std::vector<DataSet> s = make_sets();
  return s;
}

}  // namespace

const DataSet* data_set(const std::string& name) {
  for (const DataSet& s : sets())
    if (s.name == name) return &s;
  return nullptr;
}

std::vector<std::string> data_set_names() {
  std::vector<std::string> out;
  for (const DataSet& s : sets()) out.push_back(s.name);
  return out;
}

const std::vector<GridTable>& set_tables(const DataSet& set) { return set.tables.empty() ? latin_tables() : set.tables; }

bool is_true_italic(const Font& f) {
  const std::string& p = f.path;
  const bool italic = p.find("Italic") != std::string::npos || p.find("PTF56F") != std::string::npos ||
                      p.find("PTS56F") != std::string::npos;
  return italic && p.find("NimbusSans") == std::string::npos;
}

bool is_bold(const Font& f) {
  const std::string name = f.path.substr(f.path.rfind('/') + 1);
  for (const char* w : {"Bold", "BdIta", "Demi"})
    if (name.find(w) != std::string::npos) return true;
  return false;
}

int32_t median_extent(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<uint16_t> italic_descenders(const std::map<uint16_t, std::vector<int32_t>>& all_lower,
                                        const std::map<uint16_t, std::vector<int32_t>>& italic_lower,
                                        int32_t margin) {
  std::vector<uint16_t> out;
  for (const auto& [code, lower] : italic_lower) {
    const auto all = all_lower.find(code);
    if (!lower.empty() && all != all_lower.end() && !all->second.empty() &&
        median_extent(lower) >= median_extent(all->second) + margin)
      out.push_back(code);
  }
  return out;
}

GlyphClassRequest set_request(const DataSet& set, int32_t pixel_size) {
  GlyphClassRequest q = cls_isolated_glyph_request();
  if (!set.cheque) return q;
  q.options = 1;
  q.tree_budget = static_cast<int16_t>(set.pairs ? 4 : 2);
  q.resolution = static_cast<int16_t>(pixel_size * 300 / set.nominal_height);
  q.size_hint = static_cast<int16_t>(pixel_size);
  return q;
}

uint16_t render_code(uint16_t code) { return code == 1024 ? 8470 : code; }

uint16_t shape_code(const Font& font, uint16_t code) {
  if (!is_true_italic(font)) return code;
  for (const CodePair& p : kCompletionPairs)
    if (p.first == code && p.first >= 1074 && p.first <= 1090) return p.second;
  return code;
}

Degrade set_look(const DataSet& set, Degrade d) {
  d.relative = set.relative_ink;
  return d;
}

bool keeps_parts(const DataSet& set, Renderer* r, uint16_t code, int32_t size, const Sample& s) {
  if (!set.whole_samples && cs_base_letter(code) == 0) return true;
  Sample clean;
  if (!r->render(code, size, set_look(set, Degrade{}), &clean)) return true;
  // A thickening, a thinning or a shear moves an edge by a pixel or two at these sizes.
  const int32_t slack = size / 12 > 1 ? size / 12 : 1;
  return s.top >= clean.top - slack && s.bottom >= clean.bottom - slack && s.w >= clean.w - slack;
}

bool split_leaves_dialytika(const DataSet& set, Renderer* r, uint16_t code, int32_t size, const Degrade& d,
                            const Sample& s) {
  const uint16_t plain = code == 912 ? 953 : code == 944 ? 965 : 0;
  Sample base, bare;
  if (!plain || !cut_base(s, &base) || !r->render(plain, size, set_look(set, d), &bare)) return false;
  // The dots and the gap under them are a fifth of the size and more; an edge moves a pixel
  // or two under a thickening or shear.
  const int32_t slack = size / 12 > 1 ? size / 12 : 1;
  return base.top > bare.top + slack;
}

uint16_t split_base(const DataSet& set, uint16_t code) {
  if (!set.whole_samples) return 0;
  const UCOD base = cs_base_letter(code);
  if (base != 11 && base != 305) return 0;
  for (uint16_t c : set.repertoire)
    if (c == base) return 0;
  return base;
}

uint16_t ordinal_letter(uint16_t code) { return code == 170 ? 'a' : code == 186 ? 'o' : 0; }

uint16_t look_alike_key(uint16_t code) {
  for (const CodePair& p : kLookAlikes)
    if (p.first == code) return p.second;
  return code;
}

bool same_shape(uint16_t a, uint16_t b) {
  if (a == b || look_alike_key(a) == look_alike_key(b)) return true;
  for (const CodePair& p : kCompletionPairs)
    if ((p.first == a && p.second == b) || (p.first == b && p.second == a)) return true;
  return false;
}

}  // namespace glyphgen
