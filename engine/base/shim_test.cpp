// The default host's channel table. Under Windows the resources are the test program's
// own (shim_test.rc); natively an in-memory finder stands in with the same contents.
#include "engine/base/shim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/host.h"
#include "engine/base/globals.h"
#include "engine/testing/error_capture.h"

#if defined(_WIN32)
#include "engine/testing/module_handle_win32.h"
#endif

namespace fs = std::filesystem;
using zeltest::ErrorCapture;
using zeltest::ErrorReport;

namespace {

// 18 bytes long; the read and seek tests rely on this text and on where its parts lie.
const std::string kDecisionData = "decision-test-data";
const std::string kLatinData = "latin-test-data";

#if !defined(_WIN32)
// Ignores case, as the Windows resource lookup does. The loop stops at the shorter name's end, and
// the last comparison then holds only if both ended: "latin" and "latin2" differ there.
bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}
// Knows two resources only. "segment" and "confusns" are therefore missing, which drives the
// cannot-open cases, and "greek" falls through to its file. The data points into the global
// strings, so there is nothing to release and the handle stays null.
bool fake_find(const char* name, const char* type, ShimResource* out) {
  const std::string* data = nullptr;
  if (same_name(name, "DECISION") && same_name(type, "CTL")) data = &kDecisionData;
  if (same_name(name, "LATIN") && same_name(type, "OCR")) data = &kLatinData;
  if (!data) return false;
  out->data = reinterpret_cast<const uint8_t*>(data->data());
  out->size = static_cast<uint32_t>(data->size());
  out->handle = nullptr;
  return true;
}
void fake_release(ShimResource*) {}
const ShimResourceFinder kFakeFinder = {fake_find, fake_release};
#endif

// Gives each test its own data folder with three small files, and a resource finder that works on
// the platform.
class ShimTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    // The Windows finder searches the module in this handle and finds nothing while it is null.
    g_eng.module_handle = zeltest::this_module();
#else
    shim_set_resource_finder(&kFakeFinder);
