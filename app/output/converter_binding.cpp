// Stage 3 of the export through the outside converter: loads the library through the host
// table, makes or reuses the converter handle, passes the page in a fixed sequence of
// parameter calls, runs process and write and keeps the handle only for the HTML codes 34
// and 35, whose pages end in one Format_Html_Flush. The Arabic route hands the library the
// Arabic recognizer's zones one by one through a handle that lives for one page.
#include "app/output/converter_binding.h"

#include <cstring>

#include "app/output/format_tables.h"
#include "app/output/output_host.h"
#include "app/output/rtl_results.h"
#include "platform/files/file_replace.h"

ConverterJob g_converter_job;
std::string g_picture_name;

namespace {

bool no_load(ConverterEntries*) { return false; }
void no_unload() {}
intptr_t no_progress(int32_t, intptr_t) { return 1; }
void no_values(ConverterPageValues*) {}
void no_picture() {}
const ConverterHost kNoLibrary{no_load, no_unload, no_progress, no_values, no_picture};
const ConverterHost* g_host = &kNoLibrary;

// The binding's state: one library at a time.
bool g_loaded = false;
ConverterEntries g_entries;
BrisoltValue g_handle = 0;
bool g_box_shown = false;  // one box per run
bool g_arabic_html = false;  // an HTML job's pages went by the Arabic route

bool html_code(int32_t code) { return code == 34 || code == 35; }

// The writer's group: 0 recreate, 1 retain, 2 body text, -1 none.
int32_t option_group(int32_t w) {
  static const int32_t kGroups[3][8] = {{28, 31, 34, 40, 43, 53, 54, 55},
                                        {29, 32, 35, 41, 44, 50, 56, 60},
                                        {30, 33, 36, 42, 45, 51, 57, 61}};
  if (w == 59) return 0;
  for (int32_t g = 0; g < 3; ++g)
    for (int32_t c : kGroups[g])
      if (c == w) return g;
  return -1;
}

void show_box_once(const char* text) {
  const ExportJob& job = g_export_job;
  if (job.batch_mode || job.dde_mode || g_box_shown) return;
  g_box_shown = true;
  exp_writers().show_box(ExportBox::kConverterMissing, text);
}

// Loads the library and its entry points: false (with the one box) when either is missing.
// The Arabic route does without Format_Html_Flush.
bool load_library(bool need_flush = true) {
  auto complete = [need_flush] {
    return need_flush ? g_entries.complete()
                      : g_entries.init && g_entries.process && g_entries.write && g_entries.set_param && g_entries.close;
  };
  if (g_loaded) return complete();
  g_entries = ConverterEntries{};
  if (!g_host->load(&g_entries)) {
    show_box_once(kConverterMissingText);
    return false;
  }
  g_loaded = true;
  if (!complete()) {
    show_box_once(kConverterEntriesText);
    return false;
  }
  return true;
}

// Drive, folder and name of a path.
std::string without_extension(std::string path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path;
}

// The page's size and resolution, the program folder and the bitmap (5, 6, 7, 25, 8, 9).
template <class Set>
void set_page_values(const Set& set, const ConverterPageValues& v) {
  set(5, v.bitmap_width);
  set(6, v.bitmap_rows);
  set(7, v.page_resolution);
  set(25, v.output_resolution);
  set(8, reinterpret_cast<BrisoltValue>(v.program_folder.c_str()));
  set(9, v.bitmap_bits);
}

bool batch_counters(int32_t w) {
  return g_export_job.batch_mode && (w == 34 || w == 35 || w == 55 || w == 56 || w == 57);
}

// An automation client's document spans its runs, and one run may bring a file of many pages:
// a page's place in the document is the pages of the earlier runs plus its place in this run,
// and the document reaches one page further while the client announces more.
int32_t job_page(const ExportJob& job) { return g_converter_job.job_page_index + job.current_page; }
int32_t job_pages(const ExportJob& job) {
  return g_converter_job.job_page_index + (job.page_count > 0 ? job.page_count : 1) +
         (g_converter_job.job_more_pages ? 1 : 0);
}

}  // namespace

const ConverterHost& exp_converter_host() { return *g_host; }
void exp_set_converter_host(const ConverterHost* host) {
  g_host = host ? host : &kNoLibrary;
  g_loaded = false;
  g_entries = ConverterEntries{};
  g_handle = 0;
  g_box_shown = false;
  g_arabic_html = false;
}

