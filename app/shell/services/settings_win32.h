// The settings record in the running program: its host filled from the shell (folders and
// names, the program's WIN.INI section, catalog texts, warnings through the box gate, the event
// hook), the menu commands that save, restore and toggle settings, and the main menu's check
// marks and enabled items following the settings.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// The recognition language of the settings, and the WIN.INI keys written from the settings.
int32_t set_ocr_language();
void set_set_ocr_language(int32_t language);
void set_write_profile();

// Fills the settings host from the shell's state (call after the names and folders are known).
void settings_install_host();

// The check marks and enabled states of the main window's menu (no menu: nothing).
void set_menu_from_settings();

// A settings command of the menu (5402, 5403, 5407, the toggles and choices); false for any
// other id.
bool set_command(HWND owner, int32_t id);

// What 5402 and 5403 do once a file is chosen: 0 or the boot file's negative code. Restoring
// warns when the file cannot be read and leaves the settings unchanged.
int32_t set_save_settings_to(const std::string& path);
int32_t set_restore_settings_from(const std::string& path);
// The filter of the settings file dialogs: "<caption> settings" and "*.obt", double-null ended.
std::string set_file_filter();
