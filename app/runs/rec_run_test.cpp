// One page through a logging engine double: the calls in their order, an L-shaped zone's edge
// rows with the closing edge, a second run renewing the known zone's order, the warning of a
// page without zones, learning only where a user asked and is there, the resolution refused,
// a failed engine run recorded, and the glyph banks of the three modes with real files.
#include "app/runs/rec_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/runs/rec_rules.h"
#include "app/zones/zone_test_util.h"

namespace {

// The stubs of logging_host and the tests meet in this one record. The stubs append a line to
// calls for nearly every hook, and the tests compare or count those lines after a run. In the
// other direction a test sets resolution, ocr_answer or save_answer and the stub hands it back.
// Tests that look at a second run clear calls first, so indices start at zero again.
struct Log {
  std::vector<std::string> calls;
  int16_t next_id = 7;
  bool resolution = true;
  int32_t ocr_answer = 0;
  int32_t save_answer = 0;
  std::vector<int32_t> errors;
  std::string bank_saved;
};
// The hooks in RecHost are plain function pointers, so the lambdas bound to them cannot capture
// anything; they reach the log through this static.
Log& L() {
  static Log l;
  return l;
}
void add(const std::string& s) { L().calls.push_back(s); }
std::string num(int32_t v) { return std::to_string(v); }

// The comma operator logs first and then returns 0 as the engine's success. replace_file stays
// null, so the bank tests go through the real replacement on disk.
RecHost logging_host() {
  RecHost h{};
  h.engine_ready = [] { return true; };
  h.external = [](int32_t c, int32_t v) { return add("ext " + num(c) + " " + num(v)), 0; };
  h.language = [](int32_t l) { return add("language " + num(l)), 0; };
  h.param = [](int32_t id, int32_t v) { return add("param " + num(id) + " " + num(v)), 0; };
  h.param_switch = [](int32_t id) { return add("param " + num(id)), 0; };
  // Ids count up from 7 and clearing calls does not rewind them; a second new zone in a test gets
  // 8.
  h.new_zone = [](int32_t type, int32_t order, int16_t* id) {
    *id = L().next_id++;
    return add("100 " + num(type) + " " + num(order) + " -> " + num(*id)), 0;
  };
  h.zone_edge = [](int32_t id, int32_t y, int32_t x0, int32_t x1) {
    return add("102 " + num(id) + " " + num(y) + " " + num(x0) + " " + num(x1)), 0;
  };
  h.zone_order = [](int32_t id, int32_t order) { return add("101 " + num(id) + " " + num(order)), 0; };
  h.charset = [](int32_t l) { return add("charset " + num(l)), 0; };
  h.new_shapes = [] { return add("new_shapes"), 0; };
  h.load_shapes = [](const char* p) { return add(std::string("load ") + p), 0; };
  // The attempt is logged before the answer is looked at. A negative answer leaves the disk
  // untouched; otherwise a real file appears, because the bank tests judge a run by file contents.
  h.save_shapes = [](const char* p) {
    add(std::string("save ") + p);
    if (L().save_answer < 0) return L().save_answer;
    std::ofstream(p, std::ios::binary) << "new bank";
    return 0;
  };
  h.ocr = [] { return add("ocr"), L().ocr_answer; };
  h.no_engine = [] { add("box no engine"); };
  h.no_windows = [] { add("box no windows"); };
  h.resolution_ok = [](int32_t dpi) { return add("resolution " + num(dpi)), L().resolution; };
  h.status_zones = [](int32_t c, int32_t p) { add("status zones " + num(c) + " page " + num(p)); };
  h.progress_close = [] { add("progress close"); };
  h.mark_recognized = [] { add("recognized"); };
  h.set_error = [](int32_t c) { L().errors.push_back(c); };
  h.file_exists = [](const char* p) { return std::filesystem::exists(p); };
  return h;
}

class RecRun_ : public ztest::ZoneFixture {
 protected:
  void SetUp() override {
    ztest::ZoneFixture::SetUp();
    L() = Log();
  }
};

// An L-shaped text zone: corners (10,20) (110,20) (110,70) (60,70) (60,120) (10,120), kept as
// alternating x and y.
const ztest::Coords kL = {10, 20, 110, 70, 60, 120, 10, 120};

// The zone is stored with order 2 and reaches the engine as 1. Language 76 is translated to 17 for
// the engine, while the character set still gets 76.
TEST_F(RecRun_, CallsInOrderWithTheZoneEdges) {
  const int32_t z = add(kL, 0, 2);
  ASSERT_EQ(z, 0);
  const ztest::Coords c = outline(0);
  RecRun r;
  r.language = 76;
  r.pitch = 5537;
  r.bank_mode = kBankRead;
  ASSERT_EQ(rec_run_page_with(logging_host(), r), 0);
  std::vector<std::string> want = {"ext 70 0", "language 17", "ext 4 126", "ext 6 1", "param 40 1", "param 41",
                                   "param 42 0", "100 0 1 -> 7"};
  const int32_t m = int32_t(c.size());
  // The outline alternates x and y, so the edge at height c[k + 1] runs from c[k] to the next x,
  // c[k + 2]. An outline beginning 10, 20, 110 gives "102 7 20 10 110". The loop stops at m - 4
  // because the last pair has no next x and wraps to c[0] instead.
  for (int32_t k = 0; k <= m - 4; k += 2) want.push_back("102 7 " + num(c[k + 1]) + " " + num(c[k]) + " " + num(c[k + 2]));
  want.push_back("102 7 " + num(c[m - 1]) + " " + num(c[m - 2]) + " " + num(c[0]));
  for (const char* s : {"status zones 1 page 0", "resolution 300", "new_shapes", "charset 76", "ocr", "progress close",
                        "recognized"})
    want.push_back(s);
  EXPECT_EQ(L().calls, want);
  // Each horizontal edge row of the L, the closing one included, reaches the engine.
  int32_t rows = 0;
  for (const std::string& s : L().calls) rows += s.rfind("102 ", 0) == 0;
  EXPECT_EQ(rows, m / 2);
  EXPECT_EQ(ze_read(g_zone_table, 0).engine_id, 7);

  // A second run renews the known zone's order only.
  L().calls.clear();
  ASSERT_EQ(rec_run_page_with(logging_host(), r), 0);
  // Calls 0 to 6 are the engine switches, so zone calls begin at index 7. The status line right
  // behind it shows that no edge rows were sent again.
  EXPECT_EQ(L().calls[7], "101 7 1");
  EXPECT_EQ(L().calls[8], "status zones 1 page 0");
}

// A rectangle has two horizontal edges, so the first zone takes calls 7 to 9 (one 100, two 102)
// and the second zone's 100 stands at 10. Stored order 3 reaches the engine as 2, while 0 stays 0.
// Pitch 5536 becomes 0 for switch 40, and a pitch of 0 becomes 2.
TEST_F(RecRun_, ZoneTypesOrdersAndLearning) {
  add({0, 0, 50, 50}, 1, 0);   // graphic, no order
  add({60, 0, 90, 50}, 2, 3);  // table
  RecRun r;
  r.pitch = 5536;
  r.interactive = true;
  ASSERT_EQ(rec_run_page_with(logging_host(), r), 0);
  EXPECT_EQ(L().calls[4], "param 40 0");
  EXPECT_EQ(L().calls[6], "param 42 1");
  EXPECT_EQ(L().calls[7], "100 1 0 -> 7");
  EXPECT_EQ(L().calls[10], "100 2 2 -> 8");
  // Nobody to answer the Learn dialog: learning stays off.
  L().calls.clear();
  r.unattended = true;
  r.pitch = 0;
  ASSERT_EQ(rec_run_page_with(logging_host(), r), 0);
  EXPECT_EQ(L().calls[4], "param 40 2");
  EXPECT_EQ(L().calls[6], "param 42 0");
}

// A page without zones counts as success: the run answers 0 and still marks the page recognized.
TEST_F(RecRun_, PageWithoutZones) {
  RecRun r;
  ASSERT_EQ(rec_run_page_with(logging_host(), r), 0);
  const std::vector<std::string> want = {"ext 70 0",   "language 1",  "ext 4 126",  "ext 6 1",
                                         "param 40 2", "param 41",    "param 42 0", "box no windows",
                                         "status zones 0 page 0",     "new_shapes", "recognized"};
  EXPECT_EQ(L().calls, want);  // no resolution question, no engine run
  for (auto [page, unattended, warn] : {std::tuple{1, false, true}, {0, true, true}, {0, false, false}}) {
    L().calls.clear();
    r.page = page, r.unattended = unattended, r.warn_no_windows = warn;
    rec_run_page_with(logging_host(), r);
    EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "box no windows"), 0) << page;
  }
}

