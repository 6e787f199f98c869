// The real glyphora.exe driven by DDE from this test process on an Xvfb display, as scripts
// drive it: a page recognised into text in three encodings by the bracketed commands (the
// outputs left for dde_output_check.py, which reads them with iconv and compares them with the
// native road's text of the same page); the commands in one table of text -> answer, each effect read
// back (the boot file [SAVECONFIG] writes, WIN.INI keys, saved images, the window, "dde.log");
// and a second copy that hands its page file to the first one, or shows its warning for a
// missing file. PNGs of the main window after [RESTORE] and of the second copy's warning box.
// Pages also come through the file-reading scanner module: two corpus pages fed from its folder
// are recognised by [SCAN] into one output (checked against the native road's text of each
// page), with the shape bank [DICO] writes new and then extends, [SCAN_MULTIPAGE] adding the
// feeder's pages and [SCAN+OCR] waiting for the run the user starts in the restored window.
// Round trips and seconds per page are printed. A watchdog ends the client if a step hangs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/settings_record.h"
#include "app/shell/automation/dde_server.h"
#include "app/shell/testing/program_runs.h"
#include "app/shell/testing/window_capture.h"
#include "platform/imaging/imaging.h"
#include "testing/message_pump_win32.h"

namespace {

constexpr DWORD kWatchdogMs = 1200000;
constexpr DWORD kStepMs = 180000;
constexpr int32_t kDone = 0x8000, kNotProcessed = 0;
// Wine's DDEML hands a client only the acknowledge bit, so a failure (255) arrives as 0 here;
// dde_execute_test reads the server's own codes.
constexpr int32_t kFailed = kNotProcessed;

std::string own_folder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::strrchr(path, '\\')[1] = 0;
  return path;
}
std::string windows_path(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}
bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
std::string read_file(const std::string& p) { return shelltest::read_whole_file(p); }

const std::string kOut = windows_path(GLYPHORA_DDE_OUT);  // outputs the checker reads
const std::string kPage = windows_path(GLYPHORA_DDE_PAGE);
const std::string kCorpus = kPage.substr(0, kPage.find_last_of('\\') + 1);
const std::string kShots = windows_path(GLYPHORA_DDE_SHOTS);  // the screenshots folder (tiffinfo)

std::string private_folder_of(DWORD pid) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "glyphora." + std::to_string(pid) + "\\";
}

// The program started from the build folder, its main window shown and a conversation made.
struct Session {
  shelltest::Started program{own_folder() + "glyphora.exe", "-nologo"};
  HWND main = nullptr;
  bool connected = false;
  Session() {
    if (!program.started) return;
    main = shelltest::wait_window(program.pi.dwProcessId, "FNE", true, kStepMs);
    if (!main || !dde_client_init()) return;
    for (DWORD t = 0; t < kStepMs && !(connected = dde_client_connect()); t += 500) Sleep(500);
  }
  ~Session() { dde_client_uninit(); }
  int32_t send(const std::string& text, DWORD ms = 10000) { return dde_client_send(text.c_str(), ms); }
  // [ENDAPPLICATION]: the program ends with 0 and takes its private temporary folder along.
  void end() {
    const DWORD pid = program.pi.dwProcessId;
    EXPECT_EQ(send("[ENDAPPLICATION]"), kDone);
    dde_client_disconnect();
    EXPECT_EQ(program.wait(kStepMs), 0u);
    EXPECT_FALSE(exists(private_folder_of(pid))) << "temporary files left";
  }
};

// WIN.INI keys of the program's section ("FNE"), put back as found at the end of the test.
struct ProfileKey {
  std::string key, before;
  bool had;
  ProfileKey(const char* k, const std::string& value) : key(k) {
    char v[1024] = "";
    had = GetProfileStringA("FNE", k, "\x01", v, sizeof v) > 0 && v[0] != '\x01';
    before = v;
    WriteProfileStringA("FNE", k, value.c_str());
  }
  ~ProfileKey() { WriteProfileStringA("FNE", key.c_str(), had ? before.c_str() : nullptr); }
};

// A started program's exit code, waited for while this thread answers messages: a later copy's
// DDE connect asks every top-level window, this client's too, and waits for each answer.
DWORD wait_pumping(shelltest::Started& p, DWORD ms) {
  wintest::pump_until_signalled(p.pi.hProcess, ms);
  return p.wait(0);
}

