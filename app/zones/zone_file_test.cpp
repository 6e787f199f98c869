// Layout files: the text form written and read back (order, merging, every kind of bad line),
// failures that keep the zones and the previous file, and the binary form unpacked again by a
// reader of the test's own.
#include "app/zones/zone_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#ifndef _WIN32
#include <dirent.h>
#include <sys/resource.h>

#include <csignal>
#endif

#include "app/images/rle_codecs.h"
#include "app/zones/zone_edit.h"
#include "app/zones/zone_test_util.h"

namespace {

using namespace ztest;

// Saves and loads layouts through real files in the temporary folder and compares the global zone
// table before and after. The text form is checked against its exact bytes and then against tables
// of damaged input; failed loads and saves must leave both the table and the earlier file as they
// were. The binary form is decoded by a small reader in the test, which shares only the PackBits
// decoder and a few constants with the program. Since the table is global, a test that loads takes
// its copy of the zones first.
std::string temp_name(const char* leaf) {
  const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
  if (!dir) dir = std::getenv("TEMP");
#endif
  return std::string(dir ? dir : "/tmp") + "/glyphora_zf_" + leaf;
}

// Binary mode keeps the line ends exactly as given on every platform. The stream is a temporary,
// so the file is closed when the statement ends and can be loaded at once.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Layout : public ZoneFixture {
 protected:
  // Runs after a failed assertion too. A test that uses a new file name must add it to this list,
  // or the file stays behind.
  void TearDown() override {
    for (const char* leaf : {"a.wdw", "b.wdw"}) std::remove(temp_name(leaf).c_str());
    ZoneFixture::TearDown();
  }
  // Holds copies, so a list taken before a reset can be compared with the table after loading.
  // Equality needs the same vertex order, and comparing lists also needs the same table order.
  struct Zone {
    int32_t type;
    int32_t order;
    Coords c;
    bool operator==(const Zone& o) const { return type == o.type && order == o.order && c == o.c; }
  };
  static std::vector<Zone> zones() {
    std::vector<Zone> z;
    for (int32_t i = 0; i < n(); ++i) z.push_back({ze_read(g_zone_table, i).type, ze_read(g_zone_table, i).order, outline(i)});
    return z;
  }
};

TEST_F(Layout, TextFormWrittenInOrderAndReadBack) {
  // Added in table order with order numbers 2, 0 and 1, so the file must list them by order number
  // and not by index.
  add({100, 100, 200, 200}, 0, 2);
  add({300, 100, 400, 150, 350, 200}, 1, 0);
  add({500, 100, 600, 200}, 2, 1);
  const std::string a = temp_name("a.wdw");
  ASSERT_EQ(zf_save_text(a.c_str()), 0);
  EXPECT_EQ(read_all(a),
            "WDW ASCII 3\r\n"
            " GRAPHIC 3 0\r\n  300 100\r\n  400 150\r\n  350 200\r\n"
            " TABLE 2 1\r\n  500 100\r\n  600 200\r\n"
            " TEXT 2 2\r\n  100 100\r\n  200 200\r\n");
  const auto saved = zones();
  ASSERT_EQ(zt_init(0), 0);
  // A stray zone that the load has to clear; if it survived, the comparison below would find four
  // zones.
  add({0, 0, 10, 10});
  ASSERT_EQ(zf_load(a.c_str()), 0);
  check();
  // Zones get their index in file order, so the one saved first comes back last.
  const std::vector<Zone> want = {saved[1], saved[2], saved[0]};
  EXPECT_EQ(zones(), want);
}

