// Stand-in of the outside word processor and spreadsheet automation servers: a COM local server
// of three classes, registered ("/regserver", in the prefix of the tests that use it) as
// "word.application", "word.document" and "excel.application". Its objects are plain IDispatch
// implementations that answer member ids only (no type library): the word processor's
// application, documents, document, window and view, the spreadsheet's application, workbooks,
// workbook, worksheets and worksheet. Every call is appended to "fake_office.log" beside the
// program as one line: process id, object, member id, kind and the arguments in their natural
// order ("ref" for a by-reference variant, then BSTR:text, BOOL:0/1, I2:n, I4:n, missing). It
// opens and saves files, pastes the clipboard's text into its record, and reads
// "fake_office.script" beside it: "fail <member id>" fails that member, "workbooks <n>" starts
// with n open workbooks. Started with "-running" it also enters both applications in the
// running-object table and stays until its main thread gets WM_QUIT; started by COM ("-Embedding") it ends when
// its last object is released.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// {6A1F0C31-4B2E-4F7A-9C11-3D5E8B7A0101} and the two after it.
const CLSID kWordApplication = {0x6a1f0c31, 0x4b2e, 0x4f7a, {0x9c, 0x11, 0x3d, 0x5e, 0x8b, 0x7a, 0x01, 0x01}};
const CLSID kWordDocument = {0x6a1f0c31, 0x4b2e, 0x4f7a, {0x9c, 0x11, 0x3d, 0x5e, 0x8b, 0x7a, 0x01, 0x02}};
const CLSID kExcelApplication = {0x6a1f0c31, 0x4b2e, 0x4f7a, {0x9c, 0x11, 0x3d, 0x5e, 0x8b, 0x7a, 0x01, 0x03}};
// Ties a ProgID to its class id. Both pointers refer to constants that last as long as the
// program.
struct Registration {
  const char* progid;
  const CLSID* clsid;
};
// register_classes walks this table both to add and to remove, so a class entered here is handled
// in both directions.
const Registration kClasses[] = {
    {"word.application", &kWordApplication}, {"word.document", &kWordDocument}, {"excel.application", &kExcelApplication}};

LONG g_objects = 0;  // live objects and server locks
// Set once in WinMain before any object exists. While it is false, server_release lets the count
// reach 0 without ending the process.
bool g_embedded = false;
// The thread whose queue receives WM_QUIT. It is stored so that the last release can end the loop
// from whichever thread it happens on.
DWORD g_main_thread = 0;