#endif
    // The object's address and the test's name keep the folders of different tests apart.
    dir_ = fs::temp_directory_path() /
           ("zel_shim_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write("greek.ocr", "greek-file-data");
    write("eng.ytr", "lexicon-data");
    write("twelve.dat", "channel-twelve");
    // A real file beside the data folder, so a name that escaped through ".." would open something
    // and fail its case.
    fs::create_directories(dir_.parent_path() / "zel_outside");
    std::ofstream(dir_.parent_path() / "zel_outside" / "secret") << "secret";
    std::string folder = (dir_ / "").string();  // with its trailing separator
    ASSERT_EQ(eng_set_data_folder(folder.c_str()), 0);
  }
  void TearDown() override {
    // Must come first: closing releases resources through the finder still installed, and Windows
    // may refuse to delete a file that is open.
    shim_close_all();
    shim_set_resource_finder(nullptr);
    eng_set_data_folder("");
    std::error_code ec;
    // The error_code form doesn't throw, so a failed clean-up can't break the test.
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  // Stops on 0 at the end and on -1 for an error alike. The 18 bytes of the decision resource
  // arrive as 7, 7 and 4, and then 0.
  static std::string read_all(int32_t h) {
    std::string out;
    char buf[7];  // small reads: several calls per file
    int32_t n;
    while ((n = shim_read(h, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  fs::path dir_;
};

// A refusal with code -1 is a silent one, as for channels without a rule; the other refusals
// expect exactly one report.
struct ChannelCase {
  const char* what;
  int32_t channel;
  const char* name;
  int32_t handle;            // what the open answers
  const char* content;       // what reading it all gives (when opened)
  int32_t severity, code;    // the report; code -1 for none
};

// Codes are channel + 112, so 25 gives 137. The decision case passes "decision.ctl" to show that
// the name is ignored on channel 7. The names with folder parts use both kinds of slash, because
// both are refused on every platform.
TEST_F(ShimTest, ChannelTable) {
  const ChannelCase cases[] = {
      {"decision resource", 7, "decision.ctl", 7, "decision-test-data", 0, -1},
      {"classifier resource", 5, "latin", 5, "latin-test-data", 0, -1},
      {"classifier resource, any case", 5, "LATIN", 5, "latin-test-data", 0, -1},
      {"classifier file when no resource", 5, "greek", 5, "greek-file-data", 0, -1},
      {"classifier neither", 5, "cyrillic", 0, nullptr, 16, 117},
      {"segment resource not carried", 6, nullptr, 0, nullptr, 16, 118},
      {"confusns resource not carried", 18, nullptr, 0, nullptr, 16, 130},
      {"lexicon file", 25, "eng.ytr", 25, "lexicon-data", 0, -1},
      {"channel 12 answers 48", 12, "twelve.dat", 48, "channel-twelve", 0, -1},
      {"data file on 10", 10, "eng.ytr", 10, "lexicon-data", 0, -1},
      {"data file on 13", 13, "eng.ytr", 13, "lexicon-data", 0, -1},
      {"data file on 26", 26, "eng.ytr", 26, "lexicon-data", 0, -1},
      {"missing data file", 10, "none.dat", 0, nullptr, 16, 122},
      {"parent folder, backslash", 25, "..\\zel_outside\\secret", 0, nullptr, 16, 137},
      {"parent folder, slash", 25, "../zel_outside/secret", 0, nullptr, 16, 137},
      {"dot dot alone", 25, "..", 0, nullptr, 16, 137},
      {"rooted name", 25, "\\secret", 0, nullptr, 16, 137},
      {"drive name", 26, "C:secret", 0, nullptr, 16, 138},
      {"empty name", 25, "", 0, nullptr, 16, 137},
      {"null name", 13, nullptr, 0, nullptr, 16, 125},
      {"classifier from outside", 5, "..\\zel_outside\\x", 0, nullptr, 16, 117},
      {"unserved channel 8", 8, "eng.ytr", 0, nullptr, 0, -1},
      {"unserved channel 20", 20, "eng.ytr", 0, nullptr, 0, -1},
      {"unserved channel 4", 4, "eng.ytr", 0, nullptr, 0, -1},
      {"unserved channel 27", 27, "eng.ytr", 0, nullptr, 0, -1},
      {"unserved channel 48", 48, "eng.ytr", 0, nullptr, 0, -1},
      {"unserved channel -1", -1, "eng.ytr", 0, nullptr, 0, -1},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that the reports checked below belong to this case's open.
    ErrorCapture cap;
    int32_t h = shim_open(c.channel, 0, c.name, 0);
    EXPECT_EQ(h, c.handle);
    if (c.code < 0) {
      EXPECT_TRUE(cap.reports().empty());
    } else {
      // An assert, because the next line reads element 0.
      ASSERT_EQ(cap.reports().size(), 1u);
      EXPECT_EQ(cap.reports()[0], (ErrorReport{kModApi, c.severity, c.code}));
    }
    // Refused cases have a null content, which must not reach the string comparison.
    if (h) {
      EXPECT_EQ(read_all(h), c.content);
      // The close is also needed by later cases: channel 5 is opened several times, and a slot
      // left open would answer busy.
      EXPECT_EQ(shim_close(h), 0);
      EXPECT_EQ(shim_close(h), -1) << "closed once";
    }
  }
}

// The first read takes "deci" and leaves the position at 4. The refused open must not reset it, so
// the next read gives "sion".
TEST_F(ShimTest, SecondOpenOnABusyChannelIsRefused) {
  ErrorCapture cap;
  ASSERT_EQ(shim_open(7, 0, nullptr, 0), 7);
  char b[4];
  ASSERT_EQ(shim_read(7, b, 4), 4);
  EXPECT_EQ(shim_open(7, 0, nullptr, 0), 0);
  EXPECT_EQ(cap.reports(), (std::vector<ErrorReport>{{kModApi, kShimSevBusy, 119}}));
  EXPECT_EQ(shim_read(7, b, 4), 4) << "the first open keeps its place";
  EXPECT_EQ(std::string(b, 4), "sion");
  // Channel 12 is tracked through slot 48, and the busy check must work there too. This handle
  // stays open for TearDown to close.
  ASSERT_EQ(shim_open(12, 0, "twelve.dat", 0), 48);
  EXPECT_EQ(shim_open(12, 0, "eng.ytr", 0), 0);
  EXPECT_EQ(shim_close(7), 0);
  EXPECT_EQ(shim_open(7, 0, nullptr, 0), 7) << "free again after close";
}

// Positions are checked against the 18 bytes: -4 from the end is 14, and the read there gives the
// last 4. Seeking to 1000 is allowed, but reading there gives 0.
TEST_F(ShimTest, ResourceReadsStopAtTheResourceEnd) {
  ASSERT_EQ(shim_open(7, 0, nullptr, 0), 7);
  std::vector<char> buf(100, 'x');
  EXPECT_EQ(shim_read(7, buf.data(), 100), static_cast<int32_t>(kDecisionData.size()));
  // The byte after the resource's length must keep its filler, which shows that the copy stopped
  // in time.
  EXPECT_EQ(buf[kDecisionData.size()], 'x') << "nothing past the resource";
  EXPECT_EQ(shim_read(7, buf.data(), 100), 0);
  EXPECT_EQ(shim_seek(7, -4, 2), 0);
  EXPECT_EQ(shim_tell(7), static_cast<int32_t>(kDecisionData.size()) - 4);
  EXPECT_EQ(shim_read(7, buf.data(), 100), 4);
  EXPECT_EQ(std::string(buf.data(), 4), "data");
  EXPECT_EQ(shim_seek(7, 1000, 0), 0);
  EXPECT_EQ(shim_read(7, buf.data(), 10), 0);
  EXPECT_EQ(shim_seek(7, -1, 0), -1);
  // The refused seek before this left the position at 1000, so 2 from the current place gives
  // 1002.
  EXPECT_EQ(shim_seek(7, 2, 1), 0);
  EXPECT_EQ(shim_tell(7), 1002);
  EXPECT_EQ(shim_seek(7, 0, 3), -1);
  EXPECT_EQ(shim_write(7, "ab", 2), -1) << "resources are read only";
}

TEST_F(ShimTest, ChannelTwelveWorksThroughHandle48) {
  ASSERT_EQ(shim_open(12, 0, "twelve.dat", 0), 48);
  char b[8];
  // "channel-twelve" has 14 bytes, so from offset 8 the read of 8 gets only the 6 left.
  EXPECT_EQ(shim_seek(48, 8, 0), 0);
  EXPECT_EQ(shim_tell(48), 8);
  EXPECT_EQ(shim_read(48, b, 8), 6);
  EXPECT_EQ(std::string(b, 6), "twelve");
  // Slot 12 is never used, because channel 12 maps to slot 48.
  EXPECT_EQ(shim_read(12, b, 1), -1) << "12 is not a handle";
  EXPECT_EQ(shim_close(48), 0);
}

// Runs one file through the three modes in order; each step depends on what the one before left on
// disk.
TEST_F(ShimTest, FullPathChannelModes) {
  ErrorCapture cap;
  std::string path = (dir_ / "bank.shp").string();
  // Mode 0 doesn't create, so the file is still missing for the next open.
  EXPECT_EQ(shim_open(19, 0, path.c_str(), 0), 0) << "missing file, read";
  ASSERT_EQ(shim_open(19, 1, path.c_str(), 0), 19);
  EXPECT_EQ(shim_seek(19, 0, 2), 0);
  EXPECT_EQ(shim_tell(19), 0) << "a new file is at its end";
  EXPECT_EQ(shim_write(19, "abcdef", 6), 6);
  EXPECT_EQ(shim_seek(19, 2, 0), 0);
  // Counted from the end of the 6 bytes just written, so the position is 5 whatever the seek
  // before it did.
  EXPECT_EQ(shim_seek(19, -1, 2), 0);
  EXPECT_EQ(shim_tell(19), 5);
  EXPECT_EQ(shim_close(19), 0);
  // Mode 2 opens without truncating and starts at offset 0, so all 6 bytes can be read back.
  ASSERT_EQ(shim_open(19, 2, path.c_str(), 0), 19);
  char b[6];
  EXPECT_EQ(shim_read(19, b, 6), 6) << "update keeps the contents";
  EXPECT_EQ(std::string(b, 6), "abcdef");
  EXPECT_EQ(shim_close(19), 0);
  std::string fresh = (dir_ / "fresh.shp").string();
  ASSERT_EQ(shim_open(19, 2, fresh.c_str(), 0), 19) << "update creates a missing file";
  EXPECT_EQ(shim_close(19), 0);
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(shim_open(19, 3, path.c_str(), 0), 0) << "no such mode";
  ASSERT_EQ(shim_open(19, 1, path.c_str(), 0), 19);
  EXPECT_EQ(shim_close(19), 0);
  // Measured after the close, with nothing written since the truncating open.
  EXPECT_EQ(fs::file_size(path), 0u) << "mode 1 truncates";
  EXPECT_TRUE(cap.reports().empty()) << "channel 19 fails silently";
}

// Covers numbers outside the slots (0, -1, 49, 1000) and numbers inside that are closed (5, 12,
// 47, 48). Buffer and count are valid, so each -1 comes from the handle check.
TEST_F(ShimTest, ClosedAndUnknownHandles) {
  char b[2];
  for (int32_t h : {0, -1, 5, 12, 47, 48, 49, 1000}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(shim_read(h, b, 1), -1);
    EXPECT_EQ(shim_write(h, b, 1), -1);
    EXPECT_EQ(shim_seek(h, 0, 0), -1);
    EXPECT_EQ(shim_tell(h), -1);
    EXPECT_EQ(shim_close(h), -1);
  }
}

// The long name is a plain one and passes the name check. The refusal comes from building the path
// or from opening it, and both end in the same report, 25 + 112 = 137.
TEST_F(ShimTest, DataFolderThatCannotHoldThePathIsRefused) {
  ErrorCapture cap;
  std::string long_name(kDataFolderSize, 'n');
  EXPECT_EQ(shim_open(25, 0, long_name.c_str(), 0), 0);
  EXPECT_EQ(cap.reports(), (std::vector<ErrorReport>{{kModApi, 16, 137}}));
}

// The order of the cases matters: a refused folder expects the one set by the last accepted case,
// the row of 'c'. The limit counts the separator and the terminating null: kDataFolderSize - 2
// characters plus both just fit, and one more is refused. An empty folder gets no separator.
TEST(DataFolder, Cases) {
  struct Case {
    std::string given;
    int32_t result;
    std::string folder;
  } cases[] = {
      {"C:\\data", 0, "C:\\data\\"},
      {"C:\\data\\", 0, "C:\\data\\"},
      {"/tmp/data/", 0, "/tmp/data/"},
      {"", 0, ""},
      {std::string(100, 'a'), 0, std::string(100, 'a') + "\\"},
      {std::string(kDataFolderSize - 2, 'b'), 0, std::string(kDataFolderSize - 2, 'b') + "\\"},
      {std::string(kDataFolderSize - 2, 'c') + "\\", 0, std::string(kDataFolderSize - 2, 'c') + "\\"},
      {std::string(kDataFolderSize - 1, 'd'), -1, std::string(kDataFolderSize - 2, 'c') + "\\"},
      {std::string(kDataFolderSize - 1, 'e') + "\\", -1, std::string(kDataFolderSize - 2, 'c') + "\\"},
      {std::string(1000, 'f'), -1, std::string(kDataFolderSize - 2, 'c') + "\\"},
  };
  for (const Case& c : cases) {
    // Shortened, since some of the given folders are very long.
    SCOPED_TRACE(c.given.substr(0, 20));
    EXPECT_EQ(eng_set_data_folder(c.given.c_str()), c.result);
    EXPECT_EQ(eng_data_folder(), c.folder) << "a refused folder keeps the old one";
  }
  // Null clears the folder as an empty string does. This test has no fixture to reset it, so it
  // also leaves the folder empty for later tests.
  EXPECT_EQ(eng_set_data_folder(nullptr), 0);
  EXPECT_EQ(std::string(eng_data_folder()), "");
}

// The list at the end must match exactly, so it also shows that allocating and resizing with size
// 0, and freeing a real block, report nothing.
TEST(ShimMemory, ReportsOfTheHeapFunctions) {
  ErrorCapture cap;
  EXPECT_EQ(shim_free(nullptr), 0);
  EXPECT_EQ(shim_realloc(nullptr, 8), nullptr);
  void* p = shim_alloc(0);
  ASSERT_NE(p, nullptr) << "size 0 is taken as 1";
  p = shim_realloc(p, 0);
  ASSERT_NE(p, nullptr);
  shim_free(p);
  EXPECT_EQ(cap.reports(), (std::vector<ErrorReport>{{kModApi, 199, 47}, {kModApi, 130, 39}}));
}

}  // namespace
