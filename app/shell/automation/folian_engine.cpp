// CFolianEngine and its class factory. Parameters are checked with folian_rules and kept in
// the object; a run saves the user's settings, resets them to the defaults, writes the page's
// and document's values into the settings record and the job globals, empties the page table,
// adds the input file's pages, sends 5909 and 5549 to the main window (the page is acquired,
// recognised and written before the call returns), then restores the user's settings. The
// message filter keeps other clients' calls out while the run waits on its client's
// callback. Registration writes the registry keys by code and registers the two type
// libraries from the program's resources with their explicit paths (library 2 as "exe\2").
#include "app/shell/automation/folian_engine.h"

#include <oleauto.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/automation/folian_rules.h"
#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/com_progress.h"
#include "app/shell/services/languages.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/start/shutdown_monitor.h"
#include "app/shell/start/startup.h"
#include "app/shell/dialogs/wizard.h"
#include "platform/com/message_filter.h"

// A COM client drives the program page by page through the engine object here. The document call
// comes first, because it sets the output code that the page call's direction check reads and
// resets the page counter; the page call and the run then repeat for each page. The setters keep
// most values in the object, and the run copies them to process-wide settings and job globals, so
// one run at a time can be active. Refused parameters and failed runs come back through the error
// argument with S_OK as the HRESULT. The class factory and the registration functions share one
// static factory and one cookie, and new objects come from com_create_engine.
bool (*com_language_has_data)(int32_t language) = [](int32_t language) {
  return rec_language_code(language) != nullptr;
};

