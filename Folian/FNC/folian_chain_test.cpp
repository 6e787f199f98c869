// The package's real chain under Wine: this test is the client of FolianComponent (folian.exe,
// started by COM), which drives the program's engine object (glyphora.exe) and, for the
// searchable PDF, the formatter (quirepress.exe); all three are registered in the test's
// prefix with the proxy/stub libraries. A one-page document of the bundled page and a
// three-page one of three different corpus pages (p01, p02, p03, in that order) in every format, a stop during recognition and one during formatting, bad input with its codes,
// no temporary file left behind, and the three servers gone once the client lets go. The PDFs
// are kept in <build>/test_output/ for the native readers (qpdf, pdftotext; ctest
// folian_chain_pdf_read).
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FNCproject.h"
#include "app/shell/testing/program_runs.h"
#include "app/shell/testing/window_capture.h"
#include "testing/com_client_testing_win32.h"
#include "testing/missing.h"

namespace {

// Milliseconds, thus two minutes. It limits each registration run and, in servers_end, the wait
// for each single process rather than for all of them together.
constexpr DWORD kServerMs = 120000;

std::string bin_folder() { return comtest::program_folder(); }
// Wine maps the Unix root to drive Z:. An unset variable gives an empty path, which exists()
// reports as absent, so SetUp then stops at its page check.
std::string unix_path(const char* variable, const char* rest) {
  const char* v = std::getenv(variable);
  return v ? std::string("Z:") + v + rest : std::string();
}
// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as empty,
// which the size check in the format test then reports.
std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
// Widens character by character without a code page, which suits plain ASCII paths. The caller
// owns the result and must release it with SysFreeString.
BSTR bstr(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocString(w.c_str());
}
// Lists one level of the temporary folder, so a test's own outputs, which lie in a subfolder, do
// not count as leftovers.
std::set<std::string> temp_files() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((std::string(temp) + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  // Files only: an HTML run keeps its pictures' folder, which holds its temporary output too.
  do
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(found.cFileName);
  while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}
// Whether the three servers have ended within ms.
bool servers_end(DWORD ms) {
  // A negative result of wait_end counts as still running. A server with no process adds no wait.
  for (const char* server : {"folian.exe", "glyphora.exe", "quirepress.exe"})
    for (DWORD pid : comtest::process_ids(server))
      if (comtest::wait_end(pid, ms) < 0) return false;
  return true;
}
// ASSERT_TRUE leaves only this function, so a program that fails to start marks the suite as
// failed while the registrations after it still run.
void run(const std::string& program, const char* args) {
  shelltest::Started s(program, args);
  ASSERT_TRUE(s.started) << program;
  EXPECT_EQ(s.wait(kServerMs), 0u) << program << " " << args;
}
void register_proxy(const char* dll) {
  HMODULE m = LoadLibraryA((bin_folder() + dll).c_str());
  ASSERT_NE(m, nullptr) << dll;
  auto entry = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(m, "DllRegisterServer")));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), S_OK) << dll;
  // Released only after the call, since the entry point lies in the library's own code.
  FreeLibrary(m);
}

// The client: counts reports, keeps the phases seen and asks for a stop in a phase.
struct Client : ICallBack_ForFNC {
  // Phase and percentage of each report, in order of arrival. The list grows over all documents of
  // a test until it is cleared.
  std::vector<std::pair<int, long>> reports;
  // 0 asks for no stop.
  int stop_in_phase = 0;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICallBack_ForFNC)) {
      *out = static_cast<ICallBack_ForFNC*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts suit an object owned by the fixture: no Release destroys it, and it outlives
  // each run.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP ReportProgressPercentage(FOLIAN_PROGRESS_PHASE phase, LONG pct, FOLIAN_BOOLEAN,
                                        ERROR_FOLIAN* error) override {
    // Recorded before the reply, so a report that is answered with a stop is kept too. A stop
    // phase of 8 matches any phase below 11: phase 3 is answered with 5, phase 11 with none. The 5
    // serves as a non-zero value, and the stop test expects 37 back from the component, not 5.
    reports.emplace_back(int(phase), long(pct));
    *error = stop_in_phase != 0 && (stop_in_phase == int(phase) || (stop_in_phase == 8 && phase < 11))
                 ? ERROR_FOLIAN(5)
                 : Error_FOLIAN_None;
    return S_OK;
  }
  STDMETHODIMP ReportError(ERROR_FOLIAN) override { return S_OK; }
};

struct Document {
  OUTPUT_FILE_FORMAT format;
  std::string out;
  std::vector<std::string> pages;
  int language = 1;
};

