// Zone field values: reads a zone type's field definitions from the definition tables, asks
// each through the host's parameter dialog (or computes it from the zone's bounding box), and
// joins keys and values with the layout record's texts into the start and end mark-up of the
// zone work buffer. Sub-fields of a checked choice are asked recursively and appended to the
// same value text. Appends stop at the end of their buffer; value buffers are carved from the
// upper half of the field-text buffer and a prompt that does not fit counts as cancelled.
#include "app/zones/zone_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/zones/zone_host.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"

namespace {

// The field-text buffer is taken to be 4096 bytes: the answer being built grows in the first 2048,
// and the dialogs' value buffers are carved from the other 2048. Changing one size shifts the
// boundary that zt_ask_fields sets up.
constexpr int32_t kValueTextBytes = 2048;  // the lower half of the field-text buffer
constexpr int32_t kAreaBytes = 4096 - kValueTextBytes;

// Reads byte by byte, lowest byte first, so a record may sit at an unaligned offset. The cast on
// the top byte keeps the shift by 24 out of the sign bit of an int.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

uint8_t* block() { return reinterpret_cast<uint8_t*>(g_zone_table); }

// The record of `size` bytes at block offset ref, or null when it is not wholly inside the
// definition tables.
uint8_t* record(uint32_t ref, int32_t size) {
  // The lower bound keeps a reference out of the zone table and the type records that precede the
  // definitions; it also turns away 0, which stands for no record.
  if (!g_zone_table || ref < uint32_t(kZoneTableBytes + kZoneTypeMax * kZoneTypeBytes)) return nullptr;
  // Comparing with the block size minus the record size, instead of adding size to ref, means a
  // huge stored reference cannot wrap round and pass.
  if (ref > uint32_t(kZoneBlockBytes - size)) return nullptr;
  return block() + ref;
}

// Texts sit in nine-byte slots. The limit of 8 ends the read even when a slot has no terminating
// zero.
std::string text9(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 8)); }

// Appends s to the zero-terminated text in buf of `size` bytes, as much as fits.
void append(char* buf, int32_t size, const std::string& s) {
  // One byte is held back for the terminator, so text that does not fit is cut without notice.
  // With size 5 and "abc" already in buf, appending "xyz" gives "abcx".
  const size_t n = strnlen(buf, size_t(size - 1));
  const size_t k = std::min(s.size(), size_t(size - 1) - n);
  std::memcpy(buf + n, s.data(), k);
  buf[n + k] = 0;
}

// State shared by one field's dialogs, nested ones included. The value text only grows, while area
// works as a stack: a caller notes its position before carving and puts it back once the values
// have been read.
struct Asker {
  void* window;
  std::string title;
  char* value;           // the value text (kValueTextBytes)
  char* area;            // the next free byte of the value buffers' area
  char* area_end;
};

// Value buffers for `count` parts of the given widths, initialised from init (or empty);
// false when they do not fit in the area.
bool carve(Asker& a, FieldPrompt& p, const int32_t* widths, const char* const* init) {
  for (int32_t i = 0; i < p.count; ++i) {
    const int32_t w = std::max<int32_t>(widths[i], 1);
    // Each buffer takes its width plus a terminator. On failure area may already have moved past
    // earlier parts, so the caller must restore its mark.
    if (a.area_end - a.area < w + 1) return false;
    p.values[i] = a.area;
    p.widths[i] = w;
    a.area[0] = 0;
    if (init && init[i]) append(a.area, w + 1, init[i]);
    a.area += w + 1;
  }
  return true;
}

int32_t ask_kind(Asker& a, int32_t depth, int32_t mandatory, int32_t kind, int32_t count, uint32_t format);

// Runs one dialog; 1 for OK, 0 for Cancel or a prompt that cannot be made.
int32_t run(Asker& a, FieldPrompt& p) {
  const ZoneHost& h = zone_host();
  // A host without a dialog hook behaves like Cancel, and a result other than 1 is reduced to 0.
  return h.field_dialog ? (h.field_dialog(a.window, p) == 1 ? 1 : 0) : 0;
}

void join_part(Asker& a, const std::string& sep, bool first, const std::string& part) {
  if (!first) append(a.value, kValueTextBytes, sep);
  append(a.value, kValueTextBytes, part);
}

