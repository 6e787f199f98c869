// The main job's portable part, shared by zeljob.exe (the engine as zelcore.dll under Wine)
// and the native zeljob (the engine's libraries linked in): the command line and language
// names, reading a page image into the form the engine takes, one recognition run through
// the engine's entry points (language, page, zones by automatic zoning or the whole page,
// run, result readers), the result stream turned into UTF-8 text, and writing that text
// whole. Both programs run exactly this road, so they give the same text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_types.h"

struct EngineInstance;

namespace zeljob {

struct Options {
  std::string page;
  std::string output;  // empty or "-": standard output
  int32_t language = 1;  // the engine's language number (1 English)
  int32_t resolution = 0;  // dots per inch for files that carry none (0: 300)
  bool quiet = false;      // no progress on standard error
};

// Parses "zeljob [-l LANG] [-r DPI] [-q] PAGE [OUTPUT]". True, or false with a message.
bool parse_args(int argc, char** argv, Options* o, std::string* message);
extern const char* const kUsage;

// The engine's language number of a name: the engine's own three-letter code ("grm"),
// the usual ISO 639-2 code ("deu", "ger"), its two-letter form ("de"), the English name
// ("german", any case) or the number itself. -1 when none fits.
int32_t language_number(const std::string& name);
// The English name of a language number ("German"), or "language N".
std::string language_label(int32_t number);

// A page as the engine takes it: bilevel (kind 0: one bit a pixel, 1 black, bit 7 leftmost,
// rows padded to 4 bytes) or grey (kind 1: a byte a pixel, 0 black) or colour (kind 3: red,
// green, blue bytes; binarise_page turns them bilevel before the engine gets them).
struct PageImage {
  int32_t kind = 0;
  int32_t width = 0, rows = 0, stride = 0, resolution = 300;
  bool resolution_stated = false;  // by the file or -r, not the default
  bool colour = false;             // read in colour (kind 1: its rows hold the colour's grey)
  std::vector<uint8_t> data;
};

// Reads a TIFF, BMP, PCX or Sun raster file (bilevel through the raster reader; grey and
// colour TIFF, BMP and PCX through the imaging kit), a PBM, PGM or PPM file (plain or raw),
// or a PNG or JPEG file (through the imaging kit). True, or false with the reason in *message.
bool read_page(const std::string& path, int32_t default_resolution, PageImage* page, std::string* message);

// Makes the page ready in place through the page preparation every road shares
// (engine/bits/page_ready.h): bilevel, small text enlarged and the resolution following, a
// resolution the file does not state judged from the text. False when memory runs out.
bool binarise_page(PageImage* page);

// The command line parsed and the page read, with a note of the page on standard error:
// kExitOk, or the exit code after one line (and the usage) on standard error.
int prepare(int argc, char** argv, Options* o, PageImage* page);

// The engine's entry points the run calls; `ocr` runs do_ocr into the caller's memory and
// hands back the result stream's words (count, second value, then the items).
struct Engine {
  EngineInstance* ins = nullptr;
  int32_t(ZEL_CALL* set_param)(EngineInstance*, ...) = nullptr;
  int32_t(ZEL_CALL* set_language)(EngineInstance*, int32_t) = nullptr;
  int32_t(ZEL_CALL* do_zones)(EngineInstance*) = nullptr;
  int32_t(ZEL_CALL* prep_coords)(void) = nullptr;
  int32_t(ZEL_CALL* read_one)(int32_t, UCOD*) = nullptr;
  int32_t(ZEL_CALL* free_coords)(void) = nullptr;
  int32_t (*ocr)(EngineInstance* ins, std::vector<uint16_t>* words) = nullptr;
};

// Exit codes of the main job.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the engine or the output failed
constexpr int kExitUsage = 2;    // bad command line, unknown language, unreadable page
constexpr int kExitNoText = 3;   // the page was read but no text was found

// The recognition run of one page: language, page, zones, run, text. kExitOk with *text
// filled, or another exit code with the reason in *message. Stage notes go to standard
// error unless quiet.
// The page may be turned upright by the run (from upside down or from either side).
int recognise(const Engine& e, const Options& o, PageImage* page, std::string* text, std::string* message);

// Turns the page clockwise by the given number of quarter turns (1 to 3).
void turn_page(PageImage* page, int32_t quarters);

// The text of a result stream's items (the words after the count and the second value).
std::string stream_text(const uint16_t* words, size_t n, int32_t(ZEL_CALL* read_one)(int32_t, UCOD*));

// Delivers the text: to standard output when o.output is empty, else written whole through
// write_whole. kExitOk, or kExitFailed with the reason in *message.
int deliver(const Options& o, const std::string& text, bool (*replace)(const char* from, const char* to),
            std::string* message);

// Writes text to path through a temporary file beside it that `replace` moves over the path
// (std::rename cannot replace a file on Windows); nothing is left behind on failure.
bool write_whole(const std::string& path, const std::string& text, bool (*replace)(const char* from, const char* to));

// The error callback of the engine: one line on standard error.
int32_t ZEL_CALL engine_report(int32_t module, int32_t severity, int32_t code);

// The progress callback of the engine: a note on standard error every tenth of the rows.
int32_t ZEL_CALL progress_note(int32_t kind, int32_t done, int32_t total);
void set_progress_quiet(bool quiet);

}  // namespace zeljob
