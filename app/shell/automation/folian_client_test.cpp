// The real glyphora.exe as a COM local server, driven by this test as a client in its own
// process (an apartment-threaded client: the progress callback runs on its main thread during
// each call). "/RegServer" writes the class, AppID, ProgID and type-library keys; without the
// enumerations' type library the client's QueryInterface fails with E_NOINTERFACE; a client
// runs pages through the hidden program (no window shown, progress never falling, 100 only in
// the closing report, ShowUI during a run shows the main window: PNG), and the program COM
// started ends some seconds after the last Release with its private folder gone; a user's
// copy with a page open answers 19, keeps the page and keeps running after its client leaves.
// A watchdog ends the test when a call hangs.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/testing/program_runs.h"
#include "app/shell/testing/progress_client_double.h"
#include "app/shell/testing/window_capture.h"
#include "testing/com_client_testing_win32.h"

namespace {

constexpr DWORD kStartMs = 120000;  // a program start, emulated or not

// The build's program folder (this test's) and the bundled sample page.
const std::string& bin_folder() { return comtest::program_folder(); }
std::string program() { return bin_folder() + "glyphora.exe"; }
std::string sample_page() { return bin_folder() + "..\\..\\..\\samples\\page.tif"; }
bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}
std::string reg_text(const std::string& key, const char* name = nullptr) { return comtest::classes_text(key, name); }