// The resolution would be refused if anyone asked, so reaching the engine shows that a page with
// just a graphic zone does not ask.
TEST_F(RecRun_, GraphicOnlyPageSkipsTheResolutionCheck) {
  add({0, 0, 50, 50}, 1, 0);
  L().resolution = false;
  RecRun r;
  ASSERT_EQ(rec_run_page_with(logging_host(), r), 0);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "ocr"), 1);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "resolution 300"), 0);
}

// A refused resolution ends the run before the engine but still marks the page. errors is not
// cleared between the two runs, so the exact match at the end also shows that the refusal recorded
// no error here.
TEST_F(RecRun_, RefusedResolutionAndFailedEngine) {
  add(kL, 0, 0);
  L().resolution = false;
  RecRun r;
  r.resolution = 150;
  EXPECT_EQ(rec_run_page_with(logging_host(), r), -1);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "ocr"), 0);
  EXPECT_EQ(L().calls.back(), "recognized");
  L().calls.clear();
  L().resolution = true;
  L().ocr_answer = -3;
  EXPECT_EQ(rec_run_page_with(logging_host(), r), -1);
  EXPECT_EQ(L().errors, std::vector<int32_t>{kRecErrorNoText});
}

TEST_F(RecRun_, NoEngine) {
  RecHost h = logging_host();
  h.engine_ready = [] { return false; };
  RecRun r;
  EXPECT_EQ(rec_run_page_with(h, r), -1);
  EXPECT_EQ(L().calls, (std::vector<std::string>{"box no engine", "recognized"}));
}

