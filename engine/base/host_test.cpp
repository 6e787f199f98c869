#include "engine/base/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/record_pool.h"
#include "engine/testing/counting_host.h"
#include "engine/testing/error_capture.h"

using zeltest::CountingHost;
using zeltest::ErrorCapture;
using zeltest::ErrorReport;

namespace {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingHost::reset();
    eng_set_host_callbacks(CountingHost::table());
  }
  // The counts are read while the counting host is still installed. EXPECT carries on after a
  // failure, so the callbacks are cleared either way.
  void TearDown() override {
    EXPECT_EQ(eng_cell_live_count(), 0);
    EXPECT_EQ(CountingHost::live_blocks(), 0) << "host blocks leaked";
    eng_set_host_callbacks(nullptr);
  }
};

TEST_F(HostTest, CellsAreHandlesNotAddresses) {
  ErrorCapture cap;
  MemCell a = kEmptyCell, b = kEmptyCell;
  // A successful alloc answers the size asked for. For size 0 that is also the failure answer, so
  // for b the proof of success is that the handle is no longer kEmptyCell.
  ASSERT_EQ(eng_mem_cell_alloc(&a, 16), 16);
  ASSERT_EQ(eng_mem_cell_alloc(&b, 0), 0) << "an empty block is still a block";
  EXPECT_NE(a, kEmptyCell);
  EXPECT_NE(b, kEmptyCell);
  EXPECT_NE(a, b);
  auto* p = static_cast<char*>(eng_mem_cell_lock(&a));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "0123456789abcdef", 16);
  EXPECT_EQ(eng_mem_cell_unlock(&a), 0);
  // Growth may move the bytes, so the cell is locked anew instead of using the first address
  // again.
  ASSERT_EQ(eng_mem_cell_realloc(&a, 4096), 4096);
  p = static_cast<char*>(eng_mem_cell_lock(&a));
  EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
  MemCell stale = a;
  // The lock taken after the realloc is still held here, and free must succeed all the same. It
  // also empties the caller's variable, which is why the old handle was copied to stale first.
  EXPECT_EQ(eng_mem_cell_free(&a), 0);
  EXPECT_EQ(a, kEmptyCell);
  EXPECT_EQ(eng_mem_cell_lock(&stale), nullptr) << "a freed cell does not lock";
  MemCell c = kEmptyCell;
  ASSERT_EQ(eng_mem_cell_alloc(&c, 8), 8);
  EXPECT_NE(c, stale) << "a reused slot gets a new handle";
  EXPECT_EQ(eng_mem_cell_lock(&stale), nullptr);
  EXPECT_EQ(eng_cell_free(&c), 0);
  EXPECT_EQ(eng_cell_free(&b), 0);
  EXPECT_TRUE(cap.reports().empty());
}

TEST_F(HostTest, CellFailures) {
  ErrorCapture cap;
  MemCell empty = kEmptyCell;
  EXPECT_EQ(eng_mem_cell_realloc(&empty, 10), 0);
  EXPECT_EQ(empty, kEmptyCell);
  EXPECT_EQ(eng_mem_cell_free(&empty), -1);
  // Fails the next host allocation once, so the same alloc succeeds when it is repeated.
  CountingHost::fail_at(0);
  MemCell c = kEmptyCell;
  EXPECT_EQ(eng_mem_cell_alloc(&c, 10), 0);
  EXPECT_EQ(c, kEmptyCell);
  ASSERT_EQ(eng_mem_cell_alloc(&c, 10), 10);
  MemCell before = c;
  CountingHost::fail_at(0);
  EXPECT_EQ(eng_mem_cell_realloc(&c, 100), 0);
  EXPECT_EQ(c, before) << "a failed realloc keeps the cell";
  EXPECT_NE(eng_mem_cell_lock(&c), nullptr);
  EXPECT_EQ(eng_mem_cell_free(&c), 0);
  // One report for each of the four failures, in call order: realloc of an empty cell, free of an
  // empty cell, failed alloc, failed realloc.
  const std::vector<ErrorReport> want = {
      {kModFrame, kSevError, 258}, {kModFrame, kSevError, 262}, {kModFrame, kSevError, 256}, {kModFrame, kSevError, 259}};
  EXPECT_EQ(cap.reports(), want);
}

