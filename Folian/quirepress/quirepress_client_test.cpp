// quirepress.exe and quirepressps.dll under Wine, driven by this test as a COM client in its
// own process: registration read back key by key (RegServer, /unregserver in any case, the
// proxy/stub's ProxyStubClsid32), a client without the proxy/stub failing its QueryInterface,
// Set/Get pairs, GeneratePDFFile over a table of jobs (two pages, missing input, sinks that
// stop or fail, rejected XML left byte-identical, a target held open, a language without text
// layer, a 100-dpi page), the formatter's switches set in the registry, an unknown switch, and
// the server ending some seconds after its last Release. A watchdog fails a case that hangs.
// The PDFs it saves are read natively afterwards by qpdf and poppler (the test's second step).
#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/imaging.h"
#include "testing/com_client_testing_win32.h"
#include "quirepress.h"

namespace {

constexpr DWORD kCaseMs = 120000;  // one case, server starts included

const std::string& bin_folder() { return comtest::program_folder(); }
std::string server_path() { return bin_folder() + "quirepress.exe"; }
std::string proxy_path() { return bin_folder() + "quirepressps.dll"; }
std::string temp_folder() {
  char t[MAX_PATH];
  GetTempPathA(MAX_PATH, t);
  return t;
}
std::string log_path() { return temp_folder() + "TQPDFInf.log"; }
bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}
std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
std::string reg_text(const std::string& key, const char* name = nullptr) { return comtest::classes_text(key, name); }
bool key_exists(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}
BSTR bstr(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocString(w.c_str());
}

// Runs a program to its end (ended after ms); its exit code, or STILL_ACTIVE.
DWORD run(const std::string& command_line, DWORD ms = 60000) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = command_line;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return DWORD(-1);
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

std::vector<DWORD> server_pids() { return comtest::process_ids("quirepress.exe"); }
using comtest::wait_end;
// Ends the servers left by an earlier run: WM_QUIT to their threads, so that they revoke their
// class objects (a process killed with them registered leaves COM a dead entry), else killed.
void end_servers() {
  for (DWORD pid : server_pids()) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t))
      if (t.th32OwnerProcessID == pid) PostThreadMessageA(t.th32ThreadID, WM_QUIT, 0, 0);
    CloseHandle(snap);
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
      if (WaitForSingleObject(h, 10000) != WAIT_OBJECT_0) TerminateProcess(h, 1);
      CloseHandle(h);
    }
  }
}
// Waits for every server of earlier cases to end by itself (the switches are read at start).
void wait_servers_gone() {
  for (DWORD pid : server_pids()) EXPECT_GE(wait_end(pid, 30000), 0) << "a server did not end";
}

// The watchdog: a case that does not end in time ends the test program with a message.
HANDLE g_rearm = nullptr;
DWORD WINAPI watchdog(void*) {
  while (WaitForSingleObject(g_rearm, kCaseMs) == WAIT_OBJECT_0) {
  }
  std::fprintf(stderr, "quirepress_client_test: watchdog: a case did not end in %lu ms\n",
               static_cast<unsigned long>(kCaseMs));
  std::fflush(stderr);
  end_servers();
  ExitProcess(3);
}

