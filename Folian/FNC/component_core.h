// The document-processing component's logic, apart from COM: the page and document
// parameters, their check and adjustment, the run of one page through the engine object
// (created on a document's first page, released after its last), the PDF formatter run for
// the searchable PDF format, the two progress sinks that relay the engine's and the
// formatter's progress to the client (and a client's stop back to them), and the log, trace
// and parameter listing of the log switch. The COM class wraps one ComponentCore and hands
// the calls through; the servers and the client are reached through fnc_ports.h.
//
// Where a run fails the document is over: the engine is released, the temporary page files are
// removed, the log is closed and the component starts the next document clean. A stop the
// client asks for while the PDF is being made ends the run with code 37 and no PDF.
#pragma once
#include <cstdint>
#include <memory>
#include <map>
#include <string>

#include "Folian/FNC/component_log.h"
#include "Folian/FNC/fnc_ports.h"

namespace fnc {

class ComponentCore {
 public:
  // `switches` as read from the registry when the object is made.
  ComponentCore(Platform& platform, const Switches& switches);
  ~ComponentCore();
  ComponentCore(const ComponentCore&) = delete;
  ComponentCore& operator=(const ComponentCore&) = delete;

  // IFolianComponent.
  HResult SetPageWideParameters(const PageParameters& page, int32_t* error);
  HResult SetDocumentWideParameters(int32_t format, const std::string& path, int32_t merge, int32_t layout,
                                    int32_t* error);
  HResult RunFolianComponent(std::shared_ptr<ClientPort> client, int32_t* error);

  // The sinks: the engine's progress (ICallBack_ForFNE) and the formatter's (ITQPDFFormatterEvents).
  HResult ReportProgressPercentage(int32_t phase, int32_t percentage, int32_t page_done, int32_t* engine_error);
  HResult ProgressUpdate(int16_t percentage);

  void InitializeFNC();
  int32_t CheckAndAdjustParameters();

  // Read-outs for the tests and the COM class.
  const PageParameters& page() const { return page_; }
  int32_t output_format() const { return output_format_; }
  const std::string& output_path() const { return output_path_; }
  int32_t layout() const { return layout_; }
  const std::string& page_xml_path() const { return page_xml_path_; }
  const std::string& trace() const { return trace_; }
  int32_t page_count() const { return page_count_; }
  bool engine_held() const { return engine_ != nullptr; }
  const CComponentLogFile* log() const { return log_.get(); }

 private:
  void CheckAndAdjustOutputFullPath();
  void ListFolianComponentParameters();
  int32_t RunTQPDFformatter();
  void append_trace(const char* line);
  void step(const char* text, int32_t line);
  void remove_page_files();
  HResult fail(int32_t* error);

  Platform& platform_;
  Switches switches_;
  std::unique_ptr<CComponentLogFile> log_;

  PageParameters page_;
  int32_t output_format_ = 0;
  std::string output_path_;
  int32_t merge_lines_ = 1;
  int32_t layout_ = 0;
  int32_t phase_ = 1, percentage_ = 0, page_done_ = 0;  // last progress relayed
  int32_t error_ = 0;
  HResult last_hr_ = 0;
  int32_t generate_tq_data_ = 0;
  int32_t update_internal_data_ = 0;
  bool document_taken_ = false;
  bool engine_prepared_ = false;
  int32_t max_alternatives_ = 1;
  std::string page_xml_path_;
  std::shared_ptr<EnginePort> engine_;
  std::shared_ptr<FormatterPort> formatter_;
  std::shared_ptr<ClientPort> client_;
  bool stop_while_formatting_ = false;
  uint16_t page_count_ = 0;
  std::string trace_;
  std::map<std::string, std::string> copies_made_;  // this document's input-image copies: wanted name, name made
};

}  // namespace fnc
