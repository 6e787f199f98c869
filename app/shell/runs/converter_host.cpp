// The program's side of the outside converter binding: "brisolt.dll" loaded by its full path
// in the program folder with its six entry points looked up by name, the progress dialog, the
// current page's values (bitmap, resolution, language) and the callbacks the library calls
// back: the error reporter, the engine's readers, the save of the page image and the pictures
// of picture zones and of the whole page (the image services' cut-outs); on the Arabic route
// the picture of a zone by its index and the Arabic recognizer's three export entries.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/images/bilevel_save.h"
#include "app/output/converter_binding.h"
#include "app/output/lang_tables.h"
#include "app/pages/pipeline.h"
#include "app/runs/rec_rtl_win32.h"
#include "app/settings/settings_record.h"
#include "app/shell/runs/converter_host.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/com_progress.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/runs/zel_binding.h"
#include "platform/imaging/picture_export.h"

// The shell's language table (languages.h, whose row type the output tables name too).
int32_t ui_charset_for_language(int32_t language);

namespace {

HMODULE g_library = nullptr;
ConverterReaders g_readers;

std::string program_folder() {
  if (g_program_dir[0]) return g_program_dir;
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder = path;
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

template <typename T>
T entry(const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(g_library, name)));
}

bool load(ConverterEntries* e) {
  exp_converter_sync_settings();
  const std::string path = program_folder() + "brisolt.dll";
  g_library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!g_library) return false;
  e->init = entry<BrisoltInit>("Format_InitAPI");
  e->process = entry<BrisoltProcess>("Format_API_Process");
  e->write = entry<BrisoltWrite>("Format_API_Write");
  e->set_param = entry<BrisoltSetParam>("Format_API_SetParam");
  e->close = entry<BrisoltClose>("Format_CloseAPI");
  e->html_flush = entry<BrisoltHtmlFlush>("Format_Html_Flush");
  return true;
}

void unload() {
  if (g_library) FreeLibrary(g_library);
  g_library = nullptr;
}

int32_t BRISOLT_CALL report_error(int32_t group, int32_t type, int32_t code) {
  return ui_error_callback(group, type, code);
}

int32_t page_resolution() {
  const int32_t r = pipe_page_resolution();
  return r > 0 || !pbm_is_valid(g_page_bitmap) ? r : g_page_bitmap->x_resolution;
}

// Saves the current page bitmap as the XML export's page image (Group 4 TIFF).
int32_t BRISOLT_CALL save_page(const char* path) {
  if (!path || !pbm_is_valid(g_page_bitmap)) return -2;
  return isave_write_bilevel(g_page_bitmap, path, kSaveTiffG4, page_resolution());
}

void page_values(ConverterPageValues* v) {
  exp_converter_sync_settings();  // every page: the library stays loaded across an HTML job's pages
  const int32_t language = g_export_job.language;
  if (pbm_is_valid(g_page_bitmap)) {
    v->bitmap_width = g_page_bitmap->width;
    v->bitmap_rows = g_page_bitmap->rows;
    v->bitmap_bits = reinterpret_cast<BrisoltValue>(g_page_bitmap->row_pointer);
  }
  v->page_resolution = page_resolution();
  v->output_resolution = v->page_resolution;
  v->program_folder = program_folder();
  v->langid = exp_langid_of_language(language);
  v->charset = ui_charset_for_language(language);
  v->codepage = exp_codepage_of_language(language);
  v->report_error = reinterpret_cast<BrisoltValue>(&report_error);
  v->page_callback = reinterpret_cast<BrisoltValue>(&save_page);
  // The pictures the converter asks for: picture zones cut from the page, the whole page.
  v->zone_picture = reinterpret_cast<BrisoltValue>(&isave_zone_picture);
  v->zone_picture_pdf = reinterpret_cast<BrisoltValue>(&isave_zone_picture_pdf);
  v->page_picture = reinterpret_cast<BrisoltValue>(&isave_page_picture);
  const int32_t current = pipe_current_page();
  if (current >= 0 && current < g_pt.count) v->source_image = reinterpret_cast<BrisoltValue>(&g_pt.pages[current].source);
  v->zone_picture_by_index = reinterpret_cast<BrisoltValue>(&isave_zone_picture_by_index);
  // The Arabic recognizer read this page and stays loaded: its entries that write documents.
  if (language == kLanguageArabic) {
    if (const AocrEntries* a = rec_arabic_load(g_program_dir)) {
      v->gates_to_rtf = reinterpret_cast<BrisoltValue>(a->gates_to_rtf);
      v->gates_to_htm = reinterpret_cast<BrisoltValue>(a->gates_to_htm);
      v->gates_to_txt = reinterpret_cast<BrisoltValue>(a->gates_to_txt);
    }
  }
  ConverterReaders r = g_readers;
  if (!r.read_one && g_zel) r = {g_zel->zel7_read_one, g_zel->zel7_read_coordinates};
  v->read_one = reinterpret_cast<BrisoltValue>(r.read_one);
  v->read_coordinates = reinterpret_cast<BrisoltValue>(r.read_coordinates);
  if (g_zel) {
    v->read_alternative = reinterpret_cast<BrisoltValue>(g_zel->zel7_read_alternative);
    v->read_nbr_alternatives = reinterpret_cast<BrisoltValue>(g_zel->zel7_read_nbr_alternatives);
  }
  char text[128] = {};
  const char* generating = msg_get(0x1400, 25, text, sizeof text);
  v->generating_text = generating ? generating : "";
}

}  // namespace

void exp_converter_sync_settings() {
  const SettingsRecord& s = g_settings_record;
  g_converter_job.output_path = s.output_path;
  g_converter_job.thumbnails = s.thumbnails;
  g_converter_job.bookmarks = s.bookmarks;
  // An automation job or a DDE command shows no box: nobody is there to answer it.
  g_export_job.batch_mode = g_batch_mode != 0;
  g_export_job.dde_mode = g_dde_mode != 0;
  // An automation client's document spans its runs: the page counters come from its job.
  if (g_job_running) {
    g_converter_job.job_page_index = g_job_page_index;
    g_converter_job.job_more_pages = g_job_more_pages != 0;
  }
}

void exp_set_converter_readers(const ConverterReaders& readers) { g_readers = readers; }

void exp_install_converter_host() {
  static const ConverterHost host{load, unload, ui_progress, page_values, isave_free_picture};
  exp_set_converter_host(&host);
}