std::string beside_program(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

// The process id in front tells apart the lines of several servers that share this log, such as
// one started with "-running" and one started by COM.
void record(const std::string& line) {
  if (FILE* f = std::fopen(beside_program("fake_office.log").c_str(), "ab")) {
    std::fprintf(f, "%lu %s\n", GetCurrentProcessId(), line.c_str());
    std::fclose(f);
  }
}

// Whether the script holds this line.
bool script_has(const std::string& line_wanted) {
  std::ifstream script(beside_program("fake_office.script"));
  std::string line;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The comparison covers the whole line, so "fail 10" doesn't match when "fail 102" is wanted.
    if (line == line_wanted) return true;
  }
  return false;
}
long script_number(const std::string& key, long otherwise) {
  std::ifstream script(beside_program("fake_office.script"));
  std::string line;
  // The blank after the key is part of the comparison. For "workbooks 3" ten characters are
  // compared and strtol reads 3; it stops at the first character that isn't a digit, so a carriage
  // return does no harm.
  while (std::getline(script, line))
    if (line.compare(0, key.size() + 1, key + " ") == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return otherwise;
}

std::string narrow(BSTR s) {
  if (!s) return "";
  const int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 1), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
  // The converted bytes include the terminator, and the cut at the first zero removes it. A failed
  // conversion leaves a single zero byte and so an empty string.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Follows one level of reference. A by-reference variant whose pointer is null is returned as it
// is, so describe logs it as "ref VT:16396" (0x4000 + 12).
const VARIANT* deref(const VARIANT& v) { return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? v.pvarVal : &v; }

std::string describe(const VARIANT& v) {
  std::string prefix = v.vt == (VT_BYREF | VT_VARIANT) ? "ref " : "";
  const VARIANT& x = *deref(v);
  switch (x.vt) {
    case VT_BSTR: return prefix + "BSTR:" + narrow(x.bstrVal);
    case VT_BOOL: return prefix + "BOOL:" + (x.boolVal ? "1" : "0");
    case VT_I2: return prefix + "I2:" + std::to_string(x.iVal);
    case VT_I4: return prefix + "I4:" + std::to_string(x.lVal);
    // DISP_E_PARAMNOTFOUND in a VT_ERROR variant is Automation's way of passing an omitted
    // optional argument.
    case VT_ERROR: return prefix + (x.scode == DISP_E_PARAMNOTFOUND ? "missing" : "ERROR:" + std::to_string(x.scode));
    default: return prefix + "VT:" + std::to_string(x.vt);
  }
}

// An argument that isn't a string yields "", which the callers then use as a path.
std::string text_of(const VARIANT& v) {
  const VARIANT* x = deref(v);
  return x->vt == VT_BSTR ? narrow(x->bstrVal) : "";
}

// Used both for a destroyed object and for a server unlock, so either can be the event that ends a
// server started by COM.
void server_release() {
  if (InterlockedDecrement(&g_objects) == 0 && g_embedded) PostThreadMessageA(g_main_thread, WM_QUIT, 0, 0);
}

// The values index the names in kind_name, so a new kind has to go in the same position in both
// lists.
enum class Kind { word, documents, document, window, view, excel, workbooks, workbook, worksheets, worksheet };
const char* kind_name(Kind k) {
  static const char* const names[] = {"word.application", "documents", "document", "window", "view",
                                      "excel.application", "workbooks", "workbook", "worksheets", "worksheet"};
  return names[int(k)];
}

LONG g_workbooks = -1;  // open workbooks (-1: not yet read from the script)

// One class plays every role: kind_ decides which members Invoke accepts, and name_ holds the path
// of an opened document and is empty for the others.
class Object : public IDispatch {
 public:
  Object(Kind kind, std::string name = "") : kind_(kind), name_(std::move(name)) { InterlockedIncrement(&g_objects); }
  virtual ~Object() { server_release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // Zero says there is no type information. Together with GetIDsOfNames refusing every name,
    // this means a client must already know the member ids.
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* info, UINT*) override {
    // DISPPARAMS holds the arguments last to first, so the loop runs backwards to restore natural
    // order. The copies are shallow: the strings stay the caller's and must not be freed here.
    std::vector<VARIANT> args;
    if (params)
      for (UINT i = params->cArgs; i-- > 0;) args.push_back(params->rgvarg[i]);
    // The put flags are tested first, then the method flag, so a call that carries both method and
    // get flags is logged as "call".
    const char* how = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? "put"
                      : (flags & DISPATCH_METHOD)                               ? "call"
                                                                                : "get";
    std::string line = std::string(kind_name(kind_)) + " " + std::to_string(member) + " " + how;
    for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : " ") + describe(args[i]);
    record(line);
    // The call is already logged, so scripted failures show up too. The id alone is compared,
    // which makes one "fail" line apply to that id on every kind of object.
    if (script_has("fail " + std::to_string(member))) {
      if (info) {
        // Clearing the structure leaves its string pointers null, so the caller doesn't try to
        // free garbage.
        std::memset(info, 0, sizeof *info);
        info->scode = E_FAIL;
      }
      return DISP_E_EXCEPTION;
    }
    // An accepted member that has no value to give thus returns an empty variant.
    if (result) VariantInit(result);
    // A new object is born with one reference, which passes to the caller through the result
    // without AddRef. If the caller wants no result, the reference is dropped here and the object
    // goes away at once.
    auto answer = [&](Object* o) {
      if (result) {
        result->vt = VT_DISPATCH;
        result->pdispVal = o;
      } else {
        o->Release();
      }
      return S_OK;
    };
    switch (kind_) {
      case Kind::word:
        if (member == 6) return answer(new Object(Kind::documents));
        if (member == 4) return answer(new Object(Kind::window));
        // These ids are accepted without any effect; their log line is the only trace.
        if (member == 23 || member == 91 || member == 385) return S_OK;
        break;
      case Kind::documents:
        if (member == 12 && !args.empty()) {
          const std::string path = text_of(args[0]);
          // A path that doesn't exist fails the member, and so does "", which text_of gives for an
          // argument that isn't a string.
          if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return DISP_E_EXCEPTION;
          record("opened " + path);
          // The path becomes the document's name_, from which member 102 later reads the file.
          return answer(new Object(Kind::document, path));
        }
        break;
      case Kind::document:
        if (member == 102 && !args.empty()) {
          std::ifstream in(name_, std::ios::binary);
          const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          // The source has been read completely before the target is opened. The target gets one
          // heading line that names the source, followed by the source's bytes unchanged.
          std::ofstream(text_of(args[0]), std::ios::binary) << "document made of " << name_ << "\n" << bytes;
          record("saved " + text_of(args[0]));
          return S_OK;
        }
        if (member == 1105 || member == 113) return S_OK;
        break;
      case Kind::window:
        if (member == 14) return answer(new Object(Kind::view));
        break;
      case Kind::view:
        if (member == 0) return S_OK;
        break;
      case Kind::excel:
        if (member == 572) return answer(new Object(Kind::workbooks));
        if (member == 494) return answer(new Object(Kind::worksheets));
        if (member == 993 || member == 558) return S_OK;
        break;
      case Kind::workbooks:
        // Read from the script on first use, then shared by all workbooks objects in the process.
        // With "workbooks 2", member 118 gives 2, and after one call of member 181 it gives 3.
        if (g_workbooks < 0) g_workbooks = script_number("workbooks", 0);
        if (member == 118) {
          if (result) result->vt = VT_I4, result->lVal = g_workbooks;
          return S_OK;
        }
        if (member == 181) {
          ++g_workbooks;
          return answer(new Object(Kind::workbook));
        }
        break;
      case Kind::worksheets:
        // An argument is required but doesn't select anything; it is only logged.
        if (member == 170 && !args.empty()) return answer(new Object(Kind::worksheet));
        break;
      case Kind::worksheet:
        if (member == 211) {
          std::string text;
          if (OpenClipboard(nullptr)) {
            // The handle belongs to the clipboard, so it is locked and unlocked but not freed. The
            // text is copied before the unlock, because the pointer isn't valid afterwards.
            if (HANDLE h = GetClipboardData(CF_TEXT))
              if (const char* p = static_cast<const char*>(GlobalLock(h))) text = p, GlobalUnlock(h);
            CloseClipboard();
          }
          // Logged even when the clipboard couldn't be opened or holds no text; the line then ends
          // after "pasted ".
          record("pasted " + text);
          return S_OK;
        }
        break;
      case Kind::workbook:
        break;
    }
    // Reached by ids a kind doesn't know and by known ones that lack a required argument. A
    // workbook knows no ids, so each call on it ends here after being logged.
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  LONG refs_ = 1;
  Kind kind_;
  std::string name_;
};

// Both instances are static in WinMain, so the reference counts are constants and nothing is
// freed.
class Factory : public IClassFactory {
 public:
  explicit Factory(Kind kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    Object* o = new Object(kind_);
    const HRESULT hr = o->QueryInterface(iid, out);
    // Gives back the creator's reference. If QueryInterface failed this deletes the object, and in
    // a server started by COM with nothing else alive that also ends the process.
    o->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    // A lock counts like a live object, so a client can keep the server running between two
    // objects.
    if (lock) InterlockedIncrement(&g_objects);
    else server_release();
    return S_OK;
  }

 private:
  Kind kind_;
};

std::string guid_text(const CLSID& id) {
  wchar_t w[64];
  StringFromGUID2(id, w, 64);
  char a[64];
  WideCharToMultiByte(CP_ACP, 0, w, -1, a, sizeof a, nullptr, nullptr);
  return a;
}

void set_string(const std::string& key, const char* name, const std::string& value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) ==
      ERROR_SUCCESS) {
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
  }
}

