// Zone table and zone types: field-by-field access to the byte records, the block and the work
// buffer, the type reset with the three default types, and adding and removing zones with the
// pools kept in entry order without gaps.
#include "app/zones/zone_table.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/zones/poly.h"
#include "app/zones/zone_host.h"

// Stores zones as packed byte records in one block that zt_init allocates: the table with its
// entries, text pool and vertex pool, then the type records and five definition areas. A reset has
// to run before zones can be added. zt_append and zt_remove keep both pools, the offsets and the
// per-type counts consistent, and zt_invariant_fault verifies the result. zt_add_zone and
// zt_delete_zone wrap them for the editor, adding type rules, host notification and the palette
// line. Other code reads entries as ZoneEntry copies, so changes need writing back.
ZoneTable* g_zone_table = nullptr;
uint8_t* g_zone_types = nullptr;
int32_t g_zone_type_count = 0;
uint8_t* g_zone_defs[5] = {};
int32_t g_zone_def_counts[5] = {};
uint8_t g_layout_header[kLayoutHeaderBytes] = {};
uint8_t g_layout_record[kLayoutRecordBytes] = {};
ZoneWork* g_zone_work = nullptr;

namespace {

// ZoneTable offsets.
constexpr int32_t kOffTypeCounts = 2;
// The sections follow each other without gaps, so changing one size moves all later offsets: 250
// entries of 18 bytes from 34 end at 4534, and 4096 text bytes end at 8630.
constexpr int32_t kOffEntries = 34;
constexpr int32_t kEntryBytes = 18;
constexpr int32_t kOffTextPool = 4534;
constexpr int32_t kOffTextUsed = 8630;
constexpr int32_t kOffVertexPool = 8632;
// The vertex pool holds 1024 coordinates of two bytes: 8632 + 2048 = 10680.
constexpr int32_t kOffVertexUsed = 10680;

// Reads the low byte first, so the stored layout does not depend on the machine's byte order or on
// alignment: 0x1234 is stored as 34 12.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16); }
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

uint8_t* entry_at(ZoneTable* t, int32_t i) { return t->bytes + kOffEntries + kEntryBytes * i; }
const uint8_t* entry_at(const ZoneTable* t, int32_t i) { return t->bytes + kOffEntries + kEntryBytes * i; }

void set_count(ZoneTable* t, int32_t n) { put16(t->bytes, uint32_t(n)); }
void set_type_zones(ZoneTable* t, int32_t type, int32_t n) {
  put16(t->bytes + kOffTypeCounts + 2 * type, uint32_t(n));
}

// The type reset's default types: catalog index of the name, style, family, kind.
struct DefaultType {
  int32_t name;
  uint8_t style, family, kind;
};
// All three styles have bit 0 set, so zt_add_zone leaves kZfNoOrder off for them. The family and
// kind pairs fall into classes 1, 3 and 4 of ztype_first_of_class; no default type is of class 2.
constexpr DefaultType kDefaults[3] = {{53, 0x91, 1, 0}, {55, 0x31, 2, 5}, {57, 0xA1, 1, 8}};

void refresh_palette_line(int32_t type) {
  if (!g_zone_table || type < 0 || type >= kZoneTypeMax) return;
  const ZoneType ty = ztype_read(type);
  char line[64];
  std::snprintf(line, sizeof line, "[%d] %s", int(zt_type_zones(g_zone_table, type)), ty.name);
  // Fourteen characters just hold a three-digit count with a full name: "[100] " takes 6 and the
  // name up to 8.
  zone_host().palette_line(type, std::string(line).substr(0, 14));
}

}  // namespace

int32_t zt_count(const ZoneTable* t) { return get16(t->bytes); }
int32_t zt_type_zones(const ZoneTable* t, int32_t type) {
  // An out-of-range type counts as having no zones, which keeps the read out of the neighbouring
  // fields.
  return type < 0 || type >= kZoneTypeMax ? 0 : get16(t->bytes + kOffTypeCounts + 2 * type);
}
int32_t zt_text_used(const ZoneTable* t) { return get16(t->bytes + kOffTextUsed); }
int32_t zt_vertex_used(const ZoneTable* t) { return get16(t->bytes + kOffVertexUsed); }