void set_flag(const char* name, DWORD value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tarvel-Quist\\Pictavo\\Folian\\TQPDFFlags", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

// The progress sink of a case: records the percentages and gives one answer.
class Sink : public ITQPDFFormatterEvents {
 public:
  explicit Sink(HRESULT answer) : answer_(answer) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_ITQPDFFormatterEvents ? static_cast<ITQPDFFormatterEvents*>(this)
                                                                    : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE ProgressUpdate(SHORT percent) override {
    reports.push_back(percent);
    return answer_;
  }
  std::vector<int> reports;

 private:
  HRESULT answer_;
};

// A job of the formatter: page images in the temporary folder named as the component names
// them (<xml stem>_<n>.tif) and the page-description XML over them.
struct Job {
  std::string xml, pdf;
  std::vector<std::string> images;
  std::string text;  // the XML as written
};
// A page is a blank image of 1000 x 600 pixels at dpi, or a copy of `scan` (a real page);
// `more_lines` lines of ten words follow the first line's two.
Job write_job(const std::string& stem, int pages, int langid, int dpi, const std::string& scan = "",
              int more_lines = 0) {
  Job job;
  job.xml = temp_folder() + stem + ".xml";
  job.pdf = temp_folder() + stem + ".pdf";
  DeleteFileA(job.pdf.c_str());
  int w = 1000, h = 600;
  if (!scan.empty()) {
    KitFileInfo info{};
    kit_file_info(scan.c_str(), &info);
    w = info.width, h = info.height;
  }
  std::string x = "<DOCFORMAT title=\"Quirepress test\" pagecount=\"" + std::to_string(pages) + "\">\n";
  for (int p = 1; p <= pages; ++p) {
    const std::string image = temp_folder() + stem + "_" + std::to_string(p) + ".tif";
    if (scan.empty()) {
      KitBitmap bm{};
      kit_create(&bm, w, h, 1, kKitTopDown);
      bm.x_res = bm.y_res = dpi;
      kit_save_cmp(image.c_str(), &bm);
      kit_free(&bm);
    } else {
      CopyFileA(scan.c_str(), image.c_str(), FALSE);
    }
    job.images.push_back(image);
    x += "<PAGE langid=\"" + std::to_string(langid) + "\" w=\"" + std::to_string(w) + "\" h=\"" + std::to_string(h) +
         "\" resolution=\"" + std::to_string(dpi) + "\" imagefile=\"" + image + "\">\n";
    x += "<TYPEFACETABLE><TYPEFACEDEF typefaceid=\"1\" typefacename=\"Times New Roman\"/></TYPEFACETABLE>\n";
    x += "<TEXT><R x=\"100\" y=\"100\" w=\"800\" h=\"200\"/>\n<P><R x=\"0\" y=\"0\" w=\"800\" h=\"200\"/>\n";
    x += "<L><R x=\"0\" y=\"0\" w=\"800\" h=\"60\"/>\n";
    x += "<W tf=\"1\" ps=\"12\"><R x=\"0\" y=\"0\" w=\"200\" h=\"60\"/><S>Caf\xC3\xA9</S></W>\n";  // line 7
    x += "<W tf=\"1\" ps=\"12\"><R x=\"250\" y=\"0\" w=\"300\" h=\"60\"/><S>page" + std::to_string(p) +
         "</S></W>\n</L>\n";
    for (int line = 1; line <= more_lines; ++line) {
      x += "<L><R x=\"0\" y=\"" + std::to_string(75 * line) + "\" w=\"1900\" h=\"50\"/>\n";
      for (int i = 0; i < 10; ++i)
        x += "<W tf=\"1\" ps=\"11\"><R x=\"" + std::to_string(190 * i) +
             "\" y=\"0\" w=\"170\" h=\"50\"/><S>recognised</S></W>";
      x += "\n</L>\n";
    }
    x += "</P></TEXT>\n</PAGE>\n";
  }
  x += "</DOCFORMAT>\n";
  job.text = x;
  std::ofstream(job.xml.c_str(), std::ios::binary) << x;
  return job;
}

ITQPDFFormatter* create_formatter(HRESULT* hr) {
  ITQPDFFormatter* f = nullptr;
  *hr = CoCreateInstance(CLSID_TQPDFFormatter, nullptr, CLSCTX_LOCAL_SERVER, IID_ITQPDFFormatter,
                         reinterpret_cast<void**>(&f));
  return f;
}

// Where the saved PDFs go for the native readers.
std::string output_folder() {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  const std::string out = dir ? std::string("Z:") + dir + "\\test_output\\" : bin_folder();
  CreateDirectoryA(out.c_str(), nullptr);
  return out;
}

const char* const kProxyIids[] = {"{3EEA9558-21BC-4A34-846B-FA292F95AF0B}", "{442FFA5F-A2A1-480A-B207-9376F800A97E}",
                                  "{657B8ACD-2B60-4460-96DB-B8147463E311}", "{3F2A04A9-AF92-4C9D-ADFD-5A4FD08A0432}"};

class Quirepress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_rearm = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    end_servers();
    set_flag("GenerateLogFile", 1);
    set_flag("SaveTempFiles", 0);
    set_flag("TextOverImage", 0);
    ASSERT_EQ(run("\"" + server_path() + "\" -RegServer"), 0u);
    ASSERT_EQ(run("regsvr32 /s \"" + proxy_path() + "\""), 0u);
  }
  static void TearDownTestSuite() {
    set_flag("GenerateLogFile", 0);
    CoUninitialize();
  }
  void SetUp() override { SetEvent(g_rearm); }
};

