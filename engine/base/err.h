// Error reporting: every failure is reported once, where it is detected, as
// (module, severity, code) to the current handler.
#pragma once
#include "engine/base/engine_types.h"

// Module ids.
constexpr int32_t kModApi = 0x1500;        // exported API and the host shim
constexpr int32_t kModFrame = 0x1800;      // instance, parameters, drivers, adapters
constexpr int32_t kModDecision = 0x1000;   // decision stage
constexpr int32_t kModBanks = 0x1A00;      // glyph banks, reading of lines and glyphs
constexpr int32_t kModGlyphBits = 0x1A31;  // glyph-bitmap decoder
constexpr int32_t kModClassifier = 0x1A40;
constexpr int32_t kModWideSplit = 0x1A50;
constexpr int32_t kModPage = 0x1AA0;       // page analysis, zone list, zone drivers, split pass
constexpr int32_t kModField = 0x1AB0;
constexpr int32_t kSevError = 0xC0;

int32_t err_report(int32_t module, int32_t severity, int32_t code);

// The current handler; null restores the default box.
void err_set_handler(ErrorCallback handler);
ErrorCallback err_get_handler();

// The default handler: a message box on Windows, a line on stderr elsewhere.
int32_t ZEL_CALL err_default_box(int32_t module, int32_t severity, int32_t code);

// The default box's text, e.g. "us:1800 sev:c0 code:400". Writes at most size bytes.
void err_format_box_text(int32_t module, int32_t severity, int32_t code, char* out, size_t size);
