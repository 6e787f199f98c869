#include "data/glyphgen/probe.h"

#include <cstring>

#include "data/glyphgen/sets.h"

#include "engine/classifier/accents.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_names.h"
#include "engine/classifier/glyph_request.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/err.h"
#include "engine/base/host.h"
#include "engine/base/shim.h"

namespace glyphgen {

namespace {

// The file being loaded, served through the loader's file callbacks.
struct Served {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t pos = 0;
} g_served;
int32_t ZEL_CALL file_open(int32_t, int32_t, const char*) {
  g_served.pos = 0;
  return 1;
}
int32_t ZEL_CALL file_close(int32_t) { return 0; }
int32_t ZEL_CALL file_read(int32_t, void* buf, int32_t n) {
  const size_t left = g_served.bytes->size() - g_served.pos;
  const size_t take = n < 0 ? 0 : (static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left);
  std::memcpy(buf, g_served.bytes->data() + g_served.pos, take);
  g_served.pos += take;
  return static_cast<int32_t>(take);
}

// Glyphs that fail to classify are simply answered wrongly; their reports stay quiet.
int32_t ZEL_CALL quiet(int32_t, int32_t, int32_t) { return 0; }

}  // namespace

Draft::Draft(const std::vector<uint8_t>& bytes, const std::vector<uint16_t>& repertoire) {
  err_set_handler(quiet);
  // The probes read the matcher's answers as they are: a near tie of a letter and its
  // marked form is a confusion of the references, which the probes mend by adding some.
  cls_set_mark_ties(false);
  // The engine's own cell handles over the default host's C-heap memory.
  eng_set_host_callbacks(shim_host_table());
  cd_set_cells(eng_cell_table());
  g_served.bytes = &bytes;
  data_ = cd_load("latin", file_open, file_close, file_read);
  if (!data_) return;
  filter_.assign(kUcodRange, 0);
  for (uint16_t c : repertoire)
    if (c < kUcodRange) filter_[c] = 1;
  cd_apply_char_filter(data_, filter_.data());
  cd_lock(data_);
}

Draft::~Draft() {
  if (data_) {
    cd_unlock(data_);
    cd_free(data_);
  }
  cd_set_cells(nullptr);
  eng_set_host_callbacks(nullptr);
  err_set_handler(nullptr);
  cls_set_mark_ties(true);
}

GlyphClassRequest classify_request() { return cls_isolated_glyph_request(); }

std::vector<uint16_t> Draft::answer(const Sample& s, const GlyphClassRequest* request) {
  GlyphClassRequest q = request ? *request : classify_request();
  GlyphResult r;
  std::vector<uint16_t> out;
  if (!data_ || cls_classify_glyph_bits(data_, &q, 30, 24, 0, 0, s.bits.data(), s.h, s.w, &r) != 0 || r.count <= 0)
    return out;
  for (const UCOD* t = r.text + r.offset[0]; *t; ++t) out.push_back(*t);
  return out;
}

// Shapes an isolated glyph cannot tell apart: only size or position in the line does.
const char* const kLookSets[] = {"lI1|!i", "O0oQD", "cC", "sS", "vV", "wW", "xX", "zZ", "uU", "pP", "kK", "'`,.", "-_", ";:"};

int32_t look_set(uint16_t code) {
  if (code == 161 || code == 304 || code == 305) return 0;
  if (code == 176) return 1;
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kLookSets) / sizeof(kLookSets[0])); ++i)
    for (const char* p = kLookSets[i]; *p; ++p)
      if (static_cast<uint16_t>(*p) == code) return i;
  return -1;
}

// Greek and Cyrillic letters drawn as a digit, a sign, a stroke or a Latin letter that
// the engine's look-alike table does not pair them with, by the code of that shape: З з as
// 3, ι as the stroke ı, Λ as ^, ν as v, ρ as p, τ as a small T (size and position tell
// them apart, or the decision stage's choice of alphabet).
uint16_t script_shape(uint16_t code) {
  switch (code) {
    case 1047:
    case 1079:
      return '3';
    case 953:
      return 305;
    case 923:
      return '^';
    case 957:
      return 'v';
    case 961:
      return 'p';
    case 964:
      return 'T';
    default:
      return code;
  }
}

// True when two codes, one of them at least Greek or Cyrillic, have one shape: the same
// look-alike key or look-alike set once each stands for the shape it is drawn as.
bool same_script_shape(uint16_t a, uint16_t b) {
  const uint16_t x = look_alike_key(script_shape(a)), y = look_alike_key(script_shape(b));
  if (x == y || same_shape(x, y)) return true;
  const int32_t sx = look_set(x);
  return sx >= 0 && sx == look_set(y);
}

int32_t accent_of(uint16_t code) {
  const UCOD base = cs_base_letter(code);
  for (int32_t t = 0; base && t < kAccentTypes; ++t) {
    UCOD out = 0;
    if (cls_accent_compose(base, t, &out) == 0 && out == code) return t;
  }
  return -1;
}

bool reads_as(uint16_t code, const std::vector<uint16_t>& answer) {
  // Guillemets are written under the names of their pairs of angle brackets.
  if (code == 171 || code == 187) {
    const uint16_t c = code == 171 ? '<' : '>';
    return answer == std::vector<uint16_t>{c, c};
  }
  // The text a reference of `code` is written under: its name parsed back (208 for 272,
  // whose name 208 shares).
  char name[8] = {};
  UCOD text[kGlyphNameMaxCodes + 1] = {};
  if (cd_glyph_name_of(code, name) == 0 && cd_parse_glyph_name(name, text) == 0) {
    size_t n = 0;
    while (text[n]) ++n;
    if (answer == std::vector<uint16_t>(text, text + n)) return true;
  }
  if (answer.size() != 1) return false;
  const uint16_t a = answer[0];
  if (a == code || same_shape(code, a)) return true;
  // The engine's own look-alike pairs (Ç ç, Ø ø, ° o).
  for (const CodePair& p : kLookAlikes)
    if (p.first < kUcodRange && p.second < kUcodRange &&
        ((p.first == code && p.second == a) || (p.first == a && p.second == code)))
      return true;
  if (code >= 880 || a >= 880) {
    // A Greek or Cyrillic letter and its size twin (х Х), or the shape it is drawn as.
    const int16_t* twins = cs_size_twins();
    if (twins[code] != 0 && (twins[code] == a || -twins[code] == a)) return true;
    if (same_script_shape(code, a)) return true;
    // The same accent over such shapes (ϊ Ϊ).
    const UCOD bc = cs_base_letter(code), ba = cs_base_letter(a);
    return bc && ba && accent_of(code) == accent_of(a) && same_script_shape(bc, ba);
  }
  // ¡ is an i set below the line: a dot over a stroke, like i and İ.
  const uint16_t x = code == 161 ? 'i' : code, y = a == 161 ? 'i' : a;
  const UCOD bc = cs_base_letter(x), ba = cs_base_letter(y);
  const int32_t sc = look_set(bc ? bc : look_alike_key(x)), sa = look_set(ba ? ba : look_alike_key(y));
  return sc >= 0 && sc == sa && accent_of(x) == accent_of(y);
}

}  // namespace glyphgen