int register_classes(bool add) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  for (const Registration& r : kClasses) {
    const std::string clsid = guid_text(*r.clsid);
    if (add) {
      // COM resolves a ProgID to the class id through this key, and the class id to the program
      // through LocalServer32 below.
      set_string(std::string(r.progid) + "\\CLSID", nullptr, clsid);
      set_string("CLSID\\" + clsid, nullptr, r.progid);
      set_string("CLSID\\" + clsid + "\\ProgID", nullptr, r.progid);
      set_string("CLSID\\" + clsid + "\\LocalServer32", nullptr, std::string("\"") + exe + "\"");
    } else {
      // Removes the key together with its subkeys; a key that is already gone is simply skipped.
      RegDeleteTreeA(HKEY_CLASSES_ROOT, r.progid);
      RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str());
    }
  }
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  const std::string args = command_line ? command_line : "";
  if (args.find("/regserver") != std::string::npos) return register_classes(true);
  if (args.find("/unregserver") != std::string::npos) return register_classes(false);
  const bool running = args.find("-running") != std::string::npos;
  // Any start without "-running" counts as embedded, including one by hand.
  g_embedded = !running;
  // Has to be set before the class objects are registered, since from then on clients can create
  // and release objects.
  g_main_thread = GetCurrentThreadId();
  if (FAILED(OleInitialize(nullptr))) return 1;
  record(running ? "start running" : "start embedded");
  static Factory word(Kind::word), excel(Kind::excel);
  // Slots 0 and 1 hold the class object registrations, 2 and 3 the entries in the running-object
  // table.
  DWORD cookies[4] = {};
  CoRegisterClassObject(kWordApplication, &word, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookies[0]);
  CoRegisterClassObject(kExcelApplication, &excel, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookies[1]);
  Object* apps[2] = {nullptr, nullptr};
  if (running) {
    apps[0] = new Object(Kind::word);
    apps[1] = new Object(Kind::excel);
    // A strong registration holds its own reference, so the application stays alive until it is
    // revoked, even if clients release theirs.
    RegisterActiveObject(apps[0], kWordApplication, ACTIVEOBJECT_STRONG, &cookies[2]);
    RegisterActiveObject(apps[1], kExcelApplication, ACTIVEOBJECT_STRONG, &cookies[3]);
  }
  MSG m;
  // COM calls for this apartment arrive through this loop. It ends when WM_QUIT makes GetMessageA
  // return 0, or on its error value -1.
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // The table's references go first, then the ones from creation, and both before OleUninitialize
  // closes COM on this thread.
  if (running) {
    RevokeActiveObject(cookies[2], nullptr);
    RevokeActiveObject(cookies[3], nullptr);
    apps[0]->Release();
    apps[1]->Release();
  }
  CoRevokeClassObject(cookies[0]);
  CoRevokeClassObject(cookies[1]);
  OleUninitialize();
  return 0;
}