namespace {

constexpr int32_t kCommandToEngine = 5909;
constexpr int32_t kCommandRecognise = 5549;

// BSTR to the ANSI code page, whole (the checks decide whether it fits).
std::string ansi_of(BSTR text) {
  // A null BSTR is a valid way to pass an empty string, so it takes the same path as "".
  if (!text || !*text) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length of -1 makes the count include the terminator: "a.tif" gives 6 and is cut back to 5
  // below. A result of 1 is an empty text and 0 a failed conversion; both return "".
  if (n <= 1) return std::string();
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(size_t(n - 1));
  return out;
}

bool file_exists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool folder_exists(const std::string& path) {
  std::string folder = folian::folder_of(path);
  if (folder.empty()) return true;  // the current folder
  const DWORD a = GetFileAttributesA(folder.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void copy_path(char (&field)[kSettingsPathSize], const std::string& path) {
  std::memset(field, 0, sizeof field);
  // At most size - 1 bytes are copied over the zeroed field, so its last byte stays 0 and the text
  // is terminated even when the path is as long as the field or longer.
  std::memcpy(field, path.data(), path.size() < sizeof field ? path.size() : sizeof field - 1);
}

class CFolianEngine : public IFolianEngine {
 public:
  // Each live engine holds one module lock, given back in the destructor; LockServer uses the same
  // pair of calls.
  CFolianEngine() { com_module_lock(); }
  virtual ~CFolianEngine() { com_module_unlock(); }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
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
    // The decision uses the value the decrement returned. Reading refs_ again could see another
    // thread's change, and after the delete the member no longer exists.
    if (n == 0) delete this;
    return ULONG(n);
  }

  STDMETHODIMP test_inc(LONG in_val, LONG* out_val) override {
    if (!out_val) return E_POINTER;
    *out_val = in_val + 1;
    return S_OK;
  }

  // Takes one page's parameters; the unnamed ones are accepted and ignored. The checks stop at the
  // first error, and the members from input_path_ on are stored when all have passed. The g_job_
  // values are written along the way, so a refused call may already have changed them.
  STDMETHODIMP SetPageWideParameters(INPUT_FILE_FORMAT input_format, BSTR input_path, LONG, FOLIAN_BIT_DEPTH,
                                     LONG output_resolution, FOLIAN_BIT_DEPTH output_bitdepth,
                                     FOLIAN_OCRlanguageID language, PAGE_ROTATION rotation, FOLIAN_BOOLEAN auto_deskew,
                                     FOLIAN_BOOLEAN more_pages, PAGE_DECOMPOSITION decomposition,
                                     REGION_SELECTION region, TEXT_DIRECTION direction, LONG, LONG qfactor,
                                     ERROR_FOLIAN* error) override {
    if (!error) return E_POINTER;
    *error = Error_FOLIAN_None;
    // Cleared before any check, so that after a refused page a run reports an invalid input path
    // instead of processing the page set before it.
    input_path_.clear();
    input_format_ = input_format;
    g_job_qfactor = qfactor;
    // Direction is checked against the output code of the last document call, or the initial 28 if
    // there was none. It comes before the language check, so if both would fail the client gets
    // the direction error.
    int32_t e = folian::check_direction(language, output_code_, direction);
    if (e == 0) e = folian::check_language(language, com_language_has_data(language));
    if (e != 0) {
      *error = ERROR_FOLIAN(e);
      return S_OK;
    }
    g_job_text_direction = direction;
    const std::string path = ansi_of(input_path);
    g_job_more_pages = more_pages == FOLIAN_BOOLEAN_YES;
    e = folian::check_input_path(path, kSettingsPathSize, file_exists(path));
    if (e != 0) {
      *error = ERROR_FOLIAN(e);
      return S_OK;
    }
    // A non-empty path marks the page as ready to run. The run does not clear it, so a second run
    // without a new page call processes the same file again.
    input_path_ = path;
    rotation_ = rotation;
    auto_deskew_ = auto_deskew == FOLIAN_BOOLEAN_YES;
    decomposition_ = decomposition;
    region_ = region;
    language_ = uint16_t(language);
    direction_ = direction;
    output_resolution_ = output_resolution;
    output_bitdepth_ = output_bitdepth;
    return S_OK;
  }

  STDMETHODIMP SetDocumentWideParameters(OUTPUT_FILE_FORMAT format, BSTR output_path, FOLIAN_BOOLEAN merge_lines,
                                         OUTPUT_LAYOUT_OR_TYPE layout, FOLIAN_BOOLEAN,
                                         ERROR_FOLIAN* error) override {
    if (!error) return E_POINTER;
    *error = Error_FOLIAN_None;
    merge_lines_ = merge_lines == FOLIAN_BOOLEAN_YES;
    // Counter 0 makes the next run start a new output file; later runs append to it.
    g_job_page_index = 0;
    const std::string path = ansi_of(output_path);
    int32_t e = folian::check_output_path(path, kSettingsPathSize, folder_exists(path));
    if (e == 0) {
      output_path_ = path;
      layout_ = layout;
      e = folian::output_code(format, layout, &output_code_);
    }
    *error = ERROR_FOLIAN(e);
    return S_OK;
  }

  STDMETHODIMP RunFolianEngine(ICallBack_ForFNE* callback, ERROR_FOLIAN* error) override;

  // Does nothing but report success, and here a null error pointer is accepted, unlike in the
  // calls that set parameters.
  STDMETHODIMP UpdateFNEinternalData(FOLIAN_BOOLEAN, ERROR_FOLIAN* error) override {
    if (error) *error = Error_FOLIAN_None;
    return S_OK;
  }
  // Nothing is left to do here, since the run itself sends the command that writes the output.
  STDMETHODIMP GenerateOutputFile(ERROR_FOLIAN* error) override {
    if (error) *error = Error_FOLIAN_None;
    return S_OK;
  }

  STDMETHODIMP ShowUI(LONG visible) override {
    app_close_logo_dialogs(false);
    wiz_close();
    if (!g_main_window) return S_OK;
    if (visible) {
      ShowWindow(g_main_window, SW_RESTORE);
    } else {
      // Set only if the window was visible at the time, so the end of a run brings back a window
      // this call hid and leaves one that was already hidden alone.
      if (IsWindowVisible(g_main_window)) hidden_by_show_ui_ = true;
      ShowWindow(g_main_window, SW_HIDE);
    }
    return S_OK;
  }

  STDMETHODIMP GetBuildNumber(LONG* build) override {
    if (!build) return E_POINTER;
    *build = folian::kBuildNumber;
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, which com_create_engine gives up once the client has its own
  // reference.
  LONG refs_ = 1;
  // The user's settings during a run. Refusing a nested run also protects this copy, which would
  // otherwise be overwritten with the run's own values.
  SettingsRecord saved_{};
  int32_t rotation_ = 1;
  bool auto_deskew_ = false;
  int32_t decomposition_ = 0, region_ = 0;
  uint16_t language_ = 1;
  int32_t direction_ = 0;
  bool merge_lines_ = true;
  int32_t output_resolution_ = 300, output_bitdepth_ = 0;
  std::string input_path_;
  int32_t input_format_ = 0;
  std::string output_path_;
  int32_t output_code_ = 28;
  int32_t layout_ = 1;
  bool hidden_by_show_ui_ = false;
};

STDMETHODIMP CFolianEngine::RunFolianEngine(ICallBack_ForFNE* callback, ERROR_FOLIAN* error) {
  if (!error) return E_POINTER;
  // Lives until the function returns, so it covers the sent commands and the callbacks made during
  // them.
  CMessageFilter filter;
  // Empty means that no page was set or that the last page call was refused.
  if (input_path_.empty()) {
    *error = Error_FOLIAN_InvalidInputFileFullPath;
    return S_OK;
  }
  // A run empties the page table: never over a document the user has open, nor inside a run
  // (a nested call from the client's callback).
  if (g_job_running || pipe_page_count() > 0) {
    *error = Error_FOLIAN_Initialization;
    return S_OK;
  }
  com_progress_begin(auto_deskew_, direction_);
  // No reference is taken here: the caller's reference has to last for the call, and the pointer
  // is cleared before the return.
  g_job_callback = callback;
  g_last_error = 0;
  *error = Error_FOLIAN_None;

  app_close_logo_dialogs(false);
  wiz_close();
  // Saved before set_defaults overwrites the record. No return lies between here and the restore,
  // so stopped and failed runs get there too; an early return added in between would leave the
  // run's settings and g_job_running in place.
  saved_ = g_settings_record;
  g_batch_mode = 1;
  g_progress_visible = 0;
  // The values below must follow this reset, which would wipe them.
  set_defaults(&g_settings_record);
  g_job_running = 1;
  SettingsRecord& s = g_settings_record;
  s.reduce_resolution = 1;
  g_job_output_resolution = output_resolution_;
  g_job_output_bitdepth = output_bitdepth_;
  g_job_stopped = 0;
  s.ocr_language = language_;
  g_job_rotation = rotation_;
  s.detect_orientation = rotation_ == FOLIAN_Rotation_Auto;
  g_job_decomposition = decomposition_;
  s.page_analysis = decomposition_ == FOLIAN_PageDecomp_Auto;
  g_job_region = region_;
  pipe_empty_page_table();
  s.auto_deskew = auto_deskew_;
  s.merge_lines = merge_lines_;
  s.format_switch = 0;  // plain layout off
  s.interactive_learning = 0;
  s.pitch = kPitchAutomatic;
  s.font_type = 0;
  s.input_source = kSourceFile;
  copy_path(s.input_path, input_path_);
  copy_path(s.output_path, output_path_);

  if (pipe_add_pages(input_path_.c_str()) < 0) {
    g_job_stopped = 1;
    // An error already recorded is kept, so a client that cancels during loading gets the cancel
    // code and not a read failure.
    if (g_last_error == 0) g_last_error = Error_FOLIAN_ImageFileReadFail;  // never a silent success
  }
  // SendMessage returns after the window procedure has handled the command. A posted message would
  // be handled after the page table is emptied and the settings restored.
  if (!g_job_stopped) SendMessageA(g_main_window, WM_COMMAND, kCommandToEngine, 0);
  s.dictionary_mode = kSourceScanner;  // new
  // The kSource constants serve here as plain mode values. With one-page runs, the first sees
  // index 0 and creates the file, leaves the index at 1, and the second appends.
  s.output_file_mode = g_job_page_index == 0 ? kSourceScanner : kSourceFile;  // new file, append
  s.output_format = output_code_;
  if (output_code_ == 54) s.bookmarks = s.thumbnails = 1;
  if (!g_job_stopped) SendMessageA(g_main_window, WM_COMMAND, kCommandRecognise, 0);
  // The document's page counter goes past every page of the run: a file of many pages is as
  // many pages of the document.
  const int32_t run_pages = pipe_page_count();
  // Runs of 0, 1 and 3 pages add 1, 1 and 3. The count was taken before the table is emptied
  // below.
  g_job_page_index += run_pages > 1 ? run_pages : 1;
  pipe_empty_page_table();

  g_batch_mode = 0;
  g_progress_visible = 1;
  *error = ERROR_FOLIAN(g_last_error);
  g_progress.last_tick = 0;
  g_progress.final = true;
  com_report_progress();  // the closing report: 100
  // Cleared after the closing report: the page table is already empty by then, so this flag alone
  // refuses a run started from inside that last callback.
  g_job_running = 0;
  g_job_callback = nullptr;
  g_settings_record = saved_;
  if (hidden_by_show_ui_ && g_main_window) {
    ShowWindow(g_main_window, SW_SHOW);
    hidden_by_show_ui_ = false;
  }
  return S_OK;
}

// ---- class factory and registration

class CFolianEngineFactory : public IClassFactory {
 public:
  // Takes no reference, because the factory is a static object whose lifetime is not counted.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // a static object
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return com_create_engine(iid, out);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      com_module_lock();
    } else {
      com_module_unlock();
    }
    return S_OK;
  }
};
CFolianEngineFactory g_factory;
// 0 means that the class object is not registered.
DWORD g_class_cookie = 0;

// This id, the class id, both ProgIDs and the executable name are spelled out again in kOwnedKeys.
// Change them together, or unregistration leaves keys behind.
const char kAppId[] = "{879CBCEA-7DF0-4412-A11F-83113BABA844}";
const char kClsid[] = "{502C7806-DEE3-4E10-8995-76F2A769A905}";
const char kLibId[] = "{46A2B362-A6AE-4FBE-A200-6C48F65D75C7}";
const char kClassName[] = "FolianEngine Class";
const char kProgId[] = "Glyphora.FolianEngine.1";
const char kIndependentProgId[] = "Glyphora.FolianEngine";
const char kExeName[] = "Glyphora.EXE";

// One value under HKEY_CLASSES_ROOT: key, value name (null: the default), text.
struct Key {
  std::string key;
  const char* name;
  std::string value;
};

// Only the LocalServer32 value depends on the module path. Parents need no entry of their own
// before their subkeys, as RegCreateKeyExA creates missing levels.
std::vector<Key> server_keys(const std::string& module) {
  const std::string clsid = std::string("CLSID\\") + kClsid;
  return {
      // script 100: the AppID and the executable's name pointing to it
      {std::string("AppID\\") + kAppId, nullptr, "Glyphora"},
      {std::string("AppID\\") + kExeName, "AppID", kAppId},
      // script 101: the ProgIDs and the class
      {kProgId, nullptr, kClassName},
      {std::string(kProgId) + "\\CLSID", nullptr, kClsid},
      {kIndependentProgId, nullptr, kClassName},
      {std::string(kIndependentProgId) + "\\CLSID", nullptr, kClsid},
      {std::string(kIndependentProgId) + "\\CurVer", nullptr, kProgId},
      {clsid, nullptr, kClassName},
      {clsid, "AppID", kAppId},
      {clsid + "\\ProgID", nullptr, kProgId},
      {clsid + "\\VersionIndependentProgID", nullptr, kIndependentProgId},
      {clsid + "\\Programmable", nullptr, ""},
      {clsid + "\\LocalServer32", nullptr, module},
      {clsid + "\\TypeLib", nullptr, kLibId},
  };
}

// The top keys the scripts own, removed whole at unregistration.
const char* const kOwnedKeys[] = {"AppID\\{879CBCEA-7DF0-4412-A11F-83113BABA844}", "AppID\\Glyphora.EXE",
                                  "Glyphora.FolianEngine.1", "Glyphora.FolianEngine",
                                  "CLSID\\{502C7806-DEE3-4E10-8995-76F2A769A905}"};

HRESULT register_typelib(const std::wstring& path) {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  // The explicit path: registering with the load call would drop a "\2" resource suffix.
  hr = RegisterTypeLib(lib, const_cast<OLECHAR*>(path.c_str()), nullptr);
  lib->Release();
  return hr;
}

std::wstring wide(const std::string& s) {
  // Room for one wide character per byte plus the terminator. For 8 plain letters the buffer is 9,
  // the call returns 9 and the text is cut to 8; a failed call returns 0 and gives an empty
  // string.
  std::wstring w(s.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], int(w.size()));
  w.resize(n > 0 ? size_t(n - 1) : 0);
  return w;
}

}  // namespace