// The index is not checked here, so callers test it against zt_count first. The result is a copy;
// edits take effect only through ze_write.
ZoneEntry ze_read(const ZoneTable* t, int32_t i) {
  const uint8_t* p = entry_at(t, i);
  ZoneEntry e;
  e.type = p[0];
  e.reserved1 = p[1];
  e.start = get16(p + 2);
  e.end = get16(p + 4);
  e.first = get16(p + 6);
  e.count = int16_t(get16(p + 8));
  e.order = int16_t(get16(p + 10));
  e.reserved12 = p[12];
  e.reserved13 = p[13];
  e.flags = get16(p + 14);
  e.engine_id = int16_t(get16(p + 16));
  return e;
}

void ze_write(ZoneTable* t, int32_t i, const ZoneEntry& e) {
  uint8_t* p = entry_at(t, i);
  p[0] = e.type;
  p[1] = e.reserved1;
  put16(p + 2, e.start);
  put16(p + 4, e.end);
  put16(p + 6, e.first);
  put16(p + 8, uint16_t(e.count));
  put16(p + 10, uint16_t(e.order));
  p[12] = e.reserved12;
  p[13] = e.reserved13;
  put16(p + 14, e.flags);
  put16(p + 16, uint16_t(e.engine_id));
}

// Gives the number of coordinates, not points. A negative stored count reads as an empty outline,
// and `out` should have room for kZoneVertexPool values.
int32_t ze_outline(const ZoneTable* t, int32_t i, int16_t* out) {
  const ZoneEntry e = ze_read(t, i);
  const int32_t n = e.count < 0 ? 0 : e.count;
  for (int32_t k = 0; k < n && e.first + k < kZoneVertexPool; ++k)
    out[k] = int16_t(get16(t->bytes + kOffVertexPool + 2 * (e.first + k)));
  return n;
}

// Overwrites the points in place and leaves the pools as they are, so `c` must hold exactly as
// many coordinates as the entry already has.
void ze_set_outline(ZoneTable* t, int32_t i, const int16_t* c) {
  const ZoneEntry e = ze_read(t, i);
  for (int32_t k = 0; k < e.count && e.first + k < kZoneVertexPool; ++k)
    put16(t->bytes + kOffVertexPool + 2 * (e.first + k), uint16_t(c[k]));
}

// The remainder keeps the start offset inside the text pool. The pointer leads into the table
// itself, so it goes stale once zt_remove shifts the strings.
const char* ze_start_markup(const ZoneTable* t, int32_t i) {
  return reinterpret_cast<const char*>(t->bytes + kOffTextPool + ze_read(t, i).start % kZoneTextPoolBytes);
}
const char* ze_end_markup(const ZoneTable* t, int32_t i) {
  return reinterpret_cast<const char*>(t->bytes + kOffTextPool + ze_read(t, i).end % kZoneTextPoolBytes);
}
uint16_t ze_flags(const ZoneTable* t, int32_t i) { return get16(entry_at(t, i) + 14); }
void ze_set_flags(ZoneTable* t, int32_t i, uint16_t flags) { put16(entry_at(t, i) + 14, flags); }