TEST_F(Quirepress, RegistrationWritesEveryScriptsKeysTheTypeLibraryAndTheProxies) {
  const std::string module = lower(server_path());
  const std::string app = "{4E8AD721-F8E6-430A-BF00-9F3C4CB85061}";
  const std::string lib = "{5CBC85B9-9AA6-4C0A-B9EE-E5CDD1F826C2}";
  EXPECT_EQ(reg_text("AppID\\" + app), "Quirepress");
  EXPECT_EQ(reg_text("AppID\\Quirepress.EXE", "AppID"), app);
  struct Class {
    const char* clsid;
    const char* name;
    const char* progid;
  };
  const Class kClasses[] = {
      {"{033E5AED-BEC0-4D82-B65B-341564B81A04}", "TQPDFFormatter Class", "Quirepress.TQPDFFormatter"},
      {"{4D535AA2-EF33-4E9F-8E9A-2DBABFDA157E}", "ContentHandler Class", "Quirepress.ContentHandler"},
      {"{1F7ABE63-FEB3-45A2-86D3-8C0621F6B883}", "ContentHandler Class", "Quirepress.ContentHandler"},
      {"{C3E6B9F6-7E22-44A3-A270-9B5F0B01D5BD}", "ContentHandler Class", "Quirepress.ContentHandler"},
      {"{C5EC5F96-9B14-47CB-ABBF-8D4A2BDA606C}", "ErrorHandler Class", "Quirepress.ErrorHandler"},
  };
  for (const Class& c : kClasses) {
    const std::string key = std::string("CLSID\\") + c.clsid;
    EXPECT_EQ(reg_text(key), c.name) << c.clsid;
    EXPECT_EQ(lower(reg_text(key + "\\LocalServer32")), module) << c.clsid;
    EXPECT_EQ(reg_text(key, "AppID"), app) << c.clsid;
    EXPECT_EQ(reg_text(key + "\\TypeLib"), lib) << c.clsid;
    EXPECT_EQ(reg_text(key + "\\ProgID"), std::string(c.progid) + ".1") << c.clsid;
    EXPECT_EQ(reg_text(key + "\\VersionIndependentProgID"), c.progid) << c.clsid;
  }
  // The ProgIDs name the classes the object map serves (the last of the three content handlers).
  EXPECT_EQ(reg_text("Quirepress.ContentHandler\\CLSID"), "{C3E6B9F6-7E22-44A3-A270-9B5F0B01D5BD}");
  EXPECT_EQ(reg_text("Quirepress.ContentHandler.1\\CLSID"), "{C3E6B9F6-7E22-44A3-A270-9B5F0B01D5BD}");
  EXPECT_EQ(reg_text("Quirepress.TQPDFFormatter\\CurVer"), "Quirepress.TQPDFFormatter.1");
  EXPECT_EQ(reg_text("Quirepress.ErrorHandler.1\\CLSID"), "{C5EC5F96-9B14-47CB-ABBF-8D4A2BDA606C}");
  const char* platform = sizeof(void*) == 8 ? "win64" : "win32";
  EXPECT_EQ(reg_text("TypeLib\\" + lib + "\\1.0"), "Quirepress 1.0 Type Library");
  EXPECT_EQ(lower(reg_text("TypeLib\\" + lib + "\\1.0\\0\\" + platform)), module);
  // The proxy/stub: one class for the four custom interfaces.
  const std::string ps = reg_text(std::string("Interface\\") + kProxyIids[0] + "\\ProxyStubClsid32");
  EXPECT_EQ(lower(reg_text("CLSID\\" + ps + "\\InProcServer32")), lower(proxy_path()));
  for (const char* iid : kProxyIids)
    EXPECT_EQ(reg_text(std::string("Interface\\") + iid + "\\ProxyStubClsid32"), ps) << iid;
  // The registration run opened the log first (GenerateLogFile is 1) and closed it.
  const std::string log = read_file(log_path());
  EXPECT_NE(log.find("TQ PDF Formatter version 1.0.0.229"), std::string::npos);
  EXPECT_NE(log.find("<<<< Closing log file >>>>"), std::string::npos);
}

