// The component's Windows platform (see win32_platform.h): thin adapters from the ports to
// Win32 and to the engine's and the formatter's COM interfaces; BSTRs are made per call.
#include "Folian/FNC/win32_platform.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>

#include "FNCproject.h"
#include "glyphora.h"
#include "quirepress.h"

namespace fnc {

// Carries out the component's file, text, registry and COM requests through Win32. Paths and texts
// travel as UTF-8 and are widened just before a system call. The two create methods wrap a new COM
// object in a port that owns its reference and releases it on destruction, and that passes the
// component's sink along when a run starts. The sinks are borrowed, so the component must outlive
// these ports' use of them. Failures come back as HRESULTs, false, 0 or empty text, not as
// exceptions of their own.
std::wstring wide(const std::string& s) {
  // The length is passed explicitly, so no terminator is counted; empty input gives 0 and skips
  // the second call.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), &w[0], n);
  return w;
}

std::string utf8(const wchar_t* text) {
  if (!text) return std::string();
  // With length -1 the count includes the terminator, which is cut off again below: "ab" gives 3,
  // and the string is resized to 2. A failed conversion gives 0 and ends as an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n : 1), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &s[0], n, nullptr, nullptr);
  s.resize(n > 0 ? size_t(n - 1) : 0);
  return s;
}

Switches read_switches() {
  Switches s;
  HKEY key = nullptr;
  // If the key is missing or full access to it is refused, the defaults of Switches stand.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tarvel-Quist\\Pictavo\\Folian\\FNCflags\\", 0, KEY_ALL_ACCESS,
                    &key) != ERROR_SUCCESS)
    return s;
  auto read = [key](const char* name, int32_t* out) {
    DWORD value = 0, size = sizeof value;
    // A value that is missing or larger than four bytes fails here and leaves its switch at the
    // default. The value's type is not asked for.
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS)
      *out = int32_t(value);
  };
  read("GenerateFNClogFile", &s.GenerateFNClogFile);
  read("DisplayFNCparameters", &s.DisplayFNCparameters);
  read("SaveInputImages", &s.SaveInputImages);
  read("ShowFNE_UI", &s.ShowFNE_UI);
  RegCloseKey(key);
  return s;
}

namespace {

// Owns a BSTR for the length of one call. COM leaves an input string with the caller, so it is
// freed here once the call has returned.
struct Bstr {
  BSTR b;
  explicit Bstr(const std::string& s) : b(SysAllocString(wide(s).c_str())) {}
  ~Bstr() { SysFreeString(b); }
};

class Engine : public EnginePort {
 public:
  // Takes over the reference that CoCreateInstance returned, so there is no AddRef here to match
  // the destructor's Release.
  Engine(IFolianEngine* engine, ICallBack_ForFNE* sink) : e_(engine), sink_(sink) {}
  ~Engine() override { e_->Release(); }
  HResult ShowUI(int32_t visible) override { return e_->ShowUI(visible); }
  HResult SetDocumentWideParameters(int32_t format, const std::string& path, int32_t merge, int32_t layout,
                                    int32_t generate, int32_t* error) override {
    Bstr p(path);
    // The caller's code goes in and comes back out, so an engine that leaves it unwritten does not
    // change it. The other methods with an error argument do the same.
    ERROR_FOLIAN e = ERROR_FOLIAN(*error);
    const HRESULT hr = e_->SetDocumentWideParameters(OUTPUT_FILE_FORMAT(format), p.b, FOLIAN_BOOLEAN(merge),
                                                     OUTPUT_LAYOUT_OR_TYPE(layout), FOLIAN_BOOLEAN(generate), &e);
    *error = e;
    return hr;
  }
  HResult SetPageWideParameters(const PageParameters& p, int32_t alternatives, int32_t qfactor,
                                int32_t* error) override {
    Bstr path(p.InputFileFullPath);
    ERROR_FOLIAN e = ERROR_FOLIAN(*error);
    const HRESULT hr = e_->SetPageWideParameters(
        INPUT_FILE_FORMAT(p.InputFileFormat), path.b, p.InputImageResolution, FOLIAN_BIT_DEPTH(p.InputImageBitdepth),
        p.OutputResolution, FOLIAN_BIT_DEPTH(p.OutputBitdepth), FOLIAN_OCRlanguageID(p.OCRlanguageID),
        PAGE_ROTATION(p.PageRotation), FOLIAN_BOOLEAN(p.AutoPageDeskew), FOLIAN_BOOLEAN(p.MoreImageToProcess),
        PAGE_DECOMPOSITION(p.PageDecomposition), REGION_SELECTION(p.RegionSelection), TEXT_DIRECTION(p.TextDirection),
        alternatives, qfactor, &e);
    *error = e;
    return hr;
  }
  HResult RunFolianEngine(int32_t* error) override {
    ERROR_FOLIAN e = ERROR_FOLIAN(*error);
    // Progress reports can arrive through sink_ before this call returns, so the component may be
    // entered again in the middle of a run.
    const HRESULT hr = e_->RunFolianEngine(sink_, &e);
    *error = e;
    return hr;
  }
  HResult UpdateFNEinternalData(int32_t update, int32_t* error) override {
    ERROR_FOLIAN e = ERROR_FOLIAN(*error);
    const HRESULT hr = e_->UpdateFNEinternalData(FOLIAN_BOOLEAN(update), &e);
    *error = e;
    return hr;
  }
  HResult GenerateOutputFile(int32_t* error) override {
    ERROR_FOLIAN e = ERROR_FOLIAN(*error);
    const HRESULT hr = e_->GenerateOutputFile(&e);
    *error = e;
    return hr;
  }
  HResult GetBuildNumber(int32_t* build) override {
    // Starts at 0, so the caller gets 0 if the call fails without writing a number.
    LONG b = 0;
    const HRESULT hr = e_->GetBuildNumber(&b);
    *build = b;
    return hr;
  }

