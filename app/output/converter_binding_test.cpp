// The converter binding against a recording library: the call logs of a two-page HTML export
// (one init, pages 0 and 1 of 2, one flush, one close), an automation XML job (the job's
// counters, append from its second page), the option words, and the failures: a missing
// library or entry point (no output, sticky error, one box interactively and none in batch),
// negative answers of process, write and flush; the Arabic route: its parameters per zone, the
// write's answer as the page's count, its failures, and its block released once.
#include "app/output/converter_binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/output/export_dispatch.h"  // exp_set_writers, exp_default_writers
#include "app/output/output_host.h"
#include "app/output/rtl_results.h"
#include "app/output/testing/synthetic_page.h"

namespace {

// Replaces the converter library with local functions, so that a test can read what the binding
// did as a list of text lines. A test fills g_export_job and g_converter_job and runs a page or a
// flush; the binding gets its entry points from load() and calls the f_ functions, which note into
// g_lib and give the answers the test chose there. The log, the boxes and the load counts in g_lib
// are then compared, together with the error in the default output record. All this state is
// global, so the fixture's SetUp has to run before each case.
struct Library {
  std::vector<std::string> log;
  std::map<int32_t, BrisoltValue> params;
  bool loads = true, lacks_flush = false;
  int32_t process_answer = 0, write_answer = 0, flush_answer = 0;
  int32_t loads_count = 0, unloads = 0;
  std::vector<std::string> boxes;
};
Library g_lib;

void note(const std::string& s) { g_lib.log.push_back(s); }
// The 77 is the handle f_set checks, so a parameter set on another handle fails the test.
BrisoltValue BRISOLT_CALL f_init() { return note("init"), 77; }
int32_t BRISOLT_CALL f_process(BrisoltValue) { return note("process"), g_lib.process_answer; }
int32_t BRISOLT_CALL f_write(BrisoltValue) { return note("write"), g_lib.write_answer; }
// Keeps each value in params but logs only chosen ids. Ids outside the conditions below have to be
// checked through params, as the Arabic test does for 116 and 109 to 111.
int32_t BRISOLT_CALL f_set(BrisoltValue h, int32_t id, BrisoltValue v) {
  EXPECT_EQ(h, 77);
  g_lib.params[id] = v;
  if (id == 28 || id == 29 || id == 10 || id == 3 || id == 4) note(std::to_string(id) + "=" + std::to_string(v));
  // These two values are addresses of zero-terminated strings; the text is copied into the log
  // during the call, so the log does not depend on how long the binding keeps the string.
  if (id == 2 || id == 31) note(std::to_string(id) + "=" + reinterpret_cast<const char*>(v));
  // Reads exactly two bytes and looks for no terminator, so a text given here must have at least
  // two bytes; "AB" and "CD" of the Arabic page do. A null text is logged as 108=0.
  if (id == 108) note(v ? "108=" + std::string(reinterpret_cast<const char*>(v), 2) : "108=0");
  // 108 stays out of the range because its value is an address. 105 and 106 are in it, so a
  // binding that began to set them would break the expected logs.
  if ((id >= 101 && id <= 107) || (id >= 112 && id <= 115))
    note(std::to_string(id) + "=" + std::to_string(v));
  return 0;
}
int32_t BRISOLT_CALL f_close(BrisoltValue) { return note("close"), 0; }
int32_t BRISOLT_CALL f_flush(const char* dest, const char* folder, const char* stem, int32_t pages) {
  note(std::string("flush ") + dest + " " + folder + " " + stem + " " + std::to_string(pages));
  return g_lib.flush_answer;
}
// Counts attempts, not successes: the increment precedes the refusal. With lacks_flush it still
// answers true and leaves the flush entry null, so a missing entry point can be told from a
// missing library.
bool load(ConverterEntries* e) {
  ++g_lib.loads_count;
  if (!g_lib.loads) return false;
  *e = ConverterEntries{f_init, f_process, f_write, f_set, f_close, g_lib.lacks_flush ? nullptr : f_flush};
  return true;
}
void unload() { ++g_lib.unloads; }
// Only operations 8 and 9 reach the log, where most tests filter them out again; the answer is 1
// for any operation.
intptr_t progress(int32_t op, intptr_t arg) {
  if (op == 8 || op == 9) note("progress " + std::to_string(op) + ":" + std::to_string(arg));
  return 1;
}
void values(ConverterPageValues* v) {
  v->bitmap_width = 2480;
  v->bitmap_rows = 3508;
  v->page_resolution = 300;
  v->program_folder = "C:\\prog";
  // These numbers differ from one another so that a test can see which value ended up in which
  // parameter, for example 109 in 109 and 110 in 110.
  v->zone_picture_by_index = 116116;
  v->gates_to_rtf = 109, v->gates_to_htm = 110, v->gates_to_txt = 111;
}
void no_picture() {}
const ConverterHost kHost{load, unload, progress, values, no_picture};

void box(ExportBox, const char* text) { g_lib.boxes.push_back(text); }

class Converter : public ::testing::Test {
 protected:
  // Also called by hand inside table-driven tests, since the framework runs it once per test and
  // not per row. It replaces g_lib whole, so answers and switches must be set after it.
  void SetUp() override {
    out_reset_default();
    g_lib = Library{};
    g_export_job = ExportJob{};
    g_export_job.temp_output_path = "C:\\tmp\\job.out";
    g_converter_job = ConverterJob{};
    g_converter_job.html_folder = "C:\\tmp\\html";
    g_converter_job.output_path = "C:\\docs\\result.htm";
    // The changed set lives in a member because its address is handed over on the next lines; a
    // local would be gone when the test body runs.
    writers = exp_default_writers();
    writers.show_box = box;
    exp_set_writers(&writers);
    exp_set_converter_host(&kHost);
    // Two elements, matching the 2 that the tests expect from a page that succeeds.
    words = outtest::block({page.element(u"a"), page.element(u"b")});
  }
  // The converter is closed first, while the host and writers are still set. Only then are they
  // taken out, because the writers member dies with the fixture.
  void TearDown() override {
    exp_converter_close();
    exp_set_converter_host(nullptr);
    exp_set_writers(nullptr);
    out_reset_default();
  }
  // The block carries no release function and no context: the words stay with the fixture, so a
  // test can convert the same page many times.
  int32_t page_of(int32_t code, bool existed = false) {
    ResultBlock b{words.data(), static_cast<uint32_t>(words.size()), nullptr, nullptr};
    return exp_convert_page(b, code, existed);
  }
  std::vector<std::string> log_without_progress() const {
    std::vector<std::string> out;
    for (const std::string& s : g_lib.log)
      if (s.rfind("progress", 0) != 0) out.push_back(s);
    return out;
  }
  ExportWriters writers;
  outtest::SyntheticPage page;
  std::vector<uint16_t> words;
};

// The second page starts at "2=" with no new "init", which shows the handle was kept. 28 follows
// current_page, 29 is the page count, and 10 stays 0 because page_of passes existed as false both
// times.
TEST_F(Converter, TwoPageHtmlExportKeepsOneHandleAndFlushesOnce) {
  g_export_job.page_count = 2;
  for (int32_t p = 0; p < 2; ++p) {
    g_export_job.current_page = p;
    EXPECT_EQ(page_of(34), 2);
  }
  exp_html_flush();
  // 71678 is 0x117FE, the option word with merge_lines off. The flush gets the output path, the
  // HTML folder, the output path without its extension, and the number of pages.
  const std::vector<std::string> want = {
      "init", "2=C:\\tmp\\html", "3=22", "4=71678", "28=0", "29=2", "10=0", "process", "write",
      "2=C:\\tmp\\html", "3=22", "4=71678", "28=1", "29=2", "10=0", "process", "write",
      "flush C:\\docs\\result.htm C:\\tmp\\html C:\\docs\\result 2", "close"};
  EXPECT_EQ(log_without_progress(), want);
  EXPECT_EQ(g_lib.unloads, 1);
  EXPECT_EQ(out_default_record().job_error, 0);
}

// Holds ids without their values. SetUp does not reset it, so a test has to clear it before each
// run it wants to compare.
std::vector<int32_t> g_order;
int32_t BRISOLT_CALL order_set(BrisoltValue, int32_t id, BrisoltValue) { return g_order.push_back(id), 0; }
bool order_load(ConverterEntries* x) {
  *x = ConverterEntries{f_init, f_process, f_write, order_set, f_close, f_flush};
  return true;
}

// The picture ids sit between a fixed head and a fixed tail. Code 55 sends 31 and 32 there, the
// other three codes send 15, and the rest of the order is the same for all four.
TEST_F(Converter, ParameterOrderByPictureRoute) {
  const ConverterHost host{order_load, unload, progress, values, no_picture};
  exp_set_converter_host(&host);
  const std::vector<int32_t> head = {100, 1, 2, 3, 4, 5, 6, 7, 25, 8, 9, 11, 12, 26, 13, 14, 24, 27, 28, 29, 211, 30, 10};
  const std::vector<int32_t> tail = {16, 18, 19, 20, 21};
  const std::pair<int32_t, std::vector<int32_t>> cases[] = {{55, {31, 32}}, {53, {15}}, {54, {15}}, {28, {15}}};
  for (const auto& [code, pictures] : cases) {
    g_order.clear();
    page_of(code);
    std::vector<int32_t> want = head;
    want.insert(want.end(), pictures.begin(), pictures.end());
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(g_order, want) << code;
  }
}

// Each page arrives as an export of its own, with current_page 0 and page_count 1, so the position
// must come from the job's counters. The total is the page's index plus one, plus one if more is
// announced: 0+1+1 and 1+1+0 both give 2. Unlike the HTML export, each page has its own init and
// close.
TEST_F(Converter, AutomationXmlJobFollowsTheJobCounters) {
  g_export_job.batch_mode = true;
  g_export_job.temp_output_path = "C:\\tmp\\auto.xml";
  for (int32_t p = 0; p < 2; ++p) {
    g_converter_job.job_page_index = p;
    g_converter_job.job_more_pages = p == 0;
    g_export_job.current_page = 0;
    g_export_job.page_count = 1;
    // The existed argument is true from the second page on and shows up as 10=1.
    EXPECT_EQ(page_of(55, p > 0), 2);
  }
  const std::vector<std::string> want = {
      "init", "2=C:\\tmp\\auto.xml", "3=27", "4=71678", "28=0", "29=2", "10=0", "31=C:\\tmp\\auto_1.tif",
      "process", "write", "close",
      "init", "2=C:\\tmp\\auto.xml", "3=27", "4=71678", "28=1", "29=2", "10=1", "31=C:\\tmp\\auto_2.tif",
      "process", "write", "close"};
  EXPECT_EQ(log_without_progress(), want);
}

// One run of a file of three pages, then a run of one more page the client announced: the
// document's pages follow on across both, each page has its own picture, and the HTML export
// gathers all four.
TEST_F(Converter, AutomationRunOfManyPagesCountsEachPage) {
  g_export_job.batch_mode = true;
  g_export_job.temp_output_path = "C:\\tmp\\auto.xml";
  struct Run {
    int32_t job_index, pages;
    bool more;
  };
  // The first index, the run's pages and the announced page add up to the same total in both runs:
  // 0+3+1 and 3+1+0 are 4.
  const Run runs[] = {{0, 3, true}, {3, 1, false}};
  for (int32_t code : {55, 34}) {
    // Both codes share one fixture, so the lines of the first must go before the second is
    // compared.
    g_lib.log.clear();
    std::vector<std::string> want;
    for (const Run& r : runs) {
      g_converter_job.job_page_index = r.job_index;
      g_converter_job.job_more_pages = r.more;
      g_export_job.page_count = r.pages;
      for (int32_t p = 0; p < r.pages; ++p) {
        g_export_job.current_page = p;
        const int32_t page = r.job_index + p;
        EXPECT_EQ(page_of(code, page > 0), 2);
        want.push_back("28=" + std::to_string(page));
        want.push_back("29=4");  // the run's three pages and the one announced
        want.push_back("10=" + std::to_string(page > 0));
        if (code == 55) want.push_back("31=C:\\tmp\\auto_" + std::to_string(page + 1) + ".tif");
      }
      // Flushed after both runs, yet only one flush is expected: the first run still announces a
      // page, so its flush must not reach the library.
      if (code == 34) exp_html_flush();
    }
    if (code == 34) want.push_back("flush C:\\docs\\result.htm C:\\tmp\\html C:\\docs\\result 4");
    std::vector<std::string> got;
    // Keeps only the page numbers, the picture paths and the flush; init, process, write and close
    // are not checked here.
    for (const std::string& s : log_without_progress())
      if (s.rfind("28=", 0) == 0 || s.rfind("29=", 0) == 0 || s.rfind("10=", 0) == 0 || s.rfind("31=", 0) == 0 ||
          s.rfind("flush", 0) == 0)
        got.push_back(s);
    EXPECT_EQ(got, want) << code;
  }
}

// Setting merge to 1 takes 0x1000 out of the word for code 54: 0x117FE becomes 0x107FE. The rows
// for 14 and for 36 with 0x80 added expect 0, so no common bits may be added to them.
TEST_F(Converter, OptionWordsAndKinds) {
  struct Case {
    int32_t code, merge, thumbnails, bookmarks, flags;
  } cases[] = {
      {54, 0, 1, 1, 0x117FE | 0x20000 | 0x3C0000}, {54, 1, 1, 1, 0x107FE | 0x20000 | 0x3C0000},
      {40, 0, 0, 0, 0x117FE | 0x2000},             {51, 0, 0, 0, 0x21000},
      {29, 1, 0, 0, 0x1067C},                      {36 | 0x80, 1, 0, 0, 0},
      {60, 0, 0, 0, 0x1167C | 0x40000},            {14, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    g_export_job.merge_lines = c.merge;
    g_converter_job.thumbnails = c.thumbnails;
    g_converter_job.bookmarks = c.bookmarks;
    EXPECT_EQ(exp_converter_flags(c.code), c.flags) << c.code;
  }
  // Several codes share a kind (28, 45 and 61 give 23), so the kind cannot be turned back into a
  // code; 52 has none and gives 0.
  const std::pair<int32_t, int32_t> kinds[] = {{28, 23}, {45, 23}, {61, 23}, {31, 24}, {36, 22},
                                               {53, 25}, {54, 26}, {57, 27}, {52, 0}};
  for (auto [w, k] : kinds) EXPECT_EQ(exp_converter_kind(w), k) << w;
  // With the second argument true the answers follow the Arabic route's table: 14 is its own kind,
  // while 55, which sends 27 on the ordinary route, gives 0.
  EXPECT_EQ(exp_converter_kind(14, true), 14);
  EXPECT_EQ(exp_converter_kind(41, true), 0);
  EXPECT_EQ(exp_converter_kind(55, true), 0);
}

// The total goes out once, ahead of step 1; step 2 sends only its own number. The raw log is
// compared because log_without_progress would drop these lines.
TEST_F(Converter, ProgressCallbackSetsTheRangeOnTheFirstStep) {
  exp_progress_callback(1, 40);
  exp_progress_callback(2, 40);
  EXPECT_EQ(g_lib.log, (std::vector<std::string>{"progress 8:40", "progress 9:1", "progress 9:2"}));
}

TEST_F(Converter, MissingLibraryOrEntryPoint) {
  struct Case {
    bool loads, lacks_flush, batch, dde;
    size_t boxes;
    const char* box;
  } cases[] = {
      {false, false, false, false, 1, kConverterMissingText},
      {true, true, false, false, 1, kConverterEntriesText},
      {false, false, true, false, 0, nullptr},
      {true, true, false, true, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh record and an empty box list, or the error and box of the row before
    // would count for this one.
    SetUp();
    g_lib.loads = c.loads;
    g_lib.lacks_flush = c.lacks_flush;
    g_export_job.batch_mode = c.batch;
    g_export_job.dde_mode = c.dde;
    g_export_job.page_count = 3;
    for (int32_t p = 0; p < 3; ++p) {
      g_export_job.current_page = p;
      EXPECT_EQ(page_of(28), 0);
    }
    // Holds for the missing flush entry too, although init was available: the entry points have to
    // be checked before the first of them is called.
    EXPECT_TRUE(g_lib.log.empty());
    EXPECT_EQ(out_default_record().job_error, kJobErrorFormat);
    ASSERT_EQ(g_lib.boxes.size(), c.boxes);  // one per run, not one or two per page
    if (c.boxes) {
      EXPECT_STREQ(g_lib.boxes[0].c_str(), c.box);
    }
    // A failed load is not remembered: each of the three pages tries again and fails again, while
    // the user sees at most one box.
    EXPECT_EQ(g_lib.loads_count, 3);
  }
}

// Zero counts as success for process and write. The good page gives 2 although write answered 0,
// so on this route the result is not the write's answer.
TEST_F(Converter, NegativeAnswersFailThePage) {
  struct Case {
    int32_t process, write, error;
  } cases[] = {{-1, 0, kJobErrorFormat}, {0, -5, kJobErrorOutput}, {0, 0, 0}};
  for (const Case& c : cases) {
    // The error is sticky, so without this the last row would still show the failure of the row
    // before.
    out_reset_default();
    g_lib.process_answer = c.process;
    g_lib.write_answer = c.write;
    EXPECT_EQ(page_of(28), c.error ? 0 : 2);
    EXPECT_EQ(out_default_record().job_error, c.error);
  }
  // A flush the library refuses: the output cannot be written.
  out_reset_default();
  g_export_job.page_count = 1;
  // The answers are still those of the last row, both 0, so this page succeeds and only the flush
  // that follows can fail.
  page_of(35);
  g_lib.flush_answer = -1;
  exp_html_flush();
  EXPECT_EQ(out_default_record().job_error, kJobErrorOutput);
  // A flush with no converter behind it (the library never loaded) is no success either.
  out_reset_default();
  // No page is converted before this flush, so the flush itself has to record the failure, and as
  // a format error, not an output error.
  g_lib.loads = false;
  exp_html_flush();
  EXPECT_EQ(out_default_record().job_error, kJobErrorFormat);
}

// While more pages are announced, the flush leaves the library loaded. The page with index 1 ends
// the job, so the library is told of 2 pages and then closed.
TEST_F(Converter, BatchFlushWaitsForTheLastPage) {
  g_export_job.batch_mode = true;
  g_converter_job.job_more_pages = true;
  page_of(34);
  exp_html_flush();
  EXPECT_EQ(g_lib.unloads, 0);
  g_converter_job.job_page_index = 1;
  g_converter_job.job_more_pages = false;
  page_of(34, true);
  exp_html_flush();
  EXPECT_EQ(log_without_progress().back(), "close");
  // Each call builds a new copy of the log; nothing runs in between, so the size of one is valid
  // for the other.
  EXPECT_EQ(log_without_progress()[log_without_progress().size() - 2],
            "flush C:\\docs\\result.htm C:\\tmp\\html C:\\docs\\result 2");
}

// ---- the Arabic route ----

// An Arabic page: text zone 1 ("AB"), graphic zone 2, text zone 3 ("CD"), on the heap and
// freed by the block's release, so that a second release or a free of a text fails under ASan.
struct ArabicPage {
  std::vector<uint8_t>* bytes = nullptr;
  int32_t releases = 0;
};
// The context is the ArabicPage itself, which therefore has to outlive the block made from it.
void release_arabic(void* context) {
  auto* p = static_cast<ArabicPage*>(context);
  ++p->releases;
  delete p->bytes;
  p->bytes = nullptr;
}
// Builds three zones and appends the texts of the first and third. The second gets none, which is
// why its text is logged as 0 with length 0. The bytes belong to the page until the block's
// release deletes them.
ResultBlock arabic_block(ArabicPage& page) {
  auto* b = new std::vector<uint8_t>(arb_make(3));
  arb_write(*b, 0, ArabicZone{1, kArabicKindText, 10, 20, 30, 40});
  arb_add_text(*b, 0, reinterpret_cast<const uint8_t*>("AB"), 2);
  arb_write(*b, 1, ArabicZone{2, kArabicKindOther, 11, 21, 31, 41});
  arb_write(*b, 2, ArabicZone{3, kArabicKindText, 12, 22, 32, 42});
  arb_add_text(*b, 2, reinterpret_cast<const uint8_t*>("CD"), 2);
  // The block is measured in 16-bit words, so an odd size is rounded up: 41 bytes become 42, or 21
  // words, and an even size stays as it is.
  b->resize((b->size() + 1) / 2 * 2);
  page.bytes = b;
  return ResultBlock{reinterpret_cast<const uint16_t*>(b->data()), static_cast<uint32_t>(b->size() / 2), release_arabic,
                     &page};
}

// The four numbers after a zone's kind go out in their stored order as 101, 103, 102 and 104. Text
// zones have 114=0 and 115=-1; the graphic zone has 114=1 and, in 115, the 2 that is also its zone
// number. There is one process per zone and a single write after the last.
TEST_F(Converter, ArabicRouteHandsTheZonesOneByOne) {
  g_export_job.language = 58;
  g_lib.write_answer = 4;
  ArabicPage page;
  ResultBlock b = arabic_block(page);
  EXPECT_EQ(exp_export_arabic(b, 28, false), 4);
  EXPECT_EQ(page.releases, 1);
  const std::vector<std::string> zone1 = {"108=AB", "107=2", "101=10", "103=20", "102=30", "104=40",
                                          "114=0",  "115=-1", "112=288", "113=288", "process"};
  const std::vector<std::string> zone2 = {"108=0", "107=0", "101=11", "103=21", "102=31", "104=41",
                                          "114=1", "115=2", "112=0",  "113=0",  "process"};
  // The file named here is the temporary output path, and it comes after 3 and 4; the ordinary
  // route sends it before them.
  std::vector<std::string> want = {"init", "3=23", "4=71678", "2=C:\\tmp\\job.out", "10=0"};
  want.insert(want.end(), zone1.begin(), zone1.end());
  want.insert(want.end(), zone2.begin(), zone2.end());
  const std::vector<std::string> zone3 = {"108=CD", "107=2", "101=12", "103=22", "102=32", "104=42",
                                          "114=0",  "115=-1", "112=288", "113=288", "process", "write", "close"};
  want.insert(want.end(), zone3.begin(), zone3.end());
  EXPECT_EQ(log_without_progress(), want);
  // These ids are not logged. A parameter that was never set would read as 0 from the map and fail
  // the comparison.
  EXPECT_EQ(g_lib.params[116], 116116);
  EXPECT_EQ(g_lib.params[109], 109);
  EXPECT_EQ(g_lib.params[110], 110);
  EXPECT_EQ(g_lib.params[111], 111);
  EXPECT_EQ(g_lib.unloads, 1);  // loaded for this page only
  EXPECT_EQ(out_default_record().job_error, 0);
}

TEST_F(Converter, ArabicRouteParameterOrderAndKinds) {
  const ConverterHost host{order_load, unload, progress, values, no_picture};
  exp_set_converter_host(&host);
  g_order.clear();
  ArabicPage page;
  ResultBlock b = arabic_block(page);
  exp_export_arabic(b, 14, false);
  std::vector<int32_t> want = {100, 3, 4, 2, 5, 6, 7, 25, 8, 9, 10, 11, 12, 13, 14, 116, 16, 109, 110, 111};
  // Each zone sends the same ten ids, the graphic one included, so 30 follow the 20 of the head.
  for (int32_t z = 0; z < 3; ++z) want.insert(want.end(), {108, 107, 101, 103, 102, 104, 114, 115, 112, 113});
  EXPECT_EQ(g_order, want);
  // The document kind on the Arabic route, by code.
  const std::pair<int32_t, int32_t> kinds[] = {{14, 14}, {26, 0}, {28, 23}, {31, 24}, {34, 22},
                                               {36, 22}, {40, 0}, {45, 23}, {50, 23}, {57, 0}};
  for (auto [code, kind] : kinds) {
    g_lib.log.clear();
    ArabicPage p;
    ResultBlock r = arabic_block(p);
    // The host of the first half has to be replaced, because its order_set writes nothing to the
    // log read below.
    exp_set_converter_host(&kHost);
    exp_export_arabic(r, code, code == 36);
    // Entry 0 is "init". Id 100 is set before 3 but is not logged, so the kind is entry 1.
    EXPECT_EQ(g_lib.log.at(1), "3=" + std::to_string(kind)) << code;
    EXPECT_EQ(p.releases, 1);
  }
}

// The count is the write's answer, 3 in the second row. The third row has the same write answer
// but gives 0, because the refused zone keeps the write from being reached.
TEST_F(Converter, ArabicRouteFailures) {
  struct Case {
    bool loads, lacks_flush;
    int32_t process, write, error, count;
    const char* box;
  } cases[] = {
      {false, false, 0, 0, kJobErrorFormat, 0, kConverterMissingText},
      {true, true, 0, 3, 0, 3, nullptr},  // the route needs no Format_Html_Flush
      {true, false, -1, 3, kJobErrorFormat, 0, nullptr},
      {true, false, 0, -2, kJobErrorOutput, 0, nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    g_lib.loads = c.loads;
    g_lib.lacks_flush = c.lacks_flush;
    g_lib.process_answer = c.process;
    g_lib.write_answer = c.write;
    ArabicPage page;
    ResultBlock b = arabic_block(page);
    EXPECT_EQ(exp_export_arabic(b, 30, false), c.count);
    // The block is released once on each path, even when the library never loaded, so the caller
    // must not free it after a failure.
    EXPECT_EQ(page.releases, 1);
    EXPECT_EQ(out_default_record().job_error, c.error);
    ASSERT_EQ(g_lib.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(g_lib.boxes[0], c.box);
    }
    // A refused zone ends the page: no further zone, no write.
    if (c.process < 0) {
      EXPECT_EQ(std::count(g_lib.log.begin(), g_lib.log.end(), "process"), 1);
      EXPECT_EQ(std::count(g_lib.log.begin(), g_lib.log.end(), "write"), 0);
    }
  }
}

TEST_F(Converter, ArabicHtmlJobCopiesItsDocumentAtTheFlush) {
  const std::string temp = testing::TempDir() + "arabic_job.htm", dest = testing::TempDir() + "arabic_dest.htm";
  // Removes what an earlier run may have left, so that the content read below can only come from
  // this flush.
  std::remove(dest.c_str());
  { std::ofstream(temp, std::ios::binary) << "<html>page</html>"; }
  g_export_job.temp_output_path = temp;
  g_converter_job.output_path = dest;
  ArabicPage page;
  ResultBlock b = arabic_block(page);
  // The recording library writes no file, so the one prepared above plays the converter's
  // document.
  exp_export_arabic(b, 35, false);
  exp_html_flush();
  std::ifstream in(dest, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "<html>page</html>");
  EXPECT_EQ(out_default_record().job_error, 0);
  // The document is copied without the library's own flush entry, which the ordinary HTML route
  // does call.
  EXPECT_TRUE(std::none_of(g_lib.log.begin(), g_lib.log.end(), [](const std::string& s) { return s.rfind("flush", 0) == 0; }));
  std::remove(temp.c_str());
  std::remove(dest.c_str());
}

}  // namespace