// ZoneType fields at their offsets: texts 0, 9, 18; limits 27, 28; options 29; flags 30;
// style 32, family 33, kind 34, hidden 35, field counts 36, 37; reserved 38; parent 40;
// field definitions 44.
ZoneType ztype_read(int32_t index) {
  ZoneType ty;
  // A bad index, or a call before the block exists, returns the ZoneType as constructed.
  if (!g_zone_types || index < 0 || index >= kZoneTypeMax) return ty;
  const uint8_t* p = g_zone_types + kZoneTypeBytes * index;
  std::memcpy(ty.start, p, 9);
  std::memcpy(ty.end, p + 9, 9);
  std::memcpy(ty.name, p + 18, 9);
  // Each slot has nine bytes for eight characters; ending the copies here protects string calls
  // from a record whose ninth byte is not zero.
  ty.start[8] = ty.end[8] = ty.name[8] = 0;
  ty.min_count = p[27];
  ty.max_count = p[28];
  ty.markup_options = p[29];
  ty.flags = get16(p + 30);
  ty.style = p[32];
  ty.family = p[33];
  ty.kind = p[34];
  ty.hidden = p[35];
  ty.start_fields = p[36];
  ty.end_fields = p[37];
  // The parent is stored plus one, so a zeroed record reads as -1, no parent, and a stored 3 means
  // type 2.
  ty.parent = int32_t(get32(p + 40)) - 1;
  for (int k = 0; k < 8; ++k) ty.fields[k] = get32(p + 44 + 4 * k);
  return ty;
}

void ztype_write(int32_t index, const ZoneType& ty) {
  if (!g_zone_types || index < 0 || index >= kZoneTypeMax) return;
  uint8_t* p = g_zone_types + kZoneTypeBytes * index;
  // Clears the bytes not written below, among them the ninth byte of each text, which serves as
  // its terminator.
  std::memset(p, 0, kZoneTypeBytes);
  std::memcpy(p, ty.start, 8);
  std::memcpy(p + 9, ty.end, 8);
  std::memcpy(p + 18, ty.name, 8);
  p[27] = ty.min_count;
  p[28] = ty.max_count;
  p[29] = ty.markup_options;
  put16(p + 30, ty.flags);
  p[32] = ty.style;
  p[33] = ty.family;
  p[34] = ty.kind;
  p[35] = ty.hidden;
  p[36] = ty.start_fields;
  p[37] = ty.end_fields;
  put32(p + 40, uint32_t(ty.parent + 1));
  for (int k = 0; k < 8; ++k) put32(p + 44 + 4 * k, ty.fields[k]);
}

// Takes type, order, flags and engine id from `in`, but sets the pool offsets and the count
// itself. Returns the new index, which is the old zone count.
int32_t zt_append(ZoneTable* t, const ZoneEntry& in, const int16_t* c, int32_t count, const char* start,
                  const char* end) {
  const int32_t n = zt_count(t);
  const int32_t vused = zt_vertex_used(t), tused = zt_text_used(t);
  const int32_t ls = int32_t(std::strlen(start)), le = int32_t(std::strlen(end));
  // All limits are tested before the first write, so a refusal leaves the table unchanged. The 2
  // stands for the two terminators.
  if (n >= kZoneMax || count < 0 || in.type >= kZoneTypeMax || count > kZoneVertexPool - vused ||
      ls + le + 2 > kZoneTextPoolBytes - tused)
    return -1;
  ZoneEntry e = in;
  e.first = uint16_t(vused);
  e.count = int16_t(count);
  e.start = uint16_t(tused);
  // With 100 bytes used, "<t>" starts at 100 and "</t>" at 104, and the used counter becomes 109.
  e.end = uint16_t(tused + ls + 1);
  for (int32_t k = 0; k < count; ++k) put16(t->bytes + kOffVertexPool + 2 * (vused + k), uint16_t(c[k]));
  std::memcpy(t->bytes + kOffTextPool + tused, start, size_t(ls) + 1);
  std::memcpy(t->bytes + kOffTextPool + tused + ls + 1, end, size_t(le) + 1);
  put16(t->bytes + kOffTextUsed, uint32_t(tused + ls + le + 2));
  put16(t->bytes + kOffVertexUsed, uint32_t(vused + count));
  ze_write(t, n, e);
  set_type_zones(t, e.type, zt_type_zones(t, e.type) + 1);
  set_count(t, n + 1);
  return n;
}