class Banks : public RecRun_ {
 protected:
  void SetUp() override {
    RecRun_::SetUp();
    // The process id keeps test programs running side by side out of each other's folder, and
    // remove_all clears what an earlier process with the same id left.
    dir = std::filesystem::temp_directory_path() / ("rec_banks_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "j.doe");
    bank = (dir / "j.doe" / "glyph.DUS").string();
    add(kL, 0, 0);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    RecRun_::TearDown();
  }
  static std::string content(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir / "j.doe")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  RecRun run(int32_t mode) const {
    RecRun r;
    r.bank_mode = mode;
    r.bank_path = bank;
    return r;
  }
  std::filesystem::path dir;
  std::string bank;
};

TEST_F(Banks, Modes) {
  // The extension is exchanged for ".tm6", and a dot in a folder name is not taken for one: a file
  // without an extension gets it appended.
  EXPECT_EQ(rec_bank_temp_path("C:\\j.doe\\glyph.DUS"), "C:\\j.doe\\glyph.tm6");
  EXPECT_EQ(rec_bank_temp_path("/a.b/bank"), "/a.b/bank.tm6");
  // New: empty banks, saved to the bank file itself.
  ASSERT_EQ(rec_run_page_with(logging_host(), run(kBankNew)), 0);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "load " + bank), 0);
  EXPECT_EQ(content(bank), "new bank");
  // Append: the old bank loaded, the new one takes its place, no ".tm6" is left.
  std::ofstream(bank, std::ios::binary) << "old bank";
  L().calls.clear();
  ASSERT_EQ(rec_run_page_with(logging_host(), run(kBankAppend)), 0);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "load " + bank), 1);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "save " + rec_bank_temp_path(bank)), 1);
  EXPECT_EQ(content(bank), "new bank");
  EXPECT_EQ(files(), std::vector<std::string>{"glyph.DUS"});
  // Read: loaded, nothing saved.
  std::ofstream(bank, std::ios::binary) << "old bank";
  L().calls.clear();
  ASSERT_EQ(rec_run_page_with(logging_host(), run(kBankRead)), 0);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "load " + bank), 1);
  EXPECT_EQ(content(bank), "old bank");
}

TEST_F(Banks, FailedReplacementKeepsTheOldBank) {
  std::ofstream(bank, std::ios::binary) << "old bank";
  // The engine cannot write the new bank: the old one stays, nothing is left beside it.
  L().save_answer = -1;
  ASSERT_EQ(rec_run_page_with(logging_host(), run(kBankAppend)), 0);
  EXPECT_EQ(content(bank), "old bank");
  EXPECT_EQ(files(), std::vector<std::string>{"glyph.DUS"});
  // The rename cannot happen (the bank's place is a folder): the old bank stays.
  L().save_answer = 0;
  const std::string blocked = (dir / "j.doe" / "blocked").string();
  // A file cannot be renamed over a folder that has something in it, which makes the replacement
  // fail for certain.
  std::filesystem::create_directories(std::filesystem::path(blocked) / "inside");
  RecRun r = run(kBankAppend);
  r.bank_path = blocked;
  EXPECT_FALSE(rec_replace_file(bank, blocked));
  EXPECT_EQ(content(bank), "old bank");
  // Here the save succeeds, so a ".tm6" file really exists for a moment; the run has to remove it
  // after the failed replacement, and still answers 0.
  ASSERT_EQ(rec_run_page_with(logging_host(), r), 0);
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_FALSE(std::filesystem::exists(blocked + ".tm6"));
}

}  // namespace