int32_t exp_converter_kind(int32_t w, bool arabic_route) {
  if (arabic_route) {
    if (w == 14) return kBrisoltArabicText;
    if ((w >= 28 && w <= 30) || (w >= 43 && w <= 45) || w == 50 || w == 51) return kBrisoltRtf;
  } else if ((w >= 28 && w <= 30) || (w >= 40 && w <= 45) || w == 50 || w == 51 || (w >= 59 && w <= 61)) {
    return kBrisoltRtf;
  }
  if (w >= 31 && w <= 33) return kBrisoltRtfOther;
  if (w >= 34 && w <= 36) return kBrisoltHtml;
  if (arabic_route) return 0;
  if (w == 53) return kBrisoltPdfText;
  if (w == 54) return kBrisoltPdfImageText;
  if (w >= 55 && w <= 57) return kBrisoltPageXml;
  return 0;
}

int32_t exp_converter_flags(int32_t code) {
  const int32_t w = exp_writer_of(code);
  static const int32_t kBase[3] = {0x107FE, 0x1067C, 0};
  const int32_t group = option_group(w);
  if (group < 0) return 0;
  int32_t flags = kBase[group];
  if (!g_export_job.merge_lines) flags |= 0x1000;
  if (w >= 40 && w <= 42) flags |= 0x2000;
  if (w == 50 || w == 51) flags |= 0x20000;
  if (w == 53 || w == 54) {
    if (g_converter_job.thumbnails) flags |= 0x20000;
    if (g_converter_job.bookmarks) flags |= 0x3C0000;
  }
  if (w >= 59 && w <= 61) flags |= 0x40000;
  return flags;
}

void exp_picture_name() {
  const std::string stem = without_extension(g_export_job.temp_output_path);
  const int32_t page = (g_export_job.batch_mode ? job_page(g_export_job) : g_export_job.current_page) + 1;
  g_picture_name = stem + "_" + std::to_string(page) + ".tif";
}

int32_t BRISOLT_CALL exp_progress_callback(int32_t value, int32_t total) {
  if (value == 1) g_host->progress(8, total);
  return static_cast<int32_t>(g_host->progress(9, value));
}

void exp_converter_close() {
  if (!g_loaded) return;
  if (g_entries.close && g_handle) g_entries.close(g_handle);
  g_handle = 0;
  g_host->unload();
  g_loaded = false;
  g_entries = ConverterEntries{};
}

namespace {

// The start of a page on either route: the library loaded (a failure frees the block, records
// the sticky error and unloads unless `keep` says the library stays), the wait cursor, the
// page's values and the progress dialog. False when the page cannot be converted.
bool begin_page(ResultBlock& block, bool need_flush, bool keep, ConverterPageValues* v) {
  const ExportJob& job = g_export_job;
  if (job.current_page == 0 && !(job.batch_mode && g_converter_job.job_page_index)) g_box_shown = false;
  if (!load_library(need_flush)) {
    exp_release_block(block);
    pipe_set_error(kJobErrorFormat);
    if (!keep) exp_converter_close();
    return false;
  }
  exp_writers().wait_cursor(true);
  g_host->page_values(v);
  g_host->progress(12, 0);
  g_host->progress(6, reinterpret_cast<intptr_t>(v->generating_text.c_str()));
  return true;
}

// The end of a page: the progress dialog closed, the last picture freed, the cursor restored,
// the block released, the library unloaded unless `keep`.
void end_page(ResultBlock& block, bool keep) {
  g_host->progress(3, 0);
  g_host->free_picture();
  exp_writers().wait_cursor(false);
  exp_release_block(block);
  if (!keep) exp_converter_close();
}

int32_t append_flag(bool file_existed) {
  return g_export_job.write_mode == kWriteAppend && file_existed ? 1 : 0;
}
int32_t graphics_flag(int32_t code) {
  const ExportJob& job = g_export_job;
  return fmt_supports_graphics(code, job.language) ? job.include_graphics : 0;
}

}  // namespace

int32_t exp_convert_page(ResultBlock& block, int32_t code, bool file_existed) {
  ExportJob& job = g_export_job;
  const int32_t w = exp_writer_of(code);
  ConverterPageValues v;
  if (!begin_page(block, true, html_code(code), &v)) return 0;
  int32_t append = append_flag(file_existed);
  const int32_t graphics = graphics_flag(code);
  if (!g_handle) g_handle = g_entries.init();

  int32_t page = job.current_page, pages = job.page_count;
  if (batch_counters(w)) {
    page = job_page(job);
    pages = job_pages(job);
    if (page != 0) append = 1;
  }
  const BrisoltValue h = g_handle;
  auto set = [h](int32_t id, BrisoltValue value) { g_entries.set_param(h, id, value); };
  auto text = [](const std::string& s) { return reinterpret_cast<BrisoltValue>(s.c_str()); };
  set(100, 0);
  set(1, reinterpret_cast<BrisoltValue>(block.words));
  set(2, text(html_code(w) ? g_converter_job.html_folder : job.temp_output_path));
  set(3, exp_converter_kind(w));
  set(4, exp_converter_flags(code));
  set_page_values(set, v);
  set(11, reinterpret_cast<BrisoltValue>(&exp_progress_callback));
  set(12, v.langid & 0xFFFF);
  set(26, v.charset);
  set(13, graphics);
  set(14, v.source_image);
  set(24, v.page_picture);
  set(27, v.codepage);
  set(28, page);
  set(29, pages);
  set(211, 0);
  set(30, job.language);
  set(10, append);
  if (w == 53 || w == 54) {
    set(15, v.zone_picture_pdf);
  } else if (w >= 55 && w <= 57) {
    exp_picture_name();
    set(31, text(g_picture_name));
    set(32, v.page_callback);
  } else {
    set(15, v.zone_picture);
  }
  set(16, v.report_error);
  set(18, v.read_alternative);
  set(19, v.read_nbr_alternatives);
  set(20, v.read_one);
  set(21, v.read_coordinates);

  // A negative answer fails the page: nothing of it counts as written.
  int32_t count = 0;
  if (g_entries.process(h) < 0) {
    pipe_set_error(kJobErrorFormat);
  } else if (g_entries.write(h) < 0) {
    pipe_set_error(kJobErrorOutput);
  } else {
    count = exp_count_chars(block.words, block.size);
  }
  end_page(block, html_code(code));
  return count;
}

