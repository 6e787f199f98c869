/*
 * Tests the instance lifecycle on a counting host, which tracks live blocks and can make a chosen
 * allocation fail, with ErrorCapture collecting the reports. The InstanceTest cases call create,
 * clone and the list functions directly, and their teardown checks that nothing is left alive. The
 * InitExports cases enter through zel7_init and zel6_init with error callbacks of their own. They
 * have no fixture, so each one resets the process-wide error handler itself.
 */
#include "engine/frame/instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/host.h"
#include "engine/testing/counting_host.h"
#include "engine/testing/error_capture.h"
#include "engine/zelcore.h"

using zeltest::CountingHost;
using zeltest::ErrorCapture;
using zeltest::ErrorReport;

namespace {

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { CountingHost::reset(); }
  // Each test has to destroy its instance and free its clones before it ends; a block or cell left
  // over fails here, even when the body passed.
  void TearDown() override {
    EXPECT_EQ(g_eng.instance_count, 0);
    EXPECT_EQ(eng_cell_live_count(), 0);
    EXPECT_EQ(CountingHost::live_blocks(), 0) << "host blocks leaked";
  }
};

TEST_F(InstanceTest, CreateFillsDefaultsAndDestroyFreesEverything) {
  ErrorCapture cap;
  EngineInstance* ins = eng_create(CountingHost::table());
  ASSERT_NE(ins, nullptr);
  EXPECT_EQ(g_eng.instance_count, 1);
  EXPECT_EQ(ins->bin_level, 128);
  EXPECT_EQ(ins->smoothing_margin, 4);
  EXPECT_EQ(ins->scale, 1);
  EXPECT_EQ(ins->resolution, 300);
  EXPECT_EQ(ins->layout_values[1], 256);
  EXPECT_EQ(ins->layout_values[2], 324);
  EXPECT_EQ(ins->spacing_type, 2);
  EXPECT_EQ(ins->score_limit, 255);
  EXPECT_EQ(ins->filter, ins->char_filter);
  EXPECT_EQ(ins->char_filter[32], 0);
  EXPECT_EQ(ins->char_filter[33], 1);
  EXPECT_EQ(ins->char_filter[126], 1);
  EXPECT_EQ(ins->char_filter[127], 0);
  EXPECT_EQ(ins->char_filter[192], 1);
  EXPECT_EQ(ins->char_filter[256], 0);
  EXPECT_NE(ins->decision_store, nullptr);
  EXPECT_NE(ins->bank_set, nullptr);
  // Creation makes only the zone and edge lists, and leaves them detached. The lists from
  // kListCells on do not exist yet.
  EXPECT_EQ(ins->list_states[kListZones], kListDetached);
  EXPECT_EQ(ins->list_states[kListEdges], kListDetached);
  for (int32_t i = kListCells; i < kListCount; ++i) EXPECT_EQ(ins->list_states[i], kListNone);
  // Locking the cell stored in the block gives the block's own address, which is what lets
  // eng_destroy free the instance through it.
  EXPECT_EQ(eng_mem_cell_lock(&ins->own_cell), ins);
  EXPECT_EQ(eng_create(CountingHost::table()), nullptr) << "one instance per process";
  EXPECT_EQ(eng_destroy(ins), 0);
  EXPECT_EQ(eng_destroy(ins), -1);
  EXPECT_EQ(eng_destroy(nullptr), -1);
  // In call order: the second create gives 768, the second destroy 881 and the null destroy 880.
  const std::vector<ErrorReport> want = {
      {kModFrame, kSevError, 768}, {kModFrame, kSevError, 881}, {kModFrame, kSevError, 880}};
  EXPECT_EQ(cap.reports(), want);
}

// Every allocation of the creation fails in turn: each failure is refused with a report
// and leaves nothing behind.
TEST_F(InstanceTest, FailedAllocationAtEachStepLeavesNothing) {
  ErrorCapture cap;
  int32_t steps = 0;
  // Moves the failing allocation one further each round. The first create that succeeds means n
  // lies past the last allocation, and that n is kept in steps. If none succeeded within 200
  // rounds, steps would stay 0 and the check after the loop would fail.
  for (int32_t n = 0; n < 200; ++n) {
    SCOPED_TRACE(n);
    cap.clear();
    CountingHost::reset();
    CountingHost::fail_at(n);
    EngineInstance* ins = eng_create(CountingHost::table());
    if (ins) {
      steps = n;
      EXPECT_EQ(eng_destroy(ins), 0);
      break;
    }
    EXPECT_EQ(g_eng.instance_count, 0);
    EXPECT_EQ(CountingHost::live_blocks(), 0);
    EXPECT_EQ(eng_cell_live_count(), 0);
    // One matching report is enough, since the layers below may add their own. Code 771 is not
    // accepted, because it stands for a failed lock and not a failed allocation.
    bool refused = false;
    for (const ErrorReport& r : cap.reports())
      if (r.module == kModFrame && (r.code == 770 || r.code == 773 || r.code == 774 || r.code == 775)) refused = true;
    EXPECT_TRUE(refused) << "a creation failure names its step";
  }
  EXPECT_GT(steps, 3) << "instance, zone lists, decision store and bank set all allocate";
  CountingHost::fail_at(-1);
}