// Asks one choice list and joins the labels of the checked choices, going down into a choice's own
// sub-field before the next label. If A has a sub-choice B and C is checked too, the top-level
// value reads A, text 8, B, text 7, C.
int32_t ask_choices(Asker& a, int32_t depth, int32_t mandatory, int32_t kind, int32_t count, uint32_t format) {
  const uint8_t* r = record(format, kChoiceListBytes);
  count = std::clamp<int32_t>(count, 0, kChoiceMax);
  if (!r || count == 0) return 0;
  FieldPrompt p;
  p.caption = a.title;
  p.prompt = zone_host().text(kind == 1 ? kFieldPromptOne : kFieldPromptSome);
  p.no_cancel = mandatory;
  p.kind = kind == 1 ? 0 : 1;
  p.count = count;
  p.separator = zt_layout_text(depth ? 8 : 7);
  // Initial states come from the record's second group of texts, one per choice; a choice counts
  // as checked when its buffer holds exactly "1" after the dialog.
  std::string states[kChoiceMax];
  const char* init[kChoiceMax];
  int32_t widths[kChoiceMax];
  for (int32_t i = 0; i < count; ++i) {
    states[i] = text9(r + 154 + 9 * i);
    init[i] = states[i].c_str();
    widths[i] = 8;
  }
  for (int32_t i = 0; i < count; ++i) p.labels[i] = text9(r + 10 + 9 * i);
  char* const mark = a.area;
  if (!carve(a, p, widths, init)) return a.area = mark, 0;
  const int32_t ok = run(a, p);
  if (ok) {
    // Below the top level the parent's label is already in the value text, so even the first
    // nested label needs a separator.
    bool first = depth == 0;
    for (int32_t i = 0; i < count; ++i) {
      if (std::strcmp(p.values[i], "1") != 0) continue;
      const std::string& label = p.labels[i];
      join_part(a, p.separator, first, label);
      first = false;
      // Per choice the record holds a sub-field kind, a part count and a format reference, in
      // three separate arrays; kind 0 means the choice has no sub-field.
      const int32_t sub = r[298 + i];
      if (sub == 0) continue;
      const std::string saved = a.title;
      a.title += zt_layout_text(8) + label;
      // The result is not used: cancelling a sub-field leaves the parent's label in place and the
      // loop goes on. A list that refers to itself cannot nest without end, because each level
      // holds its buffers until it returns and carve fails once the area is used up.
      ask_kind(a, depth + 1, 1, sub, r[315 + i], get32(r + 332 + 4 * i));
      a.title = saved;
    }
  }
  // Released only here because the loop still reads p.values after nested dialogs have carved
  // their own buffers above them.
  a.area = mark;
  return ok;
}

// Asks a date, a row of numbers or a row of strings in one dialog. Kinds 3 and 4 are handled alike
// as numbers, 5 and 6 alike as strings.
int32_t ask_parts(Asker& a, int32_t mandatory, int32_t kind, int32_t count, uint32_t format) {
  FieldPrompt p;
  p.caption = a.title;
  p.no_cancel = mandatory;
  int32_t widths[8] = {};
  // Order in which the date parts are written out. The dialog's buffers stay year, month, day
  // whatever this says.
  char order[3] = {'Y', 'M', 'D'};
  if (kind == 7) {
    const uint8_t* r = record(format, kDateFormatBytes);
    if (!r) return 0;
    p.prompt = zone_host().text(kFieldPromptDate);
    p.kind = 4;
    p.count = 3;
    p.separator = zt_layout_text(11);
    widths[0] = r[12] ? r[12] : 4;
    widths[1] = widths[2] = 2;
    bool seen[3] = {};
    for (int k = 0; k < 3; ++k) {
      const char* at = std::strchr("YMD", r[8 + k]);
      // strchr also finds the terminating zero of "YMD", at index 3, so a zero byte must be
      // rejected before it is used to index seen. An unknown or repeated letter ends the scan too,
      // and the order falls back to Y, M, D.
      if (!at || r[8 + k] == 0 || seen[at - "YMD"]) break;
      seen[at - "YMD"] = true;
      order[k] = char(r[8 + k]);
    }
    if (!(seen[0] && seen[1] && seen[2])) order[0] = 'Y', order[1] = 'M', order[2] = 'D';
  } else {
    const uint8_t* r = record(format, kNumberFormatBytes);
    if (!r) return 0;
    const bool numbers = kind == 3 || kind == 4;
    p.prompt = zone_host().text(numbers ? kFieldPromptNumbers : kFieldPromptStrings);
    p.kind = numbers ? 3 : 2;
    p.count = std::clamp<int32_t>(count, 0, 8);
    p.separator = zt_layout_text(numbers ? 9 : 10);
    for (int32_t i = 0; i < p.count; ++i) widths[i] = r[9 + i];
    if (p.count == 0) return 0;
  }
  char* const mark = a.area;
  if (!carve(a, p, widths, nullptr)) return a.area = mark, 0;
  int32_t ok = run(a, p);
  // An impossible date brings the same dialog back with the same buffers, until the date is valid
  // or the user cancels.
  while (ok && kind == 7 &&
         zt_date_invalid(std::atoi(p.values[0]), std::atoi(p.values[1]), std::atoi(p.values[2])))
    ok = run(a, p);
  if (ok) {
    // Numbers, strings and dates never put a separator before their first part.
    if (kind == 7) {
      for (int k = 0; k < 3; ++k) {
        // Maps a letter to its fixed buffer: with order D, M, Y the values are taken from buffers
        // 2, 1, 0.
        const int i = order[k] == 'Y' ? 0 : order[k] == 'M' ? 1 : 2;
        join_part(a, p.separator, k == 0, zt_zero_pad(p.values[i], widths[i]));
      }
    } else {
      const std::string quote = zt_layout_text(12);
      for (int32_t i = 0; i < p.count; ++i) {
        // Here p.kind is the dialog's own numbering, where 3 means numbers, not the field kind.
        // Strings ab and cd come out as ab, text 10, then cd between two copies of text 12.
        const std::string part = p.kind == 3 ? zt_zero_pad(p.values[i], widths[i])
                                 : i == 0    ? std::string(p.values[i])
                                             : quote + p.values[i] + quote;
        join_part(a, p.separator, i == 0, part);
      }
    }
  }
  a.area = mark;
  return ok;
}

