// Zone types with field definitions for tests: the default types carry none, so the tests of
// the field composition and of the parameter dialogs install their own in the type and
// definition tables, with the layout record's twelve mark-up texts set to short marks.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "app/zones/zone_fields.h"
#include "app/zones/zone_table.h"

namespace zfix {

// Layout texts 1..12: start prefix/suffix, end prefix/suffix, key prefix, value prefix, and the
// separators of choices, sub-choices, numbers, strings, date parts, and the string quote.
inline void layout_texts() {
  const char* t[12] = {"<", ">", "</", ">", " ", "=", ",", "/", "-", ";", ".", "'"};
  for (int k = 0; k < 12; ++k) zt_set_layout_text(k + 1, t[k]);
}

inline uint8_t* at(uint32_t ref) { return reinterpret_cast<uint8_t*>(g_zone_table) + ref; }
inline void put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

struct Choice {
  const char* label;
  const char* state;  // initial "1" or "0"
  uint8_t sub_kind = 0, sub_parts = 0;
  uint32_t sub_format = 0;
};

// Record `index` of definition table 2 holding the choices.
inline uint32_t choice_list(int32_t index, const std::vector<Choice>& choices) {
  const uint32_t ref = zt_def_ref(2, index);
  uint8_t* r = at(ref);
  std::memset(r, 0, kChoiceListBytes);
  for (size_t i = 0; i < choices.size(); ++i) {
    std::strncpy(reinterpret_cast<char*>(r + 10 + 9 * i), choices[i].label, 8);
    std::strncpy(reinterpret_cast<char*>(r + 154 + 9 * i), choices[i].state, 8);
    r[298 + i] = choices[i].sub_kind;
    r[315 + i] = choices[i].sub_parts;
    put32(r + 332 + 4 * i, choices[i].sub_format);
  }
  return ref;
}

// Record `index` of definition table 3 with the part widths.
inline uint32_t number_format(int32_t index, const std::vector<uint8_t>& widths) {
  const uint32_t ref = zt_def_ref(3, index);
  uint8_t* r = at(ref);
  std::memset(r, 0, kNumberFormatBytes);
  for (size_t i = 0; i < widths.size(); ++i) r[9 + i] = widths[i];
  return ref;
}

// Record `index` of definition table 5: the order letters and the year's width.
inline uint32_t date_format(int32_t index, const char* order, uint8_t year_width) {
  const uint32_t ref = zt_def_ref(5, index);
  uint8_t* r = at(ref);
  std::memset(r, 0, kDateFormatBytes);
  std::memcpy(r + 8, order, 3);
  r[12] = year_width;
  return ref;
}

inline uint32_t field(int32_t index, const char* key, const char* name, uint8_t kind, uint8_t parts, uint32_t format,
                      uint8_t mandatory = 0, uint8_t computed = 0) {
  FieldDefinition d;
  std::strncpy(d.key, key, 8);
  std::strncpy(d.name, name, 8);
  d.kind = kind, d.parts = parts, d.format = format, d.mandatory = mandatory, d.computed = computed;
  const uint32_t ref = zt_def_ref(1, index);
  zt_write_field(ref, d);
  return ref;
}

// Type `index` named `name` with the given type flags and mark-up options, its start texts
// "s"/"e" and the fields (start fields first).
inline void type(int32_t index, const char* name, uint16_t flags, uint8_t options, uint8_t start_fields,
                 uint8_t end_fields, const std::vector<uint32_t>& fields) {
  ZoneType t = ztype_read(0);
  std::memset(t.name, 0, 9);
  std::strncpy(t.name, name, 8);
  std::strcpy(t.start, "s");
  std::strcpy(t.end, "e");
  t.flags = flags;
  t.markup_options = options;
  t.start_fields = start_fields;
  t.end_fields = end_fields;
  for (int k = 0; k < 8; ++k) t.fields[k] = k < int(fields.size()) ? fields[k] : 0;
  ztype_write(index, t);
  if (g_zone_type_count <= index) g_zone_type_count = index + 1;
}

}  // namespace zfix
