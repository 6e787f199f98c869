// Stand-in of the main program's engine object for the component's tests: a COM local server
// of the class FolianEngine (registered with "/regserver" in a test prefix only, with the
// program's two type libraries, which it carries, so IFolianEngine crosses processes as it
// does from the program). Every call is appended to "fake_engine.log" beside the program as
// one line: the method and its arguments. "fake_engine.script" beside it scripts the runs:
// "progress 80 100" gives the percentages each RunFolianEngine reports (phase 8, the last
// with page done when it is 100), "fail <method>" answers E_FAIL, "code <method> <n>" writes
// error code n. A stop the component answers during a run ends the run with that code.
// GenerateOutputFile writes one line per page ("page <path>") to the document's output path.
// It ends when its last object is released. "/unregserver" removes the class again.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "glyphora.h"

namespace {

// Counts live Engine objects only, not the factory. When the destructor brings it back to 0, the
// message loop in WinMain ends and the process with it.
LONG g_objects = 0;

// The text up to and including the last backslash is kept and the name put after it, so the result
// doesn't depend on the current directory. With no backslash, npos + 1 wraps to 0 and the bare
// name is returned.
std::string beside_program(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

// The log is opened in append mode and closed again for each line, so lines already written
// survive if the process is killed. If the file can't be opened, the line is dropped and the call
// being logged goes on.
void record(const std::string& line) {
  if (FILE* f = std::fopen(beside_program("fake_engine.log").c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// The script is read again on each query, so an edit made while the server runs takes effect at
// the next call. A missing file gives no lines, which leaves every method at its default answer.
std::vector<std::string> script_lines() {
  std::ifstream script(beside_program("fake_engine.script"));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(script, line)) {
    // A carriage return left at the end would defeat the whole-line comparison in fails().
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}
// The whole line has to match, so trailing blanks or a further word make the line ineffective.
bool fails(const char* method) {
  for (const std::string& l : script_lines())
    if (l == std::string("fail ") + method) return true;
  return false;
}
ERROR_FOLIAN scripted_code(const char* method) {
  // The trailing blank ends the method name, so a method whose name merely begins another's
  // doesn't pick up that one's line. The first matching line wins.
  const std::string key = std::string("code ") + method + " ";
  for (const std::string& l : script_lines())
    if (l.compare(0, key.size(), key) == 0) return ERROR_FOLIAN(std::atoi(l.c_str() + key.size()));
  return Error_FOLIAN_None;
}
std::vector<int> progress() {
  for (const std::string& l : script_lines())
    if (l.compare(0, 9, "progress ") == 0) {
      // Nine characters, "progress ", are skipped and numbers read until the first that isn't an
      // integer. A line with no numbers gives an empty list, and the run then reports nothing.
      std::istringstream in(l.substr(9));
      std::vector<int> p;
      for (int v; in >> v;) p.push_back(v);
      return p;
    }
  return {50, 100};
}

std::string narrow(BSTR s) {
  if (!s) return "";
  // With length -1 the count includes the terminator: "abc" gives n = 4, and the resize below cuts
  // the string back to 3. A failed conversion gives n = 0 and ends as an empty string.
  const int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 1), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
  out.resize(n > 0 ? size_t(n - 1) : 0);
  return out;
}

// The answer of a method: its scripted failure or code.
HRESULT answer(const char* method, ERROR_FOLIAN* error) {
  // The error code and the HRESULT are looked up separately, so a script may set either or both
  // for one method.
  if (error) *error = scripted_code(method);
  return fails(method) ? E_FAIL : S_OK;
}

class Engine final : public IFolianEngine {
 public:
  // Each object is counted here and uncounted in the destructor; the count must stay paired or the
  // server would end too early or not at all.
  Engine() { InterlockedIncrement(&g_objects); }
  ~Engine() {
    record("release");
    // PostQuitMessage acts on the calling thread's queue. That is the thread running WinMain's
    // loop, since COM delivers calls to this single-threaded apartment there.
    if (InterlockedDecrement(&g_objects) == 0) PostQuitMessage(0);
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFolianEngine)) {
      *out = static_cast<IFolianEngine*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP test_inc(LONG in, LONG* out) override {
    *out = in + 1;
    return S_OK;
  }
  STDMETHODIMP SetPageWideParameters(INPUT_FILE_FORMAT format, BSTR path, LONG resolution, FOLIAN_BIT_DEPTH depth,
                                     LONG out_resolution, FOLIAN_BIT_DEPTH out_depth, FOLIAN_OCRlanguageID language,
                                     PAGE_ROTATION rotation, FOLIAN_BOOLEAN deskew, FOLIAN_BOOLEAN more,
                                     PAGE_DECOMPOSITION decomposition, REGION_SELECTION region,
                                     TEXT_DIRECTION direction, LONG alternatives, LONG qfactor,
                                     ERROR_FOLIAN* error) override {
    char line[512];
    // snprintf cuts a line longer than the buffer. Only the log line is shortened, as the path
    // stored in pages_ is converted separately.
    std::snprintf(line, sizeof line, "SetPageWideParameters %d %s %ld %d %ld %d %d %d %d %d %d %d %d %ld %ld",
                  int(format), narrow(path).c_str(), long(resolution), int(depth), long(out_resolution),
                  int(out_depth), int(language), int(rotation), int(deskew), int(more), int(decomposition),
                  int(region), int(direction), long(alternatives), long(qfactor));
    record(line);
    // The page is kept before the scripted answer is looked up, so a call scripted to fail still
    // adds its page.
    pages_.push_back(narrow(path));
    return answer("SetPageWideParameters", error);
  }
  STDMETHODIMP RunFolianEngine(ICallBack_ForFNE* sink, ERROR_FOLIAN* error) override {
    record("RunFolianEngine");
    // Each percentage is one synchronous call into the sink. The HRESULT is only logged; what ends
    // the run early is a stop code. With "progress 80 100" and a stop at 80, the 100 is not
    // reported.
    for (int pct : progress()) {
      ERROR_FOLIAN stop = Error_FOLIAN_None;
      const HRESULT hr = sink ? sink->ReportProgressPercentage(Progress_OCRPhase, pct,
                                                               pct == 100 ? FOLIAN_BOOLEAN_YES : FOLIAN_BOOLEAN_NO, &stop)
                              : S_OK;
      record("progress " + std::to_string(pct) + " answer " + std::to_string(int(stop)) + " hr " +
             std::to_string(long(hr)));
      if (stop != Error_FOLIAN_None) {
        *error = stop;
        // The call itself succeeded, so the stop code travels in *error and the script's answer
        // for this method is not consulted.
        return S_OK;
      }
    }
    return answer("RunFolianEngine", error);
  }
  STDMETHODIMP SetDocumentWideParameters(OUTPUT_FILE_FORMAT format, BSTR path, FOLIAN_BOOLEAN merge,
                                         OUTPUT_LAYOUT_OR_TYPE layout, FOLIAN_BOOLEAN generate,
                                         ERROR_FOLIAN* error) override {
    // Kept for GenerateOutputFile even when the scripted answer is a failure; a later call
    // replaces it.
    output_ = narrow(path);
    record("SetDocumentWideParameters " + std::to_string(int(format)) + " " + output_ + " " +
           std::to_string(int(merge)) + " " + std::to_string(int(layout)) + " " + std::to_string(int(generate)));
    return answer("SetDocumentWideParameters", error);
  }
  STDMETHODIMP UpdateFNEinternalData(FOLIAN_BOOLEAN update, ERROR_FOLIAN* error) override {
    record("UpdateFNEinternalData " + std::to_string(int(update)));
    return answer("UpdateFNEinternalData", error);
  }
  STDMETHODIMP GenerateOutputFile(ERROR_FOLIAN* error) override {
    record("GenerateOutputFile");
    const HRESULT hr = answer("GenerateOutputFile", error);
    // The file is written only if neither a failure nor an error code is scripted. "wb" replaces
    // an existing file, and pages_ is not cleared, so a second call writes the earlier pages
    // again.
    if (hr == S_OK && *error == Error_FOLIAN_None) {
      if (FILE* f = std::fopen(output_.c_str(), "wb")) {
        for (const std::string& p : pages_) std::fprintf(f, "page %s\n", p.c_str());
        std::fclose(f);
      }
    }
    return hr;
  }
  // This method and GetBuildNumber don't consult the script, so "fail" or "code" lines for them
  // have no effect.
  STDMETHODIMP ShowUI(LONG visible) override {
    record("ShowUI " + std::to_string(long(visible)));
    return S_OK;
  }
  STDMETHODIMP GetBuildNumber(LONG* build) override {
    record("GetBuildNumber");
    *build = 77;
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, which has to give that reference back with Release.
  LONG refs_ = 1;
  std::string output_;
  std::vector<std::string> pages_;
};

// The one instance is static in WinMain, so its reference counts are constants and QueryInterface
// takes no reference.
class Factory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // "fail create" is a name used only by the script. It is checked before the log line, so a
    // refused creation leaves no "create" entry.
    if (fails("create")) return E_OUTOFMEMORY;
    record("create");
    Engine* e = new Engine;
    const HRESULT hr = e->QueryInterface(iid, out);
    // Drops the creator's reference: after a successful QueryInterface the count goes from 2 to 1
    // and the caller owns the object. After a failed one it reaches 0 and the object is deleted.
    e->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

std::string guid_text(const GUID& g) {
  wchar_t w[64];
  StringFromGUID2(g, w, 64);
  char s[64];
  WideCharToMultiByte(CP_ACP, 0, w, -1, s, sizeof s, nullptr, nullptr);
  return s;
}

void set_string(const std::string& key, const std::string& value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) ==
      ERROR_SUCCESS) {
    // A null name sets the key's default value, and the size counts the terminator, as REG_SZ
    // requires.
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
  }
}

// The class and the two type libraries (the second with its resource path, so it resolves).
int register_server() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  char exe_a[MAX_PATH];
  WideCharToMultiByte(CP_ACP, 0, exe, -1, exe_a, MAX_PATH, nullptr, nullptr);
  const std::string clsid = guid_text(CLSID_FolianEngine);
  set_string("CLSID\\" + clsid, "FolianEngine Class");
  // The quotes keep a path with blanks in one piece when COM builds the command line.
  set_string("CLSID\\" + clsid + "\\LocalServer32", std::string("\"") + exe_a + "\"");
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(exe, REGKIND_REGISTER, &lib);
  if (FAILED(hr)) return 1;
  lib->Release();
  // The suffix "\2" selects the type library resource numbered 2 in the program. It is loaded
  // without registering and then registered under this same full name.
  const std::wstring second = std::wstring(exe) + L"\\2";
  hr = LoadTypeLibEx(second.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return 2;
  hr = RegisterTypeLib(lib, const_cast<wchar_t*>(second.c_str()), nullptr);
  lib->Release();
  // The value becomes the process's exit code through WinMain, so 1, 2 and 3 tell which step
  // failed.
  return FAILED(hr) ? 3 : 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  const std::string args = command_line ? command_line : "";
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  if (args.find("/unregserver") != std::string::npos) {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + guid_text(CLSID_FolianEngine)).c_str());
    CoUninitialize();
    return 0;
  }
  // "/unregserver" doesn't contain "/regserver", because the slash is followed by "un", so the two
  // searches can't be confused.
  if (args.find("/regserver") != std::string::npos) {
    const int rc = register_server();
    CoUninitialize();
    return rc;
  }
  record("start");
  static Factory factory;
  DWORD cookie = 0;
  // REGCLS_MULTIPLEUSE lets this one process serve many creations. Calls arrive as messages, so
  // nothing is served until the loop below runs.
  CoRegisterClassObject(CLSID_FolianEngine, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  CoRevokeClassObject(cookie);
  record("end");
  CoUninitialize();
  return 0;
}