void ze_set_type(ZoneTable* t, int32_t i, int32_t type) {
  if (i < 0 || i >= zt_count(t) || type < 0 || type >= kZoneTypeMax) return;
  ZoneEntry e = ze_read(t, i);
  set_type_zones(t, e.type, zt_type_zones(t, e.type) - 1);
  // The count is read again after the decrement above, so setting a zone to the type it already
  // has changes nothing. Flags that zt_add_zone derived from the old type stay as they are.
  set_type_zones(t, type, zt_type_zones(t, type) + 1);
  e.type = uint8_t(type);
  ze_write(t, i, e);
}

void zt_remove(ZoneTable* t, int32_t i) {
  const int32_t n = zt_count(t);
  if (i < 0 || i >= n) return;
  // This copy must be taken first: the shift below overwrites the entry, while its offsets and
  // counts are still needed.
  const ZoneEntry e = ze_read(t, i);
  set_type_zones(t, e.type, zt_type_zones(t, e.type) - 1);
  // Vertex pool: close the gap of the outline.
  const int32_t vused = zt_vertex_used(t);
  uint8_t* vp = t->bytes + kOffVertexPool;
  // With 16 coordinates used, removing 6 that begin at 4 moves the last 6 from 10 down to 4; the
  // next line then zeroes 10 to 15.
  std::memmove(vp + 2 * e.first, vp + 2 * (e.first + e.count), size_t(2 * (vused - e.first - e.count)));
  std::memset(vp + 2 * (vused - e.count), 0, size_t(2 * e.count));
  put16(t->bytes + kOffVertexUsed, uint32_t(vused - e.count));
  // Text pool: the two strings with their terminators.
  const int32_t tused = zt_text_used(t);
  // Measured before the text moves. The end string directly follows the start string, so one shift
  // removes both.
  const int32_t tlen = int32_t(std::strlen(ze_start_markup(t, i))) + int32_t(std::strlen(ze_end_markup(t, i))) + 2;
  uint8_t* tp = t->bytes + kOffTextPool;
  std::memmove(tp + e.start, tp + e.start + tlen, size_t(tused - e.start - tlen));
  std::memset(tp + tused - tlen, 0, size_t(tlen));
  put16(t->bytes + kOffTextUsed, uint32_t(tused - tlen));
  // Later zones also come later in both pools, so each one moves up a slot in the table and has
  // its offsets lowered by the removed sizes. This holds only while the pools stay in entry order.
  for (int32_t k = i + 1; k < n; ++k) {
    ZoneEntry later = ze_read(t, k);
    later.first = uint16_t(later.first - e.count);
    later.start = uint16_t(later.start - tlen);
    later.end = uint16_t(later.end - tlen);
    ze_write(t, k - 1, later);
  }
  std::memset(entry_at(t, n - 1), 0, kEntryBytes);
  set_count(t, n - 1);
}

