// A corpus page recognised by the engine library (zelcore.dll, loaded as the program loads it)
// and exported through the dispatcher under Wine as the codes 14 (ANSI text), 27 (8-bit
// text), 52 (UTF-16), 58 (UTF-8), 26 (RTF), 47 (semicolon table), 48 (tab table) and 15 (the
// clipboard), and as the seven legacy word-processor codes 1-7, each written into its own file
// and delivered; the clipboard is read by a second
// process (this program started again), which writes CF_TEXT and the CF_LOCALE LANGID into a
// file. The engine's own text of the page goes beside them, and read_engine_exports.py reads
// every file natively with its independent reader and compares the words.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/output/converter_binding.h"
#include "app/output/converter_io.h"
#include "app/output/export_dispatch.h"
#include "app/output/export_tables.h"
#include "app/output/writer_adapters.h"
#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/delivery/clipboard_wait.h"
#include "app/shell/delivery/delivery.h"
#include "app/shell/runs/converter_host.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/start/startup.h"
#include "platform/imaging/page_saving.h"
#include "tools/zeljob_core.h"
#include "tools/zeljob_dll.h"

namespace {

// The second process: the clipboard's text and LANGID into the file named by the variable.
struct ClipboardReader {
  ClipboardReader() {
    const char* out = std::getenv("GLYPHORA_CLIPBOARD_OUT");
    if (!out) return;
    std::string text = "(the clipboard could not be opened)";
    uint32_t langid = 0;
    if (clipboard_open_waiting(nullptr)) {
      text = "(no CF_TEXT on the clipboard)";
      if (HANDLE t = GetClipboardData(CF_TEXT)) text = static_cast<const char*>(GlobalLock(t));
      if (HANDLE l = GetClipboardData(CF_LOCALE)) langid = *static_cast<const uint32_t*>(GlobalLock(l));
      CloseClipboard();
    }
    if (FILE* f = std::fopen(out, "wb")) {
      std::fprintf(f, "%u\n%s", static_cast<unsigned>(langid), text.c_str());
      std::fclose(f);
    }
    ExitProcess(0);
  }
} g_clipboard_reader;

// The engine library's entry points, looked up by name.
using InitFn = EngineInstance*(ZEL_CALL*)(ProgressCallback, const char*, StringCallback, ErrorCallback, void*);
using UpsetFn = int32_t(ZEL_CALL*)(EngineInstance*);
using DoOcrFn = int32_t(ZEL_CALL*)(EngineInstance*, HGLOBAL);
DoOcrFn g_do_ocr = nullptr;
std::vector<uint16_t> g_words;  // the page's result block, as the run left it

int32_t ocr_kept(EngineInstance* ins, std::vector<uint16_t>* words) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
  const int32_t r = block ? g_do_ocr(ins, block) : -1;
  if (r == 0)
    if (const auto* w = static_cast<const uint16_t*>(GlobalLock(block))) {
      words->assign(w, w + GlobalSize(block) / 2);
      GlobalUnlock(block);
    }
  if (block) GlobalFree(block);
  g_words = *words;
  return r;
}

using zeljob::dll_entry;

int g_releases = 0;
void count_release(void*) { ++g_releases; }


std::string g_out;
int32_t(ZEL_CALL* g_free_coords)(void) = nullptr;
EngineReadOne g_read_one = nullptr;
EngineReadCoords g_read_coords = nullptr;
ClipboardBlock g_clip;
int g_exported = 0;

// The converter's codes through the stand-in "brisolt.dll" (in the program folder the test
// names): RTF, HTML (34 and 35 gathered by the flush, 36 directly) and the page-description XML
// with its page image; every code writes its file, fails nothing and shows no box.
const int32_t kConverterCodes[] = {28, 29, 30, 34, 35, 36, 40, 41, 42, 43, 44, 45, 50, 51, 55, 56, 57};
int g_converted = 0;

