// Test helpers of the shell (see shell_test_util.h).
#include "app/shell/testing/shell_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/pages/page_table.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/settings_win32.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/shell_globals.h"

namespace shelltest {

// Puts the process-wide state that shell code reads into a known condition for a test: globals,
// the program folder, profile keys and the page table. The helpers write straight into those
// globals, so what one test sets stays until a later call replaces it. fresh_program_folder and
// set_pages each cover a part that reset_shell does not set itself, so a test that needs all of it
// calls all three.
HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&this_module), &module);
  return module;
}

std::string binary_folder() {
  char path[MAX_PATH];
  GetModuleFileNameA(this_module(), path, MAX_PATH);
  // Cutting after the last backslash keeps the separator, so callers can append a bare file name.
  if (char* slash = std::strrchr(path, '\\')) slash[1] = 0;
  return path;
}

std::string fresh_program_folder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps test programs that run side by side out of each other's folder.
  std::string dir = std::string(temp) + "glyphora_" + name + "_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // Skipping directories also leaves out the "." and ".." entries.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((dir + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  std::snprintf(g_program_dir, sizeof g_program_dir, "%s", dir.c_str());
  return dir;
}

std::string corpus_page(const char* name) {
  const char* dir = std::getenv("GLYPHORA_CORPUS_DIR");
#ifdef GLYPHORA_SHARED_CORPUS
  std::string d = dir ? dir : GLYPHORA_SHARED_CORPUS;
#else
  std::string d = dir ? dir : "";
#endif
  // A leading '/' marks a Unix path, which Wine shows under drive Z:, so "/data/c" becomes
  // "Z:\data\c".
  if (!d.empty() && d[0] == '/') d = "Z:" + d;
  std::replace(d.begin(), d.end(), '/', '\\');
  return d + "\\" + name;
}

void write_bytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void reset_shell(bool unattended) {
  if (g_progress_dialog) ui_progress(3, 0);
  g_instance = this_module();
  g_ui_language = 1;
  ui_free_language_library();
  g_last_error = 0;
  g_error_level = 0;
  g_batch_mode = unattended;
  g_dde_mode = 0;
  g_com_started = 0;
  g_progress_visible = 1;
  ui_clear_gated_boxes();
  // A null value makes WriteProfileStringA delete the key instead of storing an empty one.
  for (const char* key : {"errpath", "menu", "animation", "Language"}) WriteProfileStringA(g_app_name, key, nullptr);
  g_later = LaterPartsLog{};
  settings_install_host();
  g_settings_record.ocr_language = 1;
}

void set_pages(const std::vector<TablePage>& pages, int32_t current) {
  pt_reset(&g_pt);
  for (const TablePage& p : pages) {
    const int32_t i = pt_append(&g_pt);
    pt_set_name(&g_pt.pages[i], p.source.c_str());
    g_pt.pages[i].reduction = uint32_t(p.reduction);
    g_pt.pages[i].rotation = uint32_t(p.rotation);
  }
  g_pt.current = current;
}

}  // namespace shelltest
