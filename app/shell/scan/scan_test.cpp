// Scanning through the file-reading scanner modules of outside/scanner, in the real binding and
// the real dialogs under Wine on an Xvfb display: loading by name and index (and refusing
// incomplete modules and names with folder parts), the session's flags and magic, the
// parameters in their order, grey, colour and bilevel rows, packed DIBs of 1, 8 and 24 bits, a
// short scan, the feeder with its Retry and Cancel, the session cache, failures in a job and at
// a desk, the source choice, the message hook; then the options dialog, the scanner list and
// the one-page reminder driven by messages, with a PNG of each.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/frame/page_commands.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/scan/scan_dialogs.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/start/startup.h"
#include "app/shell/testing/window_capture.h"
#include "app/shell/runs/zel_binding.h"
#include "app/shell/view/zone_canvas.h"
#include "app/view/page_paint.h"
#include "app/zones/zone_view.h"
#include "testing/message_pump_win32.h"

namespace {

// The boxes that reached answer_box, in order, and the replies still to give. They sit at file
// scope because answer_box is a plain function that cannot reach the fixture. SetUp empties both;
// at_desk_and_in_job empties the boxes but leaves the replies alone.
std::vector<GatedBox> g_boxes;
std::deque<int32_t> g_answers;
// Each box takes the next queued reply. With none left it answers Cancel, so a Retry loop ends
// instead of asking again forever.
int32_t answer_box(const GatedBox& box) {
  g_boxes.push_back(box);
  if (g_answers.empty()) return IDCANCEL;
  const int32_t a = g_answers.front();
  g_answers.pop_front();
  return a;
}

// Builds a binary PNM file in memory. P4 has no line for the largest sample value, so the "255" is
// written for P5 and P6 alone: "P5", 40 and 10 give "P5\n40 10\n255\n" and then the pixels. The
// pixels are appended by length, so zero bytes inside them survive.
std::string pnm(const char* magic, int32_t w, int32_t h, const std::string& pixels) {
  return std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
         (magic[1] == '4' ? "" : "255\n") + pixels;
}
// A grey ramp, a colour page with distinct red, green and blue, and a bilevel checker.
std::string grey_page(int32_t w, int32_t h) {
  std::string p;
  // The mask wraps the ramp within one byte: x = 39, y = 9 gives 273 + 27 = 300, stored as 44. The
  // steps of 7 and 3 make neighbouring columns and rows differ, so a shifted row shows in a
  // comparison.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p += char((x * 7 + y * 3) & 0xFF);
  return pnm("P5", w, h, p);
}
// Red follows the column, green follows the row and blue is fixed, so swapped channels or swapped
// axes change the bytes. Pixel (5, 2) is 15, 102, 200. Values above 255 keep their low byte, as
// green does from row 156 on.
std::string colour_page(int32_t w, int32_t h) {
  std::string p;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p += char(10 + x), p += char(100 + y), p += char(200);
  return pnm("P6", w, h, p);
}
// P4 rows are padded to whole bytes, hence (w + 7) / 8: a width of 33 takes 5 bytes. Even rows
// hold 0x3C and odd rows 0xA5, so a skipped or doubled row is noticed.
std::string bilevel_page(int32_t w, int32_t h) {
  std::string p;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t b = 0; b < (w + 7) / 8; ++b) p += char(y & 1 ? 0xA5 : 0x3C);
  return pnm("P4", w, h, p);
}

// The page image holds the bits of the bilevel page file `path` (1 black in both).
void expect_bits_of_file(PageBitmap* page, const std::string& path) {
  KitBitmap file{};
  // A failed ASSERT returns from this helper alone. The calling test carries on, with the failure
  // recorded.
  ASSERT_GT(kit_load(path.c_str(), &file, 0, kKitRgb, 1), 0);
  ASSERT_TRUE(pbm_is_valid(page));
  ASSERT_EQ(page->width, file.width);
  ASSERT_EQ(page->rows, file.height);
  for (int32_t y = 0; y < file.height; ++y) {
    const uint8_t* a = pbm_row(page, y);
    const uint8_t* b = kit_row(&file, y);
    for (int32_t x = 0; x < file.width; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, shifted right by 5.
      // The file's bit goes through its palette on the next line, so the comparison holds
      // whichever palette entry the loader made the dark one.
      const int32_t bit = (b[x >> 3] >> (7 - (x & 7))) & 1;
      const bool black = file.palette[bit][0] < 128;
      ASSERT_EQ(((a[x >> 3] >> (7 - (x & 7))) & 1) != 0, black) << x << "," << y;
    }
  }
  kit_free(&file);
}

