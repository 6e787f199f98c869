// The component's logic (see component_core.h), step by step as a page runs: check and adjust
// the parameters, prepare the engine on the document's first page, send the page and run it,
// and after the last page have the output written, the PDF made for the searchable PDF format
// and the document closed. Every outgoing call's result is kept as the last HRESULT and, with
// the log on, written as one step entry.
#include "Folian/FNC/component_core.h"

#include <utility>

namespace fnc {
namespace {

constexpr size_t kTraceBytes = 258;  // the trace text's room, its terminating zero included
constexpr int32_t kFormatterDpi = 150;

}  // namespace

// The log is created first because append_trace does nothing without it. The first two trace lines
// wait in trace_ until the first parameter listing opens a log file for them.
ComponentCore::ComponentCore(Platform& platform, const Switches& switches) : platform_(platform), switches_(switches) {
  if (switches_.GenerateFNClogFile == 1) log_ = std::make_unique<CComponentLogFile>(platform_);
  append_trace("CFolianComponent::FinalConstruct()\r\n");
  InitializeFNC();
}

// Client, formatter and engine are released before the page files are deleted. remove_page_files
// still reads this document's page_xml_path_ and page_count_, so nothing may reset them before it
// runs.
ComponentCore::~ComponentCore() {
  client_.reset();
  formatter_.reset();
  engine_.reset();
  remove_page_files();
  if (log_) log_->Write("CFolianComponent::~CFolianComponent", true);
}

// Lines gather here because the log's file name comes from the output path, which is not known yet
// when the object is made. A dropped line does not close the buffer: a shorter one that comes
// later can still go in.
void ComponentCore::append_trace(const char* line) {
  if (!log_) return;
  const std::string text(line);
  if (trace_.size() + text.size() < kTraceBytes) trace_ += text;  // a line that no longer fits is dropped whole
}

// Logs error_ and last_hr_ as they stand, so a call's result has to be stored in them before its
// step is written. The line argument is the caller's __LINE__.
void ComponentCore::step(const char* text, int32_t line) {
  if (log_) log_->WriteResult(error_, last_hr_, text, line);
}

// Puts the object back to its starting state: from the constructor, after a document's last page
// and after a failure. It lets go of engine, formatter and client and opens the way for the next
// SetDocumentWideParameters. The log object and the gathered trace survive, so this call's own
// trace line appears in the next document's log.
void ComponentCore::InitializeFNC() {
  append_trace("CFolianComponent::InitializeFNC()\r\n");
  page_ = PageParameters{};
  page_.InputFileFullPath = "C:\\tmp.tif";
  page_.InputImageResolution = 300;
  page_.InputImageBitdepth = 3;
  page_.Compression_Qfactor = 59;
  page_.OCRlanguageID = 1;
  page_.AutoPageDeskew = 1;
  output_format_ = kRtf;
  output_path_ = "C:\\tmp.rtf";
  merge_lines_ = 1;
  layout_ = kFlow;
  phase_ = 1, percentage_ = 0, page_done_ = 0;
  error_ = 0;
  last_hr_ = 0;
  generate_tq_data_ = 0;
  update_internal_data_ = 0;
  document_taken_ = false;
  engine_prepared_ = false;
  max_alternatives_ = 1;
  // Has to come before the next line and before page_count_ is zeroed, since it works out the file
  // names to delete from both old values.
  remove_page_files();
  // This default name stands for "no page files of our own"; remove_page_files leaves it alone.
  page_xml_path_ = "C:\\tmp.xml";
  engine_.reset();
  formatter_.reset();
  client_.reset();
  stop_while_formatting_ = false;
  page_count_ = 0;
  copies_made_.clear();
}

// Stores the page as given; checks and adjustments wait until RunFolianComponent. Call it before
// the run of a page, as the run works on whatever page_ holds.
HResult ComponentCore::SetPageWideParameters(const PageParameters& page, int32_t* error) {
  page_ = page;
  phase_ = 1, percentage_ = 0, page_done_ = 0;
  *error = error_ = 0;
  append_trace("CFolianComponent::SetPageWideParameters()\r\n");
  return kOk;
}

// The first call of a document wins. Later ones change nothing yet still answer kOk with error 0,
// until InitializeFNC clears document_taken_. An unusable format or an empty path is accepted here
// and refused by the run.
HResult ComponentCore::SetDocumentWideParameters(int32_t format, const std::string& path, int32_t merge,
                                                 int32_t layout, int32_t* error) {
  if (!document_taken_) {
    output_format_ = format;
    output_path_ = path;
    merge_lines_ = merge;
    layout_ = layout;
    if (format == kTqpdf) {
      // A name of this document's own, so that concurrent jobs never share their page files.
      generate_tq_data_ = 1;
      // Counts for all components of the process, while the process id keeps processes apart. For
      // process 42 the first name is fnc42_1.xml in the temporary folder. The folder text is
      // joined directly, so it has to end with its separator.
      static uint32_t documents = 0;
      const std::string stem = platform_.temp_folder() + "fnc" + std::to_string(platform_.process_id()) + "_";
      // A number whose file already exists is passed over. This picks a name only and creates no
      // file.
      do page_xml_path_ = stem + std::to_string(++documents) + ".xml";
      while (platform_.exists(page_xml_path_));
    }
    document_taken_ = true;
  }
  *error = error_ = 0;
  append_trace("CFolianComponent::SetDocumentWideParameters()\r\n");
  return kOk;
}

// Runs again on every page of a document, so a path that already has its extension has to come
// through unchanged: doc becomes doc.txt on page one and stays doc.txt on page two.
void ComponentCore::CheckAndAdjustOutputFullPath() {
  output_path_ = with_format_extension(output_path_, output_format_);
  append_trace("CFolianComponent::CheckAndAdjustOutputFullPath()\r\n");
}

// Overrides the caller's compression factor, output resolution and output depth on every page,
// then fits the layout to the format, which may change the page decomposition too. The result is
// an error code, with kNone for success; last_hr_ is not touched.
int32_t ComponentCore::CheckAndAdjustParameters() {
  page_.Compression_Qfactor = 59;
  page_.OutputResolution = 0;
  page_.OutputBitdepth = 0;
  layout_ = adjusted_layout(output_format_, layout_, &page_.PageDecomposition);
  if (output_format_ == kTqd) return kInvalidOutputFileFormat;
  // Tested before the extension is added, while an empty path can still be told from a given one.
  if (output_path_.empty()) return kInvalidOutputFileFullPath;
  CheckAndAdjustOutputFullPath();
  // The listing opens the log on a document's first page, so the step entry has to follow it.
  if (log_) {
    ListFolianComponentParameters();
    step("CFolianComponent::CheckAndAdjustParameters()", __LINE__);
  }
  return kNone;
}

// Needs log_ to exist; its caller checks that. The parameter box and the image copies are handled
// here as well, so with the log off neither happens, whatever their switches say.
void ComponentCore::ListFolianComponentParameters() {
  // Gives the value's name with its number, as in TIF(0). A value outside its table shows the
  // number twice, as in 69(69).
  auto named = [](const char* label, Table table, int32_t value) {
    return std::string(label) + value_name(table, value) + "(" + std::to_string(value) + ")\r\n";
  };
  auto plain = [](const char* label, const std::string& value) { return std::string(label) + value + "\r\n"; };
  const PageParameters& p = page_;
  std::string list = named("InputFileFormat:\t\t\t", Table::InputFormat, p.InputFileFormat) +
                     plain("InputFileFullPath:\t\t\t", platform_.ansi(p.InputFileFullPath)) +
                     plain("InputImageResolution:\t\t\t", std::to_string(p.InputImageResolution)) +
                     named("InputImageBitdepth:\t\t\t", Table::BitDepth, p.InputImageBitdepth) +
                     plain("OutputResolution:\t\t\t", std::to_string(p.OutputResolution)) +
                     named("OutputBitdepth:\t\t\t\t", Table::BitDepth, p.OutputBitdepth) +
                     plain("Compression_Qfactor:\t\t\t", std::to_string(p.Compression_Qfactor)) +
                     named("OCRlanguageID:\t\t\t\t", Table::Language, p.OCRlanguageID) +
                     named("PageRotation:\t\t\t\t", Table::Rotation, p.PageRotation) +
                     named("AutoPageDeskew:\t\t\t\t", Table::Boolean, p.AutoPageDeskew) +
                     named("MoreImageToProcess:\t\t\t", Table::Boolean, p.MoreImageToProcess) +
                     named("PageDecomposition:\t\t\t", Table::Decomposition, p.PageDecomposition) +
                     named("RegionSelection:\t\t\t", Table::Region, p.RegionSelection) +
                     named("TextDirection:\t\t\t\t", Table::Direction, p.TextDirection) +
                     named("OutputFileFormat:\t\t\t", Table::OutputFormat, output_format_) +
                     plain("OutputFileFullPath:\t\t\t", platform_.ansi(output_path_));
  // page_count_ stays 0 until the first page has run, so later pages of the document add to the
  // log that is already open.
  if (page_count_ == 0) log_->Open(output_path_);
  // Writing and then clearing puts each trace line into the log once and frees the buffer for the
  // next page.
  log_->Write(trace_, false);
  trace_.clear();
  if (output_format_ == kTqpdf) list += plain("OutputFileFullPathForXML:\t\t", platform_.ansi(page_xml_path_));
  list += named("MergeLinesIntoParagraph:\t\t", Table::Boolean, merge_lines_) +
          named("OutputLayoutOrType:\t\t\t", Table::Layout, layout_);
  log_->Write(list, false);
  if (switches_.DisplayFNCparameters == 1) platform_.show_parameters(list);
  if (switches_.SaveInputImages == 1) {
    // Format 2 with output doc.pdf gives docK.jpg. Codes other than 0, 1 and 2 get K.pcx.
    const char* ext = p.InputFileFormat == 0 ? "K.tif" : p.InputFileFormat == 1 ? "K.bmp"
                      : p.InputFileFormat == 2 ? "K.jpg" : "K.pcx";
    const std::string wanted = without_extension(output_path_) + ext;
    // A later page replaces this document's own copy; a file it did not make is never touched.
    const auto made = copies_made_.find(wanted);
    // If docK.jpg is already there and is not ours, the copy goes to a free name such as docK
    // (2).jpg. That name is remembered under docK.jpg, so the next page finds it again. No free
    // name means no copy, and the run goes on.
    const std::string target = made != copies_made_.end() ? made->second : free_name(platform_, wanted);
    if (!target.empty() && platform_.copy(p.InputFileFullPath, target)) copies_made_[wanted] = target;
  }
  log_->Write("CFolianComponent::ListFolianComponentParameters()", true);
}

// Runs the page last set. The engine is prepared on the first page and kept while
// MoreImageToProcess is nonzero; the page that clears it finishes the document. On success *error
// is left unwritten; fail() is what fills it.
HResult ComponentCore::RunFolianComponent(std::shared_ptr<ClientPort> client, int32_t* error) {
  client_ = std::move(client);
  error_ = CheckAndAdjustParameters();
  if (error_ != kNone || last_hr_ < 0) return fail(error);

  if (!engine_prepared_) {
    if (!engine_) {
      last_hr_ = platform_.create_engine(&engine_);
      // A success answer that brings no object counts as a failure too, so the calls below have an
      // engine to work on.
      if (last_hr_ < 0 || !engine_) {
        engine_.reset();
        if (last_hr_ >= 0) last_hr_ = kFail;
        error_ = kEngineFileMissing;  // the client learns why, not a bare failure with code 0
      }
      step("IFolianEngine.CoCreateInstance", __LINE__);
      if (!engine_) return fail(error);
    }
    std::shared_ptr<EnginePort> engine = engine_;
    last_hr_ = engine->ShowUI(switches_.ShowFNE_UI);
    step("IFolianEngine->ShowUI()", __LINE__);
    if (last_hr_ < 0) return fail(error);
    // For this format the engine is given the page XML's name as its output. RunTQPDFformatter
    // later makes the PDF at output_path_ from that XML.
    if (output_format_ == kTqpdf)
      last_hr_ = engine->SetDocumentWideParameters(kTqpdf, page_xml_path_, merge_lines_, layout_, 1, &error_);
    else
      last_hr_ = engine->SetDocumentWideParameters(output_format_, output_path_, merge_lines_, layout_,
                                                   generate_tq_data_, &error_);
    step("IFolianEngine->SetDocumentWideParameters()", __LINE__);
    if (last_hr_ < 0 || error_ != kNone) return fail(error);
    // Set after every preparing call has succeeded, so later pages go straight to their own
    // parameters.
    engine_prepared_ = true;
  }
  {
    std::shared_ptr<EnginePort> engine = engine_;  // the sink may release the component's reference
    if (!engine) return fail(error);
    last_hr_ = engine->SetPageWideParameters(page_, max_alternatives_, page_.Compression_Qfactor, &error_);
    step("IFolianEngine->SetPageWideParameters()", __LINE__);
    if (last_hr_ < 0 || error_ != kNone) return fail(error);
    last_hr_ = engine->RunFolianEngine(&error_);
    step("IFolianEngine->RunFolianEngine()", __LINE__);
    if (last_hr_ < 0 || error_ != kNone) return fail(error);
  }
  // Counts pages that ran through; a page that fails is not included.
  ++page_count_;
  // Engine, client, log and page count stay as they are for the document's next page.
  if (page_.MoreImageToProcess != 0) return kOk;

  {
    std::shared_ptr<EnginePort> engine = engine_;
    // The progress sink drops engine_ when its call to the client fails, so the engine may be gone
    // by now; the document then ends without output.
    if (!engine) return fail(error);
    last_hr_ = engine->UpdateFNEinternalData(update_internal_data_, &error_);
    step("IFolianEngine->UpdateFNEinternalData()", __LINE__);
    if (last_hr_ < 0 || error_ != kNone) return fail(error);
    last_hr_ = engine->GenerateOutputFile(&error_);
    step("IFolianEngine->GenerateOutputFile()", __LINE__);
    if (last_hr_ < 0 || error_ != kNone) return fail(error);
  }
  if (output_format_ == kTqpdf) {
    error_ = RunTQPDFformatter();
    step("CFolianComponent:RunTQPDFformatter()", __LINE__);
    if (last_hr_ < 0 || error_ != kNone) return fail(error);
  }
  if (log_) {
    int32_t build = 0;
    // The build number serves the log's summary alone. A failed query is logged, but does not fail
    // a document that is already written.
    if (engine_) {
      last_hr_ = engine_->GetBuildNumber(&build);
      step("IFolianEngine->GetBuildNumber()", __LINE__);
    }
    log_->WriteSummaryAndClose(page_count_, build);
  }
  engine_.reset();
  InitializeFNC();
  return kOk;
}

// The common way out of a failed run. The order matters: the code is handed out, the stopped PDF
// deleted and the summary written before InitializeFNC wipes the error, path, format and page
// count they use. The caller gets kFail whatever the HRESULT was; the real one is in the log.
HResult ComponentCore::fail(int32_t* error) {
  *error = error_;
  engine_.reset();
  // Applies to a PDF the client stopped; after other failures the output path is left alone.
  if (output_format_ == kTqpdf && stop_while_formatting_) platform_.remove(output_path_);
  if (log_) log_->WriteSummaryAndClose(page_count_, 0);
  InitializeFNC();  // the failed document is over; the next one starts clean
  return kFail;
}

// Each step runs only if last_hr_ is still a success, so the first failure skips the rest and is
// turned into an error code at the end. On entry last_hr_ holds the success of the engine's last
// call.
int32_t ComponentCore::RunTQPDFformatter() {
  stop_while_formatting_ = false;
  if (!formatter_) {
    last_hr_ = platform_.create_formatter(&formatter_);
    if (last_hr_ >= 0 && !formatter_) last_hr_ = kFail;
    step("ITQPDFFormatter.CoCreateInstance", __LINE__);
  }
  std::shared_ptr<FormatterPort> formatter = formatter_;
  if (last_hr_ >= 0) {
    last_hr_ = formatter->SetDesiredResolution(kFormatterDpi);
    step("ITQPDFFormatter->SetDesiredResolution()", __LINE__);
  }
  if (last_hr_ >= 0) {
    // CheckAndAdjustParameters has set OutputBitdepth to 0, so the depth of the document's last
    // input page decides: 1 gives 1 bit, 2 gives 8 and 3 gives 24.
    last_hr_ = formatter->SetDesiredBitDepth(formatter_bit_depth(page_.OutputBitdepth, page_.InputImageBitdepth));
    step("ITQPDFFormatter->SetDesiredBitDepth()", __LINE__);
  }
  if (last_hr_ >= 0) {
    last_hr_ = formatter->SetUseCompression(0);
    step("ITQPDFFormatter->SetUseCompression()", __LINE__);
  }
  if (last_hr_ >= 0) {
    last_hr_ = formatter->SetAddSearchableText(layout_ == kSearchable ? 1 : 0);
    step("ITQPDFFormatter->SetAddSearchableText()", __LINE__);
  }
  if (last_hr_ >= 0) {
    last_hr_ = formatter->GeneratePDFFile(page_xml_path_, output_path_);
    step("ITQPDFFormatter->GeneratePDFFile()", __LINE__);
  }
  formatter_.reset();
  // The formatter drops a document the client stopped (and answers success, or a failure of
  // its own): either way the run was cancelled.
  if (stop_while_formatting_) return kCancel;
  if (last_hr_ < 0) return formatter_failure_code(last_hr_);
  return kNone;
}

// The engine's sink, called while RunFolianEngine is under way. A nonzero code from the client
// becomes kCancel for the engine, whichever code it was. If the call to the client itself fails,
// the engine gets the client's code with kFail and the component drops its engine.
HResult ComponentCore::ReportProgressPercentage(int32_t phase, int32_t percentage, int32_t page_done,
                                                int32_t* engine_error) {
  phase_ = phase;
  percentage_ = engine_percentage(output_format_, percentage);
  page_done_ = engine_page_done(output_format_, page_done);
  *engine_error = 0;
  if (client_) {
    std::shared_ptr<ClientPort> client = client_;
    const HResult hr = client->ReportProgressPercentage(phase_, percentage_, page_done_, &error_);
    if (hr < 0) {
      *engine_error = error_;
      engine_.reset();
      return kFail;
    }
    if (error_ != kNone) *engine_error = kCancel;
  }
  // Logs the engine's own figures, not the scaled ones: a client told 40 matches a logged 80.
  if (log_)
    log_->Write("Phase: " + std::to_string(phase) + ", PercentageForPage: " + std::to_string(percentage) +
                    ", PageDone: " + std::to_string(page_done),
                true);
  return kOk;
}

// The formatter's sink. Its figures carry on where the engine's scaled ones end: 10 reaches the
// client as 55, and 100 as 100 with the page marked done.
HResult ComponentCore::ProgressUpdate(int16_t percentage) {
  phase_ = kPhaseOutputFormating;
  percentage_ = formatter_percentage(percentage);
  page_done_ = formatter_page_done(percentage);
  if (!client_) return kOk;
  std::shared_ptr<ClientPort> client = client_;
  const HResult hr = client->ReportProgressPercentage(phase_, percentage_, page_done_, &error_);
  if (hr < 0) {
    engine_.reset();
    return kFail;
  }
  if (error_ != kNone) {
    // The flag is what makes RunTQPDFformatter answer kCancel and fail() delete the PDF; kFalse
    // only asks the formatter to stop. The client's own code is not passed on.
    stop_while_formatting_ = true;
    return kFalse;
  }
  return kOk;
}

void ComponentCore::remove_page_files() {
  // The path is empty when the constructor first gets here through InitializeFNC, and has its
  // default for formats that use no page XML.
  if (page_xml_path_.empty() || page_xml_path_ == "C:\\tmp.xml") return;
  platform_.remove(page_xml_path_);
  const std::string stem = without_extension(page_xml_path_);
  // Runs one past the count because a page that failed midway was not counted: a failure on the
  // first page tries _0 and _1. Names without a file are tried as well.
  for (int32_t n = 0; n <= page_count_ + 1; ++n) platform_.remove(stem + "_" + std::to_string(n) + ".tif");
}

}  // namespace fnc
