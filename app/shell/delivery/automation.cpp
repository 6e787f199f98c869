// The word-processor and spreadsheet deliveries. Each finds its server (a running instance
// through GetActiveObject, else a new one by CoCreateInstance of the ProgID's class), then
// drives it with late-bound IDispatch::Invoke calls by member id: arguments reversed into
// DISPPARAMS, a put with the named argument DISPID_PROPERTYPUT, optional arguments as VT_ERROR
// DISP_E_PARAMNOTFOUND, by-reference arguments as VT_BYREF | VT_VARIANT. A failed call throws
// and ends the delivery with one box; boxes go through the box gate, so an unattended (DDE or
// automation) run shows none and the failure is logged there instead.
#include "app/shell/delivery/automation.h"

#include <objbase.h>
#include <ole2.h>

#include <string>

#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/resources/output_ids.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/shell_globals.h"

namespace {

constexpr int32_t kWordSaveRowName = CAT_APP_WORD;  // the save always names it
constexpr int32_t kWordDocumentFormat = 0;  // the save format: a Word document
constexpr int32_t kViewTypePrintLayout = 3;
constexpr int32_t kWindowStateNormal = 0;

// Member ids of the servers' objects.
enum : DISPID {
  kWordDocuments = 6, kWordActiveWindow = 4, kWordVisible = 23, kWordWindowState = 91, kWordActivate = 385,
  kDocumentsOpen = 12, kDocumentSaveAs = 102, kDocumentClose = 1105, kDocumentActivate = 113,
  kWindowView = 14, kViewType = 0,
  kExcelWorkbooks = 572, kExcelWorksheets = 494, kExcelUserControl = 993, kExcelVisible = 558,
  kWorkbooksCount = 118, kWorkbooksAdd = 181, kWorksheetsItem = 170, kWorksheetPaste = 211,
};

bool g_word_ole = false, g_excel_ole = false;  // OLE initialised for each kind of delivery

// An interface pointer released at the end of its scope.
struct Held {
  IDispatch* p = nullptr;
  Held() = default;
  explicit Held(IDispatch* d) : p(d) {}
  ~Held() {
    if (p) p->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  IDispatch* operator->() const { return p; }
  operator IDispatch*() const { return p; }
};

// Variants released at the end of their scope.
struct Vars {
  std::vector<VARIANT> v;
  ~Vars() {
    for (VARIANT& x : v) VariantClear(&x);
  }
};

std::string catalog(uint32_t id, const std::string& argument) {
  char format[512];
  if (!msg_get_id(id, format, sizeof format)) return argument;
  return msg_fill(format, {argument});
}

void box(const std::string& text) { ui_message_box(g_main_window, text.c_str(), g_caption, MB_OK); }

std::string row_name(int32_t id) {
  char name[256];
  return msg_get_id(uint32_t(id), name, sizeof name) ? name : "";
}

bool ole_ready(bool* flag) {
  if (*flag) return true;
  if (FAILED(OleInitialize(nullptr))) {
    ui_message_box(GetFocus(), "OleInitialize failed", "", MB_ICONWARNING);
    return false;
  }
  return *flag = true;
}

// The common start: OLE, the text-only progress dialog, the server (running, else new).
// Null when there is none; the user was told.
IDispatch* start(bool* ole_flag, const wchar_t* progid, const std::string& name) {
  if (!ole_ready(ole_flag)) return nullptr;
  ui_progress(11, 0);
  ui_progress(5, 0);
  const std::string wait = catalog(CAT_PLEASE_WAIT_WHILE_LOADING, name);
  ui_progress(6, intptr_t(wait.c_str()));
  ui_progress(2, 0);
  CLSID clsid;
  IDispatch* server = nullptr;
  if (SUCCEEDED(CLSIDFromProgID(progid, &clsid))) {
    IUnknown* running = nullptr;
    if (SUCCEEDED(GetActiveObject(clsid, nullptr, &running)) && running) {
      running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&server));
      running->Release();
    }
    if (!server) CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&server));
  }
  if (!server) {
    box(catalog(CAT_NOT_CORRECTLY_INSTALLED, name));
    ui_progress(3, 0);
  }
  return server;
}

// A call whose result is not wanted.
void run(IDispatch* object, DISPID member, DispKind kind, const std::vector<VARIANT>& args = {}) {
  VARIANT r = disp_invoke(object, member, kind, args);
  VariantClear(&r);
}

// By-reference variants pointing at each of `values`, which outlive them.
std::vector<VARIANT> by_reference(std::vector<VARIANT>& values) {
  std::vector<VARIANT> refs;
  for (VARIANT& v : values) refs.push_back(var_ref(&v));
  return refs;
}

// The application's documents collection opens the file (ten by-reference arguments: the file,
// read-only false, one missing, the add-to-recent flag, six missing); the document answers.
IDispatch* open_document(IDispatch* app, const char* path, bool add_to_recent) {
  Held documents(disp_object(app, kWordDocuments, DispKind::get));
  Vars values;
  values.v = {var_text(path), var_bool(false), var_missing(), var_bool(add_to_recent)};
  values.v.resize(10, var_missing());
  return disp_object(documents, kDocumentsOpen, DispKind::call, by_reference(values.v));
}

void ended_by(const std::string& name) { box(catalog(CAT_CANNOT_LOAD_TRY_REINSTALL, name)); }

}  // namespace

