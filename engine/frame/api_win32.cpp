// The exported API's Windows services.
#include <windows.h>

#include "engine/frame/api.h"

void* api_owner_window(void* given) {
  HWND w = static_cast<HWND>(given);
  return (w && IsWindow(w)) ? w : GetFocus();
}
