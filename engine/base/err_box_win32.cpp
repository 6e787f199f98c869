// The default error handler on Windows: a message box owned by the focus window.
#include <windows.h>

#include "engine/base/err.h"

int32_t ZEL_CALL err_default_box(int32_t module, int32_t severity, int32_t code) {
  char text[64];
  err_format_box_text(module, severity, code, text, sizeof text);
  MessageBoxA(GetFocus(), text, nullptr, MB_OK);
  return 0;
}
