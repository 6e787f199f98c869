// The settings record wired into the program: the host's WIN.INI calls are GetProfileStringA
// and WriteProfileStringA on the section g_app_name, its texts msg_get, its warnings system-modal
// boxes through the gate; the commands use the common file dialogs; the menu marks come from
// set_menu_marks and the page items from the page table.
#include "app/shell/services/settings_win32.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "app/images/bilevel_save.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/event_hook.h"
#include "app/shell/services/later_parts.h"
#include "app/zones/zone_table.h"
#include "app/shell/services/shell_globals.h"

namespace {

// A null section means the program's own, g_app_name. The buffer holds 255 characters and the
// ending null, so a longer value comes back cut; a missing key gives the fallback.
std::string get_profile(const char* section, const char* key, const char* fallback) {
  char value[256];
  GetProfileStringA(section ? section : g_app_name, key, fallback, value, sizeof value);
  return value;
}
void write_profile(const char* key, const char* value) { WriteProfileStringA(g_app_name, key, value); }
// A failed lookup becomes an empty string, so callers can join or pass on the result without a
// null test. The buffer limits a text to 511 characters.
std::string catalog_text(int32_t group, int32_t index) {
  char t[512];
  return msg_get(uint32_t(group), uint32_t(index), t, sizeof t) ? std::string(t) : std::string();
}
// The high byte selects the group and the low byte the index: 0x1510 becomes group 0x1500, index
// 0x10.
std::string catalog_id(uint32_t id) { return catalog_text(int32_t(id & 0xFF00), int32_t(id & 0xFF)); }
void warn(const std::string& text) { ui_message_box(g_main_window, text.c_str(), g_caption, MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL); }
void event(int32_t e, const std::string& text) { app_event_hook(e, text.c_str()); }

std::string documents_folder() {
  char path[MAX_PATH] = "";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, path))) return std::string(g_program_dir);
  return path;
}

// Starts at -1, which the compared number cannot equal because it is raised to at least 0, so the
// first update with a menu writes both labels.
int32_t g_last_page_label = -1;  // the page number the move items carry

void toggle(int32_t* field) { *field = !*field; }

}  // namespace

int32_t set_ocr_language() { return g_settings_record.ocr_language; }
void set_set_ocr_language(int32_t language) { g_settings_record.ocr_language = language; }
// Not a recursion: the call passes the record and so picks the overload that takes one.
void set_write_profile() { set_write_profile(g_settings_record); }

void settings_install_host() {
  SettingsHost& h = settings_host();
  h.program_dir = g_program_dir;
  h.install_dir = g_install_dir;
  h.documents_dir = documents_folder();
  h.short_name = g_short_name;
  h.ui_language = g_ui_language;
  h.word_processor_installed = exp_word_installed() != 0;
  h.get_profile = get_profile;
  h.write_profile = write_profile;
  h.text = catalog_text;
  h.warn = warn;
  h.event = event;
  h.zones_reset = [] { zt_reset_zones(1); };
  h.menu_changed = set_menu_from_settings;
  // Saved page images take the record's graphics format.
  static BilevelSaveHost save{};
  // The host gets the field's address, not its value, so a format changed later, also by assigning
  // a whole record on restore, shows through it without another install. The object is static so
  // that its own address outlives this function.
  save.image_save_format = &g_settings_record.graphics_format;
  isave_set_host(&save);
}