std::string read_text(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// A fresh one-page job of `code` in `language` writing `temp_output` (deleted first).
void fresh_job(int32_t code, int32_t language, const std::string& temp_output) {
  DeleteFileA(temp_output.c_str());
  g_export_job = ExportJob{};
  g_export_job.output_code = g_export_job.settings_format = code;
  g_export_job.language = language;
  g_export_job.temp_output_path = temp_output;
  g_export_job.page_count = 1;
  exp_job_take_page(&g_export_job);  // as the run gives it the current page
}

// One page of `code` into `file` through the converter in `folder` with the test script
// `script`: the job's error afterwards.
int32_t converter_page(const char* folder, const char* script, int32_t code, const std::string& file, int32_t page = 0,
                       int32_t pages = 1) {
  std::snprintf(g_program_dir, sizeof g_program_dir, "%s\\", folder);
  SetEnvironmentVariableA("BRISOLT_SCRIPT", script);
  g_export_job.output_code = g_export_job.settings_format = code;
  g_export_job.language = 1;
  g_export_job.temp_output_path = file;
  g_export_job.current_page = page;
  g_export_job.page_count = pages;
  if (page == 0) g_last_error = 0, g_export_job.char_total = 0;
  ui_clear_gated_boxes();
  const ResultBlock block{g_words.data(), static_cast<uint32_t>(g_words.size()), count_release, nullptr};
  EXPECT_EQ(exp_export_page(block, &g_clip), 0) << code;
  SetEnvironmentVariableA("BRISOLT_SCRIPT", nullptr);
  return g_last_error;
}

// A missing library or entry point and the scripted failures fail the page with the job's
// error and no box in a batch run; a two-page HTML export of an automation job makes one
// converter, pages 0 and 1 of 2, one flush and one close.
void converter_failures_and_html_pages() {
  const std::string out = g_out + "\\fail.rtf", log = g_out + "\\brisolt.log";
  struct Case {
    const char* folder;
    const char* script;
    int32_t error;
  } cases[] = {
      {GLYPHORA_BRISOLT_DIR "\\..\\nowhere", "", 34},
      {GLYPHORA_BRISOLT_DIR "\\..\\brisolt_noflush", "", 34},
      {GLYPHORA_BRISOLT_DIR, "fail-process", 34},
      {GLYPHORA_BRISOLT_DIR, "fail-write", 36},
  };
  for (const Case& c : cases) {
    DeleteFileA(out.c_str());
    EXPECT_EQ(converter_page(c.folder, c.script, 28, out), c.error) << c.folder << " " << c.script;
    EXPECT_EQ(g_export_job.char_total, 0) << c.script;
    EXPECT_TRUE(ui_gated_boxes().empty()) << c.script;
  }
  // The converter's error callback reaches the program's error reporter.
  EXPECT_EQ(converter_page(GLYPHORA_BRISOLT_DIR, "report-error", 28, out), 0);
  EXPECT_GT(g_export_job.char_total, 0);

  DeleteFileA(log.c_str());
  const std::string html = g_out + "\\two_pages.htm";
  g_converter_job = ConverterJob{};
  g_converter_job.html_folder = g_out + "\\html_two";
  CreateDirectoryA(g_converter_job.html_folder.c_str(), nullptr);
  std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", html.c_str());
  // An automation job of two pages, one run each: the job's page index and the announcement of
  // more pages.
  for (int32_t p = 0; p < 2; ++p) {
    g_converter_job.job_page_index = p;
    g_converter_job.job_more_pages = p == 0;
    EXPECT_EQ(converter_page(GLYPHORA_BRISOLT_DIR, "", 34, g_out + "\\two.tmp", 0, 1), 0);
  }
  exp_deliver(&g_clip);
  EXPECT_EQ(g_last_error, 0);
  const std::string calls = read_text(log);
  auto count = [&calls](const char* what) {
    size_t n = 0;
    for (size_t at = calls.find(what); at != std::string::npos; at = calls.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Format_InitAPI"), 1u) << calls;
  EXPECT_EQ(count("SetParam 28 0\n"), 1u);
  EXPECT_EQ(count("SetParam 28 1\n"), 1u);
  EXPECT_EQ(count("SetParam 29 2\n"), 2u);
  EXPECT_EQ(count("Format_Html_Flush"), 1u);
  EXPECT_EQ(count("Format_CloseAPI"), 1u);
  EXPECT_EQ(count("<div class=\"page\">"), 0u);
  EXPECT_EQ(std::string(read_text(html)).find("<div class=\"page\">") != std::string::npos, true);
  // A refused flush: the output cannot be written.
  g_converter_job.job_page_index = 0;
  converter_page(GLYPHORA_BRISOLT_DIR, "", 34, g_out + "\\two.tmp", 0, 1);
  SetEnvironmentVariableA("BRISOLT_SCRIPT", "fail-flush");
  exp_deliver(&g_clip);
  SetEnvironmentVariableA("BRISOLT_SCRIPT", nullptr);
  EXPECT_EQ(g_last_error, 36);
}

// The PDF kinds (53 text, 54 image and text) over two pages in append mode: the first page
// makes the file, the second is appended to it; read natively afterwards.
void converter_pdf_pages() {
  for (int32_t code : {53, 54}) {
    const std::string file = g_out + "\\conv" + std::to_string(code) + ".pdf";
    DeleteFileA(file.c_str());
    g_export_job = ExportJob{};
    g_export_job.write_mode = kWriteAppend;
    g_converter_job = ConverterJob{};
    std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", file.c_str());
    for (int32_t p = 0; p < 2; ++p) {
      EXPECT_EQ(converter_page(GLYPHORA_BRISOLT_DIR, "", code, file, p, 2), 0) << code;
      for (const GatedBox& b : ui_gated_boxes()) ADD_FAILURE() << "code " << code << ": " << b.text;
    }
    EXPECT_GT(g_export_job.char_total, 0) << code;
    ++g_converted;
  }
}

// A Korean page of two words, made up: the readers give Hangul for its four elements. The
// Hangeul RTF codes 59-61 write it (code page 949); read natively afterwards.
int32_t ZEL_CALL hangul_read_one(int32_t element, UCOD* text) {
  static const UCOD kHangul[] = {0xD55C, 0xAE00, 0xBB38, 0xC11C};  // the two words' syllables
  if (element < 0 || element > 3) return -1;
  text[0] = kHangul[element], text[1] = 0;
  return 1;
}
int32_t ZEL_CALL hangul_read_coords(int32_t element, int16_t* box) {
  const int16_t x = int16_t(100 + 60 * element);
  box[0] = x, box[1] = 100, box[2] = int16_t(x + 50), box[3] = 150;
  return 0;
}
void converter_korean_stream() {
  exp_set_converter_readers({hangul_read_one, hangul_read_coords});
  std::vector<uint16_t> words = {7, 7, 0x9600, 0, 1, 0x81FE, 2, 3, 0x8100};
  for (int32_t code : {59, 60, 61}) {
    const std::string file = g_out + "\\korean" + std::to_string(code) + ".rtf";
    fresh_job(code, 55, file);
    g_converter_job = ConverterJob{};
    ui_clear_gated_boxes();
    g_last_error = 0;
    const ResultBlock block{words.data(), static_cast<uint32_t>(words.size()), count_release, nullptr};
    EXPECT_EQ(exp_export_page(block, &g_clip), 0) << code;
    EXPECT_EQ(g_last_error, 0) << code;
    EXPECT_GT(g_export_job.char_total, 0) << code;
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  }
  exp_set_converter_readers({g_read_one, g_read_coords});
}

// The page's stream with a zone's words added.
std::vector<uint16_t> words_with_zone(std::initializer_list<uint16_t> zone) {
  std::vector<uint16_t> words = g_words;
  words.insert(words.end(), zone);
  words[0] = uint16_t(words.size() - 2);
  return words;
}

// A picture zone added to the page's stream (a rectangle given by its two horizontal edges):
// with pictures asked for, the HTML document holds it as a PNG the program cut from the page
// (a bilevel page: the one-bit PNG of HTML documents).
void converter_picture_zone() {
  KitBitmap page{};
  ASSERT_EQ(kit_load(GLYPHORA_EXPORT_PAGE, &page, 0, kKitRgb, 1), kKitOk);
  static KitBitmap* s_page = nullptr;
  s_page = &page;
  IsaveHost host;
  host.page_count = 1;
  host.current = 0;
  host.page = [](int32_t) {
    IsavePage p;
    p.source = s_page;
    return p;
  };
  host.job.output_code = 35;
  isave_set_host(&host);
  std::vector<uint16_t> words = words_with_zone({0x96FF, 0x9B01, 0xA306, 0x8000 | 200, 0x8000 | 800, 0x8000 | 300,
                                                 0x8000 | 800, 0x8000 | 200, 0x8000 | 600});
  const std::string file = g_out + "\\picture35.htm";
  DeleteFileA(file.c_str());
  fresh_job(35, 1, g_out + "\\picture35.tmp");  // retained layout: pictures allowed
  g_export_job.include_graphics = 1;
  g_converter_job = ConverterJob{};
  g_converter_job.html_folder = g_out + "\\html_picture";
  CreateDirectoryA(g_converter_job.html_folder.c_str(), nullptr);
  std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", file.c_str());
  g_last_error = 0;
  const ResultBlock block{words.data(), static_cast<uint32_t>(words.size()), count_release, nullptr};
  EXPECT_EQ(exp_export_page(block, &g_clip), 0);
  exp_deliver(&g_clip);
  EXPECT_EQ(g_last_error, 0);
  const std::string html = read_text(file);
  EXPECT_NE(html.find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos) << html.substr(0, 300);
  EXPECT_NE(html.find("width=\"601\" height=\"301\""), std::string::npos);
  isave_set_host(nullptr);
  kit_free(&page);
}

// The program's own RTF of the page with a picture zone added, pictures asked for: the
// writer takes the page image the run hands to the job (its paper and the picture's bits).
void rtf_picture_zone() {
  // A picture zone of the page's layout: its box (x 200-800, y 300-600) and the picture type.
  std::vector<uint16_t> words = words_with_zone({0x96FF, 0xA204, 200, 300, 800, 600, 0x9B01});
  const std::string file = g_out + "\\picture37.rtf";
  fresh_job(37, 1, file);
  ASSERT_EQ(exp_load_ucod_table(1), 0);
  g_export_path = file;
  if (FILE* f = std::fopen(file.c_str(), "wb")) std::fclose(f);  // the dispatcher makes the file
  g_last_error = 0;
  EXPECT_GT(exp_write_rtf(words.data(), uint32_t(words.size()), '~', false, 37, true, g_export_job.page_image), 0);
  EXPECT_EQ(g_last_error, 0);
  EXPECT_NE(read_text(file).find("{\\pict"), std::string::npos);
}

void export_through_converter() {
  std::snprintf(g_program_dir, sizeof g_program_dir, "%s", GLYPHORA_BRISOLT_DIR "\\");
  exp_install_converter_host();
  exp_set_converter_readers({g_read_one, g_read_coords});
  SetEnvironmentVariableA("BRISOLT_LOG", (g_out + "\\brisolt.log").c_str());
  DeleteFileA((g_out + "\\brisolt.log").c_str());
  for (int32_t code : kConverterCodes) {
    const bool html_pages = code == 34 || code == 35;
    const std::string ext = code >= 34 && code <= 36 ? ".htm" : code >= 55 ? ".xml" : ".rtf";
    const std::string file = g_out + "\\conv" + std::to_string(code) + ext;
    DeleteFileA(file.c_str());
    fresh_job(code, 1, html_pages ? g_out + "\\conv" + std::to_string(code) + ".tmp" : file);
    g_converter_job = ConverterJob{};
    g_converter_job.html_folder = g_out + "\\html" + std::to_string(code);
    CreateDirectoryA(g_converter_job.html_folder.c_str(), nullptr);
    std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", file.c_str());
    ui_clear_gated_boxes();
    g_last_error = 0;
    g_releases = 0;
    const ResultBlock block{g_words.data(), static_cast<uint32_t>(g_words.size()), count_release, nullptr};
    EXPECT_EQ(exp_export_page(block, &g_clip), 0) << code;
    EXPECT_EQ(g_releases, 1) << code;
    EXPECT_GT(g_export_job.char_total, 0) << code;
    // Word 97 documents (43-45) are the word processor's to save; their RTF is the converter's.
    if (code < 43 || code > 45) exp_deliver(&g_clip);
    EXPECT_EQ(g_last_error, 0) << code;
    for (const GatedBox& b : ui_gated_boxes()) ADD_FAILURE() << "code " << code << ": " << b.text;
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
    ++g_converted;
  }
  converter_failures_and_html_pages();
  converter_pdf_pages();
  converter_korean_stream();
  converter_picture_zone();
  exp_set_converter_readers({});
  SetEnvironmentVariableA("BRISOLT_LOG", nullptr);
}

// The exports run where the program runs them: after the run, between the preparation of the
// engine's readers and their release (the engine's free_coords, called by the run).
int32_t ZEL_CALL export_then_free() {
  exp_set_engine_readers(g_read_one, g_read_coords);
  exp_install_shell_writers();
  g_settings_record.ocr_language = 1;
  g_settings_record.include_graphics = 0;  // pictures where a step asks for them
  g_main_window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (int32_t code : {14, 27, 52, 58, 26, 47, 48, 15, 1, 2, 3, 4, 5, 6, 7}) {
    const std::string file = g_out + "\\code" + std::to_string(code) + ".out";
    fresh_job(code, 1, file);
    g_batch_mode = 1;  // no summary box to answer
    g_auto_flags = 0;
    g_releases = 0;
    ui_clear_gated_boxes();
    g_last_error = 0;
    const ResultBlock block{g_words.data(), static_cast<uint32_t>(g_words.size()), count_release, nullptr};
    EXPECT_EQ(exp_export_page(block, &g_clip), 0) << code;
    EXPECT_EQ(g_releases, 1) << code;
    // Nothing fails the job but DCA's refusal of a page wider than 75 columns (the corpus page
    // is): a warning (withheld, nobody answers), no characters counted and the job's error 34.
    EXPECT_EQ(g_export_job.char_total > 0, code != 7) << code;
    EXPECT_EQ(g_last_error, code == 7 ? kJobErrorFormat : 0) << code;
    for (const GatedBox& b : ui_gated_boxes())
      if (!(code == 7 && b.text.find("1400:40:3725") != std::string::npos))
        ADD_FAILURE() << "code " << code << ": " << b.text;
    std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", file.c_str());
    exp_deliver(&g_clip);
    ++g_exported;
  }
  rtf_picture_zone();
  export_through_converter();
  g_batch_mode = 0;
  exp_set_engine_readers(nullptr, nullptr);
  return g_free_coords();
}

TEST(EngineExport, CorpusPageThroughTheDispatcherAndDelivery) {
  const std::string page_path = GLYPHORA_EXPORT_PAGE, out = GLYPHORA_EXPORT_DIR;
  CreateDirectoryA(out.substr(0, out.rfind('/')).c_str(), nullptr);
  CreateDirectoryA(out.c_str(), nullptr);
  HMODULE dll = LoadLibraryA("zelcore.dll");
  ASSERT_NE(dll, nullptr);
  zeljob::Engine e;
  ASSERT_TRUE(zeljob::bind_engine_dll(dll, &e));
  g_free_coords = e.free_coords;
  e.free_coords = export_then_free;
  g_read_one = e.read_one;
  g_read_coords = dll_entry<EngineReadCoords>(dll, "zel6_read_coordinates");
  g_out = out;
  auto init = dll_entry<InitFn>(dll, "zel7_init");
  auto upset = dll_entry<UpsetFn>(dll, "zel7_upset");
  g_do_ocr = dll_entry<DoOcrFn>(dll, "do_ocr");
  e.ocr = ocr_kept;
  ASSERT_TRUE(g_read_coords && init && upset && g_do_ocr);
  char folder[MAX_PATH];
  GetModuleFileNameA(dll, folder, sizeof folder);
  *(std::strrchr(folder, '\\') + 1) = 0;
  e.ins = init(nullptr, folder, nullptr, zeljob::engine_report, nullptr);
  ASSERT_NE(e.ins, nullptr);

  zeljob::Options o;
  o.page = page_path;
  o.quiet = true;
  zeljob::PageImage page;
  std::string message, text;
  ASSERT_TRUE(zeljob::read_page(page_path, 0, &page, &message)) << message;
  ASSERT_TRUE(zeljob::binarise_page(&page));
  // The current page bitmap, whose image the XML export saves beside its document.
  g_page_bitmap = pbm_create(page.resolution, page.width, page.rows, 0);
  ASSERT_NE(g_page_bitmap, nullptr);
  for (int32_t r = 0; r < page.rows; ++r) pbm_put_row(g_page_bitmap, r, &page.data[size_t(r) * page.stride]);
  ASSERT_EQ(zeljob::recognise(e, o, &page, &text, &message), zeljob::kExitOk) << message;
  ASSERT_GT(g_words.size(), 2u);
  if (FILE* f = std::fopen((out + "\\engine.txt").c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  upset(e.ins);
  FreeLibrary(dll);
  pbm_destroy(g_page_bitmap);
  g_page_bitmap = nullptr;
  ASSERT_EQ(g_exported, 15);
  EXPECT_EQ(g_converted, int(sizeof kConverterCodes / sizeof kConverterCodes[0]) + 2);

  // The second process reads the clipboard while this one still owns it.
  const std::string clip_file = out + "\\clipboard.out";
  DeleteFileA(clip_file.c_str());
  SetEnvironmentVariableA("GLYPHORA_CLIPBOARD_OUT", clip_file.c_str());
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string command = std::string("\"") + self + "\"";
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  SetEnvironmentVariableA("GLYPHORA_CLIPBOARD_OUT", nullptr);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  clip_free(&g_clip);
  DestroyWindow(g_main_window);
  g_main_window = nullptr;
  FILE* f = std::fopen(clip_file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned langid = 0;
  EXPECT_EQ(std::fscanf(f, "%u", &langid), 1);
  char head[120] = {};
  std::fgets(head, sizeof head, f), std::fgets(head, sizeof head, f);  // the text's first line
  std::fclose(f);
  EXPECT_EQ(langid, 1033u) << "the clipboard's text begins: " << head;
}

}  // namespace