HRESULT com_create_engine(REFIID iid, void** out) {
  CFolianEngine* engine = new (std::nothrow) CFolianEngine();
  if (!engine) return E_OUTOFMEMORY;
  // The count goes from 1 to 2 here and back to 1 with the Release, leaving the client's
  // reference. If the interface is refused it goes from 1 to 0 and the object deletes itself.
  const HRESULT hr = engine->QueryInterface(iid, out);
  engine->Release();
  return hr;
}

HRESULT com_register_server(const char* module_path) {
  char module[MAX_PATH] = "";
  if (module_path) {
    lstrcpynA(module, module_path, sizeof module);
  } else if (!GetModuleFileNameA(nullptr, module, sizeof module)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // Stops at the first failure; keys written before it stay. Existing keys are opened and their
  // values overwritten, so registering again is possible.
  for (const Key& k : server_keys(module)) {
    HKEY key = nullptr;
    LONG r = RegCreateKeyExA(HKEY_CLASSES_ROOT, k.key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (r == ERROR_SUCCESS) {
      // The size includes the terminating zero, as REG_SZ data requires.
      r = RegSetValueExA(key, k.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(k.value.c_str()),
                         DWORD(k.value.size() + 1));
      RegCloseKey(key);
    }
    if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  }
  const std::wstring path = wide(module);
  HRESULT hr = register_typelib(path);
  // The suffix selects the second type library resource, as in "C:\app\x.exe\2"; without it the
  // first one is loaded.
  if (SUCCEEDED(hr)) hr = register_typelib(path + L"\\2");
  return hr;
}

HRESULT com_unregister_server() {
  for (const char* k : kOwnedKeys) {
    const LONG r = RegDeleteTreeA(HKEY_CLASSES_ROOT, k);
    // A missing key counts as removed, so the function can be run twice or after a partial
    // registration.
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(r);
  }
  // Type libraries are registered per platform, so the kind has to match this build: 8-byte
  // pointers give SYS_WIN64, 4-byte ones SYS_WIN32.
  const SYSKIND kind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  // The results are ignored, so a type library that is already gone does not turn the removal into
  // a failure.
  UnRegisterTypeLib(LIBID_GLYPHORALib, 1, 0, 0, kind);
  UnRegisterTypeLib(LIBID_FolianDefinitionLib, 1, 0, 0, kind);
  return S_OK;
}

HRESULT com_register_class_objects() {
  // A repeated call succeeds without a second registration, whose cookie would replace the one
  // needed to revoke the first.
  if (g_class_cookie) return S_OK;
  return CoRegisterClassObject(CLSID_FolianEngine, &g_factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                               &g_class_cookie);
}

void com_revoke_class_objects() {
  if (!g_class_cookie) return;
  CoRevokeClassObject(g_class_cookie);
  // Reset so that a second revoke does nothing and the class object can be registered again.
  g_class_cookie = 0;
}