// The first visible dialog of a process, looked for while this thread answers messages.
HWND wait_dialog_pumping(shelltest::Started& p, DWORD ms) {
  HWND dialog = nullptr;
  wintest::pump_until([&] {
    const std::vector<HWND> w = shelltest::windows_of(p.pi.dwProcessId, "#32770", true);
    dialog = w.empty() ? nullptr : w[0];
    return dialog != nullptr;
  }, ms);
  return dialog;
}

class DdeRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shelltest::start_watchdog(kWatchdogMs, "dde_run_test: watchdog: a step did not end");
    CreateDirectoryA(kOut.substr(0, kOut.find_last_of('\\')).c_str(), nullptr);  // a fresh build tree
    CreateDirectoryA(kOut.c_str(), nullptr);
    CreateDirectoryA(kShots.c_str(), nullptr);
  }
};

TEST_F(DdeRun, AScriptRecognisesAPageInThreeEncodings) {
  const std::string log = own_folder() + "status.log";
  ProfileKey folders("dde_folders", kOut);  // the outputs' folder is allowed by the program's key
  for (int32_t format : {14, 52, 58}) {
    SCOPED_TRACE(format);
    const std::string out = kOut + "\\dde" + std::to_string(format) + ".txt";
    DeleteFileA(out.c_str());
    DeleteFileA(log.c_str());
    Session s;
    ASSERT_TRUE(s.connected) << "no conversation with the program";
    const DWORD start = GetTickCount();
    EXPECT_EQ(s.send("[MINIMIZE]"), kDone);
    EXPECT_TRUE(IsIconic(s.main));
    EXPECT_EQ(s.send("[INPUT](" + kPage + ")"), kDone);
    EXPECT_EQ(s.send("[FMTTEXT](" + std::to_string(format) + ",ON,OFF)"), kDone);
    EXPECT_EQ(s.send("[OUTPUT](" + out + ",NEW)"), kDone);
    EXPECT_EQ(s.send("[VIEWAFTERSCAN](OFF)"), kDone);
    EXPECT_EQ(s.send("[SCAN]", kStepMs), kDone);
    const double seconds = (GetTickCount() - start) / 1000.0;
    s.end();
    std::printf("DDE road: %.1f s for one page (format %d)\n", seconds, int(format));
    ASSERT_TRUE(exists(out)) << "no output";
    EXPECT_GT(read_file(out).size(), 1000u);
    EXPECT_EQ(GetPrivateProfileIntA("Document", "Done", -1, log.c_str()), 1);
    EXPECT_GT(GetPrivateProfileIntA("Page0", "nb_char", 0, log.c_str()), 1000);
  }
}

// One row: the text sent and the answer it must get.
struct Row {
  std::string text;
  int32_t answer;
};

void play(Session& s, const std::vector<Row>& rows) {
  for (const Row& r : rows) EXPECT_EQ(s.send(r.text), r.answer) << r.text;
}