TEST_F(Layout, ReadingSkipsWhatItCannotRead) {
  // The first line has 9 + 170 characters before its CR LF. A read takes 178, leaving one blank
  // and the line end as the next line; that has no two numbers, so the zone ends early and the
  // points after it are stray lines.
  const std::string long_line = " TEXT 2 0" + std::string(170, ' ') + "\r\n  5 5\r\n  9 9\r\n";  // past 178
  // Several expected values come from the reader's arithmetic. An order number above the zone
  // count becomes count + 1, so the 3 in "TEXT,2,3" is read as 1 in an empty table. Coordinates
  // wrap at 16 bits: 65536 65537 becomes 0 1. The junk case passes its length of 26 because the
  // text holds a zero byte, and that byte ends the line for the field splitter.
  struct Case {
    const char* what;
    std::string text;
    std::vector<Zone> want;
  } cases[] = {
      {"lower-case header, count unused", "wdw ascii 0\n TEXT 2 1\n  0 0\n  10 10\n", {{0, 1, {0, 0, 10, 10}}}},
      {"short record dropped, next read", "WDW ASCII 2\n TEXT 2 1\n  0 0\n GRAPHIC 2 0\n  20 20\n  30 30\n",
       {{1, 0, {20, 20, 30, 30}}}},
      {"overlapping TEXT merged", "WDW ASCII 2\n TEXT 2 1\n  0 0\n  10 10\n TEXT 2 2\n  5 5\n  15 15\n",
       {{0, 0, {0, 0, 10, 5, 15, 15, 5, 10}}}},
      {"GRAPHIC over TEXT kept apart", "WDW ASCII 2\n TEXT 2 1\n  0 0\n  10 10\n GRAPHIC 2 0\n  5 5\n  15 15\n",
       {{0, 1, {0, 0, 10, 10}}, {1, 0, {5, 5, 15, 15}}}},
      {"TEXT inside TEXT dropped", "WDW ASCII 2\n TEXT 2 1\n  0 0\n  10 10\n TEXT 2 0\n  2 2\n  5 5\n",
       {{0, 1, {0, 0, 10, 10}}}},
      {"TEXT round TEXT replaces it", "WDW ASCII 2\n TEXT 2 1\n  2 2\n  5 5\n TEXT 2 0\n  0 0\n  10 10\n",
       {{0, 0, {0, 0, 10, 10}}}},
      {"commas between numbers", "WDW ASCII 1\n TEXT,2,3\n  0,0\n  10,10\n", {{0, 1, {0, 0, 10, 10}}}},
      {"no order number", "WDW ASCII 1\n table 2\n  0 0\n  10 10\n", {{2, 0, {0, 0, 10, 10}}}},
      {"field zone without a type", "WDW ASCII 1\n TQ 2 1 name \n  0 0\n  10 10\n", {}},
      {"unknown words and stray points", "WDW ASCII 1\n PICTURE 2 1\n  0 0\n  10 10\n garbage\n", {}},
      {"one point: empty", "WDW ASCII 1\n TEXT 1 1\n  0 0\n TEXT 2 0\n  0 0\n  4 4\n", {{0, 0, {0, 0, 4, 4}}}},
      {"over 512 points dropped after them",
       "WDW ASCII 1\n TEXT 513 1\n" + [] {
         // Builds 513 points, one over the limit. The reader must still consume all of them, or
         // the record that follows would not be reached in step.
         std::string s;
         for (int k = 0; k < 513; ++k) s += "  " + std::to_string(k) + " 0\n";
         return s;
       }() + " TEXT 2 0\n  0 0\n  4 4\n",
       {{0, 0, {0, 0, 4, 4}}}},
      {"huge point count, file ends", "WDW ASCII 1\n TEXT 30000 1\n  0 0\n  4 4\n", {}},
      {"numbers past 16 bits wrap", "WDW ASCII 1\n TEXT 2 1\n  65536 65537\n  65546 65547\n", {{0, 1, {0, 1, 10, 11}}}},
      // Mended: the spike up x = 300 turns back through a zero-length edge, which the
      // self-crossing test does not see; the outline is read without it.
      {"spike through a zero-length edge", "WDW ASCII 1\n TEXT 3 0\n  10 50\n  300 1\n  300 120\n",
       {{0, 0, {10, 50, 300, 120}}}},
      {"self-crossing outline dropped", "WDW ASCII 1\n TEXT 4 1\n  0 0\n  10 10\n  5 5\n  15 15\n", {}},
      {"long line goes on as the next", "WDW ASCII 1\n" + long_line, {}},
      {"binary junk", std::string("WDW ASCII 1\n\x01\x02\xff TEXT\0 2 1\n", 26), {}},
  };
  const std::string a = temp_name("a.wdw");
  for (const auto& k : cases) {
    write_text(a, k.text);
    ASSERT_EQ(zt_init(0), 0);
    // Loading answers 0 even when no zone could be read; only the table shows what was skipped.
    ASSERT_EQ(zf_load(a.c_str()), 0) << k.what;
    check();
    EXPECT_EQ(zones(), k.want) << k.what;
  }
}