 private:
  IFolianEngine* e_;
  ICallBack_ForFNE* sink_;
};

class Formatter : public FormatterPort {
 public:
  Formatter(ITQPDFFormatter* formatter, ITQPDFFormatterEvents* sink) : f_(formatter), sink_(sink) {}
  ~Formatter() override { f_->Release(); }
  HResult SetDesiredResolution(int32_t dpi) override { return f_->SetDesiredResolution(dpi); }
  HResult SetDesiredBitDepth(int32_t bits) override { return f_->SetDesiredBitDepth(bits); }
  HResult SetUseCompression(int32_t on) override { return f_->SetUseCompression(short(on)); }
  HResult SetAddSearchableText(int32_t on) override { return f_->SetAddSearchableText(short(on)); }
  HResult GeneratePDFFile(const std::string& xml, const std::string& pdf) override {
    // Both strings live until the call returns, as the formatter reads them during it.
    Bstr x(xml), p(pdf);
    return f_->GeneratePDFFile(x.b, p.b, sink_);
  }

 private:
  ITQPDFFormatter* f_;
  ITQPDFFormatterEvents* sink_;
};

}  // namespace

HResult Win32Platform::create_engine(std::shared_ptr<EnginePort>* engine) {
  IFolianEngine* e = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_FolianEngine, nullptr, CLSCTX_ALL, IID_IFolianEngine,
                                      reinterpret_cast<void**>(&e));
  // The caller's pointer is set only when an object was really made; otherwise it keeps its value
  // and the HRESULT tells why.
  if (SUCCEEDED(hr) && e) *engine = std::make_shared<Engine>(e, engine_sink_);
  return hr;
}

HResult Win32Platform::create_formatter(std::shared_ptr<FormatterPort>* formatter) {
  ITQPDFFormatter* f = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_TQPDFFormatter, nullptr, CLSCTX_ALL, IID_ITQPDFFormatter,
                                      reinterpret_cast<void**>(&f));
  if (SUCCEEDED(hr) && f) *formatter = std::make_shared<Formatter>(f, formatter_sink_);
  return hr;
}

std::string Win32Platform::temp_folder() {
  // Zeroed first, so a failed call yields an empty string. On success the path ends with a
  // backslash, and a file name can be appended directly.
  wchar_t path[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, path);
  return utf8(path);
}

bool Win32Platform::exists(const std::string& path) {
  // True for a folder as well as for a file.
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

intptr_t Win32Platform::create_new(const std::string& path) {
  // CREATE_NEW makes the test for an existing file and the creation one step, so a file already
  // there is never overwritten. Others may read the file while it is open, but not write to it.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // Failure is reported as 0, because INVALID_HANDLE_VALUE is -1 and would pass for a handle in a
  // plain nonzero test.
  return h == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<intptr_t>(h);
}

bool Win32Platform::write(intptr_t file, const std::string& bytes) {
  DWORD written = 0;
  // A write that stores fewer bytes than asked counts as a failure too.
  return WriteFile(reinterpret_cast<HANDLE>(file), bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void Win32Platform::close(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

bool Win32Platform::copy(const std::string& from, const std::string& to) {
  std::wstring f = wide(from), t = wide(to);
  // The shell expects a list of names closed by an empty one, that is, two terminators: one is
  // added here and c_str() supplies the other. Without it the shell would read past the end of the
  // name.
  f.push_back(L'\0');
  t.push_back(L'\0');
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_COPY;
  op.pFrom = f.c_str();
  op.pTo = t.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;  // 0x214
  // The abort flag is checked as well, since an aborted copy need not show in the return value.
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

// The result is dropped, so removing a file that does not exist has no effect.
void Win32Platform::remove(const std::string& path) { DeleteFileW(wide(path).c_str()); }

std::string Win32Platform::date_text() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char s[16];
  // Month comes first, padded with zeros: month 3 and day 7 start the text with 03/07/. The ten
  // characters and the terminator fit the buffer.
  std::snprintf(s, sizeof s, "%02u/%02u/%04u", t.wMonth, t.wDay, t.wYear);
  return s;
}

std::string Win32Platform::time_text() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char s[16];
  std::snprintf(s, sizeof s, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
  return s;
}

std::string Win32Platform::ansi(const std::string& text) {
  const std::wstring w = wide(text);
  // Goes through UTF-16, as Windows has no direct way from UTF-8 to the ANSI code page. Characters
  // which that page lacks are replaced by similar ones or its default character.
  const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

void Win32Platform::show_parameters(const std::string& text) {
  // Blocks the calling thread until the box is closed. The text is read in the ANSI code page, not
  // as UTF-8.
  MessageBoxA(nullptr, text.c_str(), "DisplayFolianComponentParameters", MB_OK);
}

}  // namespace fnc