TEST_F(DdeRun, CommandsAnswerAndTheirEffectsReadBack) {
  const std::string dir = kOut + "\\table", cfg = dir + "\\a.obt", wdw = dir + "\\zones.wdw";
  CreateDirectoryA(dir.c_str(), nullptr);
  for (const char* f : {"a.obt", "b.obt", "zones.wdw", "status.log", "out.txt", "cur.tif"})
    DeleteFileA((dir + "\\" + f).c_str());
  const std::string dde_log = own_folder() + "dde.log";
  DeleteFileA(dde_log.c_str());
  // The test's folders are allowed by the program's key; the log is on.
  ProfileKey folders("dde_folders", kOut + ";" + kShots), logging("dde_log", "1");
  ProfileKey language("Language", "");
  Session s;
  ASSERT_TRUE(s.connected);
  DWORD start = GetTickCount();
  for (int i = 0; i < 50; ++i) ASSERT_EQ(s.send("[TEST]"), kDone);
  std::printf("DDE round trip: %.2f ms per command\n", (GetTickCount() - start) / 50.0);

  // Settings commands, then the boot file [SAVECONFIG] writes holds them; refused arguments
  // changed nothing.
  play(s, {
      {"[ LANGUAGE_OCR ] ( 7 )", kDone},   {"[LANGUAGE_OCR](0)", kNotProcessed},
      {"[FMTTEXT](20,ON,OFF)", kDone},     {"[FMTTEXT](14,ON)", kNotProcessed},
      {"[PDF_PARAMS](ON,OFF)", kDone},     {"[PDF_PARAMS](OFF,maybe)", kNotProcessed},
      {"[QFACTOR_JPEG](4)", kDone},        {"[QFACTOR_JPEG](11)", kNotProcessed},
      {"[FMTGRAPH](267)", kDone},          {"[FMTGRAPH](1800)", kNotProcessed},
      {"[AUTO_ORIENTATION](ON)", kDone},   {"[PAGE_DESKEW](1)", kDone},
      {"[PAGEANALYSIS](on)", kDone},       {"[INTERLEARN](OFF)", kDone},
      {"[VIEWAFTERSCAN](1)", kDone},       {"[INCLUDEGRAPHICS](x)", kNotProcessed},
      {"[DICO](" + dir + "\\bank.dus,READ)", kDone}, {"[DICO](" + dir + "\\b.dus,read)", kNotProcessed},
      {"[OUTPUT](" + dir + "\\out file.txt,append)", kDone}, {"[OUTPUT](" + dir + "\\a,b.txt,NEW)", kNotProcessed},
      {"[OUTPUT](C:\\windows\\out.txt,NEW)", kNotProcessed},
      {"[PITCH](fixed)", kDone},           {"[PITCH](wide)", kNotProcessed},
      {"[DOTMATRIX](Auto)", kDone},        {"[DOTMATRIX](OFF)", kNotProcessed},
      {"[DELIMITOR](44)", kDone},          {"[TOOLBAR](ON)", kDone},
      {"[DISPLAY_PROGRESS](OFF)", kDone},  {"[DISABLEWNGNOWINDOW](ON)", kDone},
      {"[TIFFSCAN](" + dir + "\\scan.tif)", kDone}, {"[LANGUAGE_MENU](1)", kDone},
      {"[SAVECONFIG](" + cfg + ")", kDone},
      {"[SAVECONFIG](C:\\windows\\b.obt)", kNotProcessed},
      {"[SAVECONFIG](" + dir + "\\missing\\b.obt)", kFailed},
      {"[LOADCONFIG](" + dir + "\\missing.obt)", kFailed},
      {"[LOADCONFIG](" + cfg + ")", kDone},
      {"", kNotProcessed}, {"[S", kNotProcessed}, {"[FOO]", kNotProcessed}, {"[TEST](1)", kNotProcessed},
      {std::string("[TEST]") + std::string(140, ' '), kNotProcessed},  // longer than an execute carries
  });
  SettingsRecord r;
  ASSERT_EQ(set_read_boot_file(cfg, &r), 0);
  EXPECT_EQ(r.ocr_language, 7);
  EXPECT_EQ(r.output_format, 28);  // 20 for a Latin language
  EXPECT_EQ(r.merge_lines, 1);
  EXPECT_EQ(r.format_switch, 0);
  EXPECT_EQ(r.include_graphics, 1);
  EXPECT_EQ(r.bookmarks, 1);
  EXPECT_EQ(r.thumbnails, 0);
  EXPECT_EQ(r.qfactor, 4);
  EXPECT_EQ(r.graphics_format, 267);
  EXPECT_EQ(r.detect_orientation, 1);
  EXPECT_EQ(r.auto_deskew, 1);
  EXPECT_EQ(r.page_analysis, 1);
  EXPECT_EQ(r.interactive_learning, 0);
  EXPECT_EQ(r.view_after_scan, 1);
  EXPECT_EQ(r.dictionary_mode, 5571);
  EXPECT_EQ(std::string(r.dictionary_path), dir + "\\bank.dus");
  EXPECT_EQ(r.output_file_mode, 5570);
  EXPECT_EQ(std::string(r.output_path), dir + "\\out file.txt");
  EXPECT_EQ(r.pitch, 5536);
  EXPECT_EQ(r.font_type, 0);  // automatic
  EXPECT_FALSE(exists("C:\\windows\\b.obt"));
  // [LANGUAGE_OCR] wrote the language key.
  char v[64] = "";
  GetProfileStringA("FNE", "Language", "", v, sizeof v);
  EXPECT_STRNE(v, "");

  // A page: read, handed to the engine; page moves; images saved; zones written and read.
  play(s, {
      {"[INPUT](" + kPage + ")", kDone},
      {"[SCAN_MULTIPAGE]", kDone},
      {"[GOTO_PAGE](1)", kDone},           {"[GOTO_PAGE](2)", kFailed},
      {"[GOTO_PAGE](0)", kFailed},         {"[GOTO_PAGE]", kFailed},
      {"[SAVEIMG_CURRENT](" + kShots + "\\dde_current.tif,87)", kDone},
      {"[SAVEIMG](" + kShots + "\\dde_bilevel.tif,267)", kDone},
      {"[SAVEIMG](" + kShots + "\\dde_other.tif,1800)", kNotProcessed},
      {"[SAVEIMG_CURRENT](C:\\windows\\cur.tif,87)", kNotProcessed},
      {"[DO_ZONES]", kDone},
      {"[SAVEWDW](" + wdw + ")", kDone},
      {"[LAYOUT](" + wdw + ")", kDone},    {"[LAYOUT](default)", kDone},
      {"[STATUSFILELOG](" + dir + "\\status.log)", kDone},
      {"[ROTATE180]", kDone},              {"[ROTATE180]", kDone},
  });
  EXPECT_TRUE(exists(kShots + "\\dde_current.tif"));
  EXPECT_TRUE(exists(kShots + "\\dde_bilevel.tif"));
  EXPECT_NE(read_file(wdw).find("WDW ASCII"), std::string::npos);

  // The window with its page: minimised, restored (PNG).
  EXPECT_EQ(s.send("[MINIMIZE]"), kDone);
  EXPECT_TRUE(IsIconic(s.main));
  EXPECT_EQ(s.send("[RESTORE]"), kDone);
  EXPECT_FALSE(IsIconic(s.main));
  // The program paints its page before the picture (capture waits until it owes no paint).
  RedrawWindow(s.main, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  shelltest::capture(s.main, "dde_restored");
  play(s, {
      {"[NEW_DOCUMENT]", kDone},
      {"[OCR]", kFailed},  // no page, no zones: nothing to read
  });

  // Closing is refused while the script disables it.
  EXPECT_EQ(s.send("[ENABLEUSERCLOSEAPP](OFF)"), kDone);
  SendMessageTimeoutA(s.main, WM_CLOSE, 0, 0, SMTO_BLOCK, 10000, nullptr);
  EXPECT_TRUE(IsWindow(s.main)) << "closing is disabled";
  EXPECT_EQ(s.send("[ENABLEUSERCLOSEAPP](ON)"), kDone);
  s.end();

  // The log: one line per command, the tick and the text as received; refused paths noted.
  const std::string lines = read_file(dde_log);
  EXPECT_NE(lines.find("\t[ LANGUAGE_OCR ] ( 7 )\n"), std::string::npos);
  EXPECT_NE(lines.find("\trefused: C:\\windows\\b.obt\n"), std::string::npos);
  EXPECT_NE(lines.find("\t[ENDAPPLICATION]\n"), std::string::npos);
  DeleteFileA(dde_log.c_str());
}

TEST_F(DdeRun, ASecondCopyHandsItsPageToTheFirst) {
  Session s;
  ASSERT_TRUE(s.connected);
  EXPECT_EQ(s.send("[MINIMIZE]"), kDone);
  {
    shelltest::Started second(own_folder() + "glyphora.exe", "\"" + kPage + "\"");
    ASSERT_TRUE(second.started);
    EXPECT_EQ(wait_pumping(second, 60000), 0u) << "the later copy ends within its time-outs";
  }
  EXPECT_FALSE(IsIconic(s.main)) << "[RESTORE] came first";
  EXPECT_EQ(s.send("[GOTO_PAGE](1)", kStepMs), kDone) << "the page is in the first copy";
  EXPECT_EQ(s.send("[GOTO_PAGE](2)"), kFailed);
  {
    const std::string missing = kOut + "\\no such page.tif";
    shelltest::Started second(own_folder() + "glyphora.exe", "\"" + missing + "\"");
    ASSERT_TRUE(second.started);
    HWND box = wait_dialog_pumping(second, 60000);
    ASSERT_NE(box, nullptr) << "the missing file's warning";
    const std::string text = shelltest::dialog_text(box);
    EXPECT_NE(text.find("Unable to open input file " + missing + " (from the command line)"), std::string::npos)
        << text;
    shelltest::capture(box, "dde_forward_missing");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(wait_pumping(second, 60000), 0u);
  }
  EXPECT_EQ(s.send("[GOTO_PAGE](2)"), kFailed) << "the document is as it was";
  // A command that outlasts its time-out: the next one is answered for itself, not by the late
  // acknowledgement of the first.
  EXPECT_EQ(s.send("[SCAN_MULTIPAGE]", 1), -1);
  EXPECT_EQ(s.send("[GOTO_PAGE](9)", kStepMs), kFailed);
  EXPECT_EQ(s.send("[GOTO_PAGE](2)", kStepMs), kDone) << "the second page came";
  s.end();
}

// A corpus page written as a PBM file (1 = black) for the scanner module to feed.
bool write_pbm(const std::string& page, const std::string& pbm) {
  KitBitmap bm{};
  const int32_t loaded = kit_load(page.c_str(), &bm, 1, kKitRgb, 1);
  if (loaded <= 0) return false;
  const bool zero_is_black = bm.palette[0][0] == 0;
  std::ofstream f(pbm, std::ios::binary);
  f << "P4\n" << bm.width << " " << bm.height << "\n";
  const int32_t bytes = (bm.width + 7) / 8;
  for (int32_t y = 0; y < bm.height; ++y) {
    std::string row(reinterpret_cast<const char*>(kit_row(&bm, y)), size_t(bytes));
    if (zero_is_black)
      for (char& c : row) c = char(~c);
    f.write(row.data(), bytes);
  }
  kit_free(&bm);
  return bool(f);
}

LONGLONG file_time(const std::string& p) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, &a)) return -1;
  return LONGLONG(a.ftLastWriteTime.dwHighDateTime) << 32 | a.ftLastWriteTime.dwLowDateTime;
}