// Walks the entries with a running position in each pool and demands that every zone begins
// exactly where the one before ended. Returns the first fault found, or an empty string when there
// is none.
std::string zt_invariant_fault(const ZoneTable* t) {
  const int32_t n = zt_count(t);
  if (n > kZoneMax) return "more than 250 zones";
  int32_t sum = 0;
  for (int32_t ty = 0; ty < kZoneTypeMax; ++ty) sum += zt_type_zones(t, ty);
  if (sum != n) return "type counts add up to " + std::to_string(sum) + ", not " + std::to_string(n);
  int32_t per_type[kZoneTypeMax] = {};
  int32_t vpos = 0, tpos = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ZoneEntry e = ze_read(t, i);
    const std::string at = "zone " + std::to_string(i) + ": ";
    // Has to precede the count below, which uses the type as an array index.
    if (e.type >= kZoneTypeMax) return at + "type out of range";
    ++per_type[e.type];
    if (e.first != vpos) return at + "outline not where the previous one ends";
    if (e.count < 0 || (e.count & 1) || vpos + e.count > kZoneVertexPool) return at + "bad coordinate count";
    vpos += e.count;
    if (e.start != tpos) return at + "start mark-up not where the previous string ends";
    // The search is limited to the rest of the pool. An unterminated string therefore puts tpos
    // one past the pool's end, which the next test reports.
    const size_t ls = strnlen(reinterpret_cast<const char*>(t->bytes + kOffTextPool + tpos), size_t(kZoneTextPoolBytes - tpos));
    tpos += int32_t(ls) + 1;
    if (tpos > kZoneTextPoolBytes || e.end != tpos) return at + "end mark-up not after the start mark-up";
    const size_t le = strnlen(reinterpret_cast<const char*>(t->bytes + kOffTextPool + tpos), size_t(kZoneTextPoolBytes - tpos));
    tpos += int32_t(le) + 1;
    if (tpos > kZoneTextPoolBytes) return at + "mark-up past the pool";
    if (e.order < 0) return at + "negative order number";
  }
  // The sum tested at the top cannot see errors that cancel out, such as counts of 2 and 0 for one
  // zone of each type.
  for (int32_t ty = 0; ty < kZoneTypeMax; ++ty)
    if (per_type[ty] != zt_type_zones(t, ty)) return "count of type " + std::to_string(ty) + " is not its zones";
  if (vpos != zt_vertex_used(t)) return "vertex counter is not the sum of the outlines";
  if (tpos != zt_text_used(t)) return "text counter is not the sum of the strings";
  return "";
}

// Allocates once and empties the zones on each successful call. Returns -2 without the table block
// and -1 without the work buffer; callers treat only -2 as fatal.
int32_t zt_init(int32_t notify) {
  if (!g_zone_table) {
    uint8_t* block = new (std::nothrow) uint8_t[kZoneBlockBytes]();
    if (!block) return -2;
    g_zone_table = reinterpret_cast<ZoneTable*>(block);
    g_zone_types = block + kZoneTableBytes;
    uint8_t* p = g_zone_types + kZoneTypeMax * kZoneTypeBytes;
    // The definition areas follow the type records back to back, so the block size must cover the
    // sum of kZoneDefSizes.
    for (int k = 0; k < 5; ++k) {
      g_zone_defs[k] = p;
      p += kZoneDefSizes[k];
    }
  }
  if (!g_zone_work) {
    g_zone_work = new (std::nothrow) ZoneWork();
    if (!g_zone_work) return -1;
  }
  // Only the table part is cleared. Types and definitions survive, which lets zt_reset_zones empty
  // a page and keep its types.
  std::memset(g_zone_table->bytes, 0, kZoneTableBytes);
  if (notify) zone_host().engine(104, 0);
  return 0;
}

int32_t ztype_reset_defaults(int32_t notify) {
  // A missing work buffer does not stop the reset, since nothing below uses it; zt_add_zone tests
  // for it on its own.
  if (zt_init(notify) == -2) return -2;
  std::memset(g_layout_header, 0, sizeof g_layout_header);
  std::memset(g_layout_record, 0, sizeof g_layout_record);
  std::memset(g_zone_types, 0, kZoneTypeMax * kZoneTypeBytes);
  for (int k = 0; k < 5; ++k) std::memset(g_zone_defs[k], 0, size_t(kZoneDefSizes[k]));
  put16(g_layout_header, 1);
  g_layout_header[2] = 0x41;
  std::memset(g_layout_header + 3, 0xFF, 12);
  g_zone_type_count = 3;
  for (int32_t i = 0; i < 3; ++i) {
    ZoneType ty;
    // Names come through the host, so they follow the catalog in use at the time of the reset.
    const std::string name = zone_host().text(kDefaults[i].name);
    // Only eight characters fit the record, so longer names are cut.
    std::strncpy(ty.name, name.c_str(), 8);
    ty.style = kDefaults[i].style;
    ty.family = kDefaults[i].family;
    ty.kind = kDefaults[i].kind;
    ztype_write(i, ty);
  }
  for (int k = 0; k < 5; ++k) g_zone_def_counts[k] = 0;
  return 0;
}

