// The program's automation engine object FolianEngine (interface IFolianEngine): another
// program fixes the output document once, then per page sets the page's parameters and runs
// it through the hidden program's own pipeline (commands 5909 and 5549 sent to the main
// window), with progress to its ICallBack_ForFNE. Also the server module's side of it: the
// class object, the registration of the class, its AppID and ProgIDs and the two type
// libraries, and their removal.
#pragma once
#include <windows.h>

#include <cstdint>

// Writes the keys of registration scripts 100 and 101 (AppID, ProgIDs, CLSID with its local
// server) and registers TYPELIB 1 and 2 of `module_path` (the running program when null).
HRESULT com_register_server(const char* module_path = nullptr);
// Removes them again; keys already gone are no error.
HRESULT com_unregister_server();
// The class object for local-server activation (multiple use) on the calling thread.
HRESULT com_register_class_objects();
void com_revoke_class_objects();
// A new engine object (what the class factory hands out), with one reference.
HRESULT com_create_engine(REFIID iid, void** out);
// Whether a language number has recognition data in the program (the 13 check); tests may
// replace it. Default: the program's language table has a code for it.
extern bool (*com_language_has_data)(int32_t language);
