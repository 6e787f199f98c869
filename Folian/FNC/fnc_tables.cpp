// The component's tables and small rules (see fnc_tables.h): arrays indexed by value, with the
// value's number standing in where an array ends, and integer arithmetic as the sinks relay it.
#include "Folian/FNC/fnc_tables.h"

#include <cctype>
#include <iterator>

namespace fnc {
namespace {

// The position is the error code, so an entry inserted in the middle would shift the text of each
// later code. The size check below catches a changed count, but not two texts that were swapped.
const char* const kErrorTexts[] = {
    "No Error", "Unknown Error", "InvalidFolianParameters", "InvalidInputFileFormat", "InvalidInputFileFullPath",
    "ImageFileReadFail", "InvalidInputImageContent", "InvalidInputInputImageResolution", "InvalidInputImageBitdepth",
    "InvalidRTFandHTML_PhotoRegionOutputResolution", "InvalidRTFandHTML_PhotoRegionOutputBitdepth",
    "InvalidTQPDF_ImageLayerOutputResolution", "InvalidTQPDF_ImageLayerOutputBitdepth", "InvalidOCRlanguageID",
    "InvalidTextDirection", "InvalidLayoutModeForFormat", "InvalidOutputFileFormat", "InvalidOutputFileFileFullPath",
    "FolianEngineFileMissing", "Error Initialization", "Error PagewiseRotation", "Error PagewiseDeskew",
    "Error PagewiseDenoise", "Error PageDecomposition", "Error TextRegionProcessing", "Error FolianComponent_Internal",
    "Error TQPDF_Internal", "Error FolianEngine_Internal", "Error OCR_Internal", "Error TextFormatting",
    "Error TableRegionProcessing", "Error PhotoRegionProcessing", "Error GenerateTQdataFiles",
    "Error UpdateInternalDataStructureFromTQdataFiles", "Error GenerateOutputFormat", "OutOfMemoryOrSystemResource",
    "OutputFileWriteFail", "Client CancelFolianXform"};
static_assert(std::size(kErrorTexts) == 38, "codes 0 to 37");

const char* const kInputFormats[] = {"TIF", "BMP", "JPG", "PCX"};
const char* const kBitDepths[] = {"SameAsInputImage", "1BitBlackAndWhite", "8BitGrayScale", "24BitRGB"};
const char* const kRotations[] = {"Auto", "None", "CW90", "CW180", "CCW90"};
const char* const kBooleans[] = {"No", "Yes"};
const char* const kDecompositions[] = {"Auto", "IsPhoto", "IsText", "IsTable"};
const char* const kRegions[] = {"Select_All", "TextTableOnly", "PhotoOnly"};
const char* const kDirections[] = {"Unknown", "LeftToRight", "RightToLeft", "TopToBottom"};
const char* const kOutputFormats[] = {"RTF", "HTM", "TXT", "PDF", "TQD", "TQPDF"};
const char* const kLayouts[] = {"RTF_HTM_Flow", "RTF_HTM_Frame", "RTF_HTM_TrueLayout", "TXT_Body",
                                "PDF_Searchable", "PDF_NonSearchable", "PDF_TrueText", "NotApplicable"};
// Languages from 1: the constants' names without their common prefix.
const char* const kLanguages[] = {
    "ENGLISH_US", "GERMAN", "FRENCH", "SPANISH", "ITALIAN", "ENGLISH_UK", "SWEDISH", "DANISH",
    "NORWEGIAN", "DUTCH", "PORTUGUESE", "BRAZILIAN", "GALICIAN", "_14", "ICELANDIC", "_16", "GREEK",
    "CZECH", "HUNGARIAN", "POLISH", "ROMANIAN", "SLOVAK", "CROATIAN", "SERBIAN", "SLOVENIAN", "_26",
    "_27", "LUXEMB", "FINNISH", "TURKISH", "LATIN", "RUSSIAN", "BYELORUSSIAN", "UKRAINIAN",
    "MACEDONIAN", "BULGARIAN", "JAPANESE", "ESTONIAN", "LITHUANIAN", "LATVIAN", "AFRIKAANS", "ALBANIAN",
    "CATALAN", "IRISH_GAELIC", "SCOTTISH_GAELI", "BASQUE", "BRETON", "CORSE", "FRISIAN", "NYNORSK",
    "INDONESIAN", "MALAY", "SWAHILI", "TAGALOG", "KOREAN", "SCHINESE", "TCHINESE", "ARABIC", "QUECHA",
    "AYMARA", "FAROESE", "FRIULIAN", "GREENLANDIC", "_64", "HAITIAN_CREOLE", "RHAETO_ROMAN",
    "SARDINIAN", "KURDISH"};
// Entry i names language i + 1. The "_14", "_16", "_26", "_27" and "_64" entries hold places, so
// that the languages after them keep their numbers.
static_assert(std::size(kLanguages) == 68, "languages 1 to 68");

// The array length N is deduced from the table, so the range check follows a table that grows.
// Index and value are separate because the two differ for languages, and the fallback must print
// the number the client sent.
template <size_t N>
std::string pick(const char* const (&names)[N], int32_t index, int32_t value) {
  if (index >= 0 && index < int32_t(N)) return names[index];
  return std::to_string(value);
}

}  // namespace

std::string error_text(int32_t code) {
  // The check covers negative codes too: 36 gives "OutputFileWriteFail", while 38 gives "code 38"
  // and -1 gives "code -1".
  if (code >= 0 && code < int32_t(std::size(kErrorTexts))) return kErrorTexts[code];
  return "code " + std::to_string(code);
}

std::string value_name(Table table, int32_t value) {
  switch (table) {
    case Table::InputFormat: return pick(kInputFormats, value, value);
    case Table::BitDepth: return pick(kBitDepths, value, value);
    case Table::Rotation: return pick(kRotations, value, value);
    case Table::Boolean: return pick(kBooleans, value, value);
    case Table::Decomposition: return pick(kDecompositions, value, value);
    case Table::Region: return pick(kRegions, value, value);
    case Table::Direction: return pick(kDirections, value, value);
    case Table::OutputFormat: return pick(kOutputFormats, value, value);
    case Table::Layout: return pick(kLayouts, value, value);
    // Languages count from 1. Value 1 reads entry 0, "ENGLISH_US"; value 0 becomes index -1, fails
    // the range check in pick and is listed as "0".
    case Table::Language: return pick(kLanguages, value - 1, value);
  }
  return std::to_string(value);
}

// Returns the layout to use and may also rewrite the caller's decomposition. The pointer must be
// valid for RTF, HTM and TQPDF, which read through it. TXT and PDF have one fixed result each,
// whatever layout was asked for.
int32_t adjusted_layout(int32_t format, int32_t layout, int32_t* decomposition) {
  switch (format) {
    case kRtf:
    case kHtm:
      if (layout != kFlow && layout != kFrame) layout = kFlow;
      // Tested after the reset to flow, so a photo page ends in frames whatever layout came in:
      // true layout (2) becomes flow (0), then frame (1).
      if (*decomposition == kDecompIsPhoto) layout = kFrame;
      return layout;
    case kTxt: return kTextBody;
    case kPdf: return kNotApplicable;
    case kTqpdf:
      // Photo decomposition and the non-searchable layout imply each other here, so either one
      // sets both: layout 4 with decomposition 1 gives 5 and 1, and layout 5 with decomposition 0
      // gives the same pair.
      if (*decomposition == kDecompIsPhoto || layout == kNonSearchable) {
        layout = kNonSearchable;
        *decomposition = kDecompIsPhoto;
      }
      // Layouts of other formats fall back to searchable: flow (0) with automatic decomposition
      // gives 4 and leaves the decomposition alone.
      return layout == kSearchable || layout == kNonSearchable ? layout : kSearchable;
    default: return layout;
  }
}

std::string with_format_extension(const std::string& path, int32_t format) {
  // Each format other than RTF, HTM and TXT gets ".pdf", TQD included.
  const char* wanted = format == kRtf ? ".rtf" : format == kHtm ? ".htm" : format == kTxt ? ".txt" : ".pdf";
  // Without this check, the subtraction below would wrap round for a path shorter than four
  // characters.
  if (path.size() >= 4) {
    const std::string tail = path.substr(path.size() - 4);
    bool same = true;
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept. Only the path's side is lowered, so the wanted extensions must stay in lower case.
    // "Report.PDF" is kept, and "page.html" asked for as HTM becomes "page.html.htm".
    for (size_t i = 0; i < 4; ++i) same = same && std::tolower(uint8_t(tail[i])) == wanted[i];
    if (same) return path;
  }
  return path + wanted;
}

int32_t formatter_bit_depth(int32_t output_bitdepth, int32_t input_bitdepth) {
  // An output value of 0 means the same as the input, so the input's value decides: output 0 with
  // input 2 gives 8 bits. If both are 0, the result is 24.
  const int32_t depth = output_bitdepth != 0 ? output_bitdepth : input_bitdepth;
  return depth == 1 ? 1 : depth == 2 ? 8 : 24;
}

int32_t formatter_failure_code(HResult hr) {
  // Masking drops the severity and facility bits, so only the code part chooses: 0x80040204 has
  // low bits 516 and gives 35, while kFail has 0x4005 and gives the default, 26.
  switch (uint32_t(hr) & 0xffffu) {
    case 512: case 513: case 514: case 515: case 517: return kOutputFileWriteFail;
    case 516: return kOutOfMemory;
    default: return kTqpdfInternal;
  }
}

// For TQPDF the engine fills only the first half of the client's scale, and formatter_percentage
// fills the rest. An engine report of 99 is relayed as 49 and 100 as 50, so the client sees no
// drop when the formatter starts at 50.
int32_t engine_percentage(int32_t format, int32_t percentage) { return format == kTqpdf ? percentage / 2 : percentage; }
// A TQPDF page still has its formatting to come when the engine finishes, so the done flag is held
// back here and raised by formatter_page_done.
int32_t engine_page_done(int32_t format, int32_t page_done) { return format == kTqpdf ? 0 : page_done; }
// Integer division comes first: 0 gives 50, 99 gives 99, and only 100 within the 0 to 100 range
// reaches 100.
int32_t formatter_percentage(int32_t percentage) { return percentage / 2 + 50; }
int32_t formatter_page_done(int32_t percentage) { return percentage == 100 ? 1 : 0; }

}  // namespace fnc
