// The status log "status.log": an INI file, written through the system's private-profile
// functions, that tells another program what the last run read (the input file and its page
// count, each page's characters and zones, the output, whether the run is done). Every writer
// does nothing during an automation job. Also the check that the glyph-bank folder takes files.
#include "app/shell/services/status_log.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/settings/settings_record.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/shell_globals.h"

char g_status_log_path[132] = "";

namespace {

void status_put(const char* section, const char* key, const std::string& value) {
  if (g_batch_mode || !g_status_log_path[0]) return;
  WritePrivateProfileStringA(section, key, value.c_str(), g_status_log_path);
}

std::string page_section(int32_t page) { return "Page" + std::to_string(page); }

}  // namespace

void pipe_status_set_path() {
  const std::string p = std::string(g_program_dir) + "status.log";
  if (p.size() < sizeof g_status_log_path) std::snprintf(g_status_log_path, sizeof g_status_log_path, "%s", p.c_str());
}

bool pipe_status_use_path(const char* path) {
  if (!path || std::strlen(path) >= sizeof g_status_log_path) return false;
  std::snprintf(g_status_log_path, sizeof g_status_log_path, "%s", path);
  return true;
}

void pipe_status_start_document(const char* path, int32_t pages) {
  if (g_batch_mode || !g_status_log_path[0]) return;
  WritePrivateProfileStringA("Document", nullptr, nullptr, g_status_log_path);
  status_put("Document", "TifFname", path ? path : "");
  status_put("Document", "NbPages", std::to_string(pages));
  for (int32_t i = 0; i < pages; ++i)
    WritePrivateProfileStringA(page_section(i).c_str(), nullptr, nullptr, g_status_log_path);
}

void pipe_status_write_chars(int32_t count, int32_t page) { status_put(page_section(page).c_str(), "nb_char", std::to_string(count)); }
void pipe_status_write_zones(int32_t count, int32_t page) { status_put(page_section(page).c_str(), "nb_wdw", std::to_string(count)); }
void pipe_status_write_output(const char* path) { status_put("Document", "Output", path ? path : ""); }
void pipe_status_write_done(int32_t flag) { status_put("Document", "Done", flag ? "1" : "0"); }

void rec_check_bank_folder() {
  // The bank's folder must take a new file; else the bank path goes back to its default.
  std::string folder = g_settings_record.dictionary_path;
  const size_t cut = folder.find_last_of("\\/");
  folder = cut == std::string::npos ? std::string(".\\") : folder.substr(0, cut + 1);
  char probe[MAX_PATH];
  if (GetTempFileNameA(folder.c_str(), "tm7", 0, probe)) {
    DeleteFileA(probe);
    return;
  }
  const std::string def = set_default_bank_path();
  std::snprintf(g_settings_record.dictionary_path, sizeof g_settings_record.dictionary_path, "%s", def.c_str());
}
