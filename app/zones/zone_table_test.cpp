// Zone table and types: the default types at their byte offsets, adding and removing with the
// pools closed up, the limits, the engine notices and the delete permissions.
#include "app/zones/zone_table.h"

#include "app/zones/zone_test_util.h"

namespace {

using namespace ztest;
using Table = ZoneFixture;

// Checks the raw bytes as well as the ZoneType fields, because ztype_read and ztype_write could
// share a wrong offset and still agree with each other.
TEST_F(Table, DefaultTypesAndLayoutHeader) {
  const uint8_t header[16] = {1, 0, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(std::memcmp(g_layout_header, header, 16), 0);
  EXPECT_EQ(g_zone_type_count, 3);
  const struct {
    const char* name;
    uint8_t style, family, kind;
  } want[3] = {{"Text", 0x91, 1, 0}, {"Graphic", 0x31, 2, 5}, {"Table", 0xA1, 1, 8}};
  for (int i = 0; i < 3; ++i) {
    // Each type record takes 76 bytes: two 9-byte marks put the name at offset 18, and style,
    // family and kind sit at 32 to 34.
    const uint8_t* p = g_zone_types + 76 * i;
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 18), want[i].name);
    EXPECT_EQ(p[32], want[i].style);
    EXPECT_EQ(p[33], want[i].family);
    EXPECT_EQ(p[34], want[i].kind);
    // Bytes 40 to 75 hold the parent reference and the eight field references. The parent is
    // stored as index + 1, so zero bytes mean no parent.
    for (int k = 40; k < 76; ++k) EXPECT_EQ(p[k], 0) << "reference byte " << k;
  }
  // Pairs of zone class and expected type index; -1 stands for a class that none of the default
  // types serves.
  const int32_t classes[][2] = {{1, 0}, {2, -1}, {3, 1}, {4, 2}, {0, -1}, {5, -1}};
  for (const auto& c : classes) EXPECT_EQ(ztype_first_of_class(c[0]), c[1]) << "class " << c[0];

  // The names follow the catalog's language.
  ZoneHost h;
  // The host must be in place before ztype_reset, which takes the three names from it while
  // building the types.
  h.text = [](int32_t index) { return std::string(index == 53 ? "Texte" : index == 55 ? "Graphique" : "Tableau"); };
  zone_set_host(h);
  ASSERT_EQ(ztype_reset(), 0);
  EXPECT_STREQ(ztype_read(0).name, "Texte");
  EXPECT_STREQ(ztype_read(1).name, "Graphiqu");  // 8 characters and the terminator
  EXPECT_STREQ(ztype_read(2).name, "Tableau");
}

TEST_F(Table, AddAndRemoveKeepThePoolsInOrder) {
  ZoneHost h = zone_host();
  int32_t calls = 0;
  // The first zone gets an empty start mark-up and "x", later ones "<p>" and "</p>", so the pool
  // holds strings of unequal length and a wrong shift shows up.
  h.ask_fields = [&calls](void*, int32_t, const int16_t*, int32_t, char* s, char* e) {
    std::strcpy(s, calls ? "<p>" : "");
    std::strcpy(e, calls ? "</p>" : "x");
    ++calls;
    return uint16_t(0);
  };
  zone_set_host(h);
  // Six coordinates give an L shape, since x and y alternate and neighbouring corners share one:
  // (0,0), (100,0), (100,50), (50,50), (50,100), (0,100).
  const Coords l = {0, 0, 100, 50, 50, 100};
  for (int k = 0; k < 4; ++k) {
    const Coords r = {int16_t(10 * k), 0, int16_t(10 * k + 5), 5};
    const Coords& c = k == 1 ? l : r;
    ASSERT_EQ(zt_add_zone(nullptr, c.data(), int32_t(c.size()), k % 3, k + 1, -1, 1), k);
    check();
  }
  EXPECT_EQ(zt_count(g_zone_table), 4);
  // Three rectangles of 4 coordinates and the L of 6 make 18.
  EXPECT_EQ(zt_vertex_used(g_zone_table), 18);
  // Entry 1 byte for byte: type 1, start 3, end 7, first 4, count 6, order 2, flags 0x8400.
  const uint8_t e1[18] = {1, 0, 3, 0, 7, 0, 4, 0, 6, 0, 2, 0, 0, 0, 0x00, 0x84, 0xFF, 0xFF};
  // Entries start at byte 34. Zone 0 used 3 text bytes (one terminator, then "x" and its
  // terminator), so zone 1 starts at 3, and "<p>" with its terminator puts its end mark-up at 7.
  EXPECT_EQ(std::memcmp(g_zone_table->bytes + 34 + 18, e1, 18), 0);
  EXPECT_EQ(rec().palette.back(), "[2] Text");

  const Coords last = outline(3);
  zt_delete_zone(nullptr, 3);  // the last: nothing moves
  check();
  zt_delete_zone(nullptr, 0);  // the first: everything moves down
  check();
  EXPECT_EQ(n(), 2);
  EXPECT_EQ(outline(0), l);
  EXPECT_STREQ(ze_start_markup(g_zone_table, 0), "<p>");
  EXPECT_STREQ(ze_end_markup(g_zone_table, 1), "</p>");
  // Types were dealt as k % 3, so zones 0 and 3 were the two of type 0 and both are gone.
  EXPECT_EQ(zt_type_zones(g_zone_table, 0), 0);
  // The two zones left use 4 + 5 bytes each, terminators included.
  EXPECT_EQ(zt_text_used(g_zone_table), 18);
}

