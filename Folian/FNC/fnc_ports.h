// What the component needs of the world, as small interfaces: the engine object and the
// formatter it drives, the client it reports to, and the platform's files, clock, registry
// switches and message box. The COM server implements them over the real interfaces and
// Win32; the native tests implement them in memory, so the component's whole logic runs and
// is tested on both builds alike. Paths are UTF-8; results are HRESULT values.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Folian/FNC/fnc_tables.h"

namespace fnc {

// The fourteen page values, in the order the client sends them.
struct PageParameters {
  int32_t InputFileFormat = 0;
  std::string InputFileFullPath;
  int32_t InputImageResolution = 0;
  int32_t InputImageBitdepth = 0;
  int32_t OutputResolution = 0;
  int32_t OutputBitdepth = 0;
  int32_t Compression_Qfactor = 0;
  int32_t OCRlanguageID = 0;
  int32_t PageRotation = 0;
  int32_t AutoPageDeskew = 0;
  int32_t MoreImageToProcess = 0;
  int32_t PageDecomposition = 0;
  int32_t RegionSelection = 0;
  int32_t TextDirection = 0;
};

// The engine object: its calls write the shared error code through `error`.
struct EnginePort {
  virtual ~EnginePort() = default;
  virtual HResult ShowUI(int32_t visible) = 0;
  virtual HResult SetDocumentWideParameters(int32_t format, const std::string& path, int32_t merge, int32_t layout,
                                            int32_t generate_tq_data, int32_t* error) = 0;
  // The page values as the engine takes them (the Qfactor and alternatives at the end).
  virtual HResult SetPageWideParameters(const PageParameters& page, int32_t max_alternatives, int32_t qfactor,
                                        int32_t* error) = 0;
  // Runs the page; the engine reports through the component's engine sink meanwhile.
  virtual HResult RunFolianEngine(int32_t* error) = 0;
  virtual HResult UpdateFNEinternalData(int32_t update, int32_t* error) = 0;
  virtual HResult GenerateOutputFile(int32_t* error) = 0;
  virtual HResult GetBuildNumber(int32_t* build) = 0;
};

// The PDF formatter; it reports through the component's formatter sink during GeneratePDFFile.
struct FormatterPort {
  virtual ~FormatterPort() = default;
  virtual HResult SetDesiredResolution(int32_t dpi) = 0;
  virtual HResult SetDesiredBitDepth(int32_t bits) = 0;
  virtual HResult SetUseCompression(int32_t on) = 0;
  virtual HResult SetAddSearchableText(int32_t on) = 0;
  virtual HResult GeneratePDFFile(const std::string& xml_path, const std::string& pdf_path) = 0;
};

// The client's callback; a non-zero `error` asks for a stop.
struct ClientPort {
  virtual ~ClientPort() = default;
  virtual HResult ReportProgressPercentage(int32_t phase, int32_t percentage, int32_t page_done, int32_t* error) = 0;
};

// The four registry switches (on only at 1).
struct Switches {
  int32_t GenerateFNClogFile = 0;
  int32_t DisplayFNCparameters = 0;
  int32_t SaveInputImages = 0;
  int32_t ShowFNE_UI = 0;
};

// The platform: object creation, files, clock and the message box.
struct Platform {
  virtual ~Platform() = default;
  virtual HResult create_engine(std::shared_ptr<EnginePort>* engine) = 0;
  virtual HResult create_formatter(std::shared_ptr<FormatterPort>* formatter) = 0;
  // The temporary folder, ending in its separator.
  virtual std::string temp_folder() = 0;
  virtual bool exists(const std::string& path) = 0;
  // Creates a file that does not exist yet (never over another); 0 when it cannot.
  virtual intptr_t create_new(const std::string& path) = 0;
  virtual bool write(intptr_t file, const std::string& bytes) = 0;
  virtual void close(intptr_t file) = 0;
  virtual bool copy(const std::string& from, const std::string& to) = 0;
  virtual void remove(const std::string& path) = 0;
  // "month/day/year" and "hours:minutes:seconds".
  virtual std::string date_text() = 0;
  virtual std::string time_text() = 0;
  // A UTF-8 path in the ANSI code page, for the listing.
  virtual std::string ansi(const std::string& utf8) { return utf8; }
  // Shows the parameter list and waits until the box is closed.
  virtual void show_parameters(const std::string& text) = 0;
  virtual uint32_t process_id() = 0;
};

}  // namespace fnc