TEST_F(Quirepress, UnregServerInAnyCaseRemovesTheKeysAndKeepsTheAppIdFolder) {
  for (const char* sw : {"/unregserver", "-UNREGSERVER"}) {
    ASSERT_EQ(run("\"" + server_path() + "\" " + sw), 0u) << sw;
    for (const char* key : {"CLSID\\{033E5AED-BEC0-4D82-B65B-341564B81A04}", "CLSID\\{C3E6B9F6-7E22-44A3-A270-9B5F0B01D5BD}",
                            "CLSID\\{4D535AA2-EF33-4E9F-8E9A-2DBABFDA157E}", "CLSID\\{C5EC5F96-9B14-47CB-ABBF-8D4A2BDA606C}",
                            "Quirepress.TQPDFFormatter", "Quirepress.TQPDFFormatter.1", "Quirepress.ContentHandler",
                            "Quirepress.ErrorHandler.1", "AppID\\Quirepress.EXE",
                            "AppID\\{4E8AD721-F8E6-430A-BF00-9F3C4CB85061}",
                            "TypeLib\\{5CBC85B9-9AA6-4C0A-B9EE-E5CDD1F826C2}"})
      EXPECT_FALSE(key_exists(key)) << sw << ": " << key;
    EXPECT_TRUE(key_exists("AppID")) << sw;
    EXPECT_TRUE(key_exists("CLSID")) << sw;
  }
  ASSERT_EQ(run("\"" + server_path() + "\" /regserver"), 0u);
  EXPECT_EQ(reg_text("CLSID\\{033E5AED-BEC0-4D82-B65B-341564B81A04}"), "TQPDFFormatter Class");
}

TEST_F(Quirepress, WithoutTheProxyStubTheQueryFailsClearly) {
  ASSERT_EQ(run("regsvr32 /s /u \"" + proxy_path() + "\""), 0u);
  for (const char* iid : kProxyIids)
    EXPECT_FALSE(key_exists(std::string("Interface\\") + iid + "\\ProxyStubClsid32")) << iid;
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TQPDFFormatter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unknown)),
            S_OK);
  void* formatter = nullptr;
  const HRESULT hr = unknown->QueryInterface(IID_ITQPDFFormatter, &formatter);
  EXPECT_EQ(hr, E_NOINTERFACE) << "ITQPDFFormatter cannot cross processes without quirepressps.dll registered";
  unknown->Release();
  wait_servers_gone();
  ASSERT_EQ(run("regsvr32 /s \"" + proxy_path() + "\""), 0u);
}

// Each proxy/stub DLL registers its own custom interfaces and no other; /u removes them.
TEST_F(Quirepress, EachProxyStubRegistersItsOwnInterfaces) {
  const std::string fnc = bin_folder() + "FNCps.dll";
  const char* const kFncIids[] = {"{3607901D-AF91-4463-B6B4-6186AA492F4F}", "{F0411190-54B8-4967-917A-0731F734B180}"};
  ASSERT_EQ(run("regsvr32 /s \"" + fnc + "\""), 0u);
  const std::string ps = reg_text(std::string("Interface\\") + kFncIids[0] + "\\ProxyStubClsid32");
  EXPECT_EQ(lower(reg_text("CLSID\\" + ps + "\\InProcServer32")), lower(fnc));
  for (const char* iid : kFncIids) EXPECT_EQ(reg_text(std::string("Interface\\") + iid + "\\ProxyStubClsid32"), ps);
  const std::string formatter_ps = reg_text(std::string("Interface\\") + kProxyIids[0] + "\\ProxyStubClsid32");
  EXPECT_NE(formatter_ps, ps);
  for (const char* iid : kProxyIids)
    EXPECT_EQ(reg_text(std::string("Interface\\") + iid + "\\ProxyStubClsid32"), formatter_ps) << iid;
  ASSERT_EQ(run("regsvr32 /s /u \"" + fnc + "\""), 0u);
  for (const char* iid : kFncIids) EXPECT_FALSE(key_exists(std::string("Interface\\") + iid)) << iid;
  EXPECT_EQ(reg_text(std::string("Interface\\") + kProxyIids[1] + "\\ProxyStubClsid32"), formatter_ps);
}

