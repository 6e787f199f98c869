// Zone editing: the rule check's codes and messages, each gesture's resulting table and
// message at two zooms, undo byte for byte, and the mended end of an early-ended numbering.
#include "app/zones/zone_edit.h"

#include "app/zones/poly.h"
#include "app/zones/zone_test_util.h"

namespace {

using namespace ztest;

class Edit : public ZoneFixture {
 protected:
  void SetUp() override {
    ZoneFixture::SetUp();
    zed_editor_open();
  }
  void TearDown() override {
    zed_editor_close();
    ZoneFixture::TearDown();
  }
  // Canvas point of an image point at the current zoom.
  static int32_t vx(int32_t x) { return pv_image_to_view_x(x); }
  static int32_t vy(int32_t y) { return pv_image_to_view_y(y); }
  static void draw_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t type = 0) {
    rec().palette_type = type;
    rec().palette_tool = 0;
    zed_draw_zone(nullptr, 0, vx(x0), vy(y0));
    zed_draw_zone(nullptr, 1, vx(x1), vy(y1));
    zed_draw_zone(nullptr, 3, vx(x1), vy(y1));
    check();
  }
  // A three-step gesture (grab, follow, release) from one image point to another.
  template <typename Op>
  static void drag(Op op, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT_EQ(op(nullptr, 0, vx(x0), vy(y0)), 0);
    op(nullptr, 1, vx(x1), vy(y1));
    op(nullptr, 2, vx(x1), vy(y1));
    check();
  }
  static std::vector<Coords> outlines() {
    std::vector<Coords> all;
    for (int32_t i = 0; i < n(); ++i) all.push_back(outline(i));
    return all;
  }
  // The table as the undo copy keeps it: display bits cleared, engine ids -1.
  static ZoneTable undo_form() {
    ZoneTable t = *g_zone_table;
    for (int32_t i = 0; i < zt_count(&t); ++i) {
      ZoneEntry e = ze_read(&t, i);
      e.flags = uint16_t(e.flags & ~kZfDisplay);
      e.engine_id = -1;
      ze_write(&t, i, e);
    }
    return t;
  }
  static void expect_undo_gives(const ZoneTable& before) {
    ASSERT_EQ(zed_undo_restore(nullptr), 0);
    check();
    EXPECT_EQ(std::memcmp(before.bytes, g_zone_table->bytes, kZoneTableBytes), 0);
    EXPECT_EQ(zed_undo_restore(nullptr), -1);  // a second undo does nothing
  }
};

TEST_F(Edit, RuleCheckCodesAndMessages) {
  // 3 "Frame": rectangles only; 4 "Cell": inside a Frame; 5 "Note": text-like, may not overlap text.
  put_type(3, "Frame", 1, 5, kZtRectangles);
  put_type(4, "Cell", 1, 2, kZtInParent, 3);
  put_type(5, "Note", 1, 0, 0);
  add({100, 100, 300, 300}, 0);  // text
  add({500, 100, 700, 300}, 3);  // frame
  add({520, 120, 560, 160}, 4);  // cell in the frame
  add({800, 800, 900, 900}, 1);  // graphic
  struct Case {
    const char* what;
    Coords c;
    int32_t type;
    int32_t excluded;
    int32_t code;
    int32_t message;
    std::vector<std::string> args;
  } cases[] = {
      {"crossing polygon", {0, 0, 10, 10, 5, 5, 15, 15}, 0, -1, -1, 25, {}},
      {"empty rectangle", {10, 10, 10, 50}, 0, -1, -2, 26, {}},
      {"inside a text zone", {150, 150, 200, 200}, 0, -1, -4, 31, {}},
      {"equal to a text zone", {100, 100, 300, 300}, 0, -1, -4, 31, {}},
      {"frame moved off its cell", {600, 100, 700, 300}, 3, 1, -12, 40, {"Frame", "Cell"}},
      {"note over text", {250, 250, 350, 350}, 5, -1, -13, 39, {"Note", "Text"}},
      {"frame as polygon", {0, 0, 20, 10, 10, 20}, 3, -1, -14, 38, {"Frame"}},
      {"frame over frame", {650, 250, 750, 350}, 3, -1, -14, 38, {"Frame"}},
      {"cell outside frames", {10, 10, 20, 20}, 4, -1, -15, 37, {"Cell", "Frame"}},
      {"text across graphic", {850, 850, 950, 950}, 0, -1, 0, 0, {}},
      {"text over text", {250, 250, 350, 350}, 0, -1, 1, 0, {}},
      {"text round text", {50, 50, 350, 350}, 0, -1, 2, 0, {}},
      {"text beside text", {300, 100, 400, 300}, 0, -1, 1, 0, {}},  // a shared side
      {"text at a corner", {300, 300, 400, 400}, 0, -1, 0, 0, {}},
  };
  for (const auto& k : cases) {
    rec().messages.clear();
    rec().message_args.clear();
    ZoneRuleResult r;
    const int32_t code = zed_check_zone(k.c.data(), int32_t(k.c.size()), k.type, k.excluded, &r);
    EXPECT_EQ(code, k.code) << k.what;
    zed_rule_message(nullptr, code, &r);
    if (k.message) {
      ASSERT_EQ(rec().messages.size(), 1u) << k.what;
      EXPECT_EQ(rec().messages[0], k.message) << k.what;
      EXPECT_EQ(rec().message_args[0], k.args) << k.what;
    } else {
      EXPECT_TRUE(rec().messages.empty()) << k.what;
    }
  }
  ZoneRuleResult r;
  zed_check_zone(Coords{250, 250, 350, 350}.data(), 4, 5, -1, &r);
  zed_rule_message(nullptr, -13, &r);
  EXPECT_EQ(rec().texts.back(), "Windows of types Note and Text can't overlap");
}

