// The error reporter's selection table and its steps: the "errpath" limit on counted
// messages, the table lookup, the catalog text formatted with the type, the general text
// when nothing is chosen, and the box through the unattended-run gate.
#include "app/shell/services/error_reporter.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/images/image_host.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/memory.h"
#include "app/shell/services/shell_globals.h"

namespace {

using C = ErrCount;

// One row per (group, code[, type]); the first match wins.
const ErrorRule kRules[] = {
    {0x1800, 13, kAnyType, 0, C::kSilent},
    {0x1800, 99, kAnyType, 0, C::kSilent},
    {0x1A00, 341, kAnyType, CAT_ERR_DUS_MEMORY, C::kUncounted},
    {0x1A00, 413, kAnyType, CAT_ERR_DUS_WRONG, C::kCounted},
    {0x1A00, 417, kAnyType, CAT_ERR_DUS_WRONG, C::kCounted},
    {0x1A00, 421, kAnyType, CAT_ERR_DUS_WRONG, C::kCounted},
    {0x1A00, 437, kAnyType, CAT_ERR_DUS_WRONG, C::kCounted},
    {0x1A00, 465, kAnyType, CAT_ERR_DUS_WRONG, C::kCounted},
    {0x1A00, 469, kAnyType, CAT_ERR_DUS_WRONG, C::kCounted},
    {0x1A00, 489, kAnyType, CAT_ERR_DUS_WRONG, C::kCounted},
    {0x1A00, 505, kAnyType, CAT_ERR_DUS_WRONG, C::kCounted},
    {0x1A00, 577, kAnyType, CAT_ERR_DUS_WRONG, C::kUncounted},
    {0x1A00, 705, kAnyType, CAT_ERR_DUS_WRONG, C::kUncounted},
    {0x1600, 1290, kAnyType, 0, C::kSilent},
    {0x1000, 43267, kAnyType, CAT_ERR_LINGUISTIC, C::kCounted},
    {0x1300, 4148, kAnyType, 0, C::kSilent},
    {0x1300, 6178, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1300, 6186, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1300, 6187, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1300, 6208, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1300, 6209, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1300, 6211, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1300, 6214, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1300, 6218, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1300, 6219, kAnyType, CAT_UNSUPPORTED_GRAPHIC, C::kCounted},
    {0x1500, 32, kAnyType, CAT_ERR_NOT_ENOUGH_MEMORY, C::kCounted},
    {0x1500, 38, kAnyType, CAT_ERR_NOT_ENOUGH_MEMORY, C::kCounted},
    {0x1500, 39, kAnyType, CAT_ERR_NOT_ENOUGH_MEMORY, C::kCounted},
    {0x1500, 33, kAnyType, CAT_ERR_HANDLE_INVALID, C::kCounted},
    {0x1500, 35, kAnyType, CAT_ERR_HANDLE_INVALID, C::kCounted},
    {0x1500, 37, kAnyType, CAT_ERR_HANDLE_INVALID, C::kCounted},
    {0x1500, 40, kAnyType, CAT_ERR_HANDLE_INVALID, C::kCounted},
    {0x1500, 41, kAnyType, CAT_ERR_HANDLE_INVALID, C::kCounted},
    {0x1500, 47, kAnyType, CAT_ERR_HANDLE_INVALID, C::kCounted},
    {0x1500, 36, kAnyType, CAT_ERR_HANDLE_LOCKED, C::kUncounted},
    {0x1500, 49, kAnyType, CAT_ASIAN_MEMORY, C::kCounted},
    {0x1500, 50, kAnyType, CAT_ASIAN_DIC_READ, C::kCounted},
    {0x1500, 51, kAnyType, CAT_ASIAN_LOAD, C::kCounted},
    {0x1500, 52, kAnyType, CAT_ASIAN_ENTRY_POINTS, C::kCounted},
    {0x1500, 53, kAnyType, CAT_ASIAN_ZEL_FAIL, C::kCounted},
    {0x1500, 81, kAnyType, CAT_ERR_EMS_POINTER, C::kCounted},
    {0x1500, 97, kAnyType, CAT_ERR_BLOCKS_REMAIN, C::kCounted},
    {0x1500, 112, kAnyType, CAT_ERR_DSA1, C::kCounted},
    {0x1500, 115, kAnyType, CAT_ERR_ANSI2WDW, C::kCounted},
    {0x1500, 116, kAnyType, CAT_ERR_DOSPXM, C::kCounted},
    {0x1500, 119, kAnyType, CAT_ERR_DICO_OVF, C::kCounted},
    {0x1500, 120, kAnyType, CAT_ERR_DICO_IOV, C::kCounted},
    {0x1500, 123, kAnyType, CAT_ERR_LINGUISTIC, C::kCounted},
    {0x1500, 124, 16, 0, C::kSilent},
    {0x1500, 137, 10, 0, C::kSilent},
    {0x1500, 165, kAnyType, 0, C::kSilent},
    {0x1500, 131, kAnyType, CAT_ERR_USER_DICO, C::kCounted},
};

// Blocks handed out by mem_reader_alloc come from the same C heap, so this is the matching
// release. A null block frees nothing and sounds a beep.
void host_free(void* block) { mem_free(block); }

}  // namespace

