// The start-up shared by the two document-processing servers, quirepress (the PDF formatter)
// and folian (the component): programs without windows that exist to serve COM objects to
// other processes. server_main reads the switches after '-' or '/' without case
// ("UnregServer", then "RegServer"), registers or removes the server through its REGISTRY
// scripts (run by the platform's registrar, %MODULE% being the program's path) and its type
// library (TYPELIB 1), or registers the class objects for local-server multiple use and runs
// the message loop until the shutdown monitor ends it, a quiet period after the last object or
// lock has gone. A class object that cannot be registered ends the run at once with a non-zero
// exit code and a report line, instead of a process that waits for ever.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <cstddef>
#include <cstdint>

// A class object: creates its class's objects through `create`; LockServer counts in the
// module's lock count. It lives as long as the program (a static object); its own reference
// count is not used.
class ServerClassFactory : public IClassFactory {
 public:
  using Create = HRESULT (*)(REFIID iid, void** out);
  explicit ServerClassFactory(Create create) : create_(create) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  Create create_;
};

// One class of a server's object map: its CLSID, its class object (owned by the server, kept
// alive for the whole run) and the REGISTRY resource that registers it.
struct ServerClassEntry {
  const CLSID* clsid;
  IClassFactory* factory;
  UINT registry_script;
};

struct ServerDescription {
  HINSTANCE instance = nullptr;       // the program's module (its resources)
  const GUID* libid = nullptr;        // TYPELIB 1 of the program
  UINT app_script = 100;              // REGISTRY script of the application id
  const ServerClassEntry* classes = nullptr;
  size_t class_count = 0;
  // A type library this one imports, which another program registers (null: none). A
  // registration run without it fails and reports "<imported_name> is not registered ...".
  const GUID* imported_libid = nullptr;
  const char* imported_name = nullptr;
  // Where report lines go (failures of registration and of the class objects); null: the
  // standard error and the debugger.
  void (*report)(const char* line) = nullptr;
  uint32_t quiet_ms = 5000;  // the shutdown monitor's quiet period
};

enum class ServerSwitch { Run, RegServer, UnregServer };
// Scans the command line: at each '-' or '/', the whole rest of the line is compared without
// case with "UnregServer", then "RegServer"; other text is skipped.
ServerSwitch server_scan_switches(const char* command_line);

// Registration: REGISTRY app_script and every class script, then the type library
// (registered with the program's path). Removal: the scripts in removal mode and the type
// library. S_OK or the first failure.
HRESULT server_register(const ServerDescription& server);
HRESULT server_unregister(const ServerDescription& server);

// The serving run: shutdown monitor, class objects (CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE),
// message loop until WM_QUIT, class objects revoked. 0, or non-zero when a class object or the
// monitor could not start (reported).
int server_run(const ServerDescription& server);

// The whole entry after the program's own preparations: COM for the apartment model, the
// switch, registration (its HRESULT is the exit code) or the run, COM uninitialised.
int server_main(const ServerDescription& server, const char* command_line);

// The module's lock count: every live object and every class-factory lock counts one. The
// last unlock starts the shutdown monitor's quiet period.
void server_lock();
void server_unlock();
int32_t server_lock_count();