struct DrawCase {
  const char* what;
  std::vector<std::pair<int32_t, Coords>> before;  // (type, outline)
  int32_t type;
  Coords rect;  // drawn from its first corner to its second
  std::vector<Coords> after;
  int32_t message;  // 0: none
};

// The gestures at 100 %, 200 % and fitted to the canvas (two page pixels a view pixel).
class EditAtZoom : public Edit, public ::testing::WithParamInterface<char> {
 protected:
  void SetUp() override {
    Edit::SetUp();
    pv_set_zoom(GetParam());
  }
};

TEST_P(EditAtZoom, DrawTablesMessagesAndUndo) {
  const DrawCase cases[] = {
      {"on an empty page", {}, 0, {100, 100, 200, 200}, {{100, 100, 200, 200}}, 0},
      // Already canonical: its top edge runs from 100 to 200 (the list need not start there).
      {"from the bottom right", {}, 0, {200, 200, 100, 100}, {{200, 200, 100, 100}}, 0},
      {"empty rectangle", {}, 0, {100, 100, 100, 200}, {}, 26},
      {"over a text zone", {{0, {100, 100, 200, 200}}}, 0, {150, 150, 260, 240}, {{100, 100, 200, 150, 260, 240, 150, 200}}, 0},
      {"inside a text zone", {{0, {100, 100, 200, 200}}}, 0, {120, 120, 180, 180}, {{100, 100, 200, 200}}, 31},
      {"round a text zone", {{0, {100, 100, 200, 200}}}, 0, {50, 50, 300, 300}, {{50, 50, 300, 300}}, 0},
      {"across a graphic zone", {{1, {100, 100, 200, 200}}}, 0, {150, 150, 260, 240}, {{100, 100, 200, 200}, {150, 150, 260, 240}}, 0},
      {"beside a text zone", {{0, {100, 100, 200, 200}}}, 0, {200, 100, 300, 200}, {{100, 100, 300, 200}}, 0},
      // Mended: the union keeps its outer boundary, so closing the U encloses the zone in its
      // notch; that zone goes too (it used to stay, inside a zone of its own type).
      {"closing a U round a zone", {{0, {0, 20, 30, 120, 70, 20, 100, 150}}, {0, {40, 50, 60, 70}}}, 0, {0, 0, 100, 26},
       {{0, 0, 100, 150}}, 0},
      {"at a text zone's corner", {{0, {100, 100, 200, 200}}}, 0, {200, 200, 300, 300}, {{100, 100, 200, 200}, {200, 200, 300, 300}}, 0},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(zt_init(0), 0);
    rec().messages.clear();
    for (const auto& [type, c] : k.before) add(c, type, 1, 5);
    show_all();
    const ZoneTable before = undo_form();
    draw_rect(k.rect[0], k.rect[1], k.rect[2], k.rect[3], k.type);
    // At 200 % a view pixel is half an image pixel; in the fit mode two image pixels.
    EXPECT_EQ(outlines(), k.after) << k.what;
    EXPECT_EQ(rec().messages, k.message ? std::vector<int32_t>{k.message} : std::vector<int32_t>{}) << k.what;
    if (!k.message) expect_undo_gives(before);
  }
}


