// The zone table of the page that is shown: one flat record of at most 250 zones with a pool of
// mark-up strings and a pool of outline coordinates, and the table of up to 16 zone types
// (after a reset the three defaults "Text", "Graphic" and "Table").
//
// The records are kept as bytes at the offsets the binary layout file stores (little-endian,
// references as 4 bytes) and read and written field by field, so the table, its undo copy and
// the clipboard table are plain byte blocks that copy and compare as such. One block of 16,858
// bytes holds the zone table, the type table and five definition tables; a work buffer beside
// it holds the outline being built and the mark-up texts of a new zone.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kZoneTableBytes = 10682;
constexpr int32_t kZoneBlockBytes = 16858;
constexpr int32_t kZoneMax = 250;
constexpr int32_t kZoneTypeMax = 16;
constexpr int32_t kZoneTypeBytes = 76;
constexpr int32_t kZoneTextPoolBytes = 4096;
constexpr int32_t kZoneVertexPool = 1024;  // coordinates
constexpr int32_t kZoneDefSizes[5] = {512, 4000, 160, 160, 128};
constexpr int32_t kZoneDefRecords[5] = {32, 400, 20, 20, 16};
constexpr int32_t kLayoutHeaderBytes = 16;
constexpr int32_t kLayoutRecordBytes = 133;

// Zone flag word.
enum : uint16_t {
  kZfNoOrder = 0x0001,
  kZfNoDelete = 0x0002,
  kZfNoMove = 0x0004,
  kZfNoCopy = 0x0008,
  kZfNoSelect = 0x0010,
  kZfNoReshape = 0x0020,
  kZfPasted = 0x0200,
  kZfArrowShown = 0x0400,
  kZfSelected = 0x0800,
  kZfOutlineShown = 0x1000,
  kZfContinues = 0x2000,
  kZfText = 0x4000,
  kZfGraphic = 0x8000,
  kZfDisplay = kZfArrowShown | kZfSelected | kZfOutlineShown,
};
// Zone type flags.
enum : uint16_t {
  kZtInParent = 0x0020,
  kZtRectangles = 0x0040,
  kZtNoDelete = 0x0100,
  kZtNoMove = 0x0200,
  kZtNoCopy = 0x0400,
  kZtNoSelect = 0x0800,
  kZtNoReshape = 0x1000,
};

struct ZoneTable {
  uint8_t bytes[kZoneTableBytes];
};

// One ZoneEntry (18 bytes at 34 + 18 i).
struct ZoneEntry {
  uint8_t type = 0;
  uint8_t reserved1 = 0;
  uint16_t start = 0;  // start mark-up offset in the text pool
  uint16_t end = 0;    // end mark-up offset
  uint16_t first = 0;  // first coordinate in the vertex pool
  int16_t count = 0;   // coordinates of the outline
  int16_t order = 0;
  uint8_t reserved12 = 0;
  uint8_t reserved13 = 0;
  uint16_t flags = 0;
  int16_t engine_id = -1;
};

// One ZoneType (76 bytes). The parent reference is kept as the parent's index + 1 (0: none).
struct ZoneType {
  char start[9] = {};
  char end[9] = {};
  char name[9] = {};
  uint8_t min_count = 0;
  uint8_t max_count = 0;
  uint8_t markup_options = 0;
  uint16_t flags = 0;
  uint8_t style = 0;
  uint8_t family = 0;
  uint8_t kind = 0;
  uint8_t hidden = 0;
  uint8_t start_fields = 0;
  uint8_t end_fields = 0;
  int32_t parent = -1;  // type index, -1 none
  uint32_t fields[8] = {};
};

// The work buffer (16384 bytes).
struct ZoneWork {
  int16_t scratch[2048];
  char start[4096];
  char end[4096];
  char field[4096];
};

// Module state.
extern ZoneTable* g_zone_table;     // null until the first zt_init
extern uint8_t* g_zone_types;       // 16 x 76 bytes
extern int32_t g_zone_type_count;
extern uint8_t* g_zone_defs[5];
extern int32_t g_zone_def_counts[5];
extern uint8_t g_layout_header[kLayoutHeaderBytes];
extern uint8_t g_layout_record[kLayoutRecordBytes];
extern ZoneWork* g_zone_work;

// Field access on any table (the current one, the undo copy, the clipboard).
int32_t zt_count(const ZoneTable* t);
int32_t zt_type_zones(const ZoneTable* t, int32_t type);
int32_t zt_text_used(const ZoneTable* t);
int32_t zt_vertex_used(const ZoneTable* t);
ZoneEntry ze_read(const ZoneTable* t, int32_t i);
void ze_write(ZoneTable* t, int32_t i, const ZoneEntry& e);
// The outline of zone i copied into `out` (room for its count); returns the count.
int32_t ze_outline(const ZoneTable* t, int32_t i, int16_t* out);
// Overwrites zone i's outline in place (same count).
void ze_set_outline(ZoneTable* t, int32_t i, const int16_t* c);
const char* ze_start_markup(const ZoneTable* t, int32_t i);
const char* ze_end_markup(const ZoneTable* t, int32_t i);
uint16_t ze_flags(const ZoneTable* t, int32_t i);
void ze_set_flags(ZoneTable* t, int32_t i, uint16_t flags);
// Gives zone i another type, moving it from one per-type count to the other.
void ze_set_type(ZoneTable* t, int32_t i, int32_t type);

// Zone types of g_zone_types.
ZoneType ztype_read(int32_t index);
void ztype_write(int32_t index, const ZoneType& type);

// Appends a zone to any table with the given entry fields (first, start, end are set here),
// outline and mark-up strings; -1 when it does not fit. Nothing else is touched.
int32_t zt_append(ZoneTable* t, const ZoneEntry& e, const int16_t* c, int32_t count, const char* start,
                  const char* end);
// Removes zone i of any table, closing the pools. Nothing else is touched.
void zt_remove(ZoneTable* t, int32_t i);
// Empty when the table keeps its invariants, else what is wrong.
std::string zt_invariant_fault(const ZoneTable* t);

int32_t zt_init(int32_t notify);
int32_t ztype_reset_defaults(int32_t notify);
int32_t ztype_reset_notify();
int32_t ztype_reset();
int32_t ztype_first_of_class(int32_t zone_class);
// Empties the zone table, making the default types first when there are none; `notify` tells the engine.
void zt_reset_zones(int32_t notify);
// The current table's text zones and graphic zones, by the family of each zone's type; selected zones
// do not count. Both 0 without a table.
void zt_count_zones(int32_t* text, int32_t* graphic);
// Appends one zone to the current table; its index, or -1 (none).
int32_t zt_add_zone(void* window, const int16_t* c, int32_t count, int32_t type, int32_t order, int32_t engine_id,
                    int32_t ask_fields);
int32_t zt_delete_zone(void* window, int32_t index);
int32_t zt_can_copy(int32_t index);
int32_t zt_can_delete(int32_t index);
int32_t zt_clear_orders(void* window);
// Drops every zone's engine copy and marks the page edited; -1 without a table, else n.
int32_t zt_drop_engine_ids();