// Registration happens once for the suite. Each test then waits for a clean start, notes the
// temporary files, runs its documents through run_document and, at the end, compares the files
// again.
class FolianChain : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // In a single-threaded apartment, COM delivers the component's progress calls on this thread
    // while RunFolianComponent is still waiting, so Client needs no locking.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    shelltest::start_watchdog(1500000, "folian_chain_test did not finish");
    run(bin_folder() + "glyphora.exe", "/RegServer");
    run(bin_folder() + "folian.exe", "/RegServer");
    run(bin_folder() + "quirepress.exe", "/RegServer");
    // Calls between the processes are marshalled through these libraries, so they must be
    // registered before the first object is created.
    register_proxy("FNCps.dll");
    register_proxy("quirepressps.dll");
  }
  static void TearDownTestSuite() { CoUninitialize(); }

 protected:
  std::string dir_, page_;
  Client client_;
  std::set<std::string> temp_before_;

  void SetUp() override {
    page_ = unix_path("GLYPHORA_SOURCE_DIR", "/samples/page.tif");
    ASSERT_TRUE(exists(page_)) << page_;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The test's name keeps the folders of different tests apart. The folder may remain from an
    // earlier run, so the result of creating it is not checked.
    dir_ = std::string(temp) + "fnc_chain_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    // Comes before the snapshot, because a server that is still ending could add or delete files
    // after the names were taken.
    ASSERT_TRUE(servers_end(kServerMs)) << "servers of an earlier case still run";
    temp_before_ = temp_files();
  }
  void TearDown() override {
    // The wait comes first, since a server may remove its temporary files only as it ends.
    EXPECT_TRUE(servers_end(kServerMs)) << "the servers did not end after the client";
    std::set<std::string> left = temp_files();
    // Names present before the test are removed, so only new ones are reported. Joining them into
    // one string makes the failure message list them all.
    for (const std::string& n : temp_before_) left.erase(n);
    std::string names;
    for (const std::string& n : left) names += n + " ";
    EXPECT_EQ(names, "") << "temporary files left";
  }
  // Runs a document; the HRESULT and code of the first failing page, or S_OK and 0.
  std::pair<HRESULT, int> run_document(const Document& d) {
    IFolianComponent* c = nullptr;
    // CLSCTX_LOCAL_SERVER makes COM use the separate server process, not a library loaded into the
    // test.
    HRESULT hr = CoCreateInstance(CLSID_FolianComponent, nullptr, CLSCTX_LOCAL_SERVER, IID_IFolianComponent,
                                  reinterpret_cast<void**>(&c));
    EXPECT_EQ(hr, S_OK);
    if (FAILED(hr)) return {hr, -1};
    ERROR_FOLIAN e = Error_FOLIAN_None;
    BSTR out = bstr(d.out);
    c->SetDocumentWideParameters(d.format, out, FOLIAN_BOOLEAN_NO, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow, &e);
    SysFreeString(out);
    std::pair<HRESULT, int> result{S_OK, 0};
    // Ends at the first page whose run is not S_OK, so the result holds that page's values and
    // later pages are not sent.
    for (size_t i = 0; i < d.pages.size() && result.first == S_OK; ++i) {
      BSTR page = bstr(d.pages[i]);
      // The flag for more images is yes on each page but the last: three pages send yes, yes, no.
      c->SetPageWideParameters(FOLIAN_INPUT_FORMAT_TIF, page, 0, BIT_DEPTH_SameAsInputImage, 0,
                               BIT_DEPTH_SameAsInputImage, 59, FOLIAN_OCRlanguageID(d.language), FOLIAN_Rotation_Auto,
                               FOLIAN_BOOLEAN_YES, i + 1 < d.pages.size() ? FOLIAN_BOOLEAN_YES : FOLIAN_BOOLEAN_NO,
                               FOLIAN_PageDecomp_Auto, FOLIAN_RegionSelect_All, FOLIAN_TextDirection_Unknown, &e);
      SysFreeString(page);
      // Cleared after the setters, so the code in the result is the one the run itself writes. A
      // refused document value, such as the TQD format with code 16, therefore has to show up in
      // the run.
      e = Error_FOLIAN_None;
      hr = c->RunFolianComponent(&client_, &e);
      if (hr != S_OK) result = {hr, int(e)};
    }
    // Gives up the client's reference to the component; TearDown relies on this when it waits for
    // the servers to end.
    c->Release();
    return result;
  }
};