// The fixture for the binding and the dialogs. A test places page files, steers the module through
// its ini file, runs the real scan calls and then reads the module's call log to see what reached
// it. Settings, WIN.INI entries and globals outlive a test, so SetUp puts the ones used here back
// to a known state.
class Scan : public ::testing::Test {
 protected:
  // Runs once before the first test of a suite. ScanPages inherits it, so it runs again for that
  // suite.
  static void SetUpTestSuite() { shelltest::start_watchdog(300000, "scan_test: watchdog: a scan step hung"); }
  void SetUp() override {
    shelltest::reset_shell(false);
    dir_ = shelltest::fresh_program_folder("scan");
    pages_ = dir_ + "pages";
    CreateDirectoryA(pages_.c_str(), nullptr);
    clear_pages();
    install("twainfil");
    log_ = dir_ + "calls.log";
    ini("twainfil", "folder", pages_.c_str());
    ini("twainfil", "log", log_.c_str());
    SettingsRecord& r = g_settings_record;
    // The record and the WIN.INI entry below must name the same scanner and index. A test that
    // switches the scanner for a page scan changes both.
    std::snprintf(r.scanner_name, sizeof r.scanner_name, "twainfil");
    r.scanner_index = 0;
    r.input_source = kSourceScanner;
    r.scan_resolution = 300, r.paper_size = 4, r.landscape = 0, r.scan_mode = 0, r.scan_option = 0, r.feeder = 0;
    // An automatic level is not sent to the module: the parameter test leaves contrast like this
    // and expects no "1 ..." line in the log.
    r.brightness = r.contrast = kAutomaticLevel;
    WriteProfileStringA(g_app_name, "Scanner32", "twainfil,0");
    // A null value deletes the key. WIN.INI is shared by all tests, so a reminder dismissed in an
    // earlier run would otherwise stay dismissed here.
    WriteProfileStringA("twain", "msg_one_page_read", nullptr);
    g_scan_cache_dstream = 0;
    g_scan_feeder = 0;
    g_boxes.clear();
    g_answers.clear();
    ui_set_box_answerer(answer_box);
  }
  void TearDown() override {
    // Unloading also releases a session kept by the cache. Windows will not overwrite the file of
    // a loaded library, so the module has to be gone before a later SetUp copies it in again.
    scan_unload_module();
    ui_set_box_answerer(nullptr);
    g_batch_mode = 0;
  }
  // Copies a module beside the program, replacing one already there. A failed ASSERT leaves this
  // helper, not the test that called it.
  void install(const char* module) {
    const std::string from = shelltest::binary_folder() + "..\\outside\\scanner\\" + module + ".d32";
    ASSERT_TRUE(CopyFileA(from.c_str(), (dir_ + module + ".d32").c_str(), FALSE)) << from;
  }
  // Writes one key of the module's own ini file, in the program folder beside the .d32. A null
  // value removes the key, which is how tests return to the module's default. The full path
  // matters: a bare file name would be looked up in the Windows folder.
  void ini(const char* module, const char* key, const char* value) {
    WritePrivateProfileStringA("scanner", key, value, (dir_ + module + ".ini").c_str());
  }
  void clear_pages() {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((pages_ + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    // The first entry comes from FindFirstFileA itself, hence the do loop. The entries "." and
    // ".." are tried as well; DeleteFileA fails on folders and leaves them as they are.
    do DeleteFileA((pages_ + "\\" + fd.cFileName).c_str());
    while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  void page(const char* name, const std::string& bytes) { shelltest::write_bytes(pages_ + "\\" + name, bytes); }
  // Reads the log afresh on each call, so it covers everything logged so far in the test. A log
  // that does not exist yet gives an empty list.
  std::vector<std::string> log() {
    std::vector<std::string> lines;
    std::ifstream f(log_);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
  }
  // Counts the lines that begin with the prefix; the same words later in a line do not count.
  int32_t count(const std::string& prefix) {
    const std::vector<std::string> l = log();
    return int32_t(std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
  // Cuts the six characters "param " off each parameter line, leaving code and value: "param 2
  // 300" becomes "2 300". A refusal keeps its suffix, as in "4 2 refused".
  std::vector<std::string> params() {
    std::vector<std::string> out;
    for (const std::string& l : log())
      if (l.rfind("param ", 0) == 0) out.push_back(l.substr(6));
    return out;
  }
  // Runs `step` at a desk (0) and in a job (1), boxes and the job's error cleared first.
  void at_desk_and_in_job(const std::function<void(int32_t job)>& step) {
    // The desk pass comes first and g_batch_mode is still 1 after the loop; TearDown sets it back
    // to 0. An ASSERT that fails inside the step ends that step, not the loop.
    for (int32_t job : {0, 1}) {
      SCOPED_TRACE(job);
      g_boxes.clear();
      ui_clear_gated_boxes();
      g_batch_mode = job;
      g_last_error = 0;
      step(job);
    }
  }
  // One page scanned, transferred and closed (the module stays loaded).
  int32_t scan_one(ScanPage* page) {
    // A negative result is the scan's own error and is passed on. Any other result except 1
    // becomes -100, so it cannot be taken for a row count. The close runs even when the transfer
    // fails, and the caller frees the page with scan_page_free.
    const int32_t r = pipe_scan_page(nullptr, 1, true);
    if (r != 1) return r < 0 ? r : -100;
    const int32_t rows = pipe_scan_transfer(page);
    pipe_scan_close();
    return rows;
  }

  // dir_ ends in a backslash, so file names are appended to it directly. pages_ does not, so its
  // users add one.
  std::string dir_, pages_, log_;
};

TEST_F(Scan, ModulesLoadOncePerNameAndIndexAndIncompleteOrOutsideNamesAreRefused) {
  install("noname");
  HMODULE a = scan_load_module("twainfil", 0, nullptr);
  ASSERT_NE(a, nullptr);
  // Names are compared without regard to case: the same handle comes back and the log still shows
  // one load.
  EXPECT_EQ(scan_load_module("TWAINFIL", 0, nullptr), a);
  EXPECT_EQ(count("load "), 1);
  EXPECT_NE(scan_load_module("twainfil", 1, nullptr), nullptr);
  EXPECT_EQ(count("load "), 2) << "another index loads the module again";
  EXPECT_EQ(scan_loaded_module_index(), 1);
  ini("twainfil", "sources", "2");
  ini("twainfil", "model1", "Second source");
  EXPECT_STREQ(scan_module_model_name(scan_load_module("twainfil", 1, nullptr), 1), "Second source");
  EXPECT_EQ(scan_load_module("noname", 0, nullptr), nullptr) << "no ordinal 10";
  // A folder part or a drive prefix is refused even when it stays below the program folder, as
  // "pages\\x" does.
  for (const char* bad : {"..\\twainfil", "pages\\x", "C:twainfil", "missing", ""})
    EXPECT_EQ(scan_load_module(bad, 0, nullptr), nullptr) << bad;
  std::snprintf(g_settings_record.scanner_name, sizeof g_settings_record.scanner_name, "noname");
  WriteProfileStringA(g_app_name, "Scanner32", "noname,0");
  // A module that cannot be loaded gives -2 and one box, since g_batch_mode is still 0 here.
  EXPECT_EQ(pipe_scan_page(nullptr, 1, true), -2);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Can not get information from scanner");
  // No valid scanner in WIN.INI: in a job the options dialog is not opened for nobody.
  WriteProfileStringA(g_app_name, "Scanner32", "x");
  g_batch_mode = 1;
  EXPECT_EQ(pipe_scan_page(nullptr, 1, true), -3);
  // With nobody to answer, the failure is left in g_last_error for the job to find.
  EXPECT_EQ(g_last_error, 5);
}

TEST_F(Scan, ParametersGoInOrderAndARefusedModeIsSentAsZero) {
  page("a.pgm", grey_page(40, 10));
  page("b.pgm", grey_page(40, 10));
  ini("twainfil", "modes", "0");
  ini("twainfil", "option", "1");
  SettingsRecord& r = g_settings_record;
  // Mode 2 is not in the module's "modes" list, so it will be refused. Brightness gets a real
  // value and is sent, while contrast stays automatic.
  r.scan_mode = 2, r.brightness = 100, r.landscape = 1, r.scan_option = 1;
  ScanPage p;
  ASSERT_EQ(scan_one(&p), 10);
  EXPECT_NE(p.bilevel, nullptr) << "the refused grey mode scans bilevel";
  scan_page_free(&p);
  ASSERT_EQ(scan_one(&p), 10);
  scan_page_free(&p);
  // Both scans send the same sequence. "7 32772" is paper 4 plus the landscape bit, 4 + 32768. The
  // refused "4 2" is followed at once by "4 0", so the scan goes on in mode 0. "9 0" is the
  // feeder, switched off in the settings.
  const std::vector<std::string> want = {"2 300", "8 1",        "0 100", "7 32772", "4 2 refused", "4 0", "11 1", "9 0",
                                         "2 300", "8 1",        "0 100", "7 32772", "4 2 refused", "4 0", "11 1", "9 0"};
  EXPECT_EQ(params(), want);
  const std::vector<std::string> l = log();
  std::vector<std::string> opens;
  for (const std::string& s : l)
    if (s.rfind("open", 0) == 0) opens.push_back(s);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0], "open flags=1 magic=5aa55aa5 language=1 mode=0");
  // 2049 is 0x801, the flags of a later session. The module stayed loaded after the first scan;
  // unloading it in between would start again at 1.
  EXPECT_EQ(opens[1], "open flags=2049 magic=5aa55aa5 language=1 mode=0");
  EXPECT_EQ(count("load "), 1) << "two scans of one module and index load it once";
  // Without the session cache each scan stops, releases and frees its own session, so two scans
  // give two of each.
  EXPECT_EQ(count("stop"), 2);
  EXPECT_EQ(count("release"), 2);
  EXPECT_EQ(count("free"), 2);
}

TEST_F(Scan, RowsOfEachModeBecomeThePage) {
  ini("twainfil", "resolutions", "200,300");
  g_settings_record.scan_resolution = 200;
  // A width of 21 fits neither whole bytes nor 4-byte rows: the bilevel row has 3 spare bits, and
  // the grey and colour rows are 21 and 63 bytes. Taking the row stride for the row length would
  // show.
  const int32_t w = 21, h = 9;
  struct Case {
    const char* file;
    std::string bytes;
    int32_t mode;
  };
  const Case cases[] = {{"g.pgm", grey_page(w, h), 2}, {"c.ppm", colour_page(w, h), 3}, {"b.pbm", bilevel_page(w, h), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    clear_pages();
    page(c.file, c.bytes);
    g_settings_record.scan_mode = c.mode;
    ScanPage p;
    ASSERT_EQ(scan_one(&p), h);
    EXPECT_EQ(p.resolution, 200);
    KitBitmap file{};
    ASSERT_GT(kit_load((pages_ + "\\" + c.file).c_str(), &file, 0, kKitRgb, 1), 0);
    // Bilevel rows arrive in p.bilevel, grey and colour rows in p.source, so each kind is checked
    // in its own place.
    if (c.mode == 0) {
      ASSERT_NE(p.bilevel, nullptr);
      EXPECT_EQ(p.bilevel->x_resolution, 200);
      expect_bits_of_file(p.bilevel, pages_ + "\\" + c.file);
    } else {
      KitBitmap& s = p.source;
      EXPECT_EQ(s.bits_per_pixel, c.mode == 3 ? 24 : 8);
      EXPECT_EQ(s.width, w);
      EXPECT_EQ(s.height, h);
      EXPECT_EQ(s.x_res, 200);
      EXPECT_EQ(s.colour_order, kKitRgb);
      for (int32_t y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(kit_row(&s, y), kit_row(&file, y), size_t(c.mode == 3 ? 3 * w : w)), 0) << y;
      if (c.mode == 3) {
        // Column 5 of row 2: red 10 + 5 = 15, green 100 + 2 = 102, blue 200. Reading these bytes
        // as well as comparing with the loaded file catches a channel swap that both sides might
        // share.
        const uint8_t* px = kit_row(&s, 2) + 3 * 5;
        EXPECT_EQ(px[0], 15);  // red first after the blue-first rows
        EXPECT_EQ(px[1], 102);
        EXPECT_EQ(px[2], 200);
      }
    }
    kit_free(&file);
    scan_page_free(&p);
    scan_unload_module();  // the next case's file is the module's first again
  }
}

TEST_F(Scan, AShortScanKeepsTheRowsReadAndPackedDibsOfEachDepthBecomeThePage) {
  page("a.pgm", grey_page(30, 120));
  // The module announces 3000 rows and delivers 100, fewer than the 120 in the file. The page must
  // end at the rows delivered, not at the rows announced.
  ini("twainfil", "announce_rows", "3000");
  ini("twainfil", "deliver_rows", "100");
  g_settings_record.scan_mode = 2;
  ScanPage p;
  ASSERT_EQ(scan_one(&p), 100);
  EXPECT_EQ(p.source.height, 100);
  scan_page_free(&p);
  // Unloaded before the keys change, so that the packed DIBs below start with a fresh module and
  // the first file in the folder.
  scan_unload_module();
  ini("twainfil", "announce_rows", nullptr);
  ini("twainfil", "deliver_rows", nullptr);
  ini("twainfil", "dib", "1");
  g_settings_record.scan_resolution = 400;
  clear_pages();
  page("1.pbm", bilevel_page(33, 7));
  page("2.pgm", grey_page(20, 6));
  page("3.ppm", colour_page(11, 5));
  // One loaded module serves the three files in name order. Their heights, 7, 6 and 5, tell which
  // page came back.
  for (int32_t bits : {1, 8, 24}) {
    ASSERT_EQ(scan_one(&p), bits == 1 ? 7 : bits == 8 ? 6 : 5) << bits;
    EXPECT_EQ(p.source.bits_per_pixel, bits);
    EXPECT_EQ(p.source.x_res, 400);
    if (bits == 24) {
      // Packed 24-bit DIBs store blue first. Column 2 of row 1 must still read 10 + 2 = 12, 100 +
      // 1 = 101 and 200, with red first and rows counted from the top.
      const uint8_t* px = kit_row(&p.source, 1) + 3 * 2;
      EXPECT_EQ(px[0], 12);
      EXPECT_EQ(px[1], 101);
      EXPECT_EQ(px[2], 200);
    }
    scan_page_free(&p);
  }
}

TEST_F(Scan, ALyingDibOrAnUnreadableFileOrAFailingOpenAddsNoPage) {
  // A BMP whose header claims 5000 rows of an 8-byte block.
  std::string bmp = "BM" + std::string(12, '\0');
  // The fields of a 40-byte BITMAPINFOHEADER. The fourth word packs two 16-bit fields, 1 plane and
  // 24 bits per pixel. At a width of 64 a row takes 192 bytes, so 5000 rows claim 960,000 bytes
  // where 8 follow.
  const uint32_t head[] = {40, 64, 5000, 1 | (24u << 16), 0, 0, 0, 0, 0, 0};
  bmp.append(reinterpret_cast<const char*>(head), sizeof head);
  bmp += std::string(8, '\x7f');
  page("lie.bmp", bmp);
  ini("twainfil", "dib", "1");
  std::vector<int32_t> added;
  // The callback takes over each page it is given and has to free it. Here it must not be called
  // at all, which the empty list confirms.
  EXPECT_EQ(scan_acquire_pages(nullptr, false, [&](ScanPage* p) { added.push_back(p->rows), scan_page_free(p); }), -1);
  EXPECT_TRUE(added.empty());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Can not get information from scanner");

  // Rows too short for the width they announce.
  ini("twainfil", "dib", "0");
  // A grey row of 40 pixels needs 40 bytes, and the module announces 2.
  ini("twainfil", "bytes_per_row", "2");
  clear_pages();
  page("a.pgm", grey_page(40, 3));
  g_settings_record.scan_mode = 2;
  g_boxes.clear();
  ScanPage short_rows;
  EXPECT_EQ(scan_one(&short_rows), -1);
  // The failed transfer leaves the page with no pixels of its own, so there is nothing to free.
  EXPECT_EQ(short_rows.source.flags & kKitAllocated, 0u);
  EXPECT_EQ(short_rows.bilevel, nullptr);
  EXPECT_EQ(g_boxes.size(), 1u);
  ini("twainfil", "bytes_per_row", nullptr);
  scan_unload_module();

  clear_pages();
  // The header promises about 10^14 pixels and two bytes follow, so the module has to reject the
  // file before trusting its size.
  page("bad.pgm", "P5\n9999999 9999999\n255\nxx");
  g_boxes.clear();
  ScanPage p;
  EXPECT_EQ(scan_one(&p), -1);
  EXPECT_EQ(count("unreadable"), 1);
  EXPECT_EQ(g_boxes.size(), 1u) << "an unreadable page says so";
  scan_unload_module();

  at_desk_and_in_job([&](int32_t job) {
    ini("twainfil", "fail_open", "1");
    EXPECT_EQ(pipe_scan_page(nullptr, 1, true), -5);
    // In a job the box does not reach answer_box. It is kept in the list ui_gated_boxes returns,
    // and g_last_error is set to 5.
    EXPECT_EQ(g_boxes.size(), job ? 0u : 1u) << "nobody sees a box in a job";
    EXPECT_EQ(ui_gated_boxes().size(), job ? 1u : 0u);
    EXPECT_EQ(g_last_error, job ? 5 : 0);
  });
}

TEST_F(Scan, AFeederOfThreeGivesThreePagesAndAnEmptyFeederAsksForPaper) {
  page("1.pgm", grey_page(10, 4));
  page("2.pgm", grey_page(10, 5));
  page("3.pgm", grey_page(10, 6));
  ini("twainfil", "model", "23");
  std::vector<int32_t> rows;
  // Scanning goes on until the feeder is empty, and the result is the number of pages. Heights 4,
  // 5 and 6 prove the order.
  EXPECT_EQ(scan_acquire_pages(nullptr, true, [&](ScanPage* p) { rows.push_back(p->rows), scan_page_free(p); }), 3);
  EXPECT_EQ(rows, (std::vector<int32_t>{4, 5, 6}));
  EXPECT_TRUE(g_boxes.empty());
  // The settings have the feeder off, yet 1 is sent: with this model value the feeder is used
  // regardless.
  EXPECT_EQ(params().back(), "9 1");

  // One page expected, the feeder loaded but not ready: Retry, then Cancel.
  clear_pages();
  ini("twainfil", "loaded", "1");
  ini("twainfil", "ready", "0");
  g_settings_record.feeder = 1;
  g_scan_feeder = 1;
  // Retry checks the feeder again and finds it still not ready, hence a second box. Cancel then
  // ends the scan with -1.
  g_answers = {IDRETRY, IDCANCEL};
  EXPECT_EQ(pipe_scan_page(nullptr, 1, false), -1);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "No paper in autofeeder");
  // The low four bits of a box style hold its set of buttons; icon and default button lie above
  // them.
  EXPECT_EQ(g_boxes[0].style & 0xF, UINT(MB_RETRYCANCEL));
  // In a job: no box, the failure recorded.
  g_boxes.clear();
  g_batch_mode = 1;
  g_last_error = 0;
  EXPECT_EQ(pipe_scan_page(nullptr, 1, false), -1);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(g_last_error, 5);
}

TEST_F(Scan, TheCachedSessionSurvivesBetweenPagesWithStopStillCalled) {
  page("1.pgm", grey_page(10, 4));
  page("2.pgm", grey_page(10, 4));
  ini("twainfil", "cache", "1");
  ScanPage p;
  ASSERT_EQ(scan_one(&p), 4);
  scan_page_free(&p);
  ASSERT_EQ(scan_one(&p), 4);
  scan_page_free(&p);
  EXPECT_EQ(g_scan_cache_dstream, 1);
  // With the cache on, the second page reuses the open session. Each page is still stopped, while
  // release and free wait until the module is unloaded.
  EXPECT_EQ(count("open"), 1);
  EXPECT_EQ(count("stop"), 2);
  EXPECT_EQ(count("release"), 0);
  scan_unload_module();
  EXPECT_EQ(count("release"), 1);
  EXPECT_EQ(count("free"), 1);
}

TEST_F(Scan, TheSourceChoiceAndTheMessageHook) {
  // No "twain*.d32" in the program folder: 5494 does nothing.
  DeleteFileA((dir_ + "twainfil.d32").c_str());
  install("filescan");
  // Both modules log to the same file, so an empty log shows that neither was called.
  ini("filescan", "log", log_.c_str());
  std::snprintf(g_settings_record.scanner_name, sizeof g_settings_record.scanner_name, "filescan");
  scan_choose_source(nullptr);
  EXPECT_TRUE(log().empty());
  install("twainfil");
  ini("twainfil", "current_index", "0");
  scan_choose_source(nullptr);
  EXPECT_EQ(count("command 94"), 1) << "the module's own settings";
  // The hook answers for the session's module only.
  ASSERT_NE(scan_load_module("twainfil", 0, nullptr), nullptr);
  MSG m{nullptr, WM_APP + 0x5A, 0, 0, 0, {0, 0}};
  // A loaded module is not enough for the hook: it answers 0 until a session is open, 1 while it
  // is, and 0 again after the unload.
  EXPECT_EQ(scan_forward_message(&m, nullptr), 0);
  ASSERT_NE(scan_open_session(scan_load_module("twainfil", 0, nullptr), nullptr), nullptr);
  EXPECT_EQ(scan_forward_message(&m, nullptr), 1);
  scan_unload_module();
  EXPECT_EQ(scan_forward_message(&m, nullptr), 0);
}

// ---- dialogs ----

std::vector<std::string> list_items(HWND dialog, int32_t id) {
  std::vector<std::string> out;
  const LRESULT n = SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // LB_GETTEXT is not told the size of the buffer, so an entry has to fit into 127 characters
    // and the terminator.
    char t[128] = "";
    SendDlgItemMessageA(dialog, id, LB_GETTEXT, WPARAM(i), LPARAM(t));
    out.push_back(t);
  }
  return out;
}
// Looks at the control's own style bit. IsWindowVisible would also depend on whether the parent
// windows are shown.
bool visible(HWND dialog, int32_t id) { return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }
void wait_ready() {
  // The lists are filled after the dialog's first paint, so messages must be pumped before a test
  // reads or clicks anything. On a timeout the step simply goes on and the expectations fail.
  wintest::pump_until(scan_options_ready, 4000);
}

TEST_F(Scan, OptionsDialogOffersWhatTheScannerAcceptsAndOkStoresIt) {
  ini("twainfil", "resolutions", "300,600");
  ini("twainfil", "papers", "4");
  ini("twainfil", "brightness", "0,200");
  ini("twainfil", "invert", "1");
  g_settings_record.brightness = kAutomaticLevel;
  g_settings_record.contrast = 50;
  std::vector<std::string> res, fmt;
  // Start values that no passing run leaves behind, so a step that did not run is caught. fmt_sel
  // starts at -2 because LB_GETCURSEL itself returns -1 when nothing is selected.
  int32_t pos = -1, fmt_sel = -2, ok_enabled = -1, contrast_shown = -1, invert_shown = -1;
  shelltest::Deadline deadline(60000, "scan_options");
  // Set up before the command, because the dialog is modal and scan_options_command returns after
  // it has closed. The controls are gone by then, so the step copies what the checks below need.
  shelltest::DialogAnswer answer([&](HWND d) {
    wait_ready();
    res = list_items(d, 5510), fmt = list_items(d, 5511);
    pos = int32_t(SendDlgItemMessageA(d, 5504, TBM_GETPOS, 0, 0));
    fmt_sel = int32_t(SendDlgItemMessageA(d, 5511, LB_GETCURSEL, 0, 0));
    ok_enabled = IsWindowEnabled(GetDlgItem(d, IDOK));
    contrast_shown = visible(d, 5507);
    invert_shown = visible(d, 5527);
    shelltest::capture(d, "scan_options_112");
    SendDlgItemMessageA(d, 5510, LB_SETCURSEL, 1, 0);
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(scan_options_command(nullptr), IDOK);
  EXPECT_EQ(res, (std::vector<std::string>{"300", "600"}));
  EXPECT_EQ(fmt, (std::vector<std::string>{"A4"}));
  EXPECT_EQ(fmt_sel, 0) << "a single entry is selected by itself";
  EXPECT_EQ(pos, 100) << "automatic brightness shown as the range's middle";
  EXPECT_EQ(ok_enabled, 1);
  EXPECT_EQ(contrast_shown, 0);
  EXPECT_EQ(invert_shown, 1);
  EXPECT_EQ(g_settings_record.scan_resolution, 600);
  EXPECT_EQ(g_settings_record.paper_size, 4);
  // Brightness went in as automatic and was shown at (0 + 200) / 2 = 100; OK stores that position
  // as a plain value.
  EXPECT_EQ(g_settings_record.brightness, 100);
  EXPECT_EQ(g_settings_record.contrast, kAutomaticLevel) << "no contrast range: automatic";
  EXPECT_EQ(count("invert 1"), 1);
}

TEST_F(Scan, TrackBarsStepAndAutomaticExposureAndAMandatoryFeederHold) {
  page("1.pgm", grey_page(10, 4));
  ini("twainfil", "brightness", "0,200");
  ini("twainfil", "option", "1");
  ini("twainfil", "model", "23");
  g_settings_record.brightness = 100;
  int32_t after_page = -1, after_line = -1, bar_hidden = -1, feeder_checked = -1;
  shelltest::Deadline deadline(60000, "scan_options_exposure");
  shelltest::DialogAnswer answer([&](HWND d) {
    wait_ready();
    HWND bar = GetDlgItem(d, 5504);
    // Sent straight to the dialog, so the bar moves through the dialog's own handler. A page is
    // 200 / 20 = 10, taking 100 to 110, and one line back gives 109.
    SendMessageA(d, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), LPARAM(bar));
    after_page = int32_t(GetDlgItemInt(d, 5505, nullptr, TRUE));
    SendMessageA(d, WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), LPARAM(bar));
    after_line = int32_t(SendMessageA(bar, TBM_GETPOS, 0, 0));
    // Switching automatic exposure on hides the brightness bar and its label. OK then stores
    // brightness as automatic instead of the 109 last set.
    SendMessageA(d, WM_COMMAND, 5519, 0);
    bar_hidden = !visible(d, 5504) && !visible(d, 1347);
    SendMessageA(d, WM_COMMAND, 5526, 0);  // the feeder is the scanner's own: it stays on
    feeder_checked = IsDlgButtonChecked(d, 5526) == BST_CHECKED;
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(scan_options_command(nullptr), IDOK);
  EXPECT_EQ(after_page, 110) << "a page is a twentieth of the range";
  EXPECT_EQ(after_line, 109);
  EXPECT_EQ(bar_hidden, 1);
  EXPECT_EQ(feeder_checked, 1);
  EXPECT_EQ(g_settings_record.scan_option, 1);
  EXPECT_EQ(g_settings_record.brightness, kAutomaticLevel) << "hidden by automatic exposure";
  EXPECT_EQ(g_settings_record.feeder, 1);
}

TEST_F(Scan, CancelAfterAnotherScannerWasChosenRestoresNameAndIndex) {
  install("filescan");
  ini("filescan", "model0", "Flatbed from files");
  ini("twainfil", "sources", "2");
  std::vector<std::string> scanners;
  std::string after_list;
  shelltest::Deadline deadline(60000, "scan_list");
  shelltest::DialogAnswer answer([&](HWND d) {
    wait_ready();
    // The list dialog opens inside this step: a second answer plays on it.
    shelltest::DialogAnswer pick([&](HWND list) {
      // The list is filled after the dialog opens, so the step waits for a first entry before
      // looking for its scanner.
      wintest::pump_until([&] { return SendDlgItemMessageA(list, 5512, LB_GETCOUNT, 0, 0) != 0; }, 2000);
      scanners = list_items(list, 5512);
      shelltest::capture(list, "scan_list_125");
      // The entry is found by its text, because the order of the modules in the folder is not
      // fixed. The comparison further down sorts the list for the same reason.
      const auto at = std::find(scanners.begin(), scanners.end(), "Flatbed from files") - scanners.begin();
      SendDlgItemMessageA(list, 5512, LB_SETCURSEL, WPARAM(at), 0);
      SendMessageA(list, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(d, WM_COMMAND, 5518, 0);
    char t[64] = "";
    GetDlgItemTextA(d, 5517, t, sizeof t);
    after_list = t;
    SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
  });
  // Takes effect before the dialog opens, although it stands below the step. An index other than 0
  // shows that Cancel restores the index as well as the name.
  g_settings_record.scanner_index = 1;
  EXPECT_EQ(scan_options_command(nullptr), IDCANCEL);
  std::vector<std::string> want = {"File scanner 1", "File scanner 2", "Flatbed from files"};
  std::sort(scanners.begin(), scanners.end());
  EXPECT_EQ(scanners, want) << "every source of every module";
  EXPECT_EQ(after_list, "Flatbed from files");
  EXPECT_STREQ(g_settings_record.scanner_name, "twainfil");
  EXPECT_EQ(g_settings_record.scanner_index, 1);
}

TEST_F(Scan, TheOnePageReminderClearedOnceStaysAway) {
  page("1.pgm", grey_page(10, 4));
  page("2.pgm", grey_page(10, 4));
  ini("twainfil", "one_page", "1");
  ini("twainfil", "model0", "Sheet feeder");
  std::string text;
  int32_t reminders = 0;
  {
    // The inner block ends the dialog answerer before the second scan. A reminder appearing then
    // would wait for an answer until the watchdog steps in.
    shelltest::Deadline deadline(60000, "scan_one_page");
    shelltest::DialogAnswer answer([&](HWND d) {
      ++reminders;
      char t[200] = "";
      GetDlgItemTextA(d, 5568, t, sizeof t);
      text = t;
      shelltest::capture(d, "scan_one_page_176");
      CheckDlgButton(d, 5569, BST_UNCHECKED);
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    ScanPage p;
    EXPECT_EQ(scan_one(&p), 4);
    scan_page_free(&p);
  }
  EXPECT_EQ(reminders, 1);
  EXPECT_EQ(text, "Please put a single page at the time in the Sheet feeder scanner");
  // The default of 1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(GetProfileIntA("twain", "msg_one_page_read", 1), 0u);
  ScanPage p;
  EXPECT_EQ(scan_one(&p), 4) << "no dialog now: nobody would answer it";
  scan_page_free(&p);
  WriteProfileStringA("twain", "msg_one_page_read", nullptr);
}

// Command 5550 with the scanner as input in the program's main window: the scanned pages go
// into the real page table and the page view.
class ScanPages : public Scan {
 protected:
  void SetUp() override {
    // The base comes first: it creates the program folder, and dir_ is needed for the temp folder
    // below.
    Scan::SetUp();
    zel_use_table(nullptr);
    g_engine = nullptr;  // no engine: the pipeline's engine calls are skipped
    g_ui_idle = 1;
    g_settings_record.display_bilevel = 1;
    g_settings_record.colours[2] = 0xFFFFFF;  // paper, ground, ink
    g_settings_record.colours[3] = 0x808080;
    g_settings_record.colours[4] = 0;
    g_zoom_mode = 'w';
    g_scroll_x = g_scroll_y = 0;
    g_view_painted = 0;
    // The main window with its page view.
    WNDCLASSA wc{};
    // One structure registers three classes in turn, with the procedure and the name changed each
    // time. The classes must exist before the windows that use them are created.
    wc.hInstance = g_instance;
    wc.lpfnWndProc = pv_canvas_wndproc;
    wc.lpszClassName = "ppc";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    RegisterClassA(&wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PreviewToolClass";
    RegisterClassA(&wc);
    wc.lpfnWndProc = app_main_wnd_proc;
    wc.lpszClassName = g_caption;
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, g_caption, g_caption, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                              g_instance, nullptr);
    // A fatal failure here skips the test body, but TearDown still runs. That is why TearDown
    // checks the canvas and the window before destroying them.
    ASSERT_NE(window_, nullptr);
    app_rebuild_menu();
    ShowWindow(window_, SW_SHOW);
    pv_create_windows(nullptr, window_);
    app_install_page_pipeline();
    CreateDirectoryA((dir_ + "temp").c_str(), nullptr);
    g_pt.folder = dir_ + "temp\\";
    g_settings_record.page_analysis = 0;
  }
  void TearDown() override {
    // The view windows go before the main window, and the classes are unregistered after both,
    // because Windows refuses to unregister a class that still has a window.
    if (g_zone_canvas) pv_destroy_windows();
    pipe_empty_page_table();
    pv_set_page({});
    if (IsWindow(window_)) DestroyWindow(window_);
    wintest::pump();  // the main window's end posts the quit message: not for the next test's dialogs
    g_main_window = nullptr;
    g_zone_canvas = g_tool_palette = nullptr;
    pipe_set_host(PipeHost{});
    UnregisterClassA("ppc", g_instance);
    UnregisterClassA("PreviewToolClass", g_instance);
    UnregisterClassA(g_caption, g_instance);
    Scan::TearDown();
  }
  // Command 5550 with the scanner as input; true when the scan went on to the engine (5909).
  bool acquire() {
    // SendMessageA returns once the command is finished, so the record of handled commands is
    // complete when it is counted. Clearing it first keeps an earlier acquisition out of the
    // count.
    shelltest::Deadline deadline(60000, "scan_pages_acquire");
    g_later.handled.clear();
    SendMessageA(window_, WM_COMMAND, 5550, 0);
    return std::count(g_later.handled.begin(), g_later.handled.end(), 5909) == 1;
  }
  std::string title() {
    char t[400] = "";
    GetWindowTextA(window_, t, sizeof t);
    return t;
  }
  HWND window_ = nullptr;
};

TEST_F(ScanPages, AFeederOfThreeBecomesThreePagesShownUntilItRunsDry) {
  // Packed DIBs of 1, 8 and 24 bits from a feeder: three pages of those depths, in order.
  ini("twainfil", "model", "23");
  ini("twainfil", "dib", "1");
  page("1.pbm", bilevel_page(330, 220));
  page("2.pgm", grey_page(320, 210));
  page("3.ppm", colour_page(200, 240));
  EXPECT_TRUE(acquire()) << "the pages go to the engine: the feeder's end is no failure";
  EXPECT_EQ(g_stop_job, 0);
  EXPECT_EQ(g_ui_idle, 1);
  ASSERT_EQ(pipe_page_count(), 3);
  EXPECT_EQ(pipe_current_page(), 2);
  // Source depth is a code, not a bit count: 0 for 1 bit, 1 for 8 bits and 3 for 24 bits.
  const int32_t widths[] = {330, 320, 200}, depths[] = {0, 1, 3};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_pt.pages[i].source_depth, uint32_t(depths[i])) << i;
    EXPECT_EQ(g_pt.pages[i].resolution, 300) << i;
    EXPECT_EQ(g_pt.pages[i].name[0], 0) << "a scanned page has no file name";
  }
  ASSERT_TRUE(pbm_is_valid(g_page_bitmap));
  EXPECT_EQ(g_page_bitmap->width, widths[2]);
  EXPECT_EQ(g_page_bitmap->rows, 240);
  EXPECT_NE(title().find("(page 3 of 3)"), std::string::npos) << title();
  EXPECT_TRUE(g_boxes.empty()) << "the feeder running dry ends the scan quietly";
  EXPECT_EQ(count("start"), 3) << "the empty feeder is seen before a fourth start";
  EXPECT_STREQ(scan_loaded_module_name(), "") << "the module is unloaded after the acquisition";
  wintest::pump();
  EXPECT_GT(g_view_painted, 0) << "the page view painted the scanned page";
  shelltest::capture(window_, "scan_pages_three");
  // Back on the first page: its image is the scanned PBM's, bit for bit.
  SendMessageA(window_, WM_COMMAND, 350, 0);
  // Each command goes back one page, so two of them lead from index 2 to index 0.
  SendMessageA(window_, WM_COMMAND, 350, 0);
  ASSERT_EQ(pipe_current_page(), 0);
  expect_bits_of_file(g_page_bitmap, pages_ + "\\1.pbm");
}

TEST_F(ScanPages, BilevelRowsBecomeThePageImageAsTheyCame) {
  // 333 pixels take 42 bytes with 3 bits to spare, so the check also covers a partly used last
  // byte.
  page("b.pbm", bilevel_page(333, 101));
  g_settings_record.scan_mode = 0;
  acquire();
  ASSERT_EQ(pipe_page_count(), 1);
  expect_bits_of_file(g_page_bitmap, pages_ + "\\b.pbm");
  EXPECT_EQ(g_pt.pages[0].source.bits_per_pixel, 1) << "the source read back from the page's file";
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ScanPages, AnEmptyFeederAsksForPaperAndAFailingModuleAddsNoPage) {
  // A page first: the failures below leave it as it is.
  page("1.pgm", grey_page(200, 100));
  g_settings_record.scan_mode = 2;
  acquire();
  ASSERT_EQ(pipe_page_count(), 1);
  // The title holds the page position; comparing it later shows that the cancelled scan changed
  // neither the page nor the count.
  const std::string before = title();

  // One page with the feeder on and no paper: Retry, then Cancel.
  clear_pages();
  ini("twainfil", "model", "23");
  ini("twainfil", "loaded", "1");
  ini("twainfil", "ready", "0");
  g_settings_record.feeder = 1;
  g_boxes.clear();
  g_answers = {IDRETRY, IDCANCEL};
  EXPECT_FALSE(acquire()) << "a cancelled scan starts nothing";
  EXPECT_EQ(g_stop_job, 1) << "an automatic run stops here";
  EXPECT_EQ(g_ui_idle, 1) << "the program is ready for the next command";
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "No paper in autofeeder");
  EXPECT_EQ(pipe_page_count(), 1);
  EXPECT_EQ(title(), before);

  // A module whose session cannot open: its message at a desk, none in a job; no page.
  g_settings_record.feeder = 0;
  ini("twainfil", "model", nullptr);
  ini("twainfil", "fail_open", "1");
  page("2.pgm", grey_page(200, 100));
  at_desk_and_in_job([&](int32_t job) {
    EXPECT_FALSE(acquire()) << "a failed scan sends no page to the engine";
    EXPECT_EQ(g_stop_job, 1);
    EXPECT_EQ(g_boxes.size(), job ? 0u : 1u);
    if (!job && !g_boxes.empty()) {
      EXPECT_EQ(g_boxes[0].text, "Can not get information from scanner");
    }
    EXPECT_EQ(g_last_error, job ? 5 : 0);
    EXPECT_EQ(pipe_page_count(), 1);
    ASSERT_TRUE(pbm_is_valid(g_page_bitmap)) << "the page before stays shown";
    EXPECT_EQ(g_page_bitmap->width, 200);
  });
}

}  // namespace
