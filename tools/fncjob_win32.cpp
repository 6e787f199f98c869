// The main job as a client of the package: a small COM client of the document-processing
// component FolianComponent (folian.exe, started by COM), which drives the program's engine
// object (glyphora.exe) over the page and, for a PDF, the formatter (quirepress.exe). It takes
// zeljob's command line, asks for the document the OUTPUT's extension names (".pdf" the
// searchable PDF, ".rtf", ".htm"/".html", else text), has the component write it into a
// temporary file and prints the relayed progress on standard error. The text is handed on as
// UTF-8 with plain line ends (the program writes the language's ANSI code page), to OUTPUT or,
// without one, to standard output; a document is moved to OUTPUT whole, so nothing
// half-written is ever left there; zeljob's exit codes. Before the run it registers the
// package beside it in this prefix, as its set-up would: the three servers ("/RegServer") and
// the proxy/stub libraries of the component's and the formatter's interfaces.
#include <windows.h>
#include <objbase.h>

#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "FNCproject.h"
#include "glyphora.h"
#include "quirepress.h"
#include "app/automation/folian_rules.h"
#include "app/output/lang_tables.h"
#include "tools/zeljob_core.h"

namespace {

bool g_quiet = false;

// Progress notes: one line for each new tenth of the page, the formatter's half included.
struct ProgressNotes : ICallBack_ForFNC {
  LONG last_tenth = -1;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICallBack_ForFNC)) {
      *out = static_cast<ICallBack_ForFNC*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP ReportProgressPercentage(FOLIAN_PROGRESS_PHASE phase, LONG percent, FOLIAN_BOOLEAN,
                                        ERROR_FOLIAN* answer) override {
    *answer = Error_FOLIAN_None;
    if (!g_quiet && percent / 10 > last_tenth) {
      last_tenth = percent / 10;
      std::fprintf(stderr, "glyphora: %ld %%%s\n", long(percent), phase == Progress_OutputFormating ? " (PDF)" : "");
    }
    return S_OK;
  }
  STDMETHODIMP ReportError(ERROR_FOLIAN) override { return S_OK; }
};

BSTR bstr(const std::string& s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
  return SysAllocString(w.c_str());
}

// The program's ANSI text in a code page, as UTF-8 with plain line ends.
std::string utf8_of(const std::string& ansi, UINT code_page) {
  const int n = MultiByteToWideChar(code_page, 0, ansi.data(), int(ansi.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  if (n > 0) MultiByteToWideChar(code_page, 0, ansi.data(), int(ansi.size()), &w[0], n);
  const int m = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(m), '\0');
  if (m > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &out[0], m, nullptr, nullptr);
  std::string plain;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    plain += out[i];
  }
  return plain;
}

bool replace_file(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0; }

// The document an OUTPUT name asks for, and the extension the component gives its file.
struct Kind {
  OUTPUT_FILE_FORMAT format;
  OUTPUT_LAYOUT_OR_TYPE layout;
  const char* extension;
};
Kind kind_of(const std::string& output) {
  const size_t dot = output.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : output.substr(dot);
  for (char& c : ext) c = char(std::tolower(uint8_t(c)));
  if (ext == ".pdf") return {FOLIAN_OUTPUT_FORMAT_TQPDF, FOLIAN_LAYOUT_OR_TYPE_TQPDF_Searchable, ".pdf"};
  if (ext == ".rtf") return {FOLIAN_OUTPUT_FORMAT_RTF, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow, ".rtf"};
  if (ext == ".htm" || ext == ".html") return {FOLIAN_OUTPUT_FORMAT_HTM, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow, ".htm"};
  return {FOLIAN_OUTPUT_FORMAT_TXT, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body, ".txt"};
}

// The exit code and line of a failed run's error code.
int exit_for(ERROR_FOLIAN e, std::string* message) {
  switch (e) {
    case Error_FOLIAN_InvalidInputFileFullPath:
    case Error_FOLIAN_ImageFileReadFail:
    case Error_FOLIAN_InvalidInputImageContent:
      *message = "the page cannot be read";
      return zeljob::kExitUsage;
    case Error_FOLIAN_InvalidInputInputImageResolution:
      *message = "the page's resolution is outside what the program reads";
      return zeljob::kExitUsage;
    case Error_FOLIAN_OCR_Internal:
      *message = "no text was found on the page";
      return zeljob::kExitNoText;
    case Error_FOLIAN_FolianEngineFileMissing:
      *message = "the component cannot start the program";
      return zeljob::kExitFailed;
    default:
      *message = "the component's run failed with code " + std::to_string(int(e));
      return zeljob::kExitFailed;
  }
}

std::string beside_program(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

std::string registry_text(const std::string& key) {
  char value[MAX_PATH * 2] = "";
  LONG size = sizeof value;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS) return std::string();
  return value;
}
std::string guid_text(const GUID& g) {
  wchar_t w[64];
  StringFromGUID2(g, w, 64);
  char s[64];
  WideCharToMultiByte(CP_ACP, 0, w, -1, s, sizeof s, nullptr, nullptr);
  return s;
}
// Whether the servers beside this client and the component's proxies are registered already.
bool package_registered() {
  auto serves = [](const GUID& clsid, const char* exe) {
    std::string server = registry_text("CLSID\\" + guid_text(clsid) + "\\LocalServer32");
    if (!server.empty() && server.front() == '"') server = server.substr(1, server.find('"', 1) - 1);
    return lstrcmpiA(server.c_str(), beside_program(exe).c_str()) == 0;
  };
  return serves(CLSID_FolianComponent, "folian.exe") && serves(CLSID_FolianEngine, "glyphora.exe") &&
         serves(CLSID_TQPDFFormatter, "quirepress.exe") &&
         !registry_text("Interface\\" + guid_text(IID_IFolianComponent) + "\\ProxyStubClsid32").empty() &&
         !registry_text("Interface\\" + guid_text(IID_ITQPDFFormatter) + "\\ProxyStubClsid32").empty();
}