// The user's part in [SCAN+OCR]: once the restored window shows the scanned page, start the run
// (command 5549) as the menu would; posted again only while no run's progress shows.
struct UserStartsRun {
  std::atomic<bool> done{false};
  std::thread user;
  UserStartsRun(HWND main, DWORD pid) {
    user = std::thread([this, main, pid] {
      while (!done && (IsIconic(main) || !has_page(main))) Sleep(100);
      for (DWORD waited = 15000; !done; Sleep(200), waited += 200) {
        if (!shelltest::windows_of(pid, "#32770", true).empty()) waited = 0;  // the run's progress
        if (waited >= 15000) {
          PostMessageA(main, WM_COMMAND, 5549, 0);
          waited = 0;
        }
      }
    });
  }
  ~UserStartsRun() {
    done = true;
    user.join();
  }
  static bool has_page(HWND main) {
    char t[300] = "";
    GetWindowTextA(main, t, sizeof t);
    return std::strstr(t, " - ") != nullptr;
  }
};

TEST_F(DdeRun, ScannedPagesByScript) {
  const std::string pages = kOut + "\\scan_pages", empty = kOut + "\\scan_none", bank = kOut + "\\bank.dus";
  CreateDirectoryA(pages.c_str(), nullptr);
  CreateDirectoryA(empty.c_str(), nullptr);
  for (const char* p : {"p01", "p02"})
    ASSERT_TRUE(write_pbm(kCorpus + p + ".tif", pages + "\\" + p + ".pbm")) << p;
  // The module and its INI file in the program folder while this test runs.
  struct Module {
    std::string d32 = own_folder() + "twainfil.d32", ini = own_folder() + "twainfil.ini";
    bool copied = CopyFileA((own_folder() + "..\\outside\\scanner\\twainfil.d32").c_str(), d32.c_str(), FALSE) != 0;
    ~Module() {
      DeleteFileA(d32.c_str());
      DeleteFileA(ini.c_str());
    }
  } module;
  ASSERT_TRUE(module.copied);
  const std::string ini = module.ini, log = own_folder() + "status.log";
  auto scanner = [&](const char* key, const char* value) { WritePrivateProfileStringA("scanner", key, value, ini.c_str()); };
  DeleteFileA(ini.c_str());
  scanner("folder", pages.c_str());
  scanner("model", "23");  // a feeder that holds the folder's pages
  scanner("log", (kOut + "\\scanner.log").c_str());
  for (const char* f : {"ddescan14.txt", "ddescan_p03.txt", "ddescanocr.txt", "bank.dus"})
    DeleteFileA((kOut + "\\" + f).c_str());
  const std::string dde_log = own_folder() + "dde.log";
  DeleteFileA(log.c_str());
  DeleteFileA(dde_log.c_str());
  ProfileKey folders("dde_folders", kOut), model("Scanner32", "twainfil,0");
  Session s;
  ASSERT_TRUE(s.connected);

  // Two sheets through the feeder, recognised into one output; the bank is written new, and
  // a bank outside the allowed folders is refused.
  DWORD start = GetTickCount();
  play(s, {
      {"[INPUT](SCANNER)", kDone},
      {"[FMTTEXT](14,ON,OFF)", kDone},
      {"[OUTPUT](" + kOut + "\\ddescan14.txt,NEW)", kDone},
      {"[DICO](C:\\windows\\bank.dus,NEW)", kNotProcessed},
      {"[DICO](" + bank + ",NEW)", kDone},
      {"[VIEWAFTERSCAN](OFF)", kDone},
  });
  EXPECT_EQ(s.send("[SCAN]", kStepMs), kDone);
  std::printf("DDE road, scanned: %.1f s per page\n", (GetTickCount() - start) / 2000.0);
  EXPECT_GT(read_file(kOut + "\\ddescan14.txt").size(), 2000u);
  EXPECT_EQ(GetPrivateProfileIntA("Document", "NbPages", -1, log.c_str()), 2);
  EXPECT_EQ(GetPrivateProfileIntA("Document", "Done", -1, log.c_str()), 1);
  EXPECT_GT(GetPrivateProfileIntA("Page1", "nb_char", 0, log.c_str()), 1000) << "the second sheet read";
  EXPECT_FALSE(exists("C:\\windows\\bank.dus"));
  const size_t new_bank = read_file(bank).size();
  EXPECT_GT(new_bank, 0u) << "the bank written new";
  play(s, {{"[GOTO_PAGE](2)", kDone}, {"[GOTO_PAGE](3)", kFailed}});

  // [SCAN_MULTIPAGE] adds the feeder's sheets after the last page.
  EXPECT_EQ(s.send("[SCAN_MULTIPAGE]", kStepMs), kDone);
  play(s, {{"[GOTO_PAGE](4)", kDone}, {"[GOTO_PAGE](5)", kFailed}});

  // Another page read with the bank extended.
  const LONGLONG written = file_time(bank);
  Sleep(1100);
  play(s, {
      {"[DICO](" + bank + ",APPEND)", kDone},
      {"[INPUT](" + kCorpus + "p03.tif)", kDone},
      {"[OUTPUT](" + kOut + "\\ddescan_p03.txt,NEW)", kDone},
  });
  EXPECT_EQ(s.send("[SCAN]", kStepMs), kDone);
  EXPECT_GT(read_file(kOut + "\\ddescan_p03.txt").size(), 1000u);
  EXPECT_GT(file_time(bank), written) << "the bank rewritten";
  EXPECT_GT(read_file(bank).size(), new_bank) << "extended with the third page's shapes, not replaced";
  std::printf("shape bank: %u bytes new, %u bytes extended\n", unsigned(new_bank), unsigned(read_file(bank).size()));

  // An empty feeder: the scan fails without a box and the pages stay.
  scanner("folder", empty.c_str());
  EXPECT_EQ(s.send("[INPUT](SCANNER)"), kDone);
  EXPECT_EQ(s.send("[SCAN_MULTIPAGE]", kStepMs), kFailed);
  EXPECT_TRUE(shelltest::windows_of(s.program.pi.dwProcessId, "#32770", true).empty()) << "no box";
  play(s, {{"[GOTO_PAGE](1)", kDone}, {"[GOTO_PAGE](2)", kFailed}});

  // [SCAN+OCR] on one sheet: the window comes back, the user starts the run, the command ends
  // with it.
  scanner("folder", pages.c_str());
  scanner("model", nullptr);
  play(s, {
      {"[NEW_DOCUMENT]", kDone},
      {"[OUTPUT](" + kOut + "\\ddescanocr.txt,NEW)", kDone},
      {"[MINIMIZE]", kDone},
  });
  {
    UserStartsRun user(s.main, s.program.pi.dwProcessId);
    EXPECT_EQ(s.send("[SCAN+OCR]", kStepMs), kDone);
  }
  EXPECT_FALSE(IsIconic(s.main));
  RedrawWindow(s.main, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  shelltest::capture(s.main, "dde_scan_ocr");
  EXPECT_GT(read_file(kOut + "\\ddescanocr.txt").size(), 1000u);
  char name[MAX_PATH] = "?";
  GetPrivateProfileStringA("Document", "TifFname", "?", name, sizeof name, log.c_str());
  EXPECT_STREQ(name, "") << "the scan's document, not the file read before";
  EXPECT_EQ(GetPrivateProfileIntA("Document", "NbPages", -1, log.c_str()), 1);
  EXPECT_EQ(GetPrivateProfileIntA("Document", "Done", -1, log.c_str()), 1);
  play(s, {{"[GOTO_PAGE](1)", kDone}, {"[GOTO_PAGE](2)", kFailed}});
  s.end();
  EXPECT_NE(read_file(dde_log).find("\trefused: C:\\windows\\bank.dus\n"), std::string::npos);
  DeleteFileA(dde_log.c_str());
}

}  // namespace