TEST_F(Quirepress, SetAndGetPairs) {
  HRESULT hr = E_FAIL;
  ITQPDFFormatter* f = create_formatter(&hr);
  ASSERT_EQ(hr, S_OK);
  SHORT s = -1;
  EXPECT_EQ(f->GetUseCompression(&s), S_OK);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(f->GetAddSearchableText(&s), S_OK);
  EXPECT_EQ(s, 0);
  struct ShortPair {
    HRESULT (STDMETHODCALLTYPE ITQPDFFormatter::*set)(SHORT);
    HRESULT (STDMETHODCALLTYPE ITQPDFFormatter::*get)(SHORT*);
    SHORT value, read;
  };
  const ShortPair kShorts[] = {
      {&ITQPDFFormatter::SetUseCompression, &ITQPDFFormatter::GetUseCompression, 0, 1},
      {&ITQPDFFormatter::SetAddSearchableText, &ITQPDFFormatter::GetAddSearchableText, 2, 1},
      {&ITQPDFFormatter::SetAddSearchableText, &ITQPDFFormatter::GetAddSearchableText, 0, 0},
      {&ITQPDFFormatter::SetAddSearchableText, &ITQPDFFormatter::GetAddSearchableText, -1, 1},
  };
  for (const ShortPair& p : kShorts) {
    EXPECT_EQ((f->*p.set)(p.value), S_OK);
    SHORT got = -7;
    EXPECT_EQ((f->*p.get)(&got), S_OK);
    EXPECT_EQ(got, p.read) << p.value;
  }
  // The handler classes are served too.
  IContentHandler* content = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ContentHandler, nullptr, CLSCTX_LOCAL_SERVER, IID_IContentHandler,
                             reinterpret_cast<void**>(&content)),
            S_OK);
  BSTR name = bstr("C:\\job.xml");
  EXPECT_EQ(content->SetInputFilename(name), S_OK);
  EXPECT_EQ(content->SetOutputFilename(name), S_OK);
  SysFreeString(name);
  content->Release();
  IErrorHandler* errors = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ErrorHandler, nullptr, CLSCTX_LOCAL_SERVER, IID_IErrorHandler,
                             reinterpret_cast<void**>(&errors)),
            S_OK);
  errors->Release();
  LONG l = -1;
  EXPECT_EQ(f->SetDesiredResolution(150), S_OK);
  EXPECT_EQ(f->GetDesiredResolution(&l), S_OK);
  EXPECT_EQ(l, 150);
  EXPECT_EQ(f->SetDesiredBitDepth(8), S_OK);
  EXPECT_EQ(f->GetDesiredBitDepth(&l), S_OK);
  EXPECT_EQ(l, 8);
  f->Release();
}

// Results a case accepts beside an exact HRESULT: any failure of the reader (its own codes),
// any TQPDFERR (the save's error depends on how the platform reports the held file).
constexpr HRESULT kReaderFailure = HRESULT(0x8000FFFF);
constexpr HRESULT kAnyTqpdfError = HRESULT(0x8004FFFF);
bool is_tqpdf(HRESULT hr) { return (uint32_t(hr) >> 16) == 0x8004 && (hr & 0xFFFF) >= 512 && (hr & 0xFFFF) <= 768; }

// One GeneratePDFFile case.
struct GenerateCase {
  const char* name;
  int pages, langid, dpi;
  enum { kNoSink, kGoOn, kStop, kFail } sink;
  enum { kWhole, kMissing, kAmpersandLine7, kBrokenLine1, kEmpty, kTargetHeld } input;
  HRESULT result;
  bool pdf_made, inputs_deleted;
  const char* copy_as;  // the PDF kept for the native readers
};