std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
// Text with every run of white space as one blank, none at the ends, and a word hyphenated
// at a line end joined again (the program's text writer joins them, the engine road keeps them).
std::string folded(const std::string& t) {
  std::string out;
  for (char c : t) {
    if (std::isspace(uint8_t(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  std::string joined;
  for (size_t i = 0; i < out.size(); ++i) {
    const bool line_end_hyphen = out[i] == '-' && i > 0 && i + 2 < out.size() && out[i + 1] == ' ' &&
                                 std::islower(uint8_t(out[i - 1])) && std::islower(uint8_t(out[i + 2]));
    if (line_end_hyphen) {
      ++i;  // the hyphen and the blank
      continue;
    }
    joined += out[i];
  }
  return joined;
}
// The program's ANSI text (code page 1252 for English) as UTF-8.
std::string utf8_of_ansi(const std::string& a) {
  std::wstring w(a.size(), L'\0');
  w.resize(size_t(MultiByteToWideChar(1252, 0, a.data(), int(a.size()), &w[0], int(w.size()))));
  std::string u(w.size() * 3, '\0');
  u.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &u[0], int(u.size()), nullptr, nullptr)));
  return u;
}
// A bilevel BMP of 1700 x 2200 pixels at a resolution, white or with rows of black bars.
void write_bmp(const std::string& path, int32_t dpi, bool bars) {
  const int32_t w = 1700, h = 2200, stride = ((w + 31) / 32) * 4;
  std::string bmp(62 + size_t(stride) * h, '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bmp[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put(2, uint32_t(bmp.size()), 4), put(10, 62, 4), put(14, 40, 4), put(18, uint32_t(w), 4), put(22, uint32_t(h), 4);
  put(26, 1, 2), put(28, 1, 2), put(34, uint32_t(stride) * h, 4);
  const uint32_t ppm = uint32_t(dpi * 10000 / 254);
  put(38, ppm, 4), put(42, ppm, 4), put(46, 2, 4);
  put(58, 0xFFFFFF, 4);  // palette: 0 black, 1 white
  for (int32_t y = 0; y < h; ++y) {
    const bool ink = bars && (y / 30) % 3 == 1 && y > 200 && y < 2000;
    for (int32_t x = 0; x < stride; ++x) {
      const bool dark = ink && x > 20 && x < 190 && (x / 6) % 2 == 0;
      bmp[62 + size_t(y) * stride + size_t(x)] = char(dark ? 0x00 : 0xFF);
    }
  }
  std::ofstream(path.c_str(), std::ios::binary) << bmp;
}

BSTR bstr(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocString(w.c_str());
}

// The process ids of running glyphora.exe copies.
std::vector<DWORD> program_pids() { return comtest::process_ids("glyphora.exe"); }
using comtest::wait_end;
std::string private_folder_of(DWORD pid) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "glyphora." + std::to_string(pid) + "\\";
}

void run_registration(const char* sw) {
  shelltest::Started s(program(), sw);
  ASSERT_TRUE(s.started);
  EXPECT_EQ(s.wait(kStartMs), 0u) << sw;
}

struct PageResult {
  ERROR_FOLIAN doc = ERROR_FOLIAN(-1), page = ERROR_FOLIAN(-1), run = ERROR_FOLIAN(-1);
};
// The output document a run writes, and whether the client announces more pages after this one.
struct Document {
  OUTPUT_FILE_FORMAT format = FOLIAN_OUTPUT_FORMAT_TXT;
  OUTPUT_LAYOUT_OR_TYPE layout = FOLIAN_LAYOUT_OR_TYPE_TEXT_Body;
  bool more_pages = false;
};
PageResult run_page(IFolianEngine* e, const std::string& image, const std::string& out, RecordingCallback* cb,
                    bool new_document = true, const Document& d = Document()) {
  PageResult r;
  BSTR o = bstr(out), p = bstr(image);
  if (new_document) e->SetDocumentWideParameters(d.format, o, FOLIAN_BOOLEAN_YES, d.layout, FOLIAN_BOOLEAN_NO, &r.doc);
  e->SetPageWideParameters(FOLIAN_INPUT_FORMAT_TIF, p, 300, BIT_DEPTH_1BitBlackAndWhite, 300,
                           BIT_DEPTH_SameAsInputImage, DOC_OCRlanguageID_ENGLISH, FOLIAN_Rotation_None,
                           FOLIAN_BOOLEAN_NO, d.more_pages ? FOLIAN_BOOLEAN_YES : FOLIAN_BOOLEAN_NO,
                           FOLIAN_PageDecomp_Auto, FOLIAN_RegionSelect_All, FOLIAN_TextDirection_LeftToRight, 1, 0,
                           &r.page);
  e->RunFolianEngine(cb, &r.run);
  SysFreeString(o);
  SysFreeString(p);
  return r;
}

IFolianEngine* create_engine(HRESULT* hr, DWORD* ms = nullptr) {
  const DWORD t0 = GetTickCount();
  IFolianEngine* e = nullptr;
  *hr = CoCreateInstance(CLSID_FolianEngine, nullptr, CLSCTX_LOCAL_SERVER, IID_IFolianEngine,
                         reinterpret_cast<void**>(&e));
  if (ms) *ms = GetTickCount() - t0;
  return e;
}

std::string g_dir;  // the pages and outputs of the runs

// The status log the program keeps in its folder.
std::string status_log() { return bin_folder() + "status.log"; }
// Whether a user's copy started with a page has handed that page to the engine. A copy answers
// COM only once its class object is registered: it opens the page, posts itself the command
// that hands the page to the engine, registers the class object and then runs its message
// loop, which runs that command; the command marks the status log's document not done. Before
// that, a client's CoCreateInstance starts a second copy, which forwards to the first and ends,
// and COM reports E_NOINTERFACE.
bool page_handed_to_engine() {
  char name[MAX_PATH] = "", done[8] = "";
  GetPrivateProfileStringA("Document", "TifFname", "", name, sizeof name, status_log().c_str());
  GetPrivateProfileStringA("Document", "Done", "", done, sizeof done, status_log().c_str());
  return std::strstr(name, "page.tif") && std::strcmp(done, "0") == 0;
}

class FolianClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shelltest::start_watchdog(600000, "folian_client_test: watchdog: a call did not end");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    g_dir = std::string(temp) + "folian_client_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(g_dir.c_str(), nullptr);
    run_registration("/RegServer");
  }
  static void TearDownTestSuite() { CoUninitialize(); }
  // The COM-started copy ends by itself after the last Release.
  static void expect_server_ends(DWORD pid) {
    const int64_t ms = wait_end(pid, 30000);
    EXPECT_GE(ms, 0) << "the server still runs";
    std::printf("[ figure ] server ended %lld ms after the last Release\n", static_cast<long long>(ms));
    EXPECT_FALSE(exists(private_folder_of(pid))) << "its temporary files are gone";
  }
};