TEST_F(Edit, PolygonDrawingAndLimits) {
  rec().palette_tool = 1;
  rec().palette_type = 0;
  // An L: right, down, left, down, left, then finish (the last vertical edge closes itself).
  const int32_t pts[][2] = {{100, 100}, {300, 100}, {300, 200}, {200, 200}, {200, 300}, {100, 300}};
  ASSERT_EQ(zed_draw_zone(nullptr, 0, vx(pts[0][0]), vy(pts[0][1])), 0);
  for (int k = 1; k < 6; ++k) {
    zed_draw_zone(nullptr, 1, vx(pts[k][0]), vy(pts[k][1]));
    zed_draw_zone(nullptr, 2, vx(pts[k][0]), vy(pts[k][1]));
  }
  zed_draw_zone(nullptr, 3, vx(100), vy(300));
  check();
  ASSERT_EQ(n(), 1);
  EXPECT_EQ(outline(0), (Coords{100, 100, 300, 200, 200, 300}));
  // First edge vertical: down, right, up; the start point's x is taken from the last point.
  ASSERT_EQ(zt_init(0), 0);
  const int32_t up[][2] = {{400, 400}, {400, 500}, {500, 500}, {500, 400}};
  zed_draw_zone(nullptr, 0, vx(up[0][0]), vy(up[0][1]));
  for (int k = 1; k < 4; ++k) {
    zed_draw_zone(nullptr, 1, vx(up[k][0]), vy(up[k][1]));
    zed_draw_zone(nullptr, 2, vx(up[k][0]), vy(up[k][1]));
  }
  zed_draw_zone(nullptr, 3, vx(500), vy(400));
  check();
  ASSERT_EQ(n(), 1);
  EXPECT_EQ(outline(0), (Coords{400, 400, 500, 500}));

  // A polygon that simplifies to nothing is dropped without a message.
  ASSERT_EQ(zt_init(0), 0);
  rec().messages.clear();
  zed_draw_zone(nullptr, 0, vx(600), vy(600));
  zed_draw_zone(nullptr, 1, vx(700), vy(600));
  zed_draw_zone(nullptr, 2, vx(700), vy(600));
  zed_draw_zone(nullptr, 3, vx(700), vy(600));
  EXPECT_EQ(n(), 0);
  EXPECT_TRUE(rec().messages.empty());

  // A type with a maximum of one zone.
  put_type(3, "Logo", 2, 5, 0, -1, 0, 1);
  rec().palette_tool = 0;
  draw_rect(600, 600, 700, 700, 3);
  rec().messages.clear();
  EXPECT_EQ(zed_draw_zone(nullptr, 0, vx(800), vy(800)), -1);
  EXPECT_EQ(rec().messages, std::vector<int32_t>{36});
  EXPECT_EQ(rec().message_args[0], (std::vector<std::string>{"1", "Logo"}));
  // A full table.
  ASSERT_EQ(zt_init(0), 0);
  for (int k = 0; k < 250; ++k) add({int16_t(k), 0, int16_t(k + 1), 2});
  rec().messages.clear();
  EXPECT_EQ(zed_draw_zone(nullptr, 0, vx(10), vy(10)), -1);
  EXPECT_EQ(rec().messages, std::vector<int32_t>{24});
}