// Linear search in table order. A row whose type is kAnyType takes every type; a row with its own
// type takes just that one: (0x1500, 124) is silent for type 16, while type 15 finds no row and
// ends in the general text. A row for one type must therefore stand before a kAnyType row of the
// same group and code, or it is never reached. The result points into the constant table, so it
// stays valid and must not be freed.
const ErrorRule* ui_error_rule(uint32_t group, int32_t type, uint32_t code) {
  for (const ErrorRule& r : kRules)
    if (r.group == group && r.code == code && (r.type == kAnyType || r.type == type)) return &r;
  return nullptr;
}

void ui_error_detail(uint32_t group, int32_t type, uint32_t code, char* out, uint32_t size) {
  // Group 0x1500, type 16, code 124 gives "1500:10:7c" after the line break and four spaces. The
  // cast shows a negative type as its 32-bit pattern, so -1 reads ffffffff.
  std::snprintf(out, size, "\r\n    %x:%x:%x", group, static_cast<uint32_t>(type), code);
}

int32_t ui_report_error(uint32_t group, int32_t type, uint32_t code) {
  // The limit is read again for each report from the program's section of the Windows profile,
  // with 0 when the entry is absent.
  const uint32_t limit = static_cast<uint32_t>(GetProfileIntA(g_app_name, "errpath", 0));
  // The test comes before the lookup, so once the level has passed the limit uncounted and general
  // messages are withheld as well. With the default limit of 0 the first counted message is shown
  // and raises the level to 1; from then on 1 > 0 and every report returns here. With errpath=2
  // three counted messages get through.
  if (g_error_level > limit) return 0;
  // The longest detail is 6 characters of lead-in, three numbers of 8 digits and two colons, 32 in
  // all plus the terminator, so 48 bytes hold it without cutting.
  char detail[48];
  ui_error_detail(group, type, code, detail, sizeof detail);

  const ErrorRule* rule = ui_error_rule(group, type, code);
  // Silent rows leave before any text is fetched. Their text_id is 0, which must not reach the
  // catalog lookup below.
  if (rule && rule->count == ErrCount::kSilent) return 0;
  char text[512] = {};
  // The catalog id packs the message group in its high byte and the index in its low byte: 0x1234
  // would be asked for as group 0x1200, index 0x34.
  const char* chosen = rule ? msg_get(rule->text_id & 0xFF00, rule->text_id & 0xFF, text, sizeof text) : nullptr;
  std::string message;
  // A null or empty catalog text falls through to the general text, so a rule whose text is
  // unavailable still produces a box. The level rises just for a counted rule whose own text was
  // found.
  if (chosen && *chosen) {
    message = msg_fill(chosen, {std::to_string(type)});
    if (rule->count == ErrCount::kCounted) ++g_error_level;
  } else {
    // The built-in English wording is the last resort when the catalog cannot supply the general
    // text either, so the box has a message even without a catalog.
    if (!msg_get(0x1D00, 0, text, sizeof text)) std::strcpy(text, "Internal ZEL error");
    message = text;
  }
  message += detail;
  ui_message_box(GetFocus(), message.c_str(), nullptr, MB_ICONWARNING | MB_OK);
  return 0;
}

int32_t ui_error_callback(int32_t group, int32_t type, int32_t code) {
  return ui_report_error(static_cast<uint32_t>(group), type, static_cast<uint32_t>(code));
}

// Zero means that no error is recorded. Later calls leave the first code in place until
// g_last_error is set back to 0 elsewhere, so follow-on failures do not hide the cause.
void pipe_set_error(int32_t code) {
  if (g_last_error == 0) g_last_error = code;
}

void shell_install_image_host() {
  ImageHost host{mem_reader_alloc, host_free, ui_error_callback, nullptr};
  img_set_host(&host);
}