TEST_F(FolianClient, RegServerWritesTheKeysAndBothTypeLibraries) {
  const std::string clsid = "CLSID\\{502C7806-DEE3-4E10-8995-76F2A769A905}";
  EXPECT_EQ(lower(reg_text(clsid + "\\LocalServer32")), lower(program()));
  EXPECT_EQ(reg_text(clsid), "FolianEngine Class");
  EXPECT_EQ(reg_text(clsid + "\\ProgID"), "Glyphora.FolianEngine.1");
  EXPECT_EQ(reg_text(clsid + "\\VersionIndependentProgID"), "Glyphora.FolianEngine");
  EXPECT_EQ(reg_text(clsid + "\\TypeLib"), "{46A2B362-A6AE-4FBE-A200-6C48F65D75C7}");
  EXPECT_EQ(reg_text(clsid, "AppID"), "{879CBCEA-7DF0-4412-A11F-83113BABA844}");
  EXPECT_EQ(reg_text("Glyphora.FolianEngine\\CurVer"), "Glyphora.FolianEngine.1");
  EXPECT_EQ(reg_text("AppID\\Glyphora.EXE", "AppID"), "{879CBCEA-7DF0-4412-A11F-83113BABA844}");
  EXPECT_EQ(reg_text("AppID\\{879CBCEA-7DF0-4412-A11F-83113BABA844}"), "Glyphora");
  const char* platform = sizeof(void*) == 8 ? "win64" : "win32";
  const std::string enums = reg_text(std::string("TypeLib\\{83BBE77F-A435-40BC-A628-FB095723C95D}\\1.0\\0\\") + platform);
  EXPECT_EQ(lower(enums), lower(program() + "\\2"));  // the resource index kept
  CLSID from_progid{};
  EXPECT_EQ(CLSIDFromProgID(L"Glyphora.FolianEngine", &from_progid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(from_progid, CLSID_FolianEngine));
}

TEST_F(FolianClient, WithoutTheEnumerationLibraryTheQueryFailsClearly) {
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "TypeLib\\{83BBE77F-A435-40BC-A628-FB095723C95D}"), ERROR_SUCCESS);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FolianEngine, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unknown)),
            S_OK);
  const std::vector<DWORD> pids = program_pids();
  void* engine = nullptr;
  EXPECT_EQ(unknown->QueryInterface(IID_IFolianEngine, &engine), E_NOINTERFACE);
  unknown->Release();
  // The server had already handed out the interface the client could not unpack, and that
  // reference is never given back: the server is closed through its main window instead.
  for (DWORD pid : pids) {
    for (HWND w : shelltest::windows_of(pid, "FNE", false)) PostMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_GE(wait_end(pid, 30000), 0);
  }
  run_registration("/RegServer");
}

TEST_F(FolianClient, AClientRunsPagesInTheHiddenProgram) {
  HRESULT hr = E_FAIL;
  DWORD start_ms = 0;
  IFolianEngine* e = create_engine(&hr, &start_ms);
  ASSERT_EQ(hr, S_OK);
  std::printf("[ figure ] first CoCreateInstance (server start): %lu ms\n", static_cast<unsigned long>(start_ms));
  const std::vector<DWORD> pids = program_pids();
  ASSERT_EQ(pids.size(), 1u);
  LONG build = 0;
  EXPECT_EQ(e->GetBuildNumber(&build), S_OK);
  EXPECT_EQ(build, 2397);

  const std::string page = sample_page();
  const std::string out = g_dir + "out.txt";
  RecordingCallback first;
  const PageResult r1 = run_page(e, page, out, &first);
  EXPECT_EQ(r1.doc, 0);
  EXPECT_EQ(r1.page, 0);
  EXPECT_EQ(r1.run, 0);
  EXPECT_TRUE(shelltest::windows_of(pids[0], nullptr, true).empty()) << "no window shown";
  ASSERT_GE(first.reports.size(), 2u);
  for (size_t i = 0; i + 1 < first.reports.size(); ++i) {
    EXPECT_LT(first.reports[i].percent, 100) << i;
    EXPECT_LE(first.reports[i].percent, first.reports[i + 1].percent) << i;
  }
  EXPECT_EQ(first.reports.back().percent, 100);
  EXPECT_TRUE(first.reports.back().done);
  EXPECT_EQ(first.refs, 1);

  // ShowUI from inside the client's callback (a nested call) shows the main window.
  static IFolianEngine* s_engine = nullptr;
  static DWORD s_pid = 0;
  static bool s_shown = false;
  s_engine = e, s_pid = pids[0], s_shown = false;
  RecordingCallback second;
  second.during_report = [] {
    if (s_shown) return;
    s_engine->ShowUI(1);
    const std::vector<HWND> shown = shelltest::windows_of(s_pid, nullptr, true);
    s_shown = !shown.empty();
    if (s_shown) shelltest::capture(shown[0], "folian_showui");
  };
  const PageResult r2 = run_page(e, page, out, &second, false);
  EXPECT_EQ(r2.page, 0);
  EXPECT_EQ(r2.run, 0);
  EXPECT_TRUE(s_shown);
  // The text equals the engine road's (zeljob.exe on the same page), and page 2 appended.
  const std::string engine_out = g_dir + "engine.txt";
  {
    shelltest::Started job(bin_folder() + "zeljob.exe", "-q \"" + page + "\" \"" + engine_out + "\"");
    ASSERT_TRUE(job.started);
    EXPECT_EQ(job.wait(kStartMs), 0u);
  }
  const std::string one = folded(read_file(engine_out));
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(folded(utf8_of_ansi(read_file(out))), one + " " + one);
  e->Release();
  expect_server_ends(pids[0]);
}

