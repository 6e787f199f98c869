// The program's start-up decisions that need no window: the server switches of the command line,
// the command line's file and automatic-mode switches, the program and install folders, the
// application's names, where the main window goes, and the engine's request for the glyph-bank
// text. The command line is tokenised (a quoted name is one word; switches are recognised
// wherever they stand and take their own words), so that switches never end up in a file name.
#pragma once

#include <cstdint>
#include <string>

// Server switches after '-' or '/', the whole rest of the line compared without case.
enum class ServerSwitch { None, RegServer, UnregServer, Embedding };
// The position just after the first character of text that is also in set, or null. step moves
// to the next character (a double-byte character is stepped whole); null steps bytes.
const char* com_find_one_of(const char* text, const char* set, const char* (*step)(const char*) = nullptr);
ServerSwitch app_scan_server_switches(const char* line, const char* (*step)(const char*) = nullptr);

// Automatic-mode bits of g_auto_flags.
enum : int32_t { kAutoMode = 1, kAutoLearn = 2, kAutoNext = 4 };

struct StartCommand {
  std::string file;       // the input file, empty when none
  bool nologo = false;    // "-nologo": both logo flags cleared
  bool list_file = false; // the line names a list file (".lst"): no logo
  int32_t auto_flags = 0; // kAutoMode with kAutoLearn and kAutoNext; 0 without "-auto"
  std::string auto_boot;  // the boot file named after "-auto" (at most 250 characters)
};
// 0 a file was found; -1 no file argument; -2 nothing after "-input"; -3 an opening quote without
// its closing one; -4 a name shorter than 3 characters. The rest of *out is filled in every case.
int32_t app_parse_command_line(const std::string& line, StartCommand* out);

// The install folder of a program folder (which ends in a separator): the program folder, or its
// parent when its last component is "bin" (without case).
std::string app_install_dir_of(const std::string& program_dir);
// The folder of a program file: the path cut after its last backslash or slash.
std::string app_folder_of(const std::string& program_path);

// The application's names from catalog texts (group 0x1700: 67 caption, 69 short name, 70 title;
// an empty text when the catalog has none).
struct AppNames {
  std::string caption, app_name, short_name, title_name;
};
AppNames app_names_from(const std::string& caption67, const std::string& short69, const std::string& title70);

struct WindowRect {
  int32_t left, top, right, bottom;
};
// A main window less than 500 pixels tall: its top raised by the missing height (not above 0),
// 500 pixels tall, left edge and width kept.
WindowRect app_fit_main_window(WindowRect r);
// Moves a window back onto a screen of the given size when less than 10 pixels of it show
// (one edge at a time, size kept). True when it moved.
bool app_keep_rect_on_screen(WindowRect* r, int32_t screen_width, int32_t screen_height);

// The engine's text 6452: the glyph-bank mode's menu text without its first '&', ": " and the
// bank path, cut to size - 1 characters. mode_text is the catalog text of the mode.
std::string rec_bank_mode_text(const std::string& mode_text, const std::string& bank_path, int32_t size);