TEST_F(InstanceTest, CloneHasItsOwnListsAndSharesTheSource) {
  ErrorCapture cap;
  EngineInstance* ins = eng_create(CountingHost::table());
  ASSERT_NE(ins, nullptr);
  // Nonzero values in the source, so that the zeros found in the clone show a reset and not a
  // copy.
  ins->run_mode = 2;
  ins->field_mode = 3;
  ins->decision_switch = 1;
  ins->image_owned = 1;
  uint8_t image[16] = {};
  ins->prepared_image = image;
  EngineInstance* c = eng_clone(ins);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->run_mode, 0);
  EXPECT_EQ(c->field_mode, 0);
  EXPECT_EQ(c->decision_switch, 0);
  EXPECT_EQ(c->image_owned, 0);
  EXPECT_EQ(c->prepared_image, image);
  EXPECT_EQ(c->filter, ins->char_filter);
  EXPECT_EQ(c->decision_store, ins->decision_store);
  EXPECT_NE(c->bank_set, nullptr);
  EXPECT_NE(c->bank_set, ins->bank_set);
  EXPECT_EQ(c->list_states[kListZones], kListDetached);
  EXPECT_NE(c->list_cells[kListZones], ins->list_cells[kListZones]);
  EXPECT_EQ(eng_free_clone(c), 0);
  EXPECT_EQ(eng_clone(nullptr), nullptr);
  EXPECT_EQ(eng_free_clone(nullptr), -1);
  // The image is a local array, so ownership and pointer are cleared first; otherwise eng_destroy
  // would pass stack memory to mem_free.
  ins->image_owned = 0;
  ins->prepared_image = nullptr;
  EXPECT_EQ(eng_destroy(ins), 0);
  // A clone whose making fails at any allocation leaves nothing behind either.
  ins = eng_create(CountingHost::table());
  ASSERT_NE(ins, nullptr);
  // The baseline is the source alone. Every failed clone must bring the count back to it, which
  // shows that its partial lists and block were freed and the source was left whole.
  int32_t live = CountingHost::live_blocks();
  for (int32_t n = 0; n < 100; ++n) {
    CountingHost::fail_at(n);
    EngineInstance* k = eng_clone(ins);
    if (k) {
      eng_free_clone(k);
      break;
    }
    EXPECT_EQ(CountingHost::live_blocks(), live) << n;
  }
  CountingHost::fail_at(-1);
  EXPECT_EQ(eng_destroy(ins), 0);
}

// Locking attaches a list and makes its pointer usable; unlocking nulls the pointer but keeps the
// contents. The one item inserted here is therefore still counted after the list has been unlocked
// and locked again.
TEST_F(InstanceTest, ListStates) {
  ErrorCapture cap;
  EngineInstance* ins = eng_create(CountingHost::table());
  ASSERT_NE(ins, nullptr);
  ASSERT_EQ(eng_lock_zone_lists(ins), 0);
  EXPECT_EQ(ins->list_states[kListZones], kListAttached);
  EXPECT_NE(ins->lists[kListZones], nullptr);
  EXPECT_EQ(pool_insert(ins->lists[kListZones], kPoolAppend), 0);
  ASSERT_EQ(eng_unlock_zone_lists(ins), 0);
  EXPECT_EQ(ins->lists[kListZones], nullptr);
  EXPECT_EQ(ins->list_states[kListEdges], kListDetached);
  EXPECT_EQ(eng_attach_result_lists(ins), nullptr) << "the run lists do not exist yet";
  EXPECT_EQ(eng_detach_result_lists(ins), -1);
  EXPECT_EQ(eng_attach_run_lists(ins), 0) << "lists that do not exist are left alone";
  EXPECT_EQ(eng_free_run_lists(ins), 0);
  EXPECT_EQ(ins->list_states[kListZones], kListDetached) << "zone lists stay";
  ASSERT_EQ(eng_lock_zone_lists(ins), 0);
  EXPECT_EQ(pool_count(ins->lists[kListZones]), 1);
  eng_unlock_zone_lists(ins);
  // From here the zone lists are gone and locking them fails. eng_destroy calls the same free
  // again and must cope with lists that no longer exist.
  EXPECT_EQ(eng_free_zone_lists(ins), 0);
  EXPECT_EQ(eng_lock_zone_lists(ins), -1);
  EXPECT_EQ(eng_unlock_zone_lists(ins), -1);
  EXPECT_EQ(eng_destroy(ins), 0);
}