TEST_F(Layout, FailuresKeepTheZonesAndThePreviousFile) {
  add({0, 0, 10, 10}, 0, 1, 4);
  // A full copy of the table, so that a change in any byte shows and not just one in the zone
  // count.
  const ZoneTable before = *g_zone_table;
  // The folder does not exist, so opening for reading fails, and so does a save, whose temporary
  // file would go into that same folder.
  const std::string a = temp_name("a.wdw"), missing = temp_name("no/such/folder.wdw");
  // The binary form is no text layout; no file and no name are refused (mended: the zones stay).
  ASSERT_EQ(zf_save_binary(a.c_str()), 0);
  const struct {
    const char* name;
    int32_t code;
  } cases[] = {{a.c_str(), -1}, {missing.c_str(), -3}, {"", -5}, {nullptr, -5}};
  for (const auto& k : cases) {
    // Emptied before each load so that anything recorded afterwards comes from this call.
    rec().engine.clear();
    EXPECT_EQ(zf_load(k.name), k.code);
    EXPECT_EQ(std::memcmp(before.bytes, g_zone_table->bytes, kZoneTableBytes), 0) << k.code;
    EXPECT_TRUE(rec().engine.empty());
  }
  EXPECT_EQ(zf_save_text(missing.c_str()), -1);
  EXPECT_EQ(zf_save_binary(missing.c_str()), -1);

#ifndef _WIN32
  // A disk that fills up: the save answers -1, the previous layout stays whole, no temporary
  // file is left (the close alone used to be checked, so a truncated layout passed as saved).
  const std::string b = temp_name("b.wdw");
  ASSERT_EQ(zf_save_text(b.c_str()), 0);
  const std::string previous = read_all(b);
  // Adds 249 narrow zones, each 1 wide and 3 apart so that they do not overlap. The text then runs
  // to thousands of bytes, far over the limit set below.
  for (int k = 1; k < 250; ++k) add({int16_t(20 + 3 * k), 0, int16_t(21 + 3 * k), 2});
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the size limit raises SIGXFSZ, which ends the process by default; ignored, it turns
  // into a failed write. It must be ignored before the limit is lowered and restored only after
  // the limit is back.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 200;
  setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept and checked later, so that the limit is already lifted when a failure
  // message is written.
  const int32_t saved = zf_save_text(b.c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(saved, -1);
  EXPECT_EQ(read_all(b), previous);
  // A result of 0 from rfind at position 0 means the name starts with the temporary prefix, so any
  // such entry in the folder is a leftover.
  const std::string folder = b.substr(0, b.find_last_of('/')), temp_start = "~glyphora_zf_b.wdw.";
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) EXPECT_NE(std::string(e->d_name).rfind(temp_start, 0), 0u) << e->d_name;
    closedir(d);
  }
  std::remove(b.c_str());
#endif
}

// ---- the binary form, read back by the test ----

struct Unpacked {
  int32_t length = 0;
  int32_t blocks = 0;
  std::vector<uint8_t> stream;
  std::vector<uint8_t> table;
  bool magics = false;
};

// Each char is made unsigned first, since a signed one would spread its sign bit into the high
// byte. The bytes 0x01 0x79 give 377.
uint16_t be16(const std::string& s, size_t at) { return uint16_t((uint8_t(s[at]) << 8) | uint8_t(s[at + 1])); }