// One field of value kind `kind`: 1 answered with a value, 2 answered without one (kind 0),
// 0 cancelled.
int32_t ask_kind(Asker& a, int32_t depth, int32_t mandatory, int32_t kind, int32_t count, uint32_t format) {
  switch (kind) {
    case 0: return 2;
    case 1:
    case 2: return ask_choices(a, depth, mandatory, kind, count, format);
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: return ask_parts(a, mandatory, kind, count, format);
    // An unknown kind opens no dialog but counts as answered, so at the top level its key is
    // written with an empty value.
    default: return 1;
  }
}

}  // namespace

uint32_t zt_def_ref(int32_t table, int32_t index) {
  static const int32_t kRecord[5] = {kFieldDefBytes, kChoiceListBytes, kNumberFormatBytes, kNumberFormatBytes,
                                     kDateFormatBytes};
  if (!g_zone_table || table < 1 || table > 5 || index < 0) return 0;
  // The whole record must fit in its table, hence index + 1. Tables 3 and 4 share the number
  // format's record size.
  if ((index + 1) * kRecord[table - 1] > kZoneDefSizes[table - 1]) return 0;
  return uint32_t(g_zone_defs[table - 1] - block()) + uint32_t(index * kRecord[table - 1]);
}

FieldDefinition zt_read_field(uint32_t ref) {
  FieldDefinition d;
  const uint8_t* r = record(ref, kFieldDefBytes);
  if (!r) return d;
  // Copying 8 bytes into the zeroed 9-byte arrays leaves the last byte as terminator.
  std::memcpy(d.key, r + 4, 8);
  std::memcpy(d.name, r + 13, 8);
  d.mandatory = r[22];
  d.computed = r[23];
  d.kind = r[24];
  d.parts = r[25];
  d.format = get32(r + 28);
  return d;
}

void zt_write_field(uint32_t ref, const FieldDefinition& d) {
  uint8_t* r = record(ref, kFieldDefBytes);
  if (!r) return;
  // Clearing first removes leftovers of a longer old key or name and zeroes the bytes between the
  // fields.
  std::memset(r, 0, kFieldDefBytes);
  std::memcpy(r + 4, d.key, strnlen(d.key, 8));
  std::memcpy(r + 13, d.name, strnlen(d.name, 8));
  r[22] = d.mandatory;
  r[23] = d.computed;
  r[24] = d.kind;
  r[25] = d.parts;
  put32(r + 28, d.format);
}

// Texts 1 and 2 open and close the start mark-up, 3 and 4 the end mark-up; 5 precedes a key and 6
// its value; 7 to 11 separate parts, and 12 quotes strings.
std::string zt_layout_text(int32_t k) {
  if (k < 1 || k > 12) return "";
  return text9(g_layout_record + 25 + 9 * (k - 1));
}

void zt_set_layout_text(int32_t k, const std::string& text) {
  if (k < 1 || k > 12) return;
  uint8_t* p = g_layout_record + 25 + 9 * (k - 1);
  std::memset(p, 0, 9);
  std::memcpy(p, text.data(), std::min<size_t>(text.size(), kLayoutTextMax));
}

std::string zt_zero_pad(const std::string& text, int32_t width) {
  if (width <= 0) return "";
  const int32_t n = int32_t(text.size());
  // Too long a text loses its front: "12345" in width 3 gives "345", while "7" gives "007".
  if (n >= width) return text.substr(size_t(n - width));
  return std::string(size_t(width - n), '0') + text;
}

bool zt_date_invalid(int32_t y, int32_t m, int32_t d) {
  if (d <= 0 || d >= 32 || m <= 0 || m > 12) return true;
  if (m == 2 && d >= 30) return true;
  if (d > 30 && (m == 4 || m == 6 || m == 9 || m == 11)) return true;
  // This line refuses 29 February in years not divisible by 4; the next refuses it in century
  // years such as 1900 but lets 2000 through.
  if (m == 2 && d > 28 && y % 4 != 0) return true;
  if (m == 2 && d >= 29 && y % 100 == 0 && y % 400 != 0) return true;
  return false;
}

