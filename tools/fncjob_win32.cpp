// The main job as a client of the package: a small COM client of the document-processing
// component FolianComponent (folian.exe, started by COM), which drives the program's engine
// object (glyphora.exe) over the pages and, for a PDF, the formatter (quirepress.exe). It takes
// zeljob's command line with many pages: several PAGEs (or folders of pages) and OUTPUT a
// folder (one document per page, named after it, of the type -t names) or a file (one
// document holding every page, in order). The OUTPUT's extension names the document (".pdf"
// the searchable PDF, ".rtf", ".htm"/".html", else text); the component writes it into a
// temporary file and the relayed progress goes to standard error. The text is handed on as
// UTF-8 with plain line ends (the program writes the language's ANSI code page), to OUTPUT or,
// without one, to standard output; a document is moved to OUTPUT whole, so nothing
// half-written is ever left there; zeljob's exit codes, and 4 when some pages of several
// failed (each named) and the others were written.
// The servers start once for the whole call, side by side: while the component starts, helper
// threads create an engine object (and a formatter for PDF documents) and hold it until the
// last page is done, so the program and the formatter are up when the component asks for
// them and stay up between pages (a server ends once nothing of it is held).
// Before the run it registers the package beside it in this prefix unless that was done, as
// its set-up would: the three servers ("/RegServer") and the proxy/stub libraries of the
// component's and the formatter's interfaces.
#include <windows.h>
#include <objbase.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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
  std::string page;  // "NAME: " before each note when the call has several pages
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
      std::fprintf(stderr, "glyphora: %s%ld %%%s\n", page.c_str(), long(percent), phase == Progress_OutputFormating ? " (PDF)" : "");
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
  // The program first: the component's registration names its type library. Then the
  // component and the formatter side by side.
  const std::vector<std::vector<const char*>> rounds = {{"glyphora.exe"}, {"folian.exe", "quirepress.exe"}};
  for (const auto& round : rounds) {
    std::vector<PROCESS_INFORMATION> started;
    for (const char* exe : round) {
      std::string line = "\"" + beside_program(exe) + "\" /RegServer";
      STARTUPINFOA si = {};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi = {};
      if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        pi.hProcess = pi.hThread = nullptr;
      started.push_back(pi);
    }
    const char* failed = nullptr;
    for (size_t i = 0; i < started.size(); ++i) {
      DWORD code = 1;
      if (started[i].hProcess) {
        WaitForSingleObject(started[i].hProcess, 60000);
        GetExitCodeProcess(started[i].hProcess, &code);
        CloseHandle(started[i].hProcess);
        CloseHandle(started[i].hThread);
      }
      if (code != 0 && !failed) failed = round[i];
    }
    if (failed) return *message = std::string(failed) + " cannot be registered", false;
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

// A server held up for the whole call: a thread of its own creates one object of the class
// (which starts the server, side by side with the others) and holds it until released.
class ServerHold {
 public:
  explicit ServerHold(const CLSID& clsid) : clsid_(clsid) {
    created_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = created_ && release_ ? CreateThread(nullptr, 0, hold, this, 0, nullptr) : nullptr;
  }
  // Waits until the server is up (or failed to start); the component starts one itself then.
  void wait_up() const {
    if (thread_) WaitForSingleObject(created_, INFINITE);
  }
  ~ServerHold() {
    if (thread_) {
      SetEvent(release_);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    for (HANDLE h : {created_, release_})
      if (h) CloseHandle(h);
  }

 private:
  static DWORD WINAPI hold(void* self) {
    ServerHold* h = static_cast<ServerHold*>(self);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IUnknown* object = nullptr;
    if (FAILED(CoCreateInstance(h->clsid_, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&object))))
      object = nullptr;
    SetEvent(h->created_);
    WaitForSingleObject(h->release_, INFINITE);
    if (object) object->Release();
    CoUninitialize();
    return 0;
  }
  CLSID clsid_;
  HANDLE created_ = nullptr, release_ = nullptr, thread_ = nullptr;
};

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "glyphora: %s; nothing was written\n", message.c_str());
  return code;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_folder(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A name in a folder, joined with the separator the folder's path uses.
std::string in_folder(const std::string& folder, const std::string& name) {
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  return folder + (folder.find('/') != std::string::npos ? "/" : "\\") + name;
}

// The name's extension when it names a page format (".tif"), else empty.
std::string page_extension(const std::string& name) {
  static const char* const kPageExtensions[] = {".tif", ".tiff", ".bmp", ".pcx", ".png", ".jpg", ".jpeg",
                                                ".pbm", ".pgm", ".ppm", ".pnm", ".ras"};
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return std::string();
  std::string ext = name.substr(dot);
  for (char& c : ext) c = char(std::tolower(uint8_t(c)));
  for (const char* e : kPageExtensions)
    if (ext == e) return ext;
  return std::string();
}

// The page images of a folder, by name: files whose extension names a page format.
std::vector<std::string> folder_pages(const std::string& folder) {
  const std::string dir = in_folder(folder, "");
  std::vector<std::string> pages;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return pages;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !page_extension(found.cFileName).empty())
      pages.push_back(dir + found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The call's command line: zeljob's options, -t TYPE, and the paths.
struct Call {
  zeljob::Options options;  // language, quiet; page and output of the first page
  std::vector<std::string> pages;
  std::string output;        // empty: standard output
  bool to_folder = false;    // one document per page in the folder `output`
  std::string type = "txt";  // the documents' type in a folder
};

const char* const kManyUsage =
    "       fncjob [-l LANGUAGE] [-q] [-t TYPE] PAGE... FOLDER/   one document per page, named after it\n"
    "       fncjob [-l LANGUAGE] [-q] PAGE... OUTPUT              one document holding every page\n"
    "  PAGE      a page image, or a folder: its page images by name\n"
    "  -t        the documents' type in a folder: txt (default), rtf, html or pdf\n";

bool parse_call(int argc, char** argv, Call* call, std::string* message) {
  std::vector<char*> single = {argv[0]};  // the options for zeljob's parser, then the first page
  std::vector<std::string> paths;
  bool typed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-t") {
      if (i + 1 >= argc) return *message = "-t needs a value", false;
      call->type = argv[++i];
      for (char& c : call->type) c = char(std::tolower(uint8_t(c)));
      if (call->type == "text") call->type = "txt";
      if (call->type == "htm") call->type = "html";
      if (call->type != "txt" && call->type != "rtf" && call->type != "html" && call->type != "pdf")
        return *message = "unknown document type '" + std::string(argv[i]) + "' (txt, rtf, html or pdf)", false;
      typed = true;
    } else if ((a == "-l" || a == "-r") && i + 1 < argc) {
      single.push_back(argv[i]);
      single.push_back(argv[++i]);
    } else if (a.size() > 1 && a[0] == '-') {
      single.push_back(argv[i]);
    } else {
      paths.push_back(a);
    }
  }
  if (!paths.empty()) single.push_back(const_cast<char*>(paths[0].c_str()));
  if (!zeljob::parse_args(int(single.size()), single.data(), &call->options, message)) return false;
  std::vector<std::string> named = paths;
  if (paths.size() >= 2) {
    call->output = paths.back();
    named.pop_back();
    const char last = call->output.back();
    call->to_folder = is_folder(call->output) || last == '/' || last == '\\';
    if (call->output == "-") call->output.clear();
  }
  if (!call->to_folder && paths.size() >= 2 && !page_extension(call->output).empty())
    return *message = "the OUTPUT " + call->output + " is named like a page image: name a document or a folder", false;
  if (typed && !call->to_folder) return *message = "-t is for an OUTPUT folder (a file's extension names its type)", false;
  for (const std::string& p : named) {
    if (!is_folder(p)) {
      call->pages.push_back(p);
      continue;
    }
    const std::vector<std::string> in = folder_pages(p);
    if (in.empty()) return *message = "the folder " + p + " holds no page images", false;
    call->pages.insert(call->pages.end(), in.begin(), in.end());
  }
  if (call->to_folder && !is_folder(call->output))
    return *message = "the output folder " + call->output + " does not exist", false;
  return true;
}

