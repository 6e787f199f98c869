// Test fixture of the zone model: a host that records engine calls, palette lines and
// messages, a fresh table with the default types, types put straight into the type table,
// and the invariant check after every step.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/zones/zone_host.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"

namespace ztest {

using Coords = std::vector<int16_t>;

// Mostly what the host was asked to do. palette_type and palette_tool go the other way: a test
// sets them and the host callbacks return them. messages, message_args and texts grow together, so
// one index fits all three.
struct Recorded {
  std::vector<std::pair<int32_t, int32_t>> engine;  // (param id, argument)
  std::vector<int32_t> messages;                    // catalog indices
  std::vector<std::vector<std::string>> message_args;
  std::vector<std::string> texts;
  std::vector<std::string> palette;
  int32_t edited = 0;
  int32_t palette_type = 0;
  int32_t palette_tool = 0;
  int32_t palette_selected = -1;
};

// A function-local static in an inline function gives every test file that includes this header
// the same record.
inline Recorded& rec() {
  static Recorded r;
  return r;
}

class ZoneFixture : public ::testing::Test {
 protected:
  // The host is set before ztype_reset, which calls into it, and the page and canvas sizes are set
  // before pv_set_zoom, which computes from them.
  void SetUp() override {
    rec() = Recorded();
    ZoneHost h;
    h.engine = [](int32_t id, int32_t arg) {
      rec().engine.push_back({id, arg});
      return 0;
    };
    h.zones_edited = [] { ++rec().edited; };
    h.palette_line = [](int32_t, const std::string& t) { rec().palette.push_back(t); };
    h.palette_type = [] { return rec().palette_type; };
    h.palette_tool = [] { return rec().palette_tool; };
    h.palette_select = [](int32_t line) { rec().palette_selected = line; };
    h.message = [](int32_t, int32_t index, const std::vector<std::string>& args, const std::string& text) {
      rec().messages.push_back(index);
      rec().message_args.push_back(args);
      rec().texts.push_back(text);
      return 1;
    };
    zone_set_host(h);
    ASSERT_EQ(ztype_reset(), 0);
    // Drops whatever the reset reported, so a test counts engine calls from zero.
    rec().engine.clear();
    // At zoom '1' the page exceeds the canvas, so both offsets are 0 and view coordinates equal
    // image coordinates. In mode 'w' the canvas height less 10 is 500, which gives divisors of 16,
    // exactly half size.
    g_view_page_w = 1000;
    g_view_page_h = 1000;
    g_canvas_w = 500;
    g_canvas_h = 510;
    g_pixel_aspect = 8;
    g_scroll_x = g_scroll_y = 0;
    g_zoom_mode = '1';
    pv_set_zoom('1');
  }
  // A test may install callbacks that capture its own locals by reference, so they must not stay
  // installed after its body has ended.
  void TearDown() override { zone_set_host(zone_default_host()); }

  // ASSERT_TRUE returns from this function only; the calling test runs on with the failure
  // recorded.
  static void check() {
    const std::string fault = zt_invariant_fault(g_zone_table);
    ASSERT_TRUE(fault.empty()) << fault;
  }
  // Adds without a window and without asking for fields. The invariants are checked even when the
  // zone was refused and the result is -1.
  static int32_t add(const Coords& c, int32_t type = 0, int32_t order = 0, int32_t engine_id = -1) {
    const int32_t i = zt_add_zone(nullptr, c.data(), int32_t(c.size()), type, order, engine_id, 0);
    check();
    return i;
  }
  static Coords outline(int32_t i) {
    // ze_outline does not check the room it is given, so the buffer starts at the size of the
    // whole pool and is then cut to the count.
    Coords c(kZoneVertexPool);
    c.resize(size_t(ze_outline(g_zone_table, i, c.data())));
    return c;
  }
  static int32_t n() { return zt_count(g_zone_table); }
  // A type put straight into the table at index `at` (the count grows to hold it).
  static void put_type(int32_t at, const char* name, uint8_t family, uint8_t kind, uint16_t flags,
                       int32_t parent = -1, uint8_t min_count = 0, uint8_t max_count = 0, uint8_t style = 0x91) {
    ZoneType ty;
    // Copies at most 8 characters; the zero-initialised ninth byte ends the name.
    std::strncpy(ty.name, name, 8);
    ty.family = family;
    ty.kind = kind;
    ty.flags = flags;
    ty.parent = parent;
    ty.min_count = min_count;
    ty.max_count = max_count;
    ty.style = style;
    ztype_write(at, ty);
    if (g_zone_type_count <= at) g_zone_type_count = at + 1;
  }
  // A null window sets the outline flags without any drawing.
  static void show_all() { pv_draw_zone_outlines(nullptr, 1, -1); }
  static void select(int32_t i, bool on = true) {
    const uint16_t f = ze_flags(g_zone_table, i);
    ze_set_flags(g_zone_table, i, on ? uint16_t(f | kZfSelected) : uint16_t(f & ~kZfSelected));
  }
};

}  // namespace ztest