TEST_P(EditAtZoom, DeleteCutCopyPaste) {
  put_type(3, "Stamp", 2, 5, kZtNoDelete | kZtNoCopy);
  add({100, 100, 200, 200}, 0, 1, 3);
  add({300, 100, 400, 200}, 3, 0, 4);
  add({500, 100, 600, 200}, 0, 2, 5);
  show_all();
  select(0);
  select(1);
  const ZoneTable before = undo_form();
  EXPECT_EQ(zed_delete_zones(nullptr, 0), -1);  // the stamp may not be deleted: nothing goes
  EXPECT_EQ(rec().messages, std::vector<int32_t>{42});
  EXPECT_EQ(n(), 3);
  select(1, false);
  rec().engine.clear();
  ASSERT_EQ(zed_delete_zones(nullptr, 0), 0);
  check();
  EXPECT_EQ(outlines(), (std::vector<Coords>{{300, 100, 400, 200}, {500, 100, 600, 200}}));
  EXPECT_EQ(ze_read(g_zone_table, 1).order, 1);  // renumbered
  EXPECT_EQ(rec().engine, (std::vector<std::pair<int32_t, int32_t>>{{103, 3}}));
  expect_undo_gives(before);
  for (int32_t i = 0; i < n(); ++i) EXPECT_EQ(ze_read(g_zone_table, i).engine_id, -1);

  // Copy the first text zone and paste it without moving: one pixel up and left, fused.
  show_all();
  select(0);
  select(1);
  rec().messages.clear();
  ASSERT_EQ(zt_snapshot(nullptr, 0, 1), 0);
  EXPECT_EQ(rec().messages, std::vector<int32_t>{44});  // the stamp is not copied
  EXPECT_EQ(zt_count(g_zone_clip), 1);
  ASSERT_EQ(zed_paste_zones(nullptr, 0, vx(150), vy(150)), 0);
  ASSERT_EQ(zed_paste_zones(nullptr, 2, vx(150), vy(150)), 0);
  check();
  ASSERT_EQ(n(), 3);
  EXPECT_EQ(outline(2), (Coords{99, 99, 199, 100, 200, 200, 100, 199}));
  // Pasted again 300 pixels down: a zone of its own, the clipboard back where it was.
  ASSERT_EQ(zed_paste_zones(nullptr, 0, vx(150), vy(150)), 0);
  zed_paste_zones(nullptr, 1, vx(150), vy(450));
  ASSERT_EQ(zed_paste_zones(nullptr, 2, vx(150), vy(450)), 0);
  check();
  EXPECT_EQ(outline(3), (Coords{99, 399, 199, 499}));
  int16_t clip[8];
  ze_outline(g_zone_clip, 0, clip);
  EXPECT_EQ(Coords(clip, clip + 4), (Coords{99, 99, 199, 199}));

  // Cut leaves out what may not be deleted, then deletes the selection.
  pv_draw_selection(nullptr, -1, 0);
  select(0);
  ASSERT_EQ(zt_snapshot(nullptr, 0, 0), 0);
  EXPECT_EQ(zt_count(g_zone_clip), 0);  // the stamp
  select(0, false);
  select(3);
  ASSERT_EQ(zt_snapshot(nullptr, 0, 0), 0);
  ASSERT_EQ(zed_delete_zones(nullptr, 0), 0);
  check();
  EXPECT_EQ(zt_count(g_zone_clip), 1);
  EXPECT_EQ(n(), 3);
}

TEST_P(EditAtZoom, MoveReshapeAndSelect) {
  put_type(3, "Pinned", 2, 5, kZtNoMove | kZtNoReshape);
  add({100, 100, 200, 200}, 0);
  add({400, 100, 500, 200}, 0);
  add({700, 100, 800, 200}, 3);
  show_all();
  // Select with a click inside, Shift adds, a click on a selected zone asks for a move.
  EXPECT_EQ(zed_select_at(nullptr, vx(150), vy(150), 0, 0), 0);
  EXPECT_EQ(zed_select_at(nullptr, vx(150), vy(150), 0, 0), -2);
  EXPECT_EQ(zed_select_at(nullptr, vx(450), vy(150), 1, 0), 0);
  EXPECT_EQ(pv_count_selected(), 2);
  EXPECT_EQ(zed_select_at(nullptr, vx(450), vy(600), 0, 0), -1);
  pv_draw_selection(nullptr, -1, 0);

  // Move zone 0 right by 250: it overlaps zone 1 and the two become one.
  select(0);
  const ZoneTable before = undo_form();
  drag(zed_move_zones, 150, 150, 400, 160);
  EXPECT_EQ(outlines(), (std::vector<Coords>{{700, 100, 800, 200}, {400, 100, 500, 200, 450, 210, 350, 110}}));
  expect_undo_gives(before);

  // The pinned zone does not move; it cannot be reshaped.
  show_all();
  select(2);
  rec().messages.clear();
  EXPECT_EQ(zed_move_zones(nullptr, 0, vx(750), vy(150)), -1);  // nothing left to move
  EXPECT_EQ(rec().messages, std::vector<int32_t>{43});
  EXPECT_EQ(outline(2), (Coords{700, 100, 800, 200}));
  select(2);
  rec().messages.clear();
  EXPECT_EQ(zed_reshape_zone(nullptr, 0, vx(800), vy(200)), -1);
  EXPECT_EQ(rec().messages, std::vector<int32_t>{45});
  pv_draw_selection(nullptr, -1, 0);

  // Reshape zone 0's bottom-right corner outwards, then flatten it (refused, table back).
  select(0);
  drag(zed_reshape_zone, 200, 200, 250, 260);
  EXPECT_EQ(outline(0), (Coords{100, 100, 250, 260}));
  select(0);
  const ZoneTable shaped = undo_form();
  rec().messages.clear();
  drag(zed_reshape_zone, 250, 260, 100, 260);
  EXPECT_EQ(rec().messages, std::vector<int32_t>{26});
  EXPECT_EQ(std::memcmp(shaped.bytes, undo_form().bytes, kZoneTableBytes), 0);
  // Dragging zone 0's right edge onto zone 1 fuses them.
  show_all();
  pv_draw_selection(nullptr, -1, 0);
  select(0);
  drag(zed_reshape_zone, 250, 180, 420, 180);
  ASSERT_EQ(n(), 2);
  EXPECT_EQ(outline(1), (Coords{100, 100, 500, 200, 420, 260}));
}