// Registers the servers and proxy/stub libraries unless they are; false with the reason when
// one fails.
bool install_package(std::string* message) {
  if (package_registered()) return true;
  // the program first: the component's registration names its type library
  for (const char* exe : {"glyphora.exe", "folian.exe", "quirepress.exe"}) {
    std::string line = "\"" + beside_program(exe) + "\" /RegServer";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    DWORD code = 1;
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      WaitForSingleObject(pi.hProcess, 60000);
      GetExitCodeProcess(pi.hProcess, &code);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    if (code != 0) return *message = std::string(exe) + " cannot be registered", false;
  }
  for (const char* dll : {"FNCps.dll", "quirepressps.dll"}) {
    HMODULE module = LoadLibraryA(beside_program(dll).c_str());
    auto entry = module ? reinterpret_cast<HRESULT(WINAPI*)()>(
                              reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")))
                        : nullptr;
    const HRESULT hr = entry ? entry() : E_FAIL;
    if (module) FreeLibrary(module);
    if (FAILED(hr)) return *message = std::string(dll) + " cannot be registered", false;
  }
  return true;
}

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "glyphora: %s; nothing was written\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  zeljob::Options o;
  std::string message;
  if (!zeljob::parse_args(argc, argv, &o, &message)) {
    std::fprintf(stderr, "glyphora: %s\n%s", message.c_str(), zeljob::kUsage);
    return zeljob::kExitUsage;
  }
  g_quiet = o.quiet;
  zeljob::set_progress_quiet(true);  // the client says itself what it wrote
  if (o.output.empty()) _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and bare line ends, as written
  if (folian::check_language(o.language, true) != 0) {
    std::fprintf(stderr, "glyphora: %s is not among the languages other programs can ask for (numbers 1 to %d)\n",
                 zeljob::language_label(o.language).c_str(), folian::kLastLanguage);
    return zeljob::kExitUsage;
  }
  if (o.resolution != 0 && !o.quiet) {
    std::fprintf(stderr, "glyphora: -r is not passed on: the program takes the page's own resolution\n");
  }
  if (!install_package(&message)) return fail(zeljob::kExitFailed, message);
  const Kind kind = kind_of(o.output);
  char temp[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  GetTempFileNameA(temp, "fnj", 0, name);
  const std::string reserved = name, made = reserved + kind.extension;  // the reserved name stays until the end

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IFolianComponent* component = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FolianComponent, nullptr, CLSCTX_LOCAL_SERVER, IID_IFolianComponent,
                                reinterpret_cast<void**>(&component));
  if (FAILED(hr)) {
    CoUninitialize();
    DeleteFileA(reserved.c_str());
    char code[16];
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
    return fail(zeljob::kExitFailed, std::string("the component cannot be started over COM (") + code + ")");
  }
  ERROR_FOLIAN err = Error_FOLIAN_None;
  BSTR out = bstr(made), page = bstr(o.page);
  component->SetDocumentWideParameters(kind.format, out, FOLIAN_BOOLEAN_NO, kind.layout, &err);
  component->SetPageWideParameters(FOLIAN_INPUT_FORMAT_TIF, page, 0, BIT_DEPTH_SameAsInputImage, 0,
                                   BIT_DEPTH_SameAsInputImage, 59, FOLIAN_OCRlanguageID(o.language),
                                   FOLIAN_Rotation_Auto, FOLIAN_BOOLEAN_YES, FOLIAN_BOOLEAN_NO, FOLIAN_PageDecomp_Auto,
                                   FOLIAN_RegionSelect_All, FOLIAN_TextDirection_Unknown, &err);
  ProgressNotes notes;
  hr = component->RunFolianComponent(&notes, &err);
  SysFreeString(out);
  SysFreeString(page);
  component->Release();
  CoUninitialize();

  std::ifstream f(made, std::ios::binary);
  std::string document((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const bool written = f.is_open();
  f.close();
  DeleteFileA(made.c_str());
  DeleteFileA(reserved.c_str());
  if (hr != S_OK) return fail(exit_for(err, &message), message);
  if (!written) return fail(zeljob::kExitFailed, "the component wrote no document");
  if (kind.format == FOLIAN_OUTPUT_FORMAT_TXT) {
    document = utf8_of(document, UINT(exp_codepage_of_language(o.language)));
    if (document.find_first_not_of(" \n") == std::string::npos) return fail(zeljob::kExitNoText, "no text was found on the page");
  }
  const int rc = zeljob::deliver(o, document, replace_file, &message);
  if (rc != zeljob::kExitOk) return fail(rc, message);
  if (!o.quiet && !o.output.empty())
    std::fprintf(stderr, "glyphora: %s written (%lu bytes)\n", o.output.c_str(), static_cast<unsigned long>(document.size()));
  return rc;
}