void exp_html_flush() {
  const ExportJob& job = g_export_job;
  if (job.batch_mode && g_converter_job.job_more_pages) return;
  if (g_arabic_html) {
    // The Arabic route wrote the whole document into the temporary output.
    g_arabic_html = false;
    if (job.temp_output_path != g_converter_job.output_path &&
        !file_replace_copy(job.temp_output_path, g_converter_job.output_path))
      pipe_set_error(kJobErrorOutput);
    exp_converter_close();
    return;
  }
  const int32_t pages = job.batch_mode ? job_pages(job) : job.page_count;
  const std::string stem = without_extension(g_converter_job.output_path);
  if (!g_loaded || !g_entries.complete() || !g_handle) {
    // No converter made these pages: nothing to gather, and the output is missing.
    pipe_set_error(kJobErrorFormat);
  } else if (g_entries.html_flush(g_converter_job.output_path.c_str(), g_converter_job.html_folder.c_str(),
                                  stem.c_str(), pages) < 0) {
    pipe_set_error(kJobErrorOutput);
  }
  exp_converter_close();
}

int32_t exp_export_arabic(ResultBlock& block, int32_t code, bool file_existed) {
  const ExportJob& job = g_export_job;
  const int32_t w = exp_writer_of(code);
  // A handle kept by an HTML job of stage 3 stays; this route's handle lives for this page.
  const bool kept = g_handle != 0;
  ConverterPageValues v;
  if (!begin_page(block, false, kept, &v)) return 0;

  const BrisoltValue h = g_entries.init();
  auto set = [h](int32_t id, BrisoltValue value) { g_entries.set_param(h, id, value); };
  set(100, 1);
  set(3, exp_converter_kind(w, true));
  set(4, exp_converter_flags(code));
  set(2, reinterpret_cast<BrisoltValue>(job.temp_output_path.c_str()));
  set_page_values(set, v);
  set(10, append_flag(file_existed));
  set(11, reinterpret_cast<BrisoltValue>(&exp_progress_callback));
  set(12, v.langid & 0xFFFF);
  set(13, graphics_flag(code));
  set(14, v.source_image);
  set(116, v.zone_picture_by_index);
  set(16, v.report_error);
  set(109, v.gates_to_rtf);
  set(110, v.gates_to_htm);
  set(111, v.gates_to_txt);

  // One parameter block and one process per zone. The texts are the block's own copies: they
  // go with the block, released once below, never one by one.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block.words);
  const uint32_t size = 2 * block.size;
  bool failed = false;
  for (int32_t i = 0, n = arb_count(bytes, size); i < n && !failed; ++i) {
    const ArabicZone z = arb_read(bytes, size, i);
    const bool text_zone = z.kind == kArabicKindText;
    set(108, z.text ? reinterpret_cast<BrisoltValue>(bytes + z.text) : 0);
    set(107, z.length);
    set(101, z.left);
    set(103, z.top);
    set(102, z.right);
    set(104, z.bottom);
    set(114, z.kind);
    set(115, text_zone ? -1 : z.zone);
    set(112, text_zone ? 288 : 0);
    set(113, text_zone ? 288 : 0);
    failed = g_entries.process(h) < 0;
  }
  // A refused zone or write fails the page: nothing of it counts as written.
  int32_t count = 0;
  if (failed) {
    pipe_set_error(kJobErrorFormat);
  } else if ((count = g_entries.write(h)) < 0) {
    pipe_set_error(kJobErrorOutput);
    count = 0;
  }
  if (h) g_entries.close(h);
  if (html_code(w)) g_arabic_html = true;
  end_page(block, kept);
  return count;
}