// Walks the file in the order it was written: magic, length, packed blocks, magic, then the zone
// block between its own two magics. It does not stop at a wrong marker but gathers the verdict in
// `magics`.
Unpacked unpack(const std::string& s) {
  Unpacked u;
  const std::string magic1("\x36\xB2\xE6\xCA", 4), magic2("\x64\x3C\x63\xEA", 4);
  bool ok = s.compare(0, 4, magic1) == 0;
  u.length = be16(s, 4);
  size_t at = 6;
  // 6400 is 25 blocks of 256 bytes. The loop also ends at the end of the file, or when a block
  // does not use up exactly its stated packed length.
  while (u.stream.size() < 6400 && at + 2 <= s.size()) {
    const uint16_t packed = be16(s, at);
    at += 2;
    uint8_t block[256];
    int32_t width = 256 * 8;
    if (ras_packbits_decode(reinterpret_cast<const uint8_t*>(s.data() + at), 0, packed * 8, block, 0, &width, nullptr) !=
        packed * 8)
      break;
    // Exclusive or with the same byte a second time restores the original.
    for (uint8_t b : block) u.stream.push_back(uint8_t(b ^ kZfScramble));
    at += packed;
    ++u.blocks;
  }
  ok = ok && s.compare(at, 4, magic1) == 0 && s.compare(at + 4, 4, magic2) == 0;
  ok = ok && be16(s, at + 8) == 1 && be16(s, at + 10) == kZoneTableBytes;
  // Skips the closing section magic, the zone magic and the four header bytes, 4 + 4 + 4.
  at += 12;
  u.table.assign(s.begin() + long(at), s.begin() + long(at) + kZoneTableBytes);
  ok = ok && s.compare(at + kZoneTableBytes, 4, magic2) == 0 && s.size() == at + kZoneTableBytes + 4;
  u.magics = ok;
  return u;
}

TEST_F(Layout, BinaryFormUnpacksToTheRecords) {
  add({100, 100, 200, 200}, 0, 1);
  add({300, 100, 400, 150, 350, 200}, 1, 0);
  const std::string a = temp_name("a.wdw");
  // Makes an undo copy first, so that the check after the save has something to see dropped.
  zed_undo_save(nullptr);
  ASSERT_EQ(zf_save_binary(a.c_str()), 0);
  EXPECT_EQ(g_zone_undo, nullptr);  // a save drops the undo copy
  const std::string bytes = read_all(a);
  const Unpacked u = unpack(bytes);
  EXPECT_TRUE(u.magics);
  // 76 bytes for each of 3 types plus 149 for the two layout records, with no definitions in use.
  // The length counts only used records, while the stream carries the whole tables.
  EXPECT_EQ(u.length, 377);
  EXPECT_EQ(u.blocks, 25);
  ASSERT_EQ(u.stream.size(), 6400u);
  EXPECT_EQ(std::memcmp(u.stream.data(), g_layout_header, 16), 0);
  EXPECT_EQ(std::memcmp(u.stream.data() + 16, g_layout_record, 133), 0);
  EXPECT_EQ(u.stream[149] * 256 + u.stream[150], 3);
  EXPECT_EQ(std::memcmp(u.stream.data() + 155, g_zone_types, 1216), 0);
  // Each offset is where a table's two-byte count starts; four zero reference bytes and the full
  // table follow. The last one ends at 6361, and the rest of block 25 is zero fill.
  const size_t defs[5] = {1371, 1889, 5895, 6061, 6227};
  for (size_t d : defs) EXPECT_EQ(u.stream[d] * 256 + u.stream[d + 1], 0) << d;
  for (size_t k = 6361; k < 6400; ++k) EXPECT_EQ(u.stream[k], 0);
  EXPECT_EQ(std::memcmp(u.table.data(), g_zone_table->bytes, kZoneTableBytes), 0);
  // Every build writes the same bytes: a digest of this file.
  uint32_t h = 2166136261u;
  // A 32-bit FNV-1a hash. Any change to the record layout, the default types, the scrambling or
  // the packing alters it, so a deliberate format change needs a new value here.
  for (char ch : bytes) h = (h ^ uint8_t(ch)) * 16777619u;
  EXPECT_EQ(bytes.size(), 10904u);
  EXPECT_EQ(h, 0xd0bfeb6au) << std::hex << h;
}

}  // namespace
