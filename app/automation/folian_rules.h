// The rules of the automation engine object that need no COM: the codes it answers, the map
// from a client's output format and layout to the program's output code, the checks of a
// page's and a document's parameters, and the progress arithmetic of a run (phase weights and
// bases, the percentage of the whole page, the never-falling value and the one-report-a-second
// throttle on a clock the caller supplies). The COM class (app/shell/automation/folian_engine.cpp) stores
// what these functions accept and reports what they answer.
#pragma once
#include <cstdint>
#include <string>

namespace folian {

// The client's error codes (FolianDefinitionLib's ERROR_FOLIAN) that the object itself decides.
enum Error : int32_t {
  kNone = 0,
  kInvalidInputPath = 4,
  kInvalidResolution = 7,
  kInvalidLanguage = 13,
  kInvalidDirection = 14,
  kInvalidLayout = 15,
  kInvalidFormat = 16,
  kInvalidOutputPath = 17,
  kInitialization = 19,
  kOcrInternal = 28,
  kOutOfMemory = 35,
  kOutputWriteFail = 36,
  kCancelled = 37,
};

// OUTPUT_FILE_FORMAT, OUTPUT_LAYOUT_OR_TYPE and TEXT_DIRECTION values the rules look at.
enum : int32_t { kFormatRtf = 0, kFormatHtm = 1, kFormatTxt = 2, kFormatPdf = 3, kFormatTqd = 4, kFormatTqpdf = 5 };
enum : int32_t { kLayoutFlow = 0, kLayoutFrame = 1, kLayoutTextBody = 3, kLayoutNotApplicable = 7 };
enum : int32_t { kDirUnknown = 0, kDirLeftToRight = 1, kDirRightToLeft = 2, kDirTopToBottom = 3 };

constexpr int32_t kLanguageArabic = 58;
constexpr int32_t kLastLanguage = 68;  // the automation list covers 1 to 68
constexpr uint32_t kReportIntervalMs = 1000;  // at most one progress report a second
constexpr int32_t kBuildNumber = 2397;

// The program's output code for a format and layout: 0 with *code set, else 15 (a layout the
// format has no row for) or 16 (a format the object does not write); *code is left as it was.
int32_t output_code(int32_t format, int32_t layout, int32_t* code);

// The text direction against the language and the document's output code: 0, 14 or 16.
int32_t check_direction(int32_t language, int32_t output_code, int32_t direction);

// A language number the program can recognise: 1 to 68 and has_data; else 13.
int32_t check_language(int32_t language, bool has_data);

// Paths the pipeline takes into its settings fields of `capacity` bytes (terminator included).
// The input: 0, or 4 for an empty, over-long or missing file. The output: 0, or 17 for an
// empty or over-long path or a folder that does not exist.
int32_t check_input_path(const std::string& ansi, size_t capacity, bool file_exists);
int32_t check_output_path(const std::string& ansi, size_t capacity, bool folder_exists);
// The folder part of a path (up to its last '\\' or '/'), empty for a bare name.
std::string folder_of(const std::string& path);

// Progress phases 1 to 12 (FOLIAN_PROGRESS_PHASE).
constexpr int32_t kPhases = 13;
struct PhaseTable {
  int32_t weight[kPhases] = {};
  int32_t base[kPhases] = {};
  int32_t total = 0;  // the counted weights: 170 to 250
};
// The weights of a run: deskew phases 2 and 3 counted with automatic deskew, orientation
// detection (5) with an unknown direction, orientation rotation (6) unless left to right.
PhaseTable phase_weights(bool auto_deskew, int32_t direction);

// One run's progress: the phase and step the pipeline entered, the last value reported (-1
// before the first), the tick of the last report (0: the next one goes out at once) and the
// closing mark.
struct Progress {
  int32_t phase = 0, step = 0;
  int32_t last = -1;
  uint32_t last_tick = 0;
  bool final = false;
};
// The percentage of the whole page now: the phase's base plus its share, over the total,
// at most 99 until the closing report, which is 100.
int32_t percent_now(const Progress& p, const PhaseTable& t);
// The value to report at tick `now`, or -1 when nothing goes out (unchanged, or within a
// second of the last report). A value below the last one is raised to it; the state keeps the
// new last value and, when a report is due, its tick.
int32_t report_due(Progress* p, const PhaseTable& t, uint32_t now);

}  // namespace folian