TEST_P(EditAtZoom, NumberingAndMinimumCounts) {
  for (int k = 0; k < 4; ++k) add({int16_t(100 + 200 * k), 100, int16_t(200 + 200 * k), 200}, 0, k + 1);
  show_all();
  ASSERT_EQ(zed_sort_zones(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(zed_sort_zones(nullptr, 1, vx(750), vy(150)), 0);
  EXPECT_EQ(zed_sort_zones(nullptr, 1, vx(150), vy(150)), 0);
  EXPECT_EQ(zed_sort_zones(nullptr, 1, vx(550), vy(150)), 1);  // the fourth numbers itself
  const int16_t want[4] = {2, 4, 3, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ze_read(g_zone_table, k).order, want[k]);
  // Ended after one click: the others stay, unnumbered (they used to be deleted).
  ASSERT_EQ(zed_sort_zones(nullptr, 0, 0, 0), 0);
  zed_sort_zones(nullptr, 1, vx(350), vy(150));
  zed_end_gesture(nullptr);
  check();
  ASSERT_EQ(n(), 4);
  const int16_t after[4] = {0, 1, 0, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ze_read(g_zone_table, k).order, after[k]);
  EXPECT_EQ(pv_count_selected(), 0);

  put_type(3, "Header", 1, 0, 0, -1, 1);
  rec().messages.clear();
  EXPECT_EQ(zed_first_short_type(nullptr, 0), 3);
  EXPECT_EQ(rec().message_args.back(), (std::vector<std::string>{"1", "Header"}));
  EXPECT_EQ(zed_first_short_type(nullptr, 3), 3);
  EXPECT_EQ(zed_select_short_type(nullptr), 3);
  EXPECT_EQ(rec().palette_selected, 3);
  add({100, 400, 200, 500}, 3);
  EXPECT_EQ(zed_select_short_type(nullptr), -1);
}

TEST_F(Edit, ZoneDetails) {
  ZoneHost h = zone_host();
  h.ask_fields = [](void*, int32_t, const int16_t*, int32_t, char* s, char* e) {
    std::strcpy(s, "<section id=\"a-long-name\">");
    std::strcpy(e, "");
    return uint16_t(0);
  };
  zone_set_host(h);
  const Coords l = {100, 100, 300, 200, 200, 300};
  zt_add_zone(nullptr, l.data(), 6, 0, 7, -1, 1);
  show_all();
  EXPECT_EQ(zed_zone_info(nullptr, vx(150), vy(150), 0), -1);
  EXPECT_EQ(zed_zone_info(nullptr, vx(900), vy(900), 1), -1);
  ASSERT_EQ(zed_zone_info(nullptr, vx(150), vy(150), 1), 0);
  const std::string col(15, ' ');
  EXPECT_EQ(rec().texts.back(), "         type: Text                \n"
                                "  coord (x,y):   100  100  300  200\n" + col + "  200  300          \n"
                                "        order: 7                   \n"
                                "start mark-up: \"<section id=\"a-lon\n" + col + "g-name\">\"\n"
                                "  end mark-up: \"\"");
}

INSTANTIATE_TEST_SUITE_P(Zooms, EditAtZoom, ::testing::Values('1', '2', 'w'));

}  // namespace