bool zt_field_geometry(const int16_t* c, int32_t n, const char* name, int32_t dpi, std::string* out) {
  if (!c || n < 2 || !name) return false;
  const int32_t r = dpi > 0 ? dpi : 300;
  int32_t x0 = c[0], x1 = c[0], y0 = c[1], y1 = c[1];
  for (int32_t i = 0; i + 1 < n; i += 2) {
    x0 = std::min<int32_t>(x0, c[i]), x1 = std::max<int32_t>(x1, c[i]);
    y0 = std::min<int32_t>(y0, c[i + 1]), y1 = std::max<int32_t>(y1, c[i + 1]);
  }
  const std::string s = name;
  int32_t v, width;
  // Dots times 254 over dpi gives tenths of a millimetre: x0 = 300 at 300 dpi is 254. Sizes divide
  // by ten more and round down, so a width of 600 dots becomes 50, written "050".
  if (s == "LOCX" || s == "LX") v = x0 * 254 / r, width = 4;
  else if (s == "LOCY" || s == "LY") v = y0 * 254 / r, width = 4;
  else if (s == "WIDTH" || s == "WI") v = (x1 - x0) * 254 / (10 * r), width = 3;
  else if (s == "HEIGHT" || s == "HE") v = (y1 - y0) * 254 / (10 * r), width = 3;
  else return false;
  *out = zt_zero_pad(std::to_string(v), width);
  return true;
}

// Builds both mark-up strings strictly left to right, since append can only add at the end:
// opening text, the type's own text, the fields, closing text.
uint16_t zt_ask_fields(void* window, const int16_t* c, int32_t n, int32_t type) {
  if (!g_zone_table || !g_zone_work || type < 0 || type >= kZoneTypeMax) return 0;
  const ZoneType t = ztype_read(type);
  ZoneWork& w = *g_zone_work;
  char* const start = w.start;
  char* const end = w.end;
  const int32_t size = int32_t(sizeof w.start);
  start[0] = end[0] = 0;
  const bool has_start = t.flags & 0x0001, has_end = t.flags & 0x0002;
  // S and E say which strings receive the fields. Each field is asked once and its answer goes
  // into both when both are set; with neither, no dialog opens.
  const bool S = (t.markup_options & 0x04) && has_start, E = (t.markup_options & 0x40) && has_end;
  if (has_start) {
    if (t.markup_options & 0x01) append(start, size, zt_layout_text(1));
    if (t.markup_options & 0x02) append(start, size, t.start);
  }
  if (has_end) {
    if (t.markup_options & 0x10) append(end, size, zt_layout_text(3));
    if (t.markup_options & 0x20) append(end, size, t.end);
  }
  const int32_t fields = S || E ? std::min<int32_t>(t.start_fields + t.end_fields, 8) : 0;
  for (int32_t k = 0; k < fields; ++k) {
    if (!record(t.fields[k], kFieldDefBytes)) continue;  // a reference to nothing is no field
    const FieldDefinition d = zt_read_field(t.fields[k]);
    // The value text must be emptied for each field, or the previous answer would stay in front of
    // the new one.
    w.field[0] = 0;
    Asker a{window, zone_format(kFieldTitle, {t.name, d.name}), w.field, w.field + kValueTextBytes,
            w.field + kValueTextBytes + kAreaBytes};
    int32_t res;
    if (d.computed == 1) {
      std::string v;
      if (zt_field_geometry(c, n, d.name, g_view_page_dpi, &v)) append(a.value, kValueTextBytes, v);
      res = 1;
    } else {
      res = ask_kind(a, 0, d.mandatory == 1 ? 1 : 0, d.kind, d.parts, d.format);
    }
    for (int b = 0; b < 2; ++b) {
      // A cancelled field is left out with its key, and the remaining fields are still asked.
      // Result 2 writes the key alone, without text 6 or a value.
      if (!(b == 0 ? S : E) || res == 0) continue;
      char* buf = b == 0 ? start : end;
      append(buf, size, zt_layout_text(5));
      append(buf, size, d.key);
      if (res == 1) {
        append(buf, size, zt_layout_text(6));
        append(buf, size, a.value);
      }
    }
  }
  if (has_start && (t.markup_options & 0x08)) append(start, size, zt_layout_text(2));
  if (has_end && (t.markup_options & 0x80)) append(end, size, zt_layout_text(4));
  if (t.flags & 0x0004) return pv_message(window, 2, kFieldContinuation, {t.name}) == 1 ? kZfContinues : 0;
  return 0;
}