TEST_F(FolianChain, EveryFormatOfOneAndThreePages) {
  const std::string kept = unix_path("GLYPHORA_BINARY_DIR", "/test_output/");
  CreateDirectoryA(kept.c_str(), nullptr);
#ifdef FNC_CHAIN_CORPUS
  // Used directly as a prefix of the file names, so it must end in a separator.
  const std::string corpus = FNC_CHAIN_CORPUS;
#else
  const std::string corpus;
#endif
  const std::vector<std::string> three{corpus + "p01.tif", corpus + "p02.tif", corpus + "p03.tif"};
  for (const std::string& p : three)
    if (corpus.empty() || !exists(p)) GLYPH_MISSING() << "the shared corpus page " << p;
  const struct { OUTPUT_FILE_FORMAT format; const char* ext; const char* marker; } formats[] = {
      {FOLIAN_OUTPUT_FORMAT_TQPDF, ".pdf", "%PDF-"}, {FOLIAN_OUTPUT_FORMAT_TXT, ".txt", ""},
      {FOLIAN_OUTPUT_FORMAT_RTF, ".rtf", "{\\rtf"},  {FOLIAN_OUTPUT_FORMAT_HTM, ".htm", "<"}};
  for (const auto& f : formats) {
    for (size_t pages : {1u, 3u}) {
      // Adding 1 to the extension skips its dot, which gives "chain_3pdf" and then the file
      // "chain_3pdf.pdf".
      const std::string name = "chain_" + std::to_string(pages) + (f.ext + 1);
      Document d{f.format, dir_ + name + f.ext, pages == 1 ? std::vector<std::string>{page_} : three};
      // Without this, the check of the last report could pass on one left by the previous
      // document.
      client_.reports.clear();
      EXPECT_EQ(run_document(d), std::make_pair(S_OK, 0)) << name;
      const std::string text = read_file(d.out);
      // The empty marker of TXT matches any content, so for text only the size check below tells.
      // A file shorter than its marker compares unequal.
      EXPECT_EQ(text.compare(0, std::strlen(f.marker), f.marker), 0) << name;
      EXPECT_GT(text.size(), 100u) << name;
      EXPECT_FALSE(client_.reports.empty());
      if (f.format == FOLIAN_OUTPUT_FORMAT_TQPDF) {
        // The last report has to come from the formatting phase at 100, which formatter_percentage
        // yields only once the formatter itself reaches 100.
        EXPECT_EQ(client_.reports.back(), std::make_pair(11, 100L)) << name;
      }
      if (f.format == FOLIAN_OUTPUT_FORMAT_TQPDF || f.format == FOLIAN_OUTPUT_FORMAT_TXT) {
        // FALSE lets the copy replace the file of an earlier run.
        EXPECT_TRUE(CopyFileA(d.out.c_str(), (kept + name + f.ext).c_str(), FALSE));
      }
    }
  }
}

TEST_F(FolianChain, StopsLeaveNoOutput) {
  // 8 stops at the first report before formatting, and 11 lets recognition finish and stops at the
  // formatter's first report.
  const struct { int phase; const char* name; } stops[] = {{8, "ocr"}, {11, "formatting"}};
  for (const auto& s : stops) {
    Document d{FOLIAN_OUTPUT_FORMAT_TQPDF, dir_ + "stopped_" + s.name + ".pdf", {page_}};
    client_.stop_in_phase = s.phase;
    EXPECT_EQ(run_document(d), std::make_pair(E_FAIL, 37)) << s.name;
    EXPECT_FALSE(exists(d.out)) << s.name;
  }
}

TEST_F(FolianChain, BadInputGetsItsCodeAndNothingHalfWritten) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the component opens it.
  std::ofstream(dir_ + "garbage.tif", std::ios::binary) << "not an image at all";
  const struct { const char* name; OUTPUT_FILE_FORMAT format; std::string out, page; int language, code; } cases[] = {
      {"missing page", FOLIAN_OUTPUT_FORMAT_TQPDF, dir_ + "a.pdf", dir_ + "none.tif", 1, 4},
      {"unreadable page", FOLIAN_OUTPUT_FORMAT_TQPDF, dir_ + "b.pdf", dir_ + "garbage.tif", 1, 5},
      {"missing output folder", FOLIAN_OUTPUT_FORMAT_TXT, dir_ + "no\\c.txt", page_, 1, 17},
      {"TQD request", FOLIAN_OUTPUT_FORMAT_TQD, dir_ + "d.tqd", page_, 1, 16},
      {"language 0", FOLIAN_OUTPUT_FORMAT_TXT, dir_ + "e.txt", page_, 0, 13},
  };
  for (const auto& c : cases) {
    Document d{c.format, c.out, {c.page}, c.language};
    EXPECT_EQ(run_document(d), std::make_pair(E_FAIL, c.code)) << c.name;
    EXPECT_FALSE(exists(c.out)) << c.name;
    // with_format_extension adds ".pdf" to a path asked for as TQD, so an output of that case
    // could also appear as "d.tqd.pdf".
    EXPECT_FALSE(exists(c.out + ".pdf")) << c.name;
  }
}

}  // namespace