TEST_F(HostTest, CellTableGrowthFailureLosesNothing) {
  ErrorCapture cap;
  // The first cell also makes the handle table: a failure there frees the block again.
  CountingHost::fail_at(1);
  MemCell c = kEmptyCell;
  EXPECT_EQ(eng_mem_cell_alloc(&c, 10), 0);
  EXPECT_EQ(c, kEmptyCell);
  EXPECT_TRUE(cap.has_code(256));
  std::vector<MemCell> cells(1000, kEmptyCell);
  for (MemCell& x : cells) ASSERT_EQ(eng_mem_cell_alloc(&x, 4), 4);
  EXPECT_EQ(eng_cell_live_count(), 1000);
  for (MemCell& x : cells) ASSERT_EQ(eng_mem_cell_free(&x), 0);
}

TEST_F(HostTest, PoolsRunOnTheEngineCells) {
  // Ten records in steps of 4 take the capacity from 4 to 8 to 12, so the pool also reallocates
  // its locked data cell twice through the engine's table.
  RecordPool* p = pool_create(eng_cell_table(), 4, 8);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(pool_insert(p, kPoolAppend), i);
  MemCell cell;
  ASSERT_EQ(pool_detach(p, &cell), 0);
  RecordPool* q = pool_attach(eng_cell_table(), cell);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(pool_count(q), 10);
  EXPECT_EQ(pool_destroy(q), 0);
}

TEST_F(HostTest, PointerMemory) {
  ErrorCapture cap;
  void* p = eng_mem_alloc(10);
  ASSERT_NE(p, nullptr);
  p = eng_mem_realloc(p, 100);
  ASSERT_NE(p, nullptr);
  CountingHost::fail_at(0);
  // The result is not stored in p, because a failed realloc must leave the old block valid for the
  // free below.
  EXPECT_EQ(eng_mem_realloc(p, 1000), nullptr);
  CountingHost::fail_at(0);
  EXPECT_EQ(eng_mem_alloc(10), nullptr);
  EXPECT_EQ(eng_mem_free(p), 0);
  EXPECT_EQ(cap.reports(), (std::vector<ErrorReport>{{kModFrame, kSevError, 259}, {kModFrame, kSevError, 256}}));
}

// A host whose file functions answer what a case asks.
struct FakeFiles {
  // Static, because the host table holds plain function pointers that carry no object; the case
  // lambdas set the answers just before the call.
  static int32_t open_result, close_result, read_result, write_result, seek_result, tell_result;
  static uint32_t seen_user;
  static int32_t ZEL_CALL open(int32_t, int32_t, const char*, uint32_t user) {
    seen_user = user;
    return open_result;
  }
  static int32_t ZEL_CALL close(int32_t) { return close_result; }
  static int32_t ZEL_CALL read(int32_t, void*, int32_t) { return read_result; }
  static int32_t ZEL_CALL write(int32_t, const void*, int32_t) { return write_result; }
  static int32_t ZEL_CALL seek(int32_t, int32_t, int32_t) { return seek_result; }
  static int32_t ZEL_CALL tell(int32_t) { return tell_result; }
};
int32_t FakeFiles::open_result, FakeFiles::close_result, FakeFiles::read_result, FakeFiles::write_result,
    FakeFiles::seek_result, FakeFiles::tell_result;
uint32_t FakeFiles::seen_user;