TEST_F(Quirepress, GeneratePdfFile) {
  const GenerateCase kCases[] = {
      {"two pages", 2, 9, 300, GenerateCase::kGoOn, GenerateCase::kWhole, S_OK, true, true, "quirepress_two_pages.pdf"},
      {"missing XML", 1, 9, 300, GenerateCase::kNoSink, GenerateCase::kMissing, HRESULT(0x80040300), false, false,
       nullptr},
      {"sink stops at once", 2, 9, 300, GenerateCase::kStop, GenerateCase::kWhole, E_ABORT, false, true, nullptr},
      {"sink fails", 2, 9, 300, GenerateCase::kFail, GenerateCase::kWhole, S_OK, true, true, nullptr},
      {"stray ampersand on line 7", 1, 9, 300, GenerateCase::kGoOn, GenerateCase::kAmpersandLine7, kReaderFailure, false,
       false, nullptr},
      {"broken on line 1", 1, 9, 300, GenerateCase::kGoOn, GenerateCase::kBrokenLine1, kReaderFailure, false, false, nullptr},
      {"empty file", 1, 9, 300, GenerateCase::kNoSink, GenerateCase::kEmpty, kReaderFailure, false, false, nullptr},
      {"target held open", 1, 9, 300, GenerateCase::kNoSink, GenerateCase::kTargetHeld, kAnyTqpdfError, false,
       true, nullptr},
      {"langid 32", 1, 32, 300, GenerateCase::kNoSink, GenerateCase::kWhole, S_OK, true, true,
       "quirepress_langid32.pdf"},
      {"100 dpi", 1, 9, 100, GenerateCase::kNoSink, GenerateCase::kWhole, S_OK, true, true, "quirepress_100dpi.pdf"},
  };
  for (const GenerateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SetEvent(g_rearm);
    Job job = write_job("qpjob", c.pages, c.langid, c.dpi);
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (c.input) {
      case GenerateCase::kMissing: DeleteFileA(job.xml.c_str()); break;
      case GenerateCase::kAmpersandLine7: job.text.replace(job.text.find("Caf\xC3\xA9"), 3, "C&a"); break;
      case GenerateCase::kBrokenLine1: job.text.replace(job.text.find("Quirepress test"), 10, "Quirepress &"); break;
      case GenerateCase::kEmpty: job.text.clear(); break;
      case GenerateCase::kTargetHeld:
        held = CreateFileA(job.pdf.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        break;
      default: break;
    }
    if (c.input != GenerateCase::kMissing) std::ofstream(job.xml.c_str(), std::ios::binary) << job.text;
    // A file of someone else's at the output path: a run that saves nothing leaves it alone.
    if (c.sink == GenerateCase::kStop) std::ofstream(job.pdf.c_str(), std::ios::binary) << "an earlier file";
    HRESULT hr = E_FAIL;
    ITQPDFFormatter* f = create_formatter(&hr);
    ASSERT_EQ(hr, S_OK);
    f->SetAddSearchableText(1);
    Sink sink(c.sink == GenerateCase::kStop ? S_FALSE : c.sink == GenerateCase::kFail ? E_FAIL : S_OK);
    BSTR in = bstr(job.xml), out = bstr(job.pdf);
    const size_t log_before = read_file(log_path()).size();
    const DWORD t0 = GetTickCount();
    hr = f->GeneratePDFFile(in, out, c.sink == GenerateCase::kNoSink ? nullptr : &sink);
    if (c.result == kReaderFailure) {
      EXPECT_TRUE(FAILED(hr) && !is_tqpdf(hr) && hr != E_ABORT) << std::hex << hr;
    } else if (c.result == kAnyTqpdfError) {
      EXPECT_TRUE(is_tqpdf(hr)) << std::hex << hr;
    } else {
      EXPECT_EQ(hr, c.result);
    }
    const DWORD ms = GetTickCount() - t0;
    SysFreeString(in);
    SysFreeString(out);
    f->Release();
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    const bool pdf = exists(job.pdf) && read_file(job.pdf).compare(0, 5, "%PDF-") == 0;
    EXPECT_EQ(pdf, c.pdf_made);
    EXPECT_EQ(exists(job.xml), !c.inputs_deleted && c.input != GenerateCase::kMissing);
    // (The page builder deletes a page's image once the page has it; the rest stay unless deleted.)
    for (const std::string& image : job.images) {
      if (c.inputs_deleted) {
        EXPECT_FALSE(exists(image)) << image;
      }
    }
    std::string log = read_file(log_path());
    log = log.substr(log.size() >= log_before ? log_before : 0);  // this case's lines
    if (c.result == kReaderFailure) {
      // One error, logged once, no repair. (Wine's reader places an error inside the first
      // start tag at line 0.)
      EXPECT_EQ(read_file(job.xml), job.text) << "the input is left byte-identical";
      EXPECT_EQ(count_of(log, "the input XML file was not converted"), 1u);
      EXPECT_LE(count_of(log, "SAX Fatal Error"), 1u);
      EXPECT_EQ(count_of(log, "Correcting error"), 0u);
      if (c.input == GenerateCase::kAmpersandLine7) {
        EXPECT_EQ(count_of(log, "SAX Fatal Error at line 7 column"), 1u) << log;
      }
      if (c.input == GenerateCase::kBrokenLine1) {
        EXPECT_EQ(count_of(log, "SAX Fatal Error at line"), 1u) << log;
      }
    }
    if (c.sink == GenerateCase::kStop) {
      EXPECT_EQ(sink.reports, std::vector<int>{10});
      EXPECT_EQ(read_file(job.pdf), "an earlier file");
    }
    if (c.sink == GenerateCase::kFail || (c.sink == GenerateCase::kGoOn && c.result == S_OK)) {
      EXPECT_EQ(sink.reports, (std::vector<int>{10, 50, 100}));
    }
    if (c.input == GenerateCase::kMissing) {
      EXPECT_EQ(count_of(log, "#### Error -- Unable to access input XML file!"), 1u);
    }
    if (c.input == GenerateCase::kTargetHeld) {
      EXPECT_TRUE(exists(job.pdf)) << "the held file is not deleted";
    }
    if (c.result == S_OK) {
      EXPECT_NE(log.find("   - Deleting input file " + job.xml), std::string::npos);
      EXPECT_EQ(count_of(log, "   - Deleting page image file "), size_t(c.pages));
      EXPECT_EQ(count_of(log, "CPDFLWrapper::Finish  Saving file " + job.pdf), 1u);
      EXPECT_NE(read_file(job.pdf).find("TQ PDF Formatter version 1.0.0.229"), std::string::npos) << "Creator";
      std::printf("[ figure ] %s: %lu ms, %.2f s a page, %zu PDF bytes a page\n", c.name,
                  static_cast<unsigned long>(ms), ms / 1000.0 / c.pages, read_file(job.pdf).size() / size_t(c.pages));
    }
    if (c.copy_as) CopyFileA(job.pdf.c_str(), (output_folder() + c.copy_as).c_str(), FALSE);
    for (const std::string& p : job.images) DeleteFileA(p.c_str());
    DeleteFileA(job.xml.c_str());
    DeleteFileA(job.pdf.c_str());
  }
  const std::string log = read_file(log_path());
  EXPECT_NE(log.find("TQ PDF Formatter version 1.0.0.229"), std::string::npos) << "the log's header";
}

// The switches are read when the server starts: each case waits for the earlier server to end.
TEST_F(Quirepress, SwitchesSetInTheRegistry) {
  struct Case {
    const char* name;
    DWORD value;
    bool log_written, files_stay;
  };
  const Case kCases[] = {{"GenerateLogFile", 2, false, false}, {"SaveTempFiles", 1, true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetEvent(g_rearm);
    wait_servers_gone();
    DeleteFileA(log_path().c_str());
    set_flag(c.name, c.value);
    Job job = write_job("qpflags", 1, 9, 300);
    HRESULT hr = E_FAIL;
    ITQPDFFormatter* f = create_formatter(&hr);
    ASSERT_EQ(hr, S_OK);
    BSTR in = bstr(job.xml), out = bstr(job.pdf);
    EXPECT_EQ(f->GeneratePDFFile(in, out, nullptr), S_OK);
    SysFreeString(in);
    SysFreeString(out);
    f->Release();
    EXPECT_TRUE(exists(job.pdf));
    EXPECT_EQ(exists(log_path()), c.log_written);
    EXPECT_EQ(exists(job.xml), c.files_stay);
    EXPECT_EQ(exists(job.images[0]), c.files_stay);
    set_flag(c.name, c.name == std::string("GenerateLogFile") ? 1 : 0);
    for (const std::string& p : job.images) DeleteFileA(p.c_str());
    DeleteFileA(job.xml.c_str());
    DeleteFileA(job.pdf.c_str());
  }
  // TextOverImage 1: the words are drawn over the image (kept for the native readers).
  wait_servers_gone();
  set_flag("TextOverImage", 1);
  Job job = write_job("qpover", 1, 9, 300);
  HRESULT hr = E_FAIL;
  ITQPDFFormatter* f = create_formatter(&hr);
  ASSERT_EQ(hr, S_OK);
  f->SetAddSearchableText(1);
  BSTR in = bstr(job.xml), out = bstr(job.pdf);
  EXPECT_EQ(f->GeneratePDFFile(in, out, nullptr), S_OK);
  SysFreeString(in);
  SysFreeString(out);
  f->Release();
  CopyFileA(job.pdf.c_str(), (output_folder() + "quirepress_text_over_image.pdf").c_str(), FALSE);
  DeleteFileA(job.pdf.c_str());
  set_flag("TextOverImage", 0);
}

// Figures: three copies of the bundled scan (Group 4, 2550 x 3300 at 300 dpi) with 400 words
// each, as the page builder's benchmark makes natively.
TEST_F(Quirepress, FiguresForThreeScannedPages) {
  const std::string scan = bin_folder() + "..\\..\\..\\samples\\page.tif";
  ASSERT_TRUE(exists(scan));
  Job job = write_job("qpfig", 3, 9, 300, scan, 39);
  HRESULT hr = E_FAIL;
  ITQPDFFormatter* f = create_formatter(&hr);
  ASSERT_EQ(hr, S_OK);
  f->SetAddSearchableText(1);
  f->SetDesiredResolution(300);
  f->SetDesiredBitDepth(1);
  BSTR in = bstr(job.xml), out = bstr(job.pdf);
  const DWORD t0 = GetTickCount();
  EXPECT_EQ(f->GeneratePDFFile(in, out, nullptr), S_OK);
  const DWORD ms = GetTickCount() - t0;
  SysFreeString(in);
  SysFreeString(out);
  f->Release();
  const size_t bytes = read_file(job.pdf).size();
  EXPECT_GT(bytes, 3000u);
  std::printf("[ figure ] scanned pages: %.3f s a page, %zu PDF bytes a page\n", ms / 3000.0, bytes / 3);
  DeleteFileA(job.pdf.c_str());
}

// Started by hand with a switch it does not know, the server serves anyway; COM connects to
// it, and it ends about 5 s after the last Release.
TEST_F(Quirepress, AnUnknownSwitchIsIgnoredAndTheServerEndsAfterItsLastRelease) {
  wait_servers_gone();
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = "\"" + server_path() + "\" -Frobnicate";
  const DWORD t0 = GetTickCount();
  ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Idle once its message loop waits: the class objects are registered by then.
  ASSERT_EQ(WaitForInputIdle(pi.hProcess, 60000), 0u);
  HRESULT hr = E_FAIL;
  ITQPDFFormatter* f = create_formatter(&hr);
  ASSERT_EQ(hr, S_OK);
  std::printf("[ figure ] server start to first object: %lu ms\n", static_cast<unsigned long>(GetTickCount() - t0));
  EXPECT_EQ(server_pids(), std::vector<DWORD>{pi.dwProcessId}) << "COM used the running server";
  f->Release();
  const DWORD released = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  const DWORD after = GetTickCount() - released;
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  std::printf("[ figure ] server ended %lu ms after the last Release\n", static_cast<unsigned long>(after));
  EXPECT_GE(after, 4000u);
  EXPECT_LE(after, 12000u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