TEST_F(Table, LimitsLeaveTheTableUnchanged) {
  // 250 rectangles use 1000 of the 1024 coordinates, so the next add meets the zone limit and not
  // the vertex pool limit.
  for (int k = 0; k < 250; ++k) ASSERT_EQ(add({int16_t(k), 0, int16_t(k + 1), 4}, 0, 0), k);
  ZoneTable before = *g_zone_table;
  const Coords r = {0, 10, 5, 20};
  EXPECT_EQ(zt_add_zone(nullptr, r.data(), 4, 0, 0, -1, 0), -1);  // zone 251
  EXPECT_EQ(std::memcmp(before.bytes, g_zone_table->bytes, kZoneTableBytes), 0);

  ASSERT_EQ(zt_init(0), 0);
  // 1022 coordinates leave room for 2, while the rectangle needs 4, so here the vertex pool is
  // what refuses the zone.
  Coords big(1022, 0);
  for (size_t k = 0; k < big.size(); ++k) big[k] = int16_t(k);
  ASSERT_EQ(add(big), 0);
  before = *g_zone_table;
  EXPECT_EQ(zt_add_zone(nullptr, r.data(), 4, 0, 0, -1, 0), -1);  // 2 coordinates left
  EXPECT_EQ(std::memcmp(before.bytes, g_zone_table->bytes, kZoneTableBytes), 0);
}

TEST_F(Table, OrdersEngineAndPermissions) {
  add({0, 0, 10, 10}, 0, 3, 7);
  add({20, 0, 30, 10}, 0, 4);
  add({40, 0, 50, 10}, 0, -1);  // a negative order clears every order number
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ze_read(g_zone_table, i).order, 0);
  zt_delete_zone(nullptr, 0);
  check();
  // SetUp emptied the record, so this one entry shows that the adds sent no engine call and the
  // delete sent one, carrying the engine id 7 of the removed zone.
  ASSERT_EQ(rec().engine.size(), 1u);
  EXPECT_EQ(rec().engine[0], std::make_pair(103, 7));
  ASSERT_EQ(zt_init(1), 0);
  EXPECT_EQ(rec().engine.back(), std::make_pair(104, 0));

  // Types with flags: 3 "Frame" may not be deleted; 4 "Cell" must lie in a type-0 zone.
  put_type(3, "Frame", 1, 0, kZtNoDelete);
  put_type(4, "Cell", 1, 0, kZtInParent, 0);
  const int32_t parent = add({0, 0, 100, 100}, 0);
  const int32_t frame = add({200, 0, 300, 100}, 3);
  const int32_t cell = add({10, 10, 20, 20}, 4);
  const int32_t outside = add({400, 0, 410, 10}, 4);
  struct {
    // The parent gives -3 while the unselected cell lies inside it. The cell outside may still be
    // deleted although no type-0 zone surrounds it.
    int32_t index, want;
  } cases[] = {{-1, -1}, {n(), -1}, {frame, -2}, {parent, -3}, {cell, 0}, {outside, 0}};
  for (const auto& c : cases) EXPECT_EQ(zt_can_delete(c.index), c.want) << "zone " << c.index;
  // Once the cell inside is selected, it no longer holds the parent back.
  select(cell);
  EXPECT_EQ(zt_can_delete(parent), 0);
  EXPECT_EQ(ze_flags(g_zone_table, frame) & kZfNoDelete, kZfNoDelete);
  put_type(5, "Locked", 2, 5, kZtNoCopy | kZtNoMove | kZtNoSelect | kZtNoReshape, -1, 0, 0, 0x30);
  const int32_t locked = add({500, 0, 510, 10}, 5);
  // Type flags and zone flags use different bits, so they have to be translated: kZtNoCopy is
  // 0x0400, but kZfNoCopy is 0x0008.
  EXPECT_EQ(ze_flags(g_zone_table, locked),
            kZfNoCopy | kZfNoMove | kZfNoSelect | kZfNoReshape | kZfNoOrder | kZfGraphic | kZfArrowShown);
  EXPECT_EQ(zt_can_copy(locked), -1);
  EXPECT_EQ(zt_can_copy(parent), 0);
}

}  // namespace
