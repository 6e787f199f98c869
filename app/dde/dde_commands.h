// The DDE command language of the running program, apart from the DDE library: the
// normalisation of a command text (blanks around brackets, parentheses and commas dropped),
// the match against the 46 command words (the whole word, any case), and the arguments each
// command takes (numbers, switches, file names in their three forms, the text format's old
// codes, the output mode). The shell carries the parsed request out; everything here is plain
// text work, so the native tests and the fuzz target run it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The commands in their matching order.
enum class DdeCmd : int32_t {
  kEndApplication, kNewDocument, kScanMultipage, kGotoPage, kDotMatrix, kPitch, kDoZones, kScan, kOcr,
  kScanOcr, kMinimize, kRotate90, kRotate180, kRotate270, kTest, kRestore, kLanguageOcr, kLanguageMenu,
  kFmtGraph, kFmtText, kOutput, kDoDeskew, kAutoOrientation, kPdfParams, kPageDeskew, kQfactorJpeg,
  kSaveimgMulti, kSaveimgCurrent, kSaveimg, kDico, kLayout, kLoadConfig, kStatusFileLog, kSaveConfig,
  kSaveWdw, kTiffScan, kInput, kDelimitor, kIncludeGraphics, kDisplayProgress, kToolbar, kPageAnalysis,
  kInterLearn, kEnableUserCloseApp, kDisableWngNoWindow, kViewAfterScan,
  kCount
};
constexpr int32_t kDdeCommandCount = int32_t(DdeCmd::kCount);

// Answers of an execute transaction.
constexpr uint32_t kDdeDone = 0x8000, kDdeFailed = 255, kDdeNotProcessed = 0;
constexpr size_t kDdeMaxText = 132;  // the longest text an execute may carry, its NUL included
constexpr size_t kDdeRawCopy = 298;  // the raw copy kept for file names

// The command word ("[SCAN]") of a command; null for kCount.
const char* dde_command_word(DdeCmd cmd);
// True for a command that writes a file where its argument says (such paths are checked).
bool dde_command_writes_file(DdeCmd cmd);

// Blanks at both ends and around '(' ')' ',' '[' ']' dropped; blanks between words kept.
std::string dde_tokenise(const std::string& text);
// The command whose whole word the normalised text holds: a command without arguments must be
// the whole text, one with arguments must begin it; kCount when none (not processed).
DdeCmd dde_match(const std::string& normalised);

// "ON" 1, "OFF" 0, '1' 1, '0' 0 (at the start, any case), else -1.
int32_t dde_parse_on_off(const std::string& text);

// [FMTTEXT]'s older format numbers: unless the recognition language is Arabic or Hebrew, 0 -> 27,
// 13 -> 30, 16 -> 47, 17 -> 46, 19 -> 47, 20 and 21 -> 28 (graphics on), 25 -> 29, 26 -> 30,
// 37 and 38 -> 41, 39 -> 42; other numbers stay.
int32_t dde_translate_text_format(int32_t code, bool rtl_language, bool* graphics_on);

// A parsed command. `ok` false: not processed (answer 0). Fields not used by a command keep
// their defaults; a missing number or switch is -3.
struct DdeRequest {
  DdeCmd cmd = DdeCmd::kCount;
  bool ok = false;
  int32_t number = -3;           // the first number (page, language, code, quality, separator)
  int32_t switch1 = -3, switch2 = -3;
  int32_t mode = 0;              // [OUTPUT] 5569 new / 5570 append; [DICO] 5569/5570/5571;
                                 // [PITCH] 5535/5536/5537; [DOTMATRIX] 5563/5565
  std::string file;              // a file argument as given (completed to a full path by the shell)
  bool scanner = false;          // [INPUT](SCANNER)
  bool default_layout = false;   // [LAYOUT](DEFAULT)
  bool graphics_on = false;      // [FMTTEXT]: an old code that turns graphics on
};

// Normalises, matches and reads the arguments of one command text (as received, without its
// NUL). `rtl_language`: the recognition language is Arabic or Hebrew ([FMTTEXT]).
DdeRequest dde_parse(const std::string& text, bool rtl_language);

// RCDATA 131, the picture formats: a 16-bit count, then 10-byte records (catalog id, extension
// of 6 bytes, writer code), little-endian. True when `code` is one of the counted records.
bool dde_picture_format_listed(const uint8_t* resource, size_t size, int32_t code);

// A full local path ("C:\..." after completion, no "." or ".." parts) inside one of the
// folders (each a full path, with or without a final separator); compared without case.
bool dde_path_inside(const std::string& full_path, const std::string& folder);
bool dde_path_is_full_local(const std::string& path);
