// Zone field values: the mark-up a zone of a type with field definitions receives when it is
// drawn. The type's fields are read from the definition tables of the zone block (field
// definitions, choice lists, number and date formats, found by their byte offset in the block);
// each is answered by a parameter dialog through the zone host, or computed from the zone's
// position, and the answers are joined with the layout record's prefixes and separators into
// the zone work buffer's start and end mark-up strings. Every append is bounded by its buffer.
#pragma once
#include <cstdint>
#include <string>

#include "app/zones/zone_host.h"  // FieldPrompt and zt_ask_fields, the composer of a new zone's mark-up

// Record sizes and offsets inside the zone block.
constexpr int32_t kFieldDefBytes = 32, kChoiceListBytes = 400, kNumberFormatBytes = 20, kDateFormatBytes = 16;
constexpr int32_t kChoiceMax = 16;
constexpr int32_t kLayoutTextMax = 8;
// Catalog indexes (group 0x1600) of the prompts, the title and the continuation question.
constexpr int32_t kFieldPromptOne = 13, kFieldPromptSome = 14, kFieldPromptStrings = 15, kFieldPromptNumbers = 16,
                  kFieldPromptDate = 17, kFieldTitle = 33, kFieldContinuation = 34;

// One field definition as read from definition table 1.
struct FieldDefinition {
  char key[9] = {};
  char name[9] = {};
  uint8_t mandatory = 0;
  uint8_t computed = 0;
  uint8_t kind = 0;
  uint8_t parts = 0;
  uint32_t format = 0;  // byte offset of the format record in the zone block, 0 none
};

// Readers and writers of the definition records at a block offset; a reference outside the
// block (or 0) reads as an empty record and writes nothing.
FieldDefinition zt_read_field(uint32_t ref);
void zt_write_field(uint32_t ref, const FieldDefinition& d);
// The block offset of record `index` of definition table `table` (1..5), 0 when out of range.
uint32_t zt_def_ref(int32_t table, int32_t index);
// Layout record text k (1..12), at most 8 characters.
std::string zt_layout_text(int32_t k);
void zt_set_layout_text(int32_t k, const std::string& text);

// The text of a computed field ("LOCX"/"LX", "LOCY"/"LY" in tenths of a millimetre, 4 digits;
// "WIDTH"/"WI", "HEIGHT"/"HE" in millimetres, 3 digits) from the outline's bounding box and the
// page resolution; false for any other name.
bool zt_field_geometry(const int16_t* c, int32_t n, const char* name, int32_t dpi, std::string* out);
// text right-aligned in exactly `width` characters: '0' in front, or its last width characters.
std::string zt_zero_pad(const std::string& text, int32_t width);
// True when day d of month m of year y is not a date.
bool zt_date_invalid(int32_t y, int32_t m, int32_t d);