// The document of one page in the output folder: the page's name with the type's extension.
std::string document_in_folder(const Call& call, const std::string& page) {
  std::string stem = base_name(page);
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
  return in_folder(call.output, stem + "." + call.type);
}

// One document of the given pages, in order, through the component: kExitOk with the
// document's bytes (text as UTF-8), or an exit code with the reason.
int run_document(IFolianComponent* component, const std::vector<std::string>& pages, const Kind& kind,
                 int32_t language, const std::string& label, std::string* document, std::string* message) {
  char temp[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  if (!GetTempFileNameA(temp, "fnj", 0, name)) return *message = "no temporary file can be made", zeljob::kExitFailed;
  const std::string reserved = name, made = reserved + kind.extension;  // the reserved name stays until the end
  ERROR_FOLIAN err = Error_FOLIAN_None;
  BSTR out = bstr(made);
  component->SetDocumentWideParameters(kind.format, out, FOLIAN_BOOLEAN_NO, kind.layout, &err);
  SysFreeString(out);
  HRESULT hr = S_OK;
  for (size_t i = 0; i < pages.size() && hr == S_OK; ++i) {
    BSTR page = bstr(pages[i]);
    const FOLIAN_BOOLEAN more = i + 1 < pages.size() ? FOLIAN_BOOLEAN_YES : FOLIAN_BOOLEAN_NO;
    component->SetPageWideParameters(FOLIAN_INPUT_FORMAT_TIF, page, 0, BIT_DEPTH_SameAsInputImage, 0,
                                     BIT_DEPTH_SameAsInputImage, 59, FOLIAN_OCRlanguageID(language),
                                     FOLIAN_Rotation_Auto, FOLIAN_BOOLEAN_YES, more, FOLIAN_PageDecomp_Auto,
                                     FOLIAN_RegionSelect_All, FOLIAN_TextDirection_Unknown, &err);
    SysFreeString(page);
    ProgressNotes notes;
    notes.page = label.empty() && pages.size() > 1 ? base_name(pages[i]) + ": " : label;
    hr = component->RunFolianComponent(&notes, &err);
  }
  std::ifstream f(made, std::ios::binary);
  document->assign((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const bool written = f.is_open();
  f.close();
  DeleteFileA(made.c_str());
  DeleteFileA(reserved.c_str());
  if (hr != S_OK) return exit_for(err, message);
  if (!written) return *message = "the component wrote no document", zeljob::kExitFailed;
  if (kind.format == FOLIAN_OUTPUT_FORMAT_TXT) {
    *document = utf8_of(*document, UINT(exp_codepage_of_language(language)));
    if (document->find_first_not_of(" \n") == std::string::npos)
      return *message = "no text was found on the page", zeljob::kExitNoText;
  }
  return zeljob::kExitOk;
}

// Writes a document whole to `output` (standard output when empty).
int deliver(const Call& call, const std::string& output, const std::string& document, std::string* message) {
  zeljob::Options o = call.options;
  o.output = output;
  const int rc = zeljob::deliver(o, document, replace_file, message);
  if (rc == zeljob::kExitOk && !o.quiet && !output.empty())
    std::fprintf(stderr, "glyphora: %s written (%lu bytes)\n", output.c_str(), static_cast<unsigned long>(document.size()));
  return rc;
}

}  // namespace

// Exit code of a call of several pages when some failed and the others were written.
constexpr int kExitSomeFailed = 4;

int main(int argc, char** argv) {
  Call call;
  std::string message;
  if (!parse_call(argc, argv, &call, &message)) {
    std::fprintf(stderr, "glyphora: %s\n%s%s", message.c_str(), zeljob::kUsage, kManyUsage);
    return zeljob::kExitUsage;
  }
  const zeljob::Options& o = call.options;
  g_quiet = o.quiet;
  zeljob::set_progress_quiet(true);  // the client says itself what it wrote
  if (call.output.empty()) _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and bare line ends, as written
  if (folian::check_language(o.language, true) != 0) {
    std::fprintf(stderr, "glyphora: %s is not among the languages other programs can ask for (numbers 1 to %d)\n",
                 zeljob::language_label(o.language).c_str(), folian::kLastLanguage);
    return zeljob::kExitUsage;
  }
  if (o.resolution != 0 && !o.quiet) {
    std::fprintf(stderr, "glyphora: -r is not passed on: the program takes the page's own resolution\n");
  }
  if (!install_package(&message)) return fail(zeljob::kExitFailed, message);
  const Kind kind = kind_of(call.to_folder ? "." + call.type : call.output);
  const bool several = call.pages.size() > 1;

  // One document holding every page: pages that cannot be read are named and left out.
  std::vector<std::string> pages;
  int failed = 0, first_code = zeljob::kExitOk;
  auto page_failed = [&](int code, const std::string& line) {
    std::fprintf(stderr, "glyphora: %s\n", line.c_str());
    if (!failed++) first_code = code;
  };
  for (const std::string& p : call.pages) {
    if (call.to_folder || !several) {
      pages.push_back(p);
      continue;
    }
    zeljob::PageImage image;
    std::string why;
    if (zeljob::read_page(p, 0, &image, &why))
      pages.push_back(p);
    else
      page_failed(zeljob::kExitUsage, why + "; left out of the document");
  }
  if (pages.empty()) return fail(first_code, "no page can be read");

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int rc = zeljob::kExitOk;
  {
    // The program (and the formatter for a PDF) starts while the component does.
    ServerHold engine(CLSID_FolianEngine);
    std::vector<ServerHold*> holds = {&engine};
    ServerHold* formatter = kind.format == FOLIAN_OUTPUT_FORMAT_TQPDF ? new ServerHold(CLSID_TQPDFFormatter) : nullptr;
    if (formatter) holds.push_back(formatter);
    IFolianComponent* component = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_FolianComponent, nullptr, CLSCTX_LOCAL_SERVER, IID_IFolianComponent,
                                        reinterpret_cast<void**>(&component));
    for (ServerHold* h : holds) h->wait_up();
    if (FAILED(hr)) {
      char code[16];
      std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
      message = std::string("the component cannot be started over COM (") + code + ")";
      rc = zeljob::kExitFailed;
    } else if (!call.to_folder) {
      std::string document;
      rc = run_document(component, pages, kind, o.language, "", &document, &message);
      if (rc == zeljob::kExitOk) rc = deliver(call, call.output, document, &message);
    } else {
      std::vector<std::string> taken;  // documents named so far: two pages never share one
      for (const std::string& p : pages) {
        const std::string out = document_in_folder(call, p);
        std::string lower = out, document, why;
        for (char& c : lower) c = char(std::tolower(uint8_t(c)));
        if (std::find(taken.begin(), taken.end(), lower) != taken.end()) {
          page_failed(zeljob::kExitUsage, p + ": its document " + base_name(out) + " is another page's; nothing was written for it");
          continue;
        }
        taken.push_back(lower);
        int page_rc = run_document(component, {p}, kind, o.language, several ? base_name(p) + ": " : "",
                                   &document, &why);
        if (page_rc == zeljob::kExitOk) page_rc = deliver(call, out, document, &why);
        if (page_rc != zeljob::kExitOk) page_failed(page_rc, p + ": " + why + "; nothing was written for it");
      }
    }
    if (component) component->Release();
    delete formatter;
  }
  CoUninitialize();
  if (rc != zeljob::kExitOk) return fail(rc, message);
  if (!failed) return zeljob::kExitOk;
  if (!several) return first_code;
  if (failed == int(call.pages.size())) return first_code;
  std::fprintf(stderr, "glyphora: %d of %d pages failed; the others were written\n", failed, int(call.pages.size()));
  return kExitSomeFailed;
}