namespace {
VARIANT typed(VARTYPE type) {
  VARIANT v;
  VariantInit(&v);
  v.vt = type;
  return v;
}
}  // namespace

VARIANT var_missing() {
  VARIANT v = typed(VT_ERROR);
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}
VARIANT var_bool(bool value) {
  VARIANT v = typed(VT_BOOL);
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
VARIANT var_i4(int32_t value) {
  VARIANT v = typed(VT_I4);
  v.lVal = value;
  return v;
}
VARIANT var_i2(int16_t value) {
  VARIANT v = typed(VT_I2);
  v.iVal = value;
  return v;
}
VARIANT var_text(const char* text) {
  VARIANT v = typed(VT_BSTR);
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &w[0], n);
  v.bstrVal = SysAllocString(w.c_str());
  return v;
}
VARIANT var_ref(VARIANT* target) {
  VARIANT v = typed(VT_BYREF | VT_VARIANT);
  v.pvarVal = target;
  return v;
}

VARIANT disp_invoke(IDispatch* object, DISPID member, DispKind kind, const std::vector<VARIANT>& args) {
  if (!object) throw AutomationFailure{member, E_POINTER};
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = UINT(reversed.size());
  DISPID named = DISPID_PROPERTYPUT;
  WORD flags = DISPATCH_METHOD;
  if (kind == DispKind::get) flags = DISPATCH_PROPERTYGET;
  if (kind == DispKind::put) {
    flags = DISPATCH_PROPERTYPUT;
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT bad_argument = 0;
  const HRESULT hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                    kind == DispKind::put ? nullptr : &result, &info, &bad_argument);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  if (FAILED(hr)) {
    VariantClear(&result);
    throw AutomationFailure{member, hr};
  }
  return result;
}

IDispatch* disp_object(IDispatch* object, DISPID member, DispKind kind, const std::vector<VARIANT>& args) {
  VARIANT r = disp_invoke(object, member, kind, args);
  if (r.vt != VT_DISPATCH || !r.pdispVal) {
    VariantClear(&r);
    throw AutomationFailure{member, DISP_E_TYPEMISMATCH};
  }
  return r.pdispVal;  // the variant's reference passes to the caller
}

int32_t exp_word_installed() {
  CLSID clsid;
  return SUCCEEDED(CLSIDFromProgID(L"word.document", &clsid)) ? 1 : 0;
}

void exp_word_open(const char* path, int32_t name_id) {
  if (!path || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    box(catalog(CAT_UNABLE_TO_OPEN_READ_MODE, path ? path : ""));
    return;
  }
  const std::string name = row_name(name_id);
  Held app(start(&g_word_ole, L"word.application", name));
  if (!app.p) return;
  try {
    Held document(open_document(app, path, true));
    run(app, kWordVisible, DispKind::put, {var_bool(true)});
    run(app, kWordWindowState, DispKind::put, {var_i4(kWindowStateNormal)});
    run(app, kWordActivate, DispKind::call);
    run(document, kDocumentActivate, DispKind::call);
    Held window(disp_object(app, kWordActiveWindow, DispKind::get));
    Held view(disp_object(window, kWindowView, DispKind::get));
    run(view, kViewType, DispKind::put, {var_i4(kViewTypePrintLayout)});
  } catch (const AutomationFailure&) {
    ended_by(name);
  }
  ui_progress(3, 0);
}

void exp_word_save_doc(const char* source, const char* destination) {
  const std::string name = row_name(kWordSaveRowName);
  Held app(start(&g_word_ole, L"word.application", name));
  if (!app.p) return;
  try {
    Held document(open_document(app, source, false));
    Vars save;  // the name, the format, nine missing
    save.v = {var_text(destination), var_i4(kWordDocumentFormat)};
    save.v.resize(11, var_missing());
    run(document, kDocumentSaveAs, DispKind::call, by_reference(save.v));
    Vars close;  // without saving changes
    close.v = {var_bool(false), var_missing(), var_missing()};
    run(document, kDocumentClose, DispKind::call, by_reference(close.v));
  } catch (const AutomationFailure&) {
    ended_by(name);
  }
  ui_progress(3, 0);
}

void exp_excel_paste(int32_t name_id) {
  const std::string name = row_name(name_id);
  Held app(start(&g_excel_ole, L"excel.application", name));
  if (!app.p) return;
  try {
    run(app, kExcelUserControl, DispKind::put, {var_i4(1)});
    Held workbooks(disp_object(app, kExcelWorkbooks, DispKind::get));
    VARIANT count = disp_invoke(workbooks, kWorkbooksCount, DispKind::get);
    const bool none = SUCCEEDED(VariantChangeType(&count, &count, 0, VT_I4)) && count.lVal == 0;
    VariantClear(&count);
    if (none) run(workbooks, kWorkbooksAdd, DispKind::call);
    Held sheets(disp_object(app, kExcelWorksheets, DispKind::get));
    Held sheet(disp_object(sheets, kWorksheetsItem, DispKind::get, {var_i2(1)}));
    run(sheet, kWorksheetPaste, DispKind::call);
    run(app, kExcelVisible, DispKind::put, {var_bool(true)});
  } catch (const AutomationFailure&) {
    ended_by(name);
  }
  ui_progress(3, 0);
}
