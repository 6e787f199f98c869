/*
 * Saves and loads whole glyph banks and checks the files written, the banks left behind and the
 * error codes reported. All tests but the last go through the in-memory files of MemFiles, where
 * bytes can be patched and writes made to fail; the last swaps in a channel over stdio. The usual
 * path is to fill bank 0 of one set, save it, load the file into a second set, and compare the two
 * with contents, or with expect_empty_with when the load must fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/banks/bank_file.h"
#include "engine/banks/bank_params.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"

using banktest::MemFiles;
using zeltest::MovingAllocator;

namespace {

// Owns the sets made through make_set and destroys them in TearDown. A test that destroys a set
// itself must also take it out of sets, or TearDown destroys it a second time.
class BankFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    banktest::start(MovingAllocator::table());
  }
  void TearDown() override {
    // The sets go first because their blocks count as live until then; whatever is still counted
    // afterwards was leaked by a load or save.
    for (GlyphBankSet* s : sets) bank_set_destroy(MovingAllocator::table(), s);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    EXPECT_EQ(MemFiles::open_handles(), 0);
    bank_host_install(nullptr);
  }
  GlyphBankSet* make_set() {
    GlyphBankSet* s = bank_set_create(MovingAllocator::table());
    EXPECT_NE(s, nullptr);
    sets.push_back(s);
    return s;
  }
  // A set whose bank 0 holds three glyphs and an index naming them.
  GlyphBankSet* populated() {
    // The node and entry numbers patched in CorruptFilesLeaveBankZeroEmpty depend on exactly these
    // three entries, added in this order. Changing them here changes what those patches hit.
    GlyphBankSet* s = make_set();
    EXPECT_EQ(banktest::add_entry(s->banks, 0, 14, 9, {u"a", u"o"}, 1), 0);
    EXPECT_EQ(banktest::add_entry(s->banks, 0, 20, 40, {u"fi"}, 2), 1);
    EXPECT_EQ(banktest::add_entry(s->banks, 0, 6, 3, {}, 3), 2);
    EXPECT_EQ(banktest::build_index(s->banks, 0), 0);
    return s;
  }
  std::vector<uint8_t>& file(const std::string& name) { return MemFiles::files()[name]; }

  // Everything a load carries over: parameters, entry table, entries, index.
  static std::vector<std::vector<uint8_t>> contents(GlyphBankSet* s) {
    std::vector<std::vector<uint8_t>> out;
    for (int32_t slot : {kSlotParams, kSlotIndexHeader, kSlotNodeKinds, kSlotNodeFirstParams,
                         kSlotNodeSecondParams, kSlotNodeFirstChildren, kSlotNodeSecondChildren,
                         kSlotNodeLeafEntries, kSlotNodeRefCounts})
      out.push_back(banktest::slot_bytes(s->banks, 0, slot));
    int32_t hw = bank_entries_high_water(s->banks, 0);
    // Only the part of the entry table that covers the high-water mark is compared. The rest of
    // the slot depends on the bank's capacity and holds no entries.
    std::vector<uint8_t> et = banktest::slot_bytes(s->banks, 0, kSlotEntryTable);
    out.emplace_back(et.begin(), et.begin() + bank_entry_table_bytes(hw));
    for (int32_t k = 0; k < hw; ++k) out.push_back(banktest::slot_bytes(s->banks, 0, kSlotFirstEntry + k));
    return out;
  }

  // Bank 0 empty, with exactly the parameters it was made with.
  static void expect_empty_with(GlyphBankSet* s, const std::vector<uint8_t>& params) {
    EXPECT_EQ(banktest::slot_bytes(s->banks, 0, kSlotParams), params);
    EXPECT_EQ(bank_entries_high_water(s->banks, 0), 0);
    EXPECT_EQ(bank_entries_used(s->banks, 0), 0);
    std::vector<uint8_t> et = banktest::slot_bytes(s->banks, 0, kSlotEntryTable);
    // 600 here and 6000 below are the defaults of keys 4 and 7, so this helper fits only banks
    // made without overrides of those keys.
    EXPECT_EQ(bank_get_i16(et.data() + kEntryTableCapacity), 600);
    EXPECT_EQ(bank_get_u32(et.data() + kEntryTableTotal), 0u);
    std::vector<uint8_t> h = banktest::slot_bytes(s->banks, 0, kSlotIndexHeader);
    // Root 0 means no tree. The high-water mark of an empty index is 1, not 0, because node 0 is
    // counted although no child or root may name it.
    EXPECT_EQ(bank_get_u16(h.data() + kIndexRoot), 0);
    EXPECT_EQ(bank_get_u16(h.data() + kIndexHighWater), 1);
    EXPECT_EQ(bank_get_u16(h.data() + kIndexCapacity), 6000);
    // A reset entry table is not enough: blocks read before the load failed could still sit in
    // their slots, so each of the 600 entry slots is checked to be free.
    BankTableAccess ta(s->banks, 0);
    for (int32_t k = 0; k < 600; ++k) EXPECT_EQ(bank_slot_state(ta.table(), kSlotFirstEntry + k), kSlotFree);
  }

  zeltest::ErrorCapture errors;
  std::vector<GlyphBankSet*> sets;
};

TEST_F(BankFiles, FreshBankSavesTenBlocksAndLoadsBack) {
  GlyphBankSet* a = make_set();
  ASSERT_EQ(bank_set_save(a, "fresh.bnk"), 0);
  EXPECT_FALSE(MemFiles::exists("fresh.bnk.tmp"));
  const std::vector<uint8_t>& f = file("fresh.bnk");
  ASSERT_GE(f.size(), 12u);
  EXPECT_EQ(bank_get_u32(f.data()), 0x93578642u);
  EXPECT_EQ(bank_get_u32(f.data() + 4), 0u);
  // The directory has one element per entry plus 12, so 12 for a bank without entries, although
  // only ten blocks are written.
  ASSERT_EQ(bank_get_u32(f.data() + 8), 12u);
  const uint32_t sizes[10] = {44, 16, 12, 1, 1, 1, 2, 2, 2, 2};
  // Blocks follow the directory without gaps: the first starts at 12 + 8 * 12 = 108, and the sizes
  // add up to 83, so the file must end at 191. The node tables hold one element each, for node 0.
  uint32_t pos = 12 + 8 * 12;
  for (int b = 0; b < 10; ++b) {
    EXPECT_EQ(bank_get_u32(f.data() + 12 + 8 * b), pos) << "block " << b;
    EXPECT_EQ(bank_get_u32(f.data() + 16 + 8 * b), sizes[b]) << "block " << b;
    pos += sizes[b];
  }
  EXPECT_EQ(f.size(), pos);

  // The loaded bank carries the file's parameters.
  uint8_t* p = bank_param_lock(a->banks, 0);
  // Both values differ from what a new bank gets, which is the current time and 70 for key 8, so
  // finding them in the second set proves that they came from the file.
  bank_put_u32(p, 12345);
  bank_param_put(p, 8, 99);
  bank_param_unlock(a->banks, 0);
  ASSERT_EQ(bank_set_save(a, "fresh.bnk"), 0);
  GlyphBankSet* b = make_set();
  ASSERT_EQ(bank_set_load(b, "fresh.bnk"), 0);
  std::vector<uint8_t> params = banktest::slot_bytes(b->banks, 0, kSlotParams);
  EXPECT_EQ(bank_get_u32(params.data()), 12345u);
  EXPECT_EQ(bank_param_get(params.data(), 8), 99);
  EXPECT_EQ(bank_entries_high_water(b->banks, 0), 0);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(BankFiles, PopulatedBankRoundTripsByteForByte) {
  GlyphBankSet* a = populated();
  ASSERT_EQ(bank_set_save(a, "shapes.bnk"), 0);
  GlyphBankSet* b = make_set();
  ASSERT_EQ(bank_set_load(b, "shapes.bnk"), 0);
  EXPECT_EQ(contents(b), contents(a));
  EXPECT_EQ(bank_entries_next_index(b->banks, 0), 3);
  // Saving the loaded bank writes the same file again.
  std::vector<uint8_t> first = file("shapes.bnk");
  ASSERT_EQ(bank_set_save(b, "again.bnk"), 0);
  // Equal bytes also show that the creation stamp travels with the file and is not renewed by the
  // load or the second save.
  EXPECT_EQ(file("again.bnk"), first);
  EXPECT_EQ(bank_get_u32(first.data() + 8), 3u + 12);
  // A load into a bank that holds entries reads nothing.
  ASSERT_EQ(bank_set_load(b, "fresh-does-not-matter.bnk"), 1);
  EXPECT_EQ(contents(b), contents(a));
  // After clearing, the bank takes a file again.
  ASSERT_EQ(bank_set_clear(b), 0);
  EXPECT_EQ(bank_entries_high_water(b->banks, 0), 0);
  ASSERT_EQ(bank_set_load(b, "again.bnk"), 0);
  EXPECT_EQ(contents(b), contents(a));
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(BankFiles, RefusesOtherKindsKeysAndLargerCapacities) {
  GlyphBankSet* a = populated();
  ASSERT_EQ(bank_set_save(a, "ok.bnk"), 0);
  std::vector<uint8_t> ok = file("ok.bnk");
  // Block 0 sits right after the directory of 3 + 12 entries.
  const size_t params = 12 + 8 * 15;
  struct Case {
    const char* what;
    size_t offset;
    uint16_t value;
    int32_t code;
  };
  // Keys from 4 up are stored at 2 * key, so + 8 is key 4, + 12 key 6, + 14 key 7, + 20 key 10 and
  // + 30 key 15. The capacities are one above this bank's own 600, 2000 and 6000; they are refused
  // although the file holds only three entries, so the stored limit counts and not the use. Offset
  // 0 patches the low half of the signature.
  const Case cases[] = {
      {"another kind of file", 0, 0x8643, 577},
      {"another compatibility key", params + 20, 1, 341},
      {"more entries", params + 8, 601, 341},
      {"more nodes", params + 14, 6001, 341},
      {"larger entry bytes", params + 12, 2001, 341},
      {"a value not accepted", params + 30, 4, 633},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    std::vector<uint8_t> bad = ok;
    bank_put_u16(bad.data() + c.offset, c.value);
    file("bad.bnk") = bad;
    GlyphBankSet* b = make_set();
    std::vector<uint8_t> own = banktest::slot_bytes(b->banks, 0, kSlotParams);
    EXPECT_EQ(bank_set_load(b, "bad.bnk"), -1);
    EXPECT_TRUE(errors.has_code(c.code));
    EXPECT_TRUE(errors.has_code(705));
    // A clash with the bank's own parameters reports 341 and then also 633; a value outside its
    // accepted range reports 633 without needing 341.
    if (c.code == 341) {
      EXPECT_TRUE(errors.has_code(633));
    }
    expect_empty_with(b, own);
  }
  errors.clear();
  GlyphBankSet* b = make_set();
  EXPECT_EQ(bank_set_load(b, "missing.bnk"), -1);
  EXPECT_TRUE(errors.has_code(577));

  // A bank made with a smaller capacity refuses the file; one with key 10 = 1 too.
  banktest::set_overrides({{4, 2}});
  // Overrides take effect when a set is created, so each set_overrides call must come before the
  // make_set it is meant for.
  GlyphBankSet* small = make_set();
  EXPECT_EQ(bank_set_load(small, "ok.bnk"), -1);
  banktest::set_overrides({{10, 1}});
  GlyphBankSet* other = make_set();
  errors.clear();
  EXPECT_EQ(bank_set_load(other, "ok.bnk"), -1);
  EXPECT_TRUE(errors.has_code(633));
  // And it loads into a bank with larger capacities, which keeps its own.
  banktest::set_overrides({{4, 700}, {7, 7000}});
  GlyphBankSet* big = make_set();
  ASSERT_EQ(bank_set_load(big, "ok.bnk"), 0);
  std::vector<uint8_t> et = banktest::slot_bytes(big->banks, 0, kSlotEntryTable);
  // The bank keeps 700 and 7000 although the file says 600 and 6000: loading must not shrink the
  // tables to the file's limits.
  EXPECT_EQ(bank_get_i16(et.data() + kEntryTableCapacity), 700);
  std::vector<uint8_t> h = banktest::slot_bytes(big->banks, 0, kSlotIndexHeader);
  EXPECT_EQ(bank_get_u16(h.data() + kIndexCapacity), 7000);
}

// Corruptions of a valid file that a load must refuse, each leaving bank 0 empty with its
// own parameters.
TEST_F(BankFiles, CorruptFilesLeaveBankZeroEmpty) {
  GlyphBankSet* a = populated();
  ASSERT_EQ(bank_set_save(a, "ok.bnk"), 0);
  const std::vector<uint8_t> ok = file("ok.bnk");
  // Gives the file offset of block b, taken from its directory pair: the offset is the first of
  // the pair's two 32-bit values.
  auto block = [&](int b) { return bank_get_u32(ok.data() + 12 + 8 * b); };
  // Blocks: 0 params, 1 entry table, 2-4 entries, 5 index header, 6-8 byte tables,
  // 9 first children, 10 second children, 11 leaf entries, 12 reference counts.
  const uint32_t et = block(1), e0 = block(2), ih = block(5), kinds = block(6), first = block(9),
                 second = block(10), leaves = block(11), refs = block(12);
  struct Case {
    const char* what;
    uint32_t offset;
    int width;  // 1, 2 or 4 bytes; 0 truncates the file at offset; 128 fills 128 bytes
    uint32_t value;
    int32_t code;
  };
  // Node tables are indexed by node number, so first + 2 is the 16-bit child of node 1, second + 4
  // that of node 2, and kinds + 3 the one-byte kind of node 3. Limits are missed by as little as
  // possible: with entries 0 to 2, a leaf naming entry 3 is the first wrong one. Damage to the
  // table or entries reports 649, damage to the index 477.
  const Case cases[] = {
      {"truncated in an entry", e0 + 100, 0, 0, 649},
      {"truncated in the index", refs + 1, 0, 0, 477},
      {"directory count beyond any bank", 8, 4, 0x7FFFFFFF, 577},
      {"high-water beyond the table block", et + kEntryTableHighWater, 2, 4, 649},
      {"negative used count", et + kEntryTableUsed, 2, 0xFFFF, 649},
      {"total that does not match", et + kEntryTableTotal, 4, 5, 649},
      {"free list on a present entry", et + kEntryTableFreeHead, 2, 0, 649},
      {"entry size below a header", et + kEntryTableRecords, 2, 100, 649},
      {"entry data length not its size", e0 + kEntryDataLength, 2, 1000, 649},
      {"entry height not its data", e0 + kEntryHeight, 2, 11, 649},
      {"entry with nine alternatives", e0 + kEntryCount, 1, 9, 649},
      {"entry text without terminator", e0 + kEntryText, 128, 'x', 649},
      {"index high-water zero", ih + kIndexHighWater, 2, 0, 477},
      {"index root beyond the nodes", ih + kIndexRoot, 2, 6, 477},
      {"visit stamp out of range", ih + kIndexStamp, 2, 65000, 477},
      {"unknown node kind", kinds + 1, 1, 6, 477},
      {"child beyond the nodes", first + 2, 2, 6, 477},
      {"child naming node 0", second + 2, 2, 0, 477},
      {"cycle below the root", second + 4, 2, 1, 477},
      {"leaf naming no entry", leaves + 2 * 3, 2, 3, 477},
      {"leaf naming a negative entry", leaves + 2 * 3, 2, 0xFFFF, 477},
      {"leaf with fewer references than parents", refs + 2 * 4, 2, 0, 477},
      {"free list through a used node", ih + kIndexFreeHead, 2, 1, 477},
      {"child naming a free node", kinds + 3, 1, 0, 477},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    std::vector<uint8_t> bad = ok;
    if (c.width == 0) bad.resize(c.offset);
    if (c.width == 1) bad[c.offset] = static_cast<uint8_t>(c.value);
    if (c.width == 2) bank_put_u16(bad.data() + c.offset, static_cast<uint16_t>(c.value));
    if (c.width == 4) bank_put_u32(bad.data() + c.offset, c.value);
    // Filling 128 bytes with 'x' leaves no zero 16-bit unit, so a search for the text's end finds
    // none within them.
    if (c.width == 128) std::fill(bad.begin() + c.offset, bad.begin() + c.offset + 128, c.value);
    file("bad.bnk") = bad;
    GlyphBankSet* b = make_set();
    std::vector<uint8_t> own = banktest::slot_bytes(b->banks, 0, kSlotParams);
    EXPECT_EQ(bank_set_load(b, "bad.bnk"), -1);
    EXPECT_TRUE(errors.has_code(c.code));
    expect_empty_with(b, own);
    bank_set_destroy(MovingAllocator::table(), b);
    // The set just destroyed is the last one pushed, so this keeps TearDown from destroying it
    // again.
    sets.pop_back();
  }
}

TEST_F(BankFiles, FailedSaveKeepsThePreviousFile) {
  GlyphBankSet* a = populated();
  ASSERT_EQ(bank_set_save(a, "keep.bnk"), 0);
  const std::vector<uint8_t> before = file("keep.bnk");
  // The fourth entry makes the new contents differ from the saved ones, so a save that touched
  // keep.bnk too early would show in the comparison with before.
  ASSERT_EQ(banktest::add_entry(a->banks, 0, 10, 10, {u"z"}, 9), 3);
  ASSERT_EQ(banktest::build_index(a->banks, 0), 0);
  for (int64_t at : {int64_t{0}, int64_t{5}, int64_t{200}, int64_t{900}, int64_t{2500}}) {
    SCOPED_TRACE(at);
    errors.clear();
    MemFiles::fail_write_at(at);
    EXPECT_EQ(bank_set_save(a, "keep.bnk"), -1);
    // The failure is switched off before the checks, so it cannot reach a later save.
    MemFiles::fail_write_at(-1);
    EXPECT_TRUE(errors.has_code(709));
    EXPECT_EQ(file("keep.bnk"), before);
    EXPECT_FALSE(MemFiles::exists("keep.bnk.tmp"));
  }
  errors.clear();
  // Here the writing succeeds and only the last step fails, so removal of the finished temporary
  // file is checked on its own.
  MemFiles::fail_replace(true);
  EXPECT_EQ(bank_set_save(a, "keep.bnk"), -1);
  EXPECT_TRUE(errors.has_code(709));
  EXPECT_EQ(file("keep.bnk"), before);
  EXPECT_FALSE(MemFiles::exists("keep.bnk.tmp"));
  MemFiles::fail_replace(false);
  ASSERT_EQ(bank_set_save(a, "keep.bnk"), 0);
  // Confirms that the comparisons above could have failed: a save that goes through does change
  // the file.
  EXPECT_NE(file("keep.bnk"), before);
}

TEST_F(BankFiles, LoadAndSaveSurviveEveryAllocationFailure) {
  GlyphBankSet* a = populated();
  ASSERT_EQ(bank_set_save(a, "ok.bnk"), 0);
  GlyphBankSet* b = make_set();
  std::vector<uint8_t> own = banktest::slot_bytes(b->banks, 0, kSlotParams);
  // Each round lets the load get one allocation further before it fails, until a round needs fewer
  // than n + 1 and succeeds. If a load made five, rounds 0 to 4 would fail and round 5 would end
  // the loop.
  for (int32_t n = 0;; ++n) {
    MovingAllocator::fail_at(n);
    int32_t rc = bank_set_load(b, "ok.bnk");
    MovingAllocator::fail_at(-1);
    if (rc == 0) break;
    // The same bank is used for all rounds, so a failed load that left anything behind would make
    // the next one return 1 and stop the test here.
    ASSERT_EQ(rc, -1);
    expect_empty_with(b, own);
  }
  EXPECT_EQ(contents(b), contents(a));
  for (int32_t n = 0;; ++n) {
    MovingAllocator::fail_at(n);
    int32_t rc = bank_set_save(b, "ok.bnk");
    MovingAllocator::fail_at(-1);
    if (rc == 0) break;
    // A save that runs out of memory must also remove its temporary file, or never create one.
    EXPECT_FALSE(MemFiles::exists("ok.bnk.tmp"));
  }
}

// Through real files: the platform's replace puts the new file in the old one's place.
std::vector<uint8_t> read_disk(const std::string& path) {
  std::vector<uint8_t> out;
  // A file that cannot be opened reads as empty, which the test below uses to see that no
  // temporary file is left.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int, so that the byte 255 stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return out;
}

FILE* g_disk[8];
int32_t d_open(int32_t type, int32_t kind, const char* name) {
  // Handles start at 1 because 0 means no file in a BankFileChannel; element 0 stays unused, which
  // leaves room for seven open files.
  for (int32_t h = 1; h < 8; ++h)
    if (!g_disk[h]) {
      g_disk[h] = std::fopen(name, kind == 1 ? "rb" : "wb");
      return g_disk[h] ? h : 0;
    }
  return 0;
}
int32_t d_read(int32_t h, void* b, int32_t n) { return static_cast<int32_t>(std::fread(b, 1, n, g_disk[h])); }
int32_t d_write(int32_t h, const void* b, int32_t n) {
  return static_cast<int32_t>(std::fwrite(b, 1, n, g_disk[h]));
}
int32_t d_tell(int32_t h) { return static_cast<int32_t>(std::ftell(g_disk[h])); }
int32_t d_rewind(int32_t h) { return std::fseek(g_disk[h], 0, SEEK_SET); }
int32_t d_close(int32_t h) {
  int32_t rc = std::fclose(g_disk[h]);
  // Cleared even when fclose reports an error, since the stream may not be used after fclose
  // either way.
  g_disk[h] = nullptr;
  return rc;
}
const BankFileChannel kDisk = {d_open, d_read, d_write, d_tell, d_rewind, d_close,
                               bank_platform_replace, bank_platform_remove};

TEST_F(BankFiles, DiskFilesAreReplacedWhole) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  std::string path = std::string(dir ? dir : ".") + "/bank_file_test.bnk";
  // With null params, this host falls back to the engine's own override list. The sets are
  // therefore made under banktest::install, and this host is installed only around saves and
  // loads.
  BankHost host{MovingAllocator::table(), nullptr, &kDisk};
  banktest::install(MovingAllocator::table());
  GlyphBankSet* a = populated();
  GlyphBankSet* empty = make_set();
  bank_host_install(&host);
  ASSERT_EQ(bank_set_save(empty, path.c_str()), 0);
  std::vector<uint8_t> small = read_disk(path);
  ASSERT_EQ(bank_set_save(a, path.c_str()), 0);  // replaces an existing file
  // The larger file is written over the smaller one, so the size check shows that the replace step
  // also works when the target exists.
  std::vector<uint8_t> big = read_disk(path);
  EXPECT_GT(big.size(), small.size());
  EXPECT_TRUE(read_disk(path + ".tmp").empty());
  banktest::install(MovingAllocator::table());
  GlyphBankSet* b = make_set();
  bank_host_install(&host);
  ASSERT_EQ(bank_set_load(b, path.c_str()), 0);
  EXPECT_EQ(contents(b), contents(a));
  std::remove(path.c_str());
  banktest::install(MovingAllocator::table());
}

}  // namespace