void set_menu_from_settings() {
  HMENU menu = g_main_window ? GetMenu(g_main_window) : nullptr;
  if (menu) {
    for (const auto& mark : set_menu_marks(g_settings_record))
      CheckMenuItem(menu, UINT(mark.first), MF_BYCOMMAND | (mark.second ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, 5494, MF_BYCOMMAND | MF_ENABLED);
    const int32_t pages = pipe_page_count();
    const int32_t current = pipe_current_page();
    // A negative page counts as 0 for the labels, which then read 1; the enabling tests further
    // down use the unclamped number.
    const int32_t d = current < 0 ? 0 : current;
    if (d != g_last_page_label) {
      g_last_page_label = d;
      for (const auto& item : {std::make_pair(355, CAT_MOVE_PAGE_UP), std::make_pair(356, CAT_MOVE_PAGE_DOWN)}) {
        const std::string label = msg_fill(catalog_id(item.second).c_str(), {std::to_string(d + 1)});
        // Replacing an item without MF_GRAYED leaves it enabled, so the enable calls have to come
        // after this loop.
        ModifyMenuA(menu, UINT(item.first), MF_BYCOMMAND | MF_STRING, UINT_PTR(item.first), label.c_str());
      }
      DrawMenuBar(g_main_window);
    }
    auto enable = [&](int32_t id, bool on) { EnableMenuItem(menu, UINT(id), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    enable(355, current > 0);
    enable(350, current > 0);
    // Pages count from 0. Of three pages, page 1 gives 1 < 2 and the item is enabled; page 2 gives
    // 2 < 2 and it is grayed.
    enable(356, current < pages - 1);
    enable(352, current < pages - 1);
    enable(351, pages >= 2);
    enable(361, pipe_current_source_depth() > 1);
  }
  tb_sync_with_settings();
}

std::string set_file_filter() {
  char caption[64];
  std::snprintf(caption, sizeof caption, "%s", g_caption);
  std::string name = catalog_id(CAT_SETTINGS_1928);
  // msg_strip_mnemonic works in place on a null-ended buffer, hence the copy. It runs before the
  // caption is filled in, so the caption's own characters are not touched.
  std::vector<char> stripped(name.begin(), name.end());
  stripped.push_back(0);
  msg_strip_mnemonic(stripped.data());
  std::string f = msg_fill(stripped.data(), {caption});
  f.push_back(0);
  f += "*" + catalog_id(CAT_OBT);
  f.push_back(0);
  f.push_back(0);
  return f;
}

int32_t set_save_settings_to(const std::string& path) { return set_write_boot_file(path, g_settings_record); }

int32_t set_restore_settings_from(const std::string& path) {
  // The file is read into a separate record and assigned only on success, so a read that fails
  // halfway cannot leave mixed settings behind.
  SettingsRecord read{};
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const int32_t r = set_read_boot_file(path, &read);
  SetCursor(old);
  if (r != 0) {
    warn(msg_fill(catalog_id(CAT_ERROR_WHILE_READING_BOOT_1513).c_str(), {path}));
    return r;
  }
  g_settings_record = read;
  zt_reset_zones(1);
  tb_sync_with_settings();
  return 0;
}

namespace {
// The save or open dialog of the settings commands: the chosen path, empty when cancelled.
std::string choose_settings_file(HWND owner, bool save) {
  // The dialog takes its initial file name from this buffer, so it must start as an empty string.
  char path[MAX_PATH] = "";
  // ofn keeps bare pointers into filter and title, so both strings must live until the dialog has
  // returned.
  const std::string filter = set_file_filter();
  const std::string title = catalog_id(save ? CAT_SAVE_SETTINGS : CAT_RESTORE_SETTINGS);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = "obt";
  ofn.Flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  // A dialog that fails, for instance because the chosen path does not fit the buffer, also gives
  // the empty string.
  return ok ? std::string(path) : std::string();
}
}  // namespace

// Cases that end in break go on to refresh the menu and toolbar; the three file commands return
// directly.
bool set_command(HWND owner, int32_t id) {
  SettingsRecord& r = g_settings_record;
  switch (id) {
    case 5402: {
      const std::string path = choose_settings_file(owner, true);
      if (!path.empty()) set_save_settings_to(path);
      return true;
    }
    case 5403: {
      const std::string path = choose_settings_file(owner, false);
      if (!path.empty()) set_restore_settings_from(path);
      return true;
    }
    case 5407: {
      const std::string q = catalog_id(CAT_SAVE_DEFAULT_SETTINGS);
      // In an unattended run the gate answers an OK/Cancel box with Cancel, so the default boot
      // file is not written then.
      if (ui_message_box(owner, q.c_str(), g_caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
        set_write_boot_file(std::string(g_install_dir) + catalog_id(CAT_DEFBOOT_OBT), r);
      return true;
    }
    case 5544: toggle(&r.page_analysis); break;
    case 5545: toggle(&r.interactive_learning); break;
    case 5552: toggle(&r.auto_deskew); break;
    case 5566: toggle(&r.detect_orientation); break;
    // The record stores the menu id itself as the pitch.
    case kPitchAutomatic: case kPitchFixed: case kPitchProportional: r.pitch = id; break;
    case 5563: r.font_type = 1; break;
    case 5565: r.font_type = 0; break;
    // The two wizard flags live outside the settings record, so they are written to the profile at
    // once.
    case 6176: g_wizard_at_start = !g_wizard_at_start; set_write_wizard_profile(); break;
    case 6178: g_wizard_on_toolbar = !g_wizard_on_toolbar; set_write_wizard_profile(); break;
    default: return false;
  }
  set_menu_from_settings();
  return true;
}
