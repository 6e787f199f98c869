/*
 * Formats error triples and passes each to one process-wide handler, whose return value becomes
 * the result of err_report.
 */
#include "engine/base/err.h"

#include <cstdio>

namespace {
// Null stands for the default box; err_get_handler returns that function itself, never null.
ErrorCallback g_handler = nullptr;
}

void err_format_box_text(int32_t module, int32_t severity, int32_t code, char* out, size_t size) {
  std::snprintf(out, size, "us:%x sev:%x code:%x", static_cast<unsigned>(module),
                static_cast<unsigned>(severity), static_cast<unsigned>(code));
}

int32_t err_report(int32_t module, int32_t severity, int32_t code) {
  ErrorCallback h = g_handler ? g_handler : err_default_box;
  return h(module, severity, code);
}

void err_set_handler(ErrorCallback handler) { g_handler = handler; }

ErrorCallback err_get_handler() { return g_handler ? g_handler : err_default_box; }

#if !defined(_WIN32)
int32_t ZEL_CALL err_default_box(int32_t module, int32_t severity, int32_t code) {
  // Three values of at most 8 hex digits give 38 characters plus the zero, so 64 bytes are enough.
  char text[64];
  err_format_box_text(module, severity, code, text, sizeof text);
  std::fprintf(stderr, "%s\n", text);
  return 0;
}
#endif
