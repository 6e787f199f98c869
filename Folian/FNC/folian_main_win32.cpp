// folian.exe: the document-processing component's local server. Its entry hands the one class
// FolianComponent (registration script 101, the application id's 100) and its type library to
// the servers' shared start-up, which registers, removes or serves it.
#include <windows.h>

#include "Folian/FNC/folian_component_win32.h"
#include "Folian/server/server_start.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  static ServerClassFactory factory(create_folian_component);
  static const ServerClassEntry classes[] = {{&CLSID_FolianComponent, &factory, 101}};
  ServerDescription server;
  server.instance = instance;
  server.libid = &LIBID_FNCPROJECTLib;
  server.app_script = 100;
  server.classes = classes;
  server.class_count = 1;
  server.imported_libid = &LIBID_FolianDefinitionLib;
  server.imported_name = "FolianDefinitionLib";
  return server_main(server, command_line);
}
