/*
 * Drives set_param, which takes a list of ids with their values up to a closing 0, and checks what
 * it returns, what it reports and what it leaves in the engine instance. The fixture builds an
 * instance on installed doubles and captures error reports. A table of cases covers single ids and
 * short combinations, while later tests chain ids on one instance to build zones, read them back,
 * rotate them and fill one to its edge limit. The last test calls the in-memory row reader
 * directly.
 */
#include "engine/frame/params.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/frame/result_stream.h"
#include "engine/frame/seams_doubles.h"
#include "engine/base/shim.h"
#include "engine/testing/error_capture.h"

namespace {

using zeltest::ErrorCapture;

// The table checks this function by address: the row for id 10 compares the pointer kept in the
// instance with it.
int32_t ZEL_CALL learn(void*, int32_t, intptr_t) { return 0; }
// Returns -1 whatever is asked, yet the row for id 3 expects 0 and no report; that row checks what
// is stored, not the reading of rows.
int32_t ZEL_CALL reader(void*, int32_t, void*) { return -1; }

// gtest builds a new Params for each TEST_F, so fields changed by one test do not reach the next.
// Inside a single test they carry over from call to call.
class Params : public ::testing::Test {
 protected:
  // The doubles go in before eng_create, so the instance is made with them in place. The fatal
  // assert keeps the test body from running on a null instance.
  void SetUp() override {
    zeltest::install_run_doubles();
    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
  }
  // gtest runs TearDown even after a fatal failure in SetUp, so eng_destroy can be handed null
  // here. The instance goes first, while the doubles are still installed.
  void TearDown() override {
    eng_destroy(ins);
    run_seams_reset();
  }
  EngineInstance* ins = nullptr;
  ErrorCapture errors;
};

// One row of the table: call runs against the shared instance and must return result. An empty
// check means the return value and the reports say enough.
struct Case {
  const char* name;
  std::function<int32_t(EngineInstance*)> call;
  int32_t result;
  int32_t code;  // reported code, -1 none
  std::function<bool(const EngineInstance*)> check;
};

// A failing id ends the list but does not undo the ids before it: 38, 400, 9, 1 returns -1 and
// still leaves resolution at 400. Failures show up as -1, or as -2 for a null given to 10, 53 or
// 54.
TEST_F(Params, EveryIdValidAndInvalid) {
  // Static storage lets the captureless lambdas name these objects. At one bit per pixel 100
  // columns need 13 bytes, so the row with 12 bytes (96 pixels) is refused. The "too wide" row
  // passes 4096 bytes, exactly 32768 bits, so the width itself is what gets refused.
  static uint8_t image[16 * 10];
  // Grey takes one byte per pixel, 100 per row here. Kind 2 takes three, so 100 columns need 300
  // bytes and a stride of 299 is one short.
  static uint8_t grey[100 * 10];
  // Closed by 0. Filter index 12 is expected to be set although 12 is not in the list, so a value
  // above 255 has to land on an index other than itself.
  static const UCOD list[] = {'A', 8364, 5000, 0};
  // Starts at 99 so that the -3 expected later shows that set_param wrote through the pointer.
  static int32_t orientation = 99;
  static void* location = nullptr;
  auto is = [](auto pred) { return std::function<bool(const EngineInstance*)>(pred); };
  // Rows run in order on one instance, and some lean on earlier ones: mode 0 of id 37 must bring
  // bin_level back from 200 to 0, and proportional spacing must clear the pitch factor 342 left by
  // 7 cpi. How many slots an id takes can depend on its first value: after 40, 1 the next slot is
  // already id 38. A 0 closes the list only where an id is due, so 40, 0, 12, 0 is complete. The
  // expected pitch factors match 2400 / cpi cut to a whole number: 12 gives 200, 7 gives 342.
  const Case cases[] = {
      {"empty list", [](EngineInstance* i) { return set_param(i, 0); }, 0, -1, is([](auto* i) { return i->resolution == 300; })},
      {"null instance", [](EngineInstance*) { return set_param(nullptr, 38, 400, 0); }, -1, 1024, nullptr},
      {"unknown id after applied one", [](EngineInstance* i) { return set_param(i, 38, 400, 9, 1, 0); }, -1, 1025,
       is([](auto* i) { return i->resolution == 400; })},
      {"2 ready image", [](EngineInstance* i) { return set_param(i, 2, image, 100, 10, 16, 0); }, 0, -1,
       is([](auto* i) { return i->prepared_image == image && i->columns == 100 && i->bytes_per_row == 16 && i->scale == 1; })},
      {"2 short rows", [](EngineInstance* i) { return set_param(i, 2, image, 100, 10, 12, 0); }, -1, 1024, nullptr},
      {"2 null image", [](EngineInstance* i) { return set_param(i, 2, nullptr, 100, 10, 16, 0); }, -1, 1024, nullptr},
      {"2 too wide", [](EngineInstance* i) { return set_param(i, 2, image, 32768, 1, 4096, 0); }, -1, 1024, nullptr},
      {"3 grey reader", [](EngineInstance* i) { return set_param(i, 3, reader, image, 50, 20, 0); }, 0, -1,
       is([](auto* i) { return i->source_kind == 1 && i->source == image && i->prepared_image == nullptr; })},
      {"4 null reader", [](EngineInstance* i) { return set_param(i, 4, nullptr, image, 50, 20, 0); }, -1, 1024, nullptr},
      {"5 grey buffer", [](EngineInstance* i) { return set_param(i, 5, 1, grey, 100, 10, 100, 0); }, 0, -1,
       is([](auto* i) { return i->buffer == grey && i->buffer_stride == 100 && i->source_kind == 1; })},
      {"5 colour stride short", [](EngineInstance* i) { return set_param(i, 5, 2, grey, 100, 3, 299, 0); }, -1, 1024, nullptr},
      {"5 kind 4", [](EngineInstance* i) { return set_param(i, 5, 4, grey, 10, 3, 40, 0); }, -1, 1024, nullptr},
      {"5 null buffer", [](EngineInstance* i) { return set_param(i, 5, 1, nullptr, 10, 3, 10, 0); }, -1, 1024, nullptr},
      {"10 learn", [](EngineInstance* i) { return set_param(i, 10, learn, 0); }, 0, -1, is([](auto* i) { return i->learn == learn; })},
      {"10 null", [](EngineInstance* i) { return set_param(i, 10, nullptr, 0); }, -2, 1041, nullptr},
      {"16 scores", [](EngineInstance* i) { return set_param(i, 16, 200, 10, 0); }, 0, -1,
       is([](auto* i) { return i->score_limit == 200 && i->score_margin == 10; })},
      {"16 out of range", [](EngineInstance* i) { return set_param(i, 16, 256, 0, 0); }, -1, 1063, nullptr},
      {"33 location", [](EngineInstance* i) { return set_param(i, 33, &location, 0); }, 0, -1,
       is([](auto* i) { return i->result_location == &location; })},
      {"33 null", [](EngineInstance* i) { return set_param(i, 33, nullptr, 0); }, -1, 1039, nullptr},
      {"35 filter", [](EngineInstance* i) { return set_param(i, 35, list, 0); }, 0, -1,
       is([](auto* i) { return i->char_filter['A'] && i->char_filter[12] && !i->char_filter['B']; })},
      {"35 null", [](EngineInstance* i) { return set_param(i, 35, nullptr, 0); }, -1, 1060, nullptr},
      {"36 default", [](EngineInstance* i) { return set_param(i, 35, list, 36, 0); }, 0, -1,
       is([](auto* i) { return i->char_filter['B'] && i->char_filter[200] && !i->char_filter[12]; })},
      {"37 mode 1 reads level", [](EngineInstance* i) { return set_param(i, 37, 1, 200, 38, 300, 0); }, 0, -1,
       is([](auto* i) { return i->bin_mode == 1 && i->bin_level == 200 && i->resolution == 300; })},
      {"37 mode 0 no level", [](EngineInstance* i) { return set_param(i, 37, 0, 38, 301, 0); }, 0, -1,
       is([](auto* i) { return i->bin_mode == 0 && i->bin_level == 0 && i->resolution == 301; })},
      {"37 mode 2", [](EngineInstance* i) { return set_param(i, 37, 2, 0); }, -1, 1024, nullptr},
      {"38 too high", [](EngineInstance* i) { return set_param(i, 38, 32768, 0); }, -1, 1024, nullptr},
      {"39 smoothing", [](EngineInstance* i) { return set_param(i, 39, 1, 0); }, 0, -1, is([](auto* i) { return i->smoothing == 1; })},
      {"39 bad", [](EngineInstance* i) { return set_param(i, 39, 2, 0); }, -1, 1024, nullptr},
      {"40 fixed 12 cpi", [](EngineInstance* i) { return set_param(i, 40, 0, 12, 0); }, 0, -1,
       is([](auto* i) { return i->spacing_type == 0 && i->pitch_factor == 200; })},
      {"40 fixed 7 cpi", [](EngineInstance* i) { return set_param(i, 40, 0, 7, 0); }, 0, -1, is([](auto* i) { return i->pitch_factor == 342; })},
      {"40 proportional reads no slot", [](EngineInstance* i) { return set_param(i, 40, 1, 38, 250, 0); }, 0, -1,
       is([](auto* i) { return i->spacing_type == 1 && i->pitch_factor == 0 && i->resolution == 250; })},
      {"40 cpi 256", [](EngineInstance* i) { return set_param(i, 40, 0, 256, 0); }, -1, 1052, nullptr},
      {"40 type 3", [](EngineInstance* i) { return set_param(i, 40, 3, 0); }, -1, 1052, nullptr},
      {"41 one ignored slot", [](EngineInstance* i) { return set_param(i, 41, 1, 0); }, 0, -1, nullptr},
      {"42 switch and value", [](EngineInstance* i) { return set_param(i, 42, 1, 500, 0); }, 0, -1,
       is([](auto* i) { return i->decision_switch == 1 && i->decision_value == 500; })},
      {"42 bad switch", [](EngineInstance* i) { return set_param(i, 42, 2, 0); }, -1, 1059, nullptr},
      {"42 bad value", [](EngineInstance* i) { return set_param(i, 42, 0, 40000, 0); }, -1, 1059, nullptr},
      {"43 flag", [](EngineInstance* i) { return set_param(i, 43, 1, 0); }, 0, -1, is([](auto* i) { return i->bin_flag == 1; })},
      {"43 bad", [](EngineInstance* i) { return set_param(i, 43, 5, 0); }, -1, 1024, nullptr},
      {"48 kind", [](EngineInstance* i) { return set_param(i, 48, 12, 0); }, 0, -1, is([](auto* i) { return i->document_kind == 12; })},
      {"48 bad", [](EngineInstance* i) { return set_param(i, 48, 256, 0); }, -1, 1052, nullptr},
      {"49 bad", [](EngineInstance* i) { return set_param(i, 49, 2, 0); }, -1, 1035, nullptr},
      {"50 orientation", [](EngineInstance* i) { i->orientation_found = -3; return set_param(i, 50, &orientation, 0); }, 0, -1,
       is([](auto*) { return orientation == -3; })},
      {"50 null", [](EngineInstance* i) { return set_param(i, 50, nullptr, 0); }, -1, 1036, nullptr},
      {"51 option", [](EngineInstance* i) { return set_param(i, 51, 2, 0); }, 0, -1, is([](auto* i) { return i->layout_option == 2; })},
      {"51 bad", [](EngineInstance* i) { return set_param(i, 51, 3, 0); }, -1, 1035, nullptr},
      {"53 null", [](EngineInstance* i) { return set_param(i, 53, nullptr, 0); }, -2, 1041, nullptr},
      {"54 null", [](EngineInstance* i) { return set_param(i, 54, nullptr, 0); }, -2, 1040, nullptr},
      {"56 run mode", [](EngineInstance* i) { return set_param(i, 56, 2, 0); }, 0, -1, is([](auto* i) { return i->run_mode == 2; })},
      {"56 bad", [](EngineInstance* i) { return set_param(i, 56, 3, 0); }, -1, 1062, nullptr},
      {"65 null allowed", [](EngineInstance* i) { return set_param(i, 65, nullptr, 0); }, 0, -1, nullptr},
      {"81 field mode", [](EngineInstance* i) { return set_param(i, 81, 3, 0); }, 0, -1,
       is([](auto* i) { return i->field_mode == 3 && i->smoothing_margin == 8; })},
      {"82 bad", [](EngineInstance* i) { return set_param(i, 82, 2, 0); }, -1, 1062, nullptr},
      {"96 null", [](EngineInstance* i) { return set_param(i, 96, nullptr, 0); }, -1, 1034, nullptr},
      {"100 type 3", [](EngineInstance* i) { int16_t z; return set_param(i, 100, 3, 0, &z, 0); }, -1, 1029, nullptr},
      {"100 order 256", [](EngineInstance* i) { int16_t z; return set_param(i, 100, 0, 256, &z, 0); }, -1, 1029, nullptr},
      {"101 missing zone", [](EngineInstance* i) { return set_param(i, 101, 7, 1, 0); }, -1, 1030, nullptr},
      {"102 missing zone", [](EngineInstance* i) { return set_param(i, 102, 7, 1, 1, 2, 0); }, -1, 1031, nullptr},
      {"103 missing zone", [](EngineInstance* i) { return set_param(i, 103, 7, 0); }, -1, 1032, nullptr},
      {"104 empty list", [](EngineInstance* i) { return set_param(i, 104, 0); }, 0, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_EQ(c.call(ins), c.result);
    if (c.code >= 0) {
      // Fatal, because reports()[0] must exist on the next line. It leaves the whole test, so
      // later rows and the unknown ids are then not run.
      ASSERT_EQ(errors.reports().size(), 1u);
      EXPECT_EQ(errors.reports()[0].code, c.code);
    } else {
      EXPECT_TRUE(errors.reports().empty());
    }
    if (c.check) {
      EXPECT_TRUE(c.check(ins));
    }
  }
  // unknown ids across the gaps of the table
  for (int32_t id : {1, 6, 9, 11, 15, 17, 32, 34, 44, 47, 52, 55, 57, 64, 66, 80, 83, 95, 105, 1000}) {
    // Without this the report for the first id would satisfy has_code for the ids after it.
    errors.clear();
    EXPECT_EQ(set_param(ins, id, 0), -1) << id;
    EXPECT_TRUE(errors.has_code(1025)) << id;
  }
}

TEST_F(Params, ZonesThroughTheInterfaceWithScale) {
  int16_t z = -1, count = 0;
  ASSERT_EQ(set_param(ins, 100, 0, 3, &z, 0), 0);
  // Set directly on the instance after the zone exists, so the edges below are the first values to
  // be scaled.
  ins->scale = 4;
  // Each 102 takes the zone, y and two x values. The second edge runs from 20 back to 10, so the
  // pair need not be ascending.
  ASSERT_EQ(set_param(ins, 102, z, 5, 10, 20, 102, z, 9, 20, 10, 96, &count, 0), 0);
  EXPECT_EQ(count, 1);
  // stored scaled
  ASSERT_EQ(eng_lock_zone_lists(ins), 0);
  // The record is read between lock and unlock. It holds scaled values: x 10 * 4 = 40 and y 9 * 4
  // = 36.
  const ZoneRecord* zr = zl_zone(ins->lists[kListZones], z);
  EXPECT_EQ(zr->x0, 40);
  EXPECT_EQ(zr->y1, 36);
  eng_unlock_zone_lists(ins);
  int16_t y, x0, x1;
  // Id 98 gives the first edge and 99 the one after it, divided back to the caller's units. With
  // two edges in the zone, the second 99 has nothing left and returns -1.
  ASSERT_EQ(set_param(ins, 98, z, &y, &x0, &x1, 0), 0);
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(y, 5);
  ASSERT_EQ(set_param(ins, 99, z, &y, &x0, &x1, 0), 0);
  EXPECT_EQ(y, 9);
  EXPECT_EQ(set_param(ins, 99, z, &y, &x0, &x1, 0), -1);
  int16_t b[6];
  int32_t type = -1;
  ASSERT_EQ(set_param(ins, 97, z, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &type, 0), 0);
  // The order is x0, x1, y0, y1, then the 3 given with id 100, then 2, matching the two edges
  // added.
  EXPECT_EQ(std::vector<int16_t>(b, b + 6), (std::vector<int16_t>{10, 20, 5, 9, 3, 2}));
  EXPECT_EQ(set_param(ins, 97, z, &b[0], nullptr, &b[2], &b[3], &b[4], &b[5], &type, 0), -1);
  // a coordinate that would wrap once scaled is refused, not stored small
  errors.clear();
  // 16384 * 4 = 65536, which would become 0 in 16 bits.
  EXPECT_EQ(set_param(ins, 102, z, 1, 16384, 2, 0), -1);
  EXPECT_TRUE(errors.has_code(1031));
  // Ids take effect from left to right, so the count read by 96 already misses the zone removed by
  // 103.
  ASSERT_EQ(set_param(ins, 103, z, 96, &count, 0), 0);
  EXPECT_EQ(count, 0);
}

// The stream announces a zone's edges in the low byte of a tag as three words per edge. 3 * 85 =
// 255 is the most a byte can count, so the limit has to hold when edges are added, before
// res_stream_write meets the zone.
TEST_F(Params, EdgeCountTheStreamCanCarry) {
  int16_t z;
  ASSERT_EQ(set_param(ins, 100, 0, 0, &z, 0), 0);
  for (int32_t i = 0; i < kStreamMaxEdges; ++i) ASSERT_EQ(set_param(ins, 102, z, i, 0, 5, 0), 0) << i;
  errors.clear();
  EXPECT_EQ(set_param(ins, 102, z, 100, 0, 5, 0), -1);
  EXPECT_TRUE(errors.has_code(1031));
}

TEST_F(Params, RotateZonesFourTimes) {
  int16_t z = -1;
  uint8_t image[16 * 200] = {};
  // The first 100 is the image width and the second is the id that adds a zone; position alone
  // tells them apart.
  ASSERT_EQ(set_param(ins, 2, image, 100, 200, 16, 100, 0, 0, &z, 0), 0);
  ASSERT_EQ(set_param(ins, 102, z, 20, 10, 60, 102, z, 80, 60, 10, 0), 0);
  int16_t b0[6], b[6];
  int32_t t;
  ASSERT_EQ(set_param(ins, 97, z, &b0[0], &b0[1], &b0[2], &b0[3], &b0[4], &b0[5], &t, 0), 0);
  EXPECT_EQ(zel_rotate_zones(ins, 0), 0);
  EXPECT_EQ(zel_rotate_zones(nullptr, 1), -1);
  EXPECT_EQ(zel_rotate_zones(ins, 4), -1);
  // Four equal turns bring a zone back to where it began, whatever the direction, so the box is
  // compared with the one read before. Rows and columns are swapped after each turn because the
  // next one has to work on the page as it now lies.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(zel_rotate_zones(ins, 3), 0);
    std::swap(ins->rows, ins->columns);  // the host sets the turned page
  }
  ASSERT_EQ(set_param(ins, 97, z, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &t, 0), 0);
  EXPECT_EQ(std::vector<int16_t>(b, b + 6), std::vector<int16_t>(b0, b0 + 6));
  // The rotation has to leave the zone list detached again, not locked.
  EXPECT_EQ(ins->list_states[kListZones], kListDetached);
}

TEST_F(Params, MemoryRowReader) {
  // Two rows of two 3-byte pixels with a stride of 7; the 99 closing each row is padding and must
  // not show up in the output.
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6, 99, 7, 8, 9, 10, 11, 12, 99};
  SourceImage s{bgr, 2, 2, 7, 300, 2, 3, 0};
  uint8_t row[6];
  // 0 starts at the first row and 1 moves on to the next, with the position kept in s between
  // calls. Each pixel comes out reversed, so 1, 2, 3 gives 3, 2, 1 and the second row begins with
  // 9. A further 1 after the last row returns -1.
  ASSERT_EQ(sp_memory_row_reader(&s, 0, row), 0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  ASSERT_EQ(sp_memory_row_reader(&s, 1, row), 0);
  EXPECT_EQ(row[0], 9);
  EXPECT_EQ(sp_memory_row_reader(&s, 1, row), -1);
  ASSERT_EQ(sp_memory_row_reader(&s, 0, row), 0);  // restart
  EXPECT_EQ(row[0], 3);
}

}  // namespace