// The outside converter's formats over COM (the stand-in beside the program): RTF 28 and 29,
// HTML 34 and 35 and the page-description XML 55, each a document of two pages, the second
// announced by the first: one RTF grown by the second page, one HTML document gathered from both
// pages at the end, one XML document of two PAGE elements.
TEST_F(FolianClient, ConverterFormatsMakeOneDocumentOfTwoPages) {
  HRESULT hr = E_FAIL;
  IFolianEngine* e = create_engine(&hr);
  ASSERT_EQ(hr, S_OK);
  const std::vector<DWORD> pids = program_pids();
  struct Case {
    int code;
    OUTPUT_FILE_FORMAT format;
    OUTPUT_LAYOUT_OR_TYPE layout;
    const char* ext;
    const char* head;  // how the document begins
    const char* page;  // what each page adds once
  } cases[] = {
      {28, FOLIAN_OUTPUT_FORMAT_RTF, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Frame, ".rtf", "{\\rtf1", "\\page"},
      {29, FOLIAN_OUTPUT_FORMAT_RTF, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow, ".rtf", "{\\rtf1", "\\page"},
      {34, FOLIAN_OUTPUT_FORMAT_HTM, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Frame, ".htm", "<!DOCTYPE html>", "<div class=\"page\">"},
      {35, FOLIAN_OUTPUT_FORMAT_HTM, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow, ".htm", "<!DOCTYPE html>", "<div class=\"page\">"},
      {55, FOLIAN_OUTPUT_FORMAT_TQPDF, FOLIAN_LAYOUT_OR_TYPE_NotApplicable, ".xml", "<?xml", "<PAGE "},
  };
  const std::string page = sample_page();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string out = g_dir + "conv" + std::to_string(c.code) + c.ext;
    DeleteFileA(out.c_str());
    RecordingCallback first, second;
    const PageResult r1 = run_page(e, page, out, &first, true, {c.format, c.layout, true});
    const PageResult r2 = run_page(e, page, out, &second, false, {c.format, c.layout, false});
    EXPECT_EQ(r1.doc, 0);
    EXPECT_EQ(r1.run, 0);
    EXPECT_EQ(r2.run, 0);
    const std::string doc = read_file(out);
    EXPECT_EQ(doc.rfind(c.head, 0), 0u) << doc.substr(0, 80);
    size_t pages = 0;
    for (size_t at = doc.find(c.page); at != std::string::npos; at = doc.find(c.page, at + 1)) ++pages;
    EXPECT_EQ(pages, c.code == 28 || c.code == 29 ? 1u : 2u) << "one break between two RTF pages";
    if (c.code == 55) {
      EXPECT_NE(doc.find("pagecount=\"2\""), std::string::npos);
    } else {
      EXPECT_NE(doc.find("license"), std::string::npos);
    }
  }
  e->Release();
  expect_server_ends(pids[0]);
}