int32_t ZEL_CALL ignore_error(int32_t, int32_t, int32_t) { return 0; }
// The error callback has no context argument, so its reports are collected in a global, which a
// test must clear before relying on it.
std::vector<ErrorReport> g_init_reports;
int32_t ZEL_CALL keep_error(int32_t m, int32_t s, int32_t c) {
  g_init_reports.push_back({m, s, c});
  return 0;
}

// Both init exports hand out the same instance. The folder gets a closing backslash only when it
// lacks one: "C:\data" gains it, "D:\other\" stays as it is.
TEST(InitExports, OneInstanceForTwoInitsAndShutdown) {
  EXPECT_EQ(get_zel_version(), 2049);
  EngineInstance* a = zel7_init(nullptr, "C:\\data", nullptr, ignore_error, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(eng_data_folder()), "C:\\data\\");
  EngineInstance* b = zel6_init(nullptr, "D:\\other\\", nullptr, ignore_error, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::string(eng_data_folder()), "D:\\other\\") << "a second init updates the folder";
  EXPECT_EQ(g_eng.instance, a);
  // Set by hand, without loading a language, so that the return to kNoLanguage can be seen; the
  // same is repeated below for the call without an instance.
  g_eng.current_language = 5;
  EXPECT_EQ(zel7_upset(a), 0);
  EXPECT_EQ(g_eng.instance, nullptr);
  EXPECT_EQ(g_eng.instance_count, 0);
  EXPECT_EQ(g_eng.current_language, kNoLanguage);
  g_eng.current_language = 5;
  EXPECT_EQ(zel6_upset(nullptr), 0) << "no instance: 0";
  EXPECT_EQ(g_eng.current_language, kNoLanguage);
  EXPECT_EQ(eng_cell_live_count(), 0);
  err_set_handler(nullptr);
}

// The callback of the latest init wins even when it is null: the instance stays the same, but
// keep_error gives way to err_default_box.
TEST(InitExports, NullErrorCallbackLeavesTheDefaultBox) {
  EngineInstance* a = zel7_init(nullptr, "", nullptr, keep_error, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(err_get_handler(), keep_error);
  EXPECT_EQ(zel7_init(nullptr, "", nullptr, nullptr, nullptr), a);
  EXPECT_EQ(err_get_handler(), err_default_box);
  // Put back before the shutdown, so that a report made there goes to the vector and not to the
  // default box.
  err_set_handler(keep_error);
  EXPECT_EQ(zel7_upset(a), 0);
  err_set_handler(nullptr);
}

TEST(InitExports, DataFolderThatDoesNotFitIsRefused) {
  g_init_reports.clear();
  // Exactly kDataFolderSize characters, which leaves no room for the terminating zero, let alone
  // the added backslash.
  std::string too_long(kDataFolderSize, 'x');
  EXPECT_EQ(zel7_init(nullptr, too_long.c_str(), nullptr, keep_error, nullptr), nullptr);
  EXPECT_EQ(g_init_reports, (std::vector<ErrorReport>{{kModApi, 0x80, 82}}));
  EXPECT_EQ(g_eng.instance, nullptr) << "nothing made";
  std::string hundred(100, 'y');
  EngineInstance* a = zel7_init(nullptr, hundred.c_str(), nullptr, keep_error, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(eng_data_folder()), hundred + "\\") << "kept whole";
  EXPECT_EQ(zel7_init(nullptr, too_long.c_str(), nullptr, keep_error, nullptr), nullptr);
  EXPECT_EQ(std::string(eng_data_folder()), hundred + "\\") << "the folder in use stays";
  EXPECT_EQ(g_eng.instance, a) << "the instance stays";
  EXPECT_EQ(zel7_upset(a), 0);
  // The folder outlives the instance, so it is emptied here for the tests that follow.
  eng_set_data_folder("");
  err_set_handler(nullptr);
}

}  // namespace