TEST(FileAdapters, ResultsAndReports) {
  HostCallbackTable t = *CountingHost::table();
  t.open = FakeFiles::open;
  t.close = FakeFiles::close;
  t.read = FakeFiles::read;
  t.write = FakeFiles::write;
  t.seek = FakeFiles::seek;
  t.tell = FakeFiles::tell;
  t.user = 0xABCD;
  eng_set_host_callbacks(&t);
  ErrorCapture cap;
  char buf[8] = {};
  // A plain read of 5 out of 8 bytes passes without a report, but a shape read of 2 out of 8
  // reports 338. A short write is an error on both paths and becomes -1.
  struct Case {
    const char* what;
    int32_t (*call)();
    int32_t want;
    int32_t code;  // -1 for none
  } cases[] = {
      {"open", [] { FakeFiles::open_result = 7; return eng_file_open(7, 0, "x"); }, 7, -1},
      {"open fails", [] { FakeFiles::open_result = 0; return eng_file_open(7, 0, "x"); }, 0, 288},
      {"close", [] { FakeFiles::close_result = 0; return eng_file_close(7); }, 0, -1},
      {"close fails", [] { FakeFiles::close_result = 3; return eng_file_close(7); }, -1, 289},
      {"read", [] { FakeFiles::read_result = 5; char b[8]; return eng_file_read(7, b, 8); }, 5, -1},
      {"read fails", [] { FakeFiles::read_result = -4; char b[8]; return eng_file_read(7, b, 8); }, -4, 290},
      {"fread order", [] { FakeFiles::read_result = 8; char b[8]; return eng_fread(b, 8, 7); }, 8, -1},
      {"write", [] { FakeFiles::write_result = 8; return eng_file_write(7, "abcdefgh", 8); }, 8, -1},
      {"short write", [] { FakeFiles::write_result = 3; return eng_file_write(7, "abcdefgh", 8); }, -1, 291},
      {"seek", [] { FakeFiles::seek_result = 0; return eng_fseek_set(4, 7); }, 0, -1},
      {"seek fails", [] { FakeFiles::seek_result = -1; return eng_file_seek(7, 4, 0); }, -1, 292},
      {"tell", [] { FakeFiles::tell_result = 12; return eng_file_tell(7); }, 12, -1},
      {"tell fails", [] { FakeFiles::tell_result = -3; return eng_file_tell(7); }, -1, 293},
      {"shape type", [] { return eng_shape_file_open(3, 1, "x"); }, 0, 336},
      {"shape kind", [] { return eng_shape_file_open(1, 3, "x"); }, 0, 337},
      {"shape open", [] { FakeFiles::open_result = 19; return eng_shape_file_open(1, 2, "x"); }, 19, -1},
      {"shape short read", [] { FakeFiles::read_result = 2; char b[8]; return eng_shape_file_read(19, b, 8); }, 2, 338},
      {"shape short write", [] { FakeFiles::write_result = 2; return eng_shape_file_write(19, "abcdefgh", 8); }, -1,
       291},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cap.clear();
    EXPECT_EQ(c.call(), c.want);
    if (c.code < 0)
      EXPECT_TRUE(cap.reports().empty());
    else
      EXPECT_TRUE(cap.has_code(c.code));
  }
  // seen_user keeps the value from the latest open, here the "shape open" case, so this checks the
  // shape path.
  EXPECT_EQ(FakeFiles::seen_user, 0xABCDu) << "the user value goes to every open";
  cap.clear();
  // A short shape write is reported twice, as 291 and then as 339. The table looks for one code
  // per case, so the full list is compared here.
  FakeFiles::write_result = 2;
  eng_shape_file_write(19, buf, 8);
  EXPECT_EQ(cap.reports(), (std::vector<ErrorReport>{{kModFrame, kSevError, 291}, {kModFrame, kSevError, 339}}));
  eng_set_host_callbacks(nullptr);
}

TEST(BankDefaults, OverrideList) {
  uint16_t list[16];
  // Filled with 0xFF so that the two zeros that end the expected list must have been written by
  // the call.
  std::memset(list, 0xFF, sizeof list);
  EXPECT_EQ(eng_bank_default_params(3, list), 0);
  const uint16_t want[] = {4, 600, 7, 6000, 6, 2000, 5, 500, 17, 1, 19, 9, 20, 2, 0, 0};
  EXPECT_EQ(std::memcmp(list, want, sizeof want), 0);
}

}  // namespace
