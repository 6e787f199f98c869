// The component's fixed tables and small rules, free of any platform: the values of the shared
// enumerations it tests, the log texts of the 38 error codes, the names of the parameter
// listing, the adjustment of the layout by output format, the extension check of the output
// path, the formatter's bit depth, the mapping of a failing formatter result to an error code,
// and the two progress sinks' percentage arithmetic. Each is a plain function of its inputs so
// the component and its tests share one definition.
#pragma once
#include <cstdint>
#include <string>

namespace fnc {

using HResult = int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;
constexpr HResult kFail = int32_t(0x80004005u);

// Values of the shared enumerations the component looks at.
enum OutputFormat : int32_t { kRtf = 0, kHtm = 1, kTxt = 2, kPdf = 3, kTqd = 4, kTqpdf = 5 };
enum Layout : int32_t {
  kFlow = 0, kFrame = 1, kTrueLayout = 2, kTextBody = 3,
  kSearchable = 4, kNonSearchable = 5, kTrueText = 6, kNotApplicable = 7
};
constexpr int32_t kDecompIsPhoto = 1;
constexpr int32_t kPhaseOutputFormating = 11;

enum ErrorCode : int32_t {
  kNone = 0,
  kInvalidOutputFileFormat = 16,
  kInvalidOutputFileFullPath = 17,
  kEngineFileMissing = 18,
  kTqpdfInternal = 26,
  kOutOfMemory = 35,
  kOutputFileWriteFail = 36,
  kCancel = 37,
};

// The log text of an error code; codes outside 0..37 (a client may write any) get "code N".
std::string error_text(int32_t code);

// The parameter listing's name of a value, or the value's number where the table has none.
enum class Table { InputFormat, BitDepth, Rotation, Boolean, Decomposition, Region, Direction, OutputFormat, Layout, Language };
std::string value_name(Table table, int32_t value);

// The output layout after its adjustment by format; `decomposition` may become 1 (photo).
int32_t adjusted_layout(int32_t format, int32_t layout, int32_t* decomposition);

// The output path with the format's extension appended when its last four characters are not
// that extension in either case.
std::string with_format_extension(const std::string& path, int32_t format);

// The formatter's page depth in bits for the page and output bit depths.
int32_t formatter_bit_depth(int32_t output_bitdepth, int32_t input_bitdepth);

// The error code of a failing formatter result: by its low 16 bits, 35, 36 or 26.
int32_t formatter_failure_code(HResult hr);

// The percentage relayed to the client for an engine progress, and the page-done flag.
int32_t engine_percentage(int32_t format, int32_t percentage);
int32_t engine_page_done(int32_t format, int32_t page_done);
// The percentage relayed for a formatter progress (phase 11), and the page-done flag.
int32_t formatter_percentage(int32_t percentage);
int32_t formatter_page_done(int32_t percentage);

}  // namespace fnc