// Pages the run refuses: a coarse scan (7) and a blank page (28), each without an output file
// and without a window; the user's glyph bank is the same to the byte afterwards.
TEST_F(FolianClient, RefusedPagesGiveTheirCodesAndTheBankStays) {
  char documents[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
  const std::string bank = std::string(documents) + "\\FNE.DUS";
  const std::string bank_bytes = "a user's glyph bank \x01\x02\xff";
  std::ofstream(bank.c_str(), std::ios::binary) << bank_bytes;
  write_bmp(g_dir + "coarse.bmp", 100, true);
  write_bmp(g_dir + "blank.bmp", 300, false);
  HRESULT hr = E_FAIL;
  IFolianEngine* e = create_engine(&hr);
  ASSERT_EQ(hr, S_OK);
  const std::vector<DWORD> pids = program_pids();
  ASSERT_EQ(pids.size(), 1u);
  struct Case {
    const char* page;
    int32_t error;
  };
  for (const Case c : {Case{"coarse.bmp", Error_FOLIAN_InvalidInputInputImageResolution},
                       Case{"blank.bmp", Error_FOLIAN_OCR_Internal}}) {
    RecordingCallback cb;
    const std::string out = g_dir + c.page + ".txt";
    const PageResult r = run_page(e, g_dir + c.page, out, &cb);
    EXPECT_EQ(r.run, c.error) << c.page;
    EXPECT_FALSE(exists(out)) << c.page;
    EXPECT_TRUE(shelltest::windows_of(pids[0], nullptr, true).empty()) << c.page << ": no window shown";
  }
  RecordingCallback cb;
  const PageResult good = run_page(e, sample_page(), g_dir + "good.txt", &cb);
  EXPECT_EQ(good.run, 0);
  e->Release();
  expect_server_ends(pids[0]);
  EXPECT_EQ(read_file(bank), bank_bytes);
  DeleteFileA(bank.c_str());
}

TEST_F(FolianClient, UsersCopyWithAPageOpenAnswers19AndKeepsRunning) {
  const std::string page = sample_page();
  DeleteFileA(status_log().c_str());  // a mark of an earlier copy must not count
  shelltest::Started user(program(), "-nologo -input \"" + page + "\"");
  ASSERT_TRUE(user.started);
  HWND main = shelltest::wait_window(user.pi.dwProcessId, "FNE", true, kStartMs);
  ASSERT_NE(main, nullptr);
  {
    shelltest::Deadline answering(kStartMs, "users_copy_answering");
    while (!answering.expired() && !page_handed_to_engine()) Sleep(50);
  }
  ASSERT_TRUE(page_handed_to_engine()) << "the user's copy never ran its message loop";
  char title[400] = "";
  GetWindowTextA(main, title, sizeof title);
  HRESULT hr = E_FAIL;
  IFolianEngine* e = create_engine(&hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(program_pids().size(), 1u) << "the user's copy serves the client";
  RecordingCallback cb;
  const PageResult r = run_page(e, page, g_dir + "user.txt", &cb);
  EXPECT_EQ(r.run, Error_FOLIAN_Initialization);
  EXPECT_FALSE(exists(g_dir + "user.txt"));
  e->Release();
  EXPECT_EQ(wait_end(user.pi.dwProcessId, 8000), -1) << "the user's copy keeps running";
  char after[400] = "";
  GetWindowTextA(main, after, sizeof after);
  EXPECT_STREQ(after, title) << "the page is kept";
  EXPECT_NE(std::string(title).find("page.tif"), std::string::npos) << title;
  shelltest::capture(main, "folian_user_copy");
}

TEST_F(FolianClient, UnregServerRemovesTheKeys) {
  run_registration("/UnregServer");
  EXPECT_EQ(reg_text("CLSID\\{502C7806-DEE3-4E10-8995-76F2A769A905}\\LocalServer32"), "(missing)");
  EXPECT_EQ(reg_text("Glyphora.FolianEngine\\CurVer"), "(missing)");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, "TypeLib\\{46A2B362-A6AE-4FBE-A200-6C48F65D75C7}", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  run_registration("/RegServer");  // the prefix keeps a registered program
}

}  // namespace