// Both wrappers fold the result to -1 when the table block could not be allocated and 0 otherwise;
// they differ only in telling the engine to drop its zones.
int32_t ztype_reset_notify() { return ztype_reset_defaults(1) == -2 ? -1 : 0; }
int32_t ztype_reset() { return ztype_reset_defaults(0) == -2 ? -1 : 0; }

void zt_reset_zones(int32_t notify) {
  // A type count of 0 means that no types are set up, so the defaults are installed; otherwise the
  // present types are kept.
  if (!g_zone_table || g_zone_type_count == 0) ztype_reset_defaults(notify);
  else zt_init(notify);
}

void zt_count_zones(int32_t* text, int32_t* graphic) {
  *text = 0, *graphic = 0;
  for (int32_t i = 0, n = g_zone_table ? zt_count(g_zone_table) : 0; i < n; ++i) {
    const ZoneEntry e = ze_read(g_zone_table, i);
    // Selected zones are left out of both totals, as are zones whose family is neither 1 nor 2.
    if (e.flags & kZfSelected) continue;
    const uint8_t family = ztype_read(e.type).family;
    if (family == 1) ++*text;
    else if (family == 2) ++*graphic;
  }
}

int32_t ztype_first_of_class(int32_t zone_class) {
  for (int32_t i = 0; i < g_zone_type_count && i < kZoneTypeMax; ++i) {
    const ZoneType ty = ztype_read(i);
    // Classes 1, 2 and 4 divide family 1 by kind, so no type falls into two classes. With the
    // default types, class 1 gives index 0, class 3 gives 1, class 4 gives 2, and class 2 gives
    // -1.
    const bool match = (zone_class == 1 && ty.family == 1 && ty.kind != 2 && ty.kind != 8) ||
                       (zone_class == 2 && ty.family == 1 && ty.kind == 2) ||
                       (zone_class == 3 && ty.family == 2) || (zone_class == 4 && ty.family == 1 && ty.kind == 8);
    if (match) return i;
  }
  return -1;
}

// A negative `order` means that the new zone invalidates the reading order: it is stored as 0 and
// all numbers are cleared once the zone is in. Returns the new index, or -1 when the set-up is
// missing, the type is out of range or a limit is reached.
int32_t zt_add_zone(void* window, const int16_t* c, int32_t count, int32_t type, int32_t order, int32_t engine_id,
                    int32_t ask_fields) {
  if (!g_zone_table || !g_zone_work || type < 0 || type >= kZoneTypeMax) return -1;
  const ZoneType ty = ztype_read(type);
  ZoneWork& w = *g_zone_work;
  // The work buffer is shared and may still hold an earlier zone's strings; without this they
  // would become the mark-up of a zone added with ask_fields 0.
  w.start[0] = w.end[0] = 0;
  uint16_t asked = 0;
  if (ask_fields) {
    asked = zone_host().ask_fields(window, type, c, count, w.start, w.end);
    // zt_append measures these with strlen, so both are terminated here even if the hook filled
    // them to the last byte.
    w.start[sizeof w.start - 1] = w.end[sizeof w.end - 1] = 0;
  }
  ZoneEntry e;
  e.type = uint8_t(type);
  e.order = int16_t(order < 0 ? 0 : order);
  e.engine_id = int16_t(engine_id);
  uint16_t f = kZfArrowShown;
  // The type's restrictions are copied into the zone now, and later checks such as zt_can_copy
  // read only the zone's own flags.
  if (ty.flags & kZtNoDelete) f |= kZfNoDelete;
  if (ty.flags & kZtNoMove) f |= kZfNoMove;
  if (ty.flags & kZtNoCopy) f |= kZfNoCopy;
  if (ty.flags & kZtNoSelect) f |= kZfNoSelect;
  if (ty.flags & kZtNoReshape) f |= kZfNoReshape;
  if (!(ty.style & 1)) f |= kZfNoOrder;
  // Family 3 passes both tests and gets the text and the graphic flag.
  if (ty.family == 1 || ty.family == 3) f |= kZfText;
  if (ty.family == 2 || ty.family == 3) f |= kZfGraphic;
  // Of the flags the hook returns only kZfContinues is kept, so the answer cannot change the
  // restrictions set above.
  e.flags = uint16_t(f | (asked & kZfContinues));
  const int32_t index = zt_append(g_zone_table, e, c, count, w.start, w.end);
  if (index < 0) return -1;
  zone_host().zones_edited();
  // Done only after the append succeeded, so a refused zone leaves the existing numbers alone.
  if (order < 0) zt_clear_orders(window);
  refresh_palette_line(type);
  return index;
}

int32_t zt_delete_zone(void* window, int32_t index) {
  if (!g_zone_table || index < 0 || index >= zt_count(g_zone_table)) return 0;
  // Copied first because the engine id and the type are needed around the removal, which moves the
  // next entry into this slot.
  const ZoneEntry e = ze_read(g_zone_table, index);
  // A negative id marks a zone the engine was never given or has already dropped.
  if (e.engine_id >= 0) zone_host().engine(103, e.engine_id);
  zone_host().zones_edited();
  zt_remove(g_zone_table, index);
  // Must follow the removal for the palette to show the lowered count.
  refresh_palette_line(e.type);
  return 0;
}

int32_t zt_can_copy(int32_t index) {
  if (!g_zone_table || index < 0 || index >= zt_count(g_zone_table)) return -1;
  return ze_flags(g_zone_table, index) & kZfNoCopy ? -1 : 0;
}

// Returns 0 when the zone may go, -1 for a bad index, -2 when the zone forbids it, and -3 when a
// zone that requires this type as its parent lies inside it.
int32_t zt_can_delete(int32_t index) {
  if (!g_zone_table || index < 0 || index >= zt_count(g_zone_table)) return -1;
  const ZoneEntry e = ze_read(g_zone_table, index);
  if (e.flags & kZfNoDelete) return -2;
  int16_t a[kZoneVertexPool], b[kZoneVertexPool];
  const int32_t na = ze_outline(g_zone_table, index, a);
  for (int32_t k = 0; k < zt_count(g_zone_table); ++k) {
    if (k == index) continue;
    const ZoneEntry o = ze_read(g_zone_table, k);
    const ZoneType ot = ztype_read(o.type);
    // Only unselected zones that are bound to this zone's type can block the deletion.
    if (!(ot.flags & kZtInParent) || ot.parent != e.type || (o.flags & kZfSelected)) continue;
    const int32_t nb = ze_outline(g_zone_table, k, b);
    // An outline that merely overlaps this one or equals it does not count as inside.
    if (poly_inclusion(a, na, b, nb) == kRelBInA) return -3;
  }
  return 0;
}

int32_t zt_clear_orders(void* window) {
  if (!g_zone_table) return 0;
  // Comes before the loop, while the order numbers and arrow flags still describe the arrows on
  // the canvas.
  if (window) zone_host().draw(window, kDrawArrow, -1, nullptr, 0);
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    ZoneEntry e = ze_read(g_zone_table, i);
    e.order = 0;
    // The flag follows the drawing: without a window no arrow was touched, so it stays as it was.
    if (window) e.flags = uint16_t(e.flags & ~kZfArrowShown);
    ze_write(g_zone_table, i, e);
  }
  return 0;
}

// Detaches the zones from the engine but keeps them in the table. Returns the number of zones,
// including those that had no id, or -1 without a table.
int32_t zt_drop_engine_ids() {
  if (!g_zone_table) return -1;
  const int32_t n = zt_count(g_zone_table);
  for (int32_t i = 0; i < n; ++i) {
    ZoneEntry e = ze_read(g_zone_table, i);
    if (e.engine_id >= 0) {
      zone_host().engine(103, e.engine_id);
      // Written back at once, so a second call does not drop the same id again.
      e.engine_id = -1;
      ze_write(g_zone_table, i, e);
    }
    zone_host().zones_edited();
  }
  return n;
}
