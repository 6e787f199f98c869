// The component's logic against an engine, a formatter and a client made in memory (each
// records its calls and follows a small script) and real files in a scratch folder: the
// parameter checks, the page road of a document, the relayed progress and stops, the
// formatter's failures, the log and its listing, and the faults mended (code 18 for a missing
// engine, a clean start after a failed document, a stop while formatting fails the run, page
// files of a document's own, no file overwritten that the component did not make).
#include "Folian/FNC/component_core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace fnc {
namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The fakes hold a reference to World and World creates them, so it is declared here and their
// bodies follow its definition.
struct World;

// Writes its calls into World::calls and takes its results from World's script fields, so a test
// can set them before the run and read the record after it, when the component has already
// released the engine.
struct FakeEngine : EnginePort {
  World& w;
  explicit FakeEngine(World& world) : w(world) {}
  HResult ShowUI(int32_t visible) override;
  HResult SetDocumentWideParameters(int32_t format, const std::string& path, int32_t merge, int32_t layout,
                                    int32_t generate, int32_t* error) override;
  HResult SetPageWideParameters(const PageParameters& page, int32_t alternatives, int32_t qfactor,
                                int32_t* error) override;
  HResult RunFolianEngine(int32_t* error) override;
  HResult UpdateFNEinternalData(int32_t update, int32_t* error) override;
  HResult GenerateOutputFile(int32_t* error) override;
  HResult GetBuildNumber(int32_t* build) override;
};

// Lives from create_formatter to the end of RunTQPDFformatter; what it was told stays readable in
// World::calls.
struct FakeFormatter : FormatterPort {
  World& w;
  explicit FakeFormatter(World& world) : w(world) {}
  HResult SetDesiredResolution(int32_t dpi) override;
  HResult SetDesiredBitDepth(int32_t bits) override;
  HResult SetUseCompression(int32_t on) override;
  HResult SetAddSearchableText(int32_t on) override;
  HResult GeneratePDFFile(const std::string& xml, const std::string& pdf) override;
};

// Records every report and can ask for a stop by writing a code while still answering kOk. Reports
// are numbered from 0 over the client's whole life, across engine, formatter and documents; the
// default stop_at is the largest size_t, an index no test reaches.
struct FakeClient : ClientPort {
  std::vector<std::string> reports;  // "phase pct done"
  size_t stop_at = size_t(-1);       // report index at which it writes `stop_code`
  int32_t stop_code = 5;
  HResult ReportProgressPercentage(int32_t phase, int32_t pct, int32_t done, int32_t* error) override {
    reports.push_back(std::to_string(phase) + " " + std::to_string(pct) + " " + std::to_string(done));
    // The report has just been added, so size() - 1 is its own index. Without a stop, *error is
    // left as the caller had it.
    if (reports.size() - 1 == stop_at) *error = stop_code;
    return kOk;
  }
};

// The scratch folder, the platform over it, the fakes' scripts and the record of every call.
struct World : Platform {
  std::string dir, temp;
  std::vector<std::string> calls;
  // The percentages the engine reports in a run, in order; 100 also marks the page done.
  std::vector<int32_t> engine_progress = {80};
  std::vector<int16_t> formatter_progress = {10, 100};
  HResult create_engine_hr = kOk, create_formatter_hr = kOk, generate_pdf_hr = kOk, run_hr = kOk;
  // Stays -1 until the sink has answered once.
  int32_t engine_stop_answer = -1;  // the code the engine last had from the sink
  std::vector<std::string> boxes;
  ComponentCore* core = nullptr;

  // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable array. temp
  // is built before dir gets its closing slash; afterwards both end with one, and tests join file
  // names to them directly.
  World() {
    char pattern[] = "/tmp/fnc_testXXXXXX";
    dir = mkdtemp(pattern);
    temp = dir + "/temp/";
    mkdir(temp.c_str(), 0700);
    dir += "/";
  }
  ~World() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // The call is recorded even when it is scripted to fail; a failure leaves *engine unset.
  HResult create_engine(std::shared_ptr<EnginePort>* engine) override {
    calls.push_back("create engine");
    if (create_engine_hr >= 0) *engine = std::make_shared<FakeEngine>(*this);
    return create_engine_hr;
  }
  HResult create_formatter(std::shared_ptr<FormatterPort>* formatter) override {
    calls.push_back("create formatter");
    if (create_formatter_hr >= 0) *formatter = std::make_shared<FakeFormatter>(*this);
    return create_formatter_hr;
  }
  std::string temp_folder() override { return temp; }
  bool exists(const std::string& path) override { return access(path.c_str(), F_OK) == 0; }
  // The x mode makes fopen fail on a file that exists, so an existing log cannot be overwritten.
  // Failure gives a null pointer, handed back as 0.
  intptr_t create_new(const std::string& path) override { return intptr_t(std::fopen(path.c_str(), "wbx")); }
  // Flushes on every write, even a short one, so a test can read the log while the component still
  // has it open.
  bool write(intptr_t file, const std::string& bytes) override {
    FILE* f = reinterpret_cast<FILE*>(file);
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fflush(f) == 0 && whole;
  }
  void close(intptr_t file) override { std::fclose(reinterpret_cast<FILE*>(file)); }
  // Opening the target empties it first, so a second copy to the same name replaces the first.
  bool copy(const std::string& from, const std::string& to) override {
    std::ofstream(to, std::ios::binary) << slurp(from);
    return true;
  }
  // The result is ignored: the component also tries names that have no file.
  void remove(const std::string& path) override { std::remove(path.c_str()); }
  // Date and time are fixed so that tests can compare whole log lines.
  std::string date_text() override { return "12/18/2026"; }
  std::string time_text() override { return "03:04:05"; }
  void show_parameters(const std::string& text) override { boxes.push_back(text); }
  // Page XML names of these tests therefore begin with fnc42_.
  uint32_t process_id() override { return 42; }

  // Compares beginnings only: "create" counts engines and formatters together, and "doc 2 "
  // followed by a path matches whatever merge, layout and generate values come after it.
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
};

HResult FakeEngine::ShowUI(int32_t visible) {
  w.calls.push_back("ShowUI " + std::to_string(visible));
  return kOk;
}
// The record reads format, path, merge, layout, generate. In "doc 2 .../doc.txt 1 3 0" the layout
// is 3, although the test passed 0, because the component adjusted it first.
HResult FakeEngine::SetDocumentWideParameters(int32_t format, const std::string& path, int32_t merge, int32_t layout,
                                              int32_t generate, int32_t* error) {
  w.calls.push_back("doc " + std::to_string(format) + " " + path + " " + std::to_string(merge) + " " +
                    std::to_string(layout) + " " + std::to_string(generate));
  *error = 0;
  return kOk;
}
// Records what the component passes on, not what the test set, so its overrides show: a page set
// to resolution 300 arrives as "res 0".
HResult FakeEngine::SetPageWideParameters(const PageParameters& p, int32_t alternatives, int32_t qfactor,
                                          int32_t* error) {
  w.calls.push_back("page " + p.InputFileFullPath + " res " + std::to_string(p.OutputResolution) + " depth " +
                    std::to_string(p.OutputBitdepth) + " q " + std::to_string(qfactor) + " alt " +
                    std::to_string(alternatives) + " decomp " + std::to_string(p.PageDecomposition));
  *error = 0;
  return kOk;
}
// Plays one page: each scripted percentage goes to the component's sink as phase 8. At the first
// nonzero answer it stops and hands that code back with kOk, so the component has to look at the
// error code as well as the HRESULT. A scripted failure returns before *error is written.
HResult FakeEngine::RunFolianEngine(int32_t* error) {
  w.calls.push_back("run");
  if (w.run_hr < 0) return w.run_hr;
  for (int32_t pct : w.engine_progress) {
    int32_t answer = 0;
    w.core->ReportProgressPercentage(8, pct, pct == 100, &answer);
    // Kept for the tests, since the run itself shows the client's stop only as its final result.
    w.engine_stop_answer = answer;
    if (answer != 0) {
      *error = answer;
      return kOk;
    }
  }
  return kOk;
}
HResult FakeEngine::UpdateFNEinternalData(int32_t update, int32_t* error) {
  w.calls.push_back("update " + std::to_string(update));
  *error = 0;
  return kOk;
}
// Makes no file; tests that need page files on disk write them themselves.
HResult FakeEngine::GenerateOutputFile(int32_t* error) {
  w.calls.push_back("generate");
  *error = 0;
  return kOk;
}
// Not recorded in calls; the number is looked for in the log's summary line.
HResult FakeEngine::GetBuildNumber(int32_t* build) {
  *build = 1234;
  return kOk;
}
HResult FakeFormatter::SetDesiredResolution(int32_t dpi) {
  w.calls.push_back("dpi " + std::to_string(dpi));
  return kOk;
}
HResult FakeFormatter::SetDesiredBitDepth(int32_t bits) {
  w.calls.push_back("bits " + std::to_string(bits));
  return kOk;
}
HResult FakeFormatter::SetUseCompression(int32_t on) {
  w.calls.push_back("compression " + std::to_string(on));
  return kOk;
}
HResult FakeFormatter::SetAddSearchableText(int32_t on) {
  w.calls.push_back("searchable " + std::to_string(on));
  return kOk;
}
// A scripted failure comes before any file is made. Otherwise the PDF is written first and
// progress follows, so a stop finds a file to remove. The stop is answered with kOk, which leaves
// the component's own flag as the only sign of it.
HResult FakeFormatter::GeneratePDFFile(const std::string& xml, const std::string& pdf) {
  w.calls.push_back("pdf " + xml + " " + pdf);
  if (w.generate_pdf_hr < 0) return w.generate_pdf_hr;
  std::ofstream(pdf) << "%PDF-1.4\n";
  for (int16_t pct : w.formatter_progress) {
    if (w.core->ProgressUpdate(pct) == kFalse) {  // the formatter drops the document
      std::remove(pdf.c_str());
      return kOk;
    }
  }
  return kOk;
}

// world is declared before core because core uses it as its platform. Members are destroyed in
// reverse order, so the component's destructor can still delete its page files through it.
struct Fixture {
  World world;
  ComponentCore core;
  std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
  // The fakes reach the sinks through world.core, which can be set only once core exists; no sink
  // is called before a run.
  explicit Fixture(Switches s = {}) : core(world, s) { world.core = &core; }

  // The compression factor 80, resolution 300 and depth 3 all differ from what the component sets,
  // so "res 0 depth 0 q 59" in the record proves the override.
  PageParameters page(int32_t more, const std::string& name = "page.tif") {
    PageParameters p;
    p.InputFileFullPath = world.dir + name;
    p.InputImageResolution = 300;
    p.Compression_Qfactor = 80;
    p.OutputResolution = 300;
    p.OutputBitdepth = 3;
    p.OCRlanguageID = 1;
    p.MoreImageToProcess = more;
    return p;
  }
  void document(int32_t format, const std::string& out, int32_t layout = 0) {
    // Starts at -1 so that the check for 0 proves the component wrote it.
    int32_t error = -1;
    EXPECT_EQ(core.SetDocumentWideParameters(format, out, 1, layout, &error), kOk);
    EXPECT_EQ(error, 0);
  }
  // One page; answers the run's HRESULT and error code (-1 when not written).
  std::pair<HResult, int32_t> run(const PageParameters& p) {
    int32_t error = -1;
    EXPECT_EQ(core.SetPageWideParameters(p, &error), kOk);
    // SetPageWideParameters has just written 0. Back at -1, the value tells a run that left the
    // code alone from one that wrote 0.
    error = -1;
    const HResult hr = core.RunFolianComponent(client, &error);
    return {hr, error};
  }
};

// The second call differs in both format and path, and still answers success; document() checks
// that.
TEST(FolianComponent, SecondDocumentCallOfADocumentIsIgnored) {
  Fixture f;
  f.document(kTxt, f.world.dir + "a.txt");
  f.document(kRtf, f.world.dir + "b.rtf");
  EXPECT_EQ(f.core.output_format(), kTxt);
  EXPECT_EQ(f.core.output_path(), f.world.dir + "a.txt");
}

// An extension counts whatever its case, so doc.PDF stays. A different one is kept and the right
// one added: doc.html becomes doc.html.htm, since html is not htm.
TEST(FolianComponent, OutputPathTakesTheFormatsExtension) {
  const struct { int32_t format; const char* path; const char* expected; } cases[] = {
      {kTqpdf, "C:\\out\\doc", "C:\\out\\doc.pdf"},  {kTqpdf, "C:\\out\\doc.PDF", "C:\\out\\doc.PDF"},
      {kHtm, "doc.html", "doc.html.htm"},            {kRtf, "doc.Rtf", "doc.Rtf"},
      {kTxt, "a", "a.txt"},                          {kPdf, "x.txt", "x.txt.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_format_extension(c.path, c.format), c.expected) << c.path;
}

// For kTqpdf layout and decomposition settle each other: 0 with decomposition 0 becomes
// searchable, with 1 non-searchable, and layout 5 raises decomposition 0 to 1. The text format
// ends at its text body layout whatever was asked, and kTqd passes through unchanged.
TEST(FolianComponent, LayoutFollowsTheFormat) {
  const struct { int32_t format, layout, decomp, layout_after, decomp_after; } cases[] = {
      {kTqpdf, 0, 0, kSearchable, 0}, {kTqpdf, 0, 1, kNonSearchable, 1}, {kTqpdf, 5, 0, kNonSearchable, 1},
      {kTqpdf, 4, 2, kSearchable, 2}, {kRtf, 3, 0, kFlow, 0},             {kHtm, 0, 1, kFrame, 1},
      {kTxt, 0, 0, kTextBody, 0},     {kPdf, 4, 0, kNotApplicable, 0},    {kTqd, 6, 0, 6, 0},
  };
  for (const auto& c : cases) {
    // adjusted_layout writes through the pointer, so each case gets a copy of its own.
    int32_t decomp = c.decomp;
    EXPECT_EQ(adjusted_layout(c.format, c.layout, &decomp), c.layout_after) << c.format << " " << c.layout;
    EXPECT_EQ(decomp, c.decomp_after);
  }
}

// Follows one choice to both servers. Decomposition 0 settles on the searchable layout and the
// formatter is told 1; decomposition 1 settles on the non-searchable one and it is told 0. The
// engine sees the decomposition as the page gave it.
TEST(FolianComponent, SearchableTextOnlyForTheSearchableLayout) {
  for (int32_t decomp : {0, 1}) {
    Fixture f;
    f.document(kTqpdf, f.world.dir + "doc");
    PageParameters p = f.page(0);
    p.PageDecomposition = decomp;
    EXPECT_EQ(f.run(p).first, kOk);
    EXPECT_EQ(f.world.count(decomp ? "searchable 0" : "searchable 1"), 1u) << decomp;
    EXPECT_EQ(f.world.count("page " + p.InputFileFullPath + " res 0 depth 0 q 59 alt 1 decomp " +
                            std::to_string(decomp)),
              1u);
  }
}

// The two refusals of CheckAndAdjustParameters: 16 for the format and 17 for the empty path. Both
// come before an engine is created, so no call beginning with "create" may be recorded.
TEST(FolianComponent, RefusedBeforeAnythingIsMade) {
  const struct { int32_t format; const char* out; int32_t code; } cases[] = {{kTqd, "x.tqd", 16}, {kTxt, "", 17}};
  for (const auto& c : cases) {
    Fixture f;
    f.document(c.format, c.out);
    EXPECT_EQ(f.run(f.page(0)), std::make_pair(kFail, c.code));
    EXPECT_EQ(f.world.count("create"), 0u);
  }
}

// The full call record of one document. Creation, ShowUI and the document call appear once, page
// and run three times, update and generate once after the last page. The -1 shows that a
// successful run leaves the error code unwritten.
TEST(FolianComponent, ThreePagesOneEngineOneOutput) {
  Fixture f;
  f.document(kTxt, f.world.dir + "doc.txt");
  EXPECT_EQ(f.run(f.page(1, "p1.tif")), std::make_pair(kOk, -1));
  EXPECT_EQ(f.run(f.page(1, "p2.tif")), std::make_pair(kOk, -1));
  EXPECT_TRUE(f.core.engine_held());
  EXPECT_EQ(f.run(f.page(0, "p3.tif")), std::make_pair(kOk, -1));
  const std::vector<std::string> expected = {
      "create engine", "ShowUI 0", "doc 2 " + f.world.dir + "doc.txt 1 3 0",
      "page " + f.world.dir + "p1.tif res 0 depth 0 q 59 alt 1 decomp 0", "run",
      "page " + f.world.dir + "p2.tif res 0 depth 0 q 59 alt 1 decomp 0", "run",
      "page " + f.world.dir + "p3.tif res 0 depth 0 q 59 alt 1 decomp 0", "run", "update 0", "generate"};
  EXPECT_EQ(f.world.calls, expected);
  EXPECT_FALSE(f.core.engine_held());
  // Back at 0 because the end of a document resets the component.
  EXPECT_EQ(f.core.page_count(), 0);
}

// The engine's 80 arrives as 40 and the formatter's 10 as 55, so the client sees one rising scale
// over both servers. The page counts as done at the formatter's 100, not before.
TEST(FolianComponent, ProgressOfBothServersReachesTheClient) {
  Fixture f;
  f.document(kTqpdf, f.world.dir + "doc.pdf");
  EXPECT_EQ(f.run(f.page(0)).first, kOk);
  const std::vector<std::string> expected = {"8 40 0", "11 55 0", "11 100 1"};
  EXPECT_EQ(f.client->reports, expected);
  EXPECT_EQ(f.world.count("dpi 150"), 1u);
  EXPECT_EQ(f.world.count("compression 0"), 1u);
  EXPECT_EQ(f.world.count("pdf " + f.core.page_xml_path()), 0u);  // the document is over, its XML name forgotten

  // Without a formatter stage the engine's figures pass unscaled, and its own 100 marks the page
  // done.
  Fixture text;
  text.world.engine_progress = {80, 100};
  text.document(kTxt, text.world.dir + "doc.txt");
  EXPECT_EQ(text.run(text.page(0)).first, kOk);
  const std::vector<std::string> whole = {"8 80 0", "8 100 1"};
  EXPECT_EQ(text.client->reports, whole);
}

// The client writes 5 on the first report, but engine and caller both see kCancel. The run ends
// the document although the page said more would follow.
TEST(FolianComponent, ClientStopDuringRecognitionFailsTheRunAndTheNextDocumentStartsClean) {
  Fixture f;
  f.client->stop_at = 0;
  f.document(kTqpdf, f.world.dir + "doc.pdf");
  EXPECT_EQ(f.run(f.page(1)), std::make_pair(kFail, int32_t(kCancel)));
  EXPECT_EQ(f.world.engine_stop_answer, kCancel);
  EXPECT_FALSE(f.core.engine_held());
  EXPECT_FALSE(f.world.exists(f.world.dir + "doc.pdf"));

  // The client keeps counting its reports, so the stop is switched off for the second document.
  f.client->stop_at = size_t(-1);
  // Clearing the record makes the counts below speak for the second document alone.
  f.world.calls.clear();
  f.document(kTxt, f.world.dir + "next.txt");
  EXPECT_EQ(f.run(f.page(0)), std::make_pair(kOk, -1));
  EXPECT_EQ(f.world.count("create engine"), 1u);
  EXPECT_EQ(f.world.count("doc 2 " + f.world.dir + "next.txt"), 1u);
}

// The failure comes as an HRESULT with no error code, so the caller gets kFail with code 0. The
// record is not cleared here: two creations mean that the second document got an engine of its
// own.
TEST(FolianComponent, FailedCallEndsTheDocumentAndTheNextOneRuns) {
  Fixture f;
  f.world.run_hr = int32_t(0x80010108u);  // the engine's process went away
  f.document(kTxt, f.world.dir + "a.txt");
  EXPECT_EQ(f.run(f.page(1)), std::make_pair(kFail, 0));
  EXPECT_FALSE(f.core.engine_held());
  f.world.run_hr = kOk;
  f.document(kTxt, f.world.dir + "b.txt");
  EXPECT_EQ(f.run(f.page(0)), std::make_pair(kOk, -1));
  EXPECT_EQ(f.world.count("create engine"), 2u);
  EXPECT_EQ(f.world.count("doc 2 " + f.world.dir + "b.txt"), 1u);
}

TEST(FolianComponent, ClientStopDuringFormattingFailsTheRunWithoutPdf) {
  Fixture f;
  // Report 0 is the engine's single 80, so index 1 falls in the formatting stage.
  f.client->stop_at = 1;  // the formatter's first report
  f.document(kTqpdf, f.world.dir + "doc.pdf");
  EXPECT_EQ(f.run(f.page(0)), std::make_pair(kFail, int32_t(kCancel)));
  EXPECT_FALSE(f.world.exists(f.world.dir + "doc.pdf"));
}

// The failures come as HRESULTs: 516 gives 35, 513 and 517 give 36, and the others give 26. In the
// last row the formatter cannot even be created, which goes through the same mapping.
TEST(FolianComponent, FormatterFailuresMapToCodes) {
  const struct { HResult create, generate; int32_t code; } cases[] = {
      {kOk, int32_t(0x80040000u | 516), 35}, {kOk, int32_t(0x80040000u | 513), 36},
      {kOk, int32_t(0x80040000u | 517), 36}, {kOk, int32_t(0x80040000u | 518), 26},
      {kOk, int32_t(0x80040000u | 768), 26}, {int32_t(0x80040154u), kOk, 26},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.world.create_formatter_hr = c.create;
    f.world.generate_pdf_hr = c.generate;
    f.document(kTqpdf, f.world.dir + "doc.pdf");
    EXPECT_EQ(f.run(f.page(0)), std::make_pair(kFail, c.code)) << std::hex << c.generate;
  }
}

// 0x80040154 is COM's "class not registered". The caller gets code 18 next to kFail and no raw
// HRESULT.
TEST(FolianComponent, EngineThatCannotBeMadeGivesCode18) {
  Fixture f;
  f.world.create_engine_hr = int32_t(0x80040154u);
  f.document(kTxt, f.world.dir + "doc.txt");
  EXPECT_EQ(f.run(f.page(0)), std::make_pair(kFail, int32_t(kEngineFileMissing)));
}

// page() sets an output depth of 3, but the component zeroes it, so the input depth alone decides.
// 0 and 9 both end at 24 bits.
TEST(FolianComponent, FormatterDepthFollowsTheInputDepth) {
  const struct { int32_t input, bits; } cases[] = {{0, 24}, {1, 1}, {2, 8}, {3, 24}, {9, 24}};
  for (const auto& c : cases) {
    Fixture f;
    f.document(kTqpdf, f.world.dir + "doc.pdf");
    PageParameters p = f.page(0);
    p.InputImageBitdepth = c.input;
    EXPECT_EQ(f.run(p).first, kOk);
    EXPECT_EQ(f.world.count("bits " + std::to_string(c.bits)), 1u) << c.input;
  }
}

TEST(FolianComponent, PageXmlIsTheDocumentsOwnAndGoesAfterAFailure) {
  Fixture f;
  f.document(kTqpdf, f.world.dir + "a.pdf");
  const std::string first = f.core.page_xml_path();
  EXPECT_EQ(first.compare(0, f.world.temp.size(), f.world.temp), 0);
  // The fake engine writes no files, so the page files are made by hand under the names the
  // component will delete.
  std::ofstream(first) << "<xml/>";
  std::ofstream(without_extension(first) + "_1.tif") << "II*";
  // The failure comes after the engine's part: one page is counted, so _0 to _2 are tried and
  // _1.tif is among them.
  f.world.create_formatter_hr = int32_t(0x80040154u);
  EXPECT_EQ(f.run(f.page(0)).first, kFail);
  EXPECT_FALSE(f.world.exists(first));
  EXPECT_FALSE(f.world.exists(without_extension(first) + "_1.tif"));
  f.document(kTqpdf, f.world.dir + "b.pdf");
  // The counter moves on even though the first name is free again.
  EXPECT_NE(f.core.page_xml_path(), first);
}

// The first switch turns the log on. Listings appear three times, once for each page, but the
// opening line and the summary once, since the file stays open between pages.
TEST(FolianComponentLog, ThreePageDocumentGivesOneLogWithSummary) {
  Fixture f(Switches{1, 0, 0, 0});
  f.document(kTxt, f.world.dir + "doc.txt");
  for (int32_t more : {1, 1, 0}) EXPECT_EQ(f.run(f.page(more)).first, kOk);
  const std::string log = slurp(f.world.dir + "doc.log");
  const std::string head = "log file for " + f.world.dir + "doc.txt, 12/18/2026 at 03:04:05\r\n\r\n";
  EXPECT_EQ(log.substr(0, head.size()), head);
  EXPECT_EQ(count_of(log, "InputFileFormat:\t\t\tTIF(0)\r\n"), 3u);
  EXPECT_EQ(count_of(log, "OutputLayoutOrType:\t\t\tTXT_Body(3)\r\n"), 3u);
  EXPECT_EQ(count_of(log, "OCRlanguageID:\t\t\t\tENGLISH_US(1)\r\n"), 3u);
  // The search begins at the bracket, so the source line number in the entry is not pinned down.
  EXPECT_NE(log.find("]IFolianEngine->RunFolianEngine(): ErrorCode: 0(No Error), HRESULT: 0\r\n\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("[03:04:05] -- Phase: 8, PercentageForPage: 80, PageDone: 0\r\n\r\n"), std::string::npos);
  const std::string summary = "<<Created 3-page output document from FolianEngine build 1234>>\r\n";
  // Compares the very end of the file, so nothing may be logged after the summary. Equal first and
  // last positions then prove there is just one.
  EXPECT_EQ(log.substr(log.size() - summary.size()), summary);
  EXPECT_EQ(log.find("<<Created"), log.rfind("<<Created"));
}

// The folder "missing" does not exist, so no log can be made beside the output and it goes to the
// temporary folder. In the second document mine.log is taken, and the log gets the next free name.
TEST(FolianComponentLog, FallsBackToTheTemporaryFolderAndOverwritesNothing) {
  Fixture f(Switches{1, 0, 0, 0});
  f.document(kTxt, f.world.dir + "missing/doc.txt");
  EXPECT_EQ(f.run(f.page(0)).first, kOk);
  EXPECT_NE(slurp(f.world.temp + "FolianComponent.log").find("<<Created 1-page"), std::string::npos);

  std::ofstream(f.world.dir + "mine.log") << "keep";
  f.document(kTxt, f.world.dir + "mine.txt");
  EXPECT_EQ(f.run(f.page(0)).first, kOk);
  EXPECT_EQ(slurp(f.world.dir + "mine.log"), "keep");
  EXPECT_NE(slurp(f.world.dir + "mine (2).log").find("<<Created 1-page"), std::string::npos);

  // A dot in a folder's name is no extension.
  EXPECT_EQ(without_extension("C:\\a.b\\doc"), "C:\\a.b\\doc");
  EXPECT_EQ(without_extension("C:\\out\\doc.pdf"), "C:\\out\\doc");
}

// Calls the check directly, without a run, so the log is read while still open. The five trace
// lines come to 211 bytes and all fit; the listing then empties the trace.
TEST(FolianComponentLog, TraceHoldsTheCallsInOrderAndDropsLinesThatNoLongerFit) {
  Fixture f(Switches{1, 0, 0, 0});
  int32_t e;
  f.core.SetPageWideParameters(f.page(0), &e);
  f.core.SetDocumentWideParameters(kTxt, f.world.dir + "doc", 1, 0, &e);
  f.core.CheckAndAdjustParameters();
  const std::string log = slurp(f.world.dir + "doc.log");
  EXPECT_NE(log.find("CFolianComponent::FinalConstruct()\r\nCFolianComponent::InitializeFNC()\r\n"
                     "CFolianComponent::SetPageWideParameters()\r\nCFolianComponent::SetDocumentWideParameters()\r\n"
                     "CFolianComponent::CheckAndAdjustOutputFullPath()\r\n\r\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(f.core.trace().empty());
  for (int i = 0; i < 10; ++i) f.core.SetPageWideParameters(f.page(0), &e);
  // Each line has 43 bytes. Five make 215; a sixth would make 258, which is not below the limit of
  // 258, so the other five calls leave nothing behind.
  EXPECT_EQ(f.core.trace().size(), 5 * std::string("CFolianComponent::SetPageWideParameters()\r\n").size());

  Fixture off;
  off.core.SetPageWideParameters(off.page(0), &e);
  EXPECT_TRUE(off.core.trace().empty());
}

// With the log off no parameter box appears although its switch is on, because the listing is
// skipped as a whole.
TEST(FolianComponentLog, ParameterBoxAndImageCopiesFollowTheSwitches) {
  Fixture off(Switches{0, 1, 1, 0});
  off.document(kTxt, off.world.dir + "doc.txt");
  EXPECT_EQ(off.run(off.page(0)).first, kOk);
  EXPECT_TRUE(off.world.boxes.empty());

  Fixture f(Switches{1, 1, 1, 1});
  std::ofstream(f.world.dir + "page.jpg") << "jpeg";
  std::ofstream(f.world.dir + "docK.jpg") << "not ours";
  f.document(kTqpdf, f.world.dir + "doc.pdf");
  // Both pages say that more follow, so the document is still open below and page_xml_path() still
  // gives its own name.
  PageParameters p = f.page(1, "page.jpg");
  p.InputFileFormat = 2;
  EXPECT_EQ(f.run(p).first, kOk);
  EXPECT_EQ(f.run(p).first, kOk);
  ASSERT_EQ(f.world.boxes.size(), 2u);
  EXPECT_NE(f.world.boxes[0].find("OutputFileFullPathForXML:\t\t" + f.core.page_xml_path()), std::string::npos);
  EXPECT_EQ(f.world.count("ShowUI 1"), 1u);
  // The file that was there first keeps its content and the component's copy takes the next free
  // name.
  EXPECT_EQ(slurp(f.world.dir + "docK.jpg"), "not ours");
  EXPECT_EQ(slurp(f.world.dir + "docK (2).jpg"), "jpeg");
  EXPECT_FALSE(f.world.exists(f.world.dir + "docK (3).jpg"));  // the second page replaced the first's copy
}

// Covers the edges of the tables: language 68 is the last with a name, while 69, 0 and -1 fall
// outside and show as plain numbers. Inside the table, 14 has the name _14. Error codes do the
// same with a word in front, as in "code 38".
TEST(FolianComponentNames, ValuesOutsideTheTablesShowTheirNumber) {
  const struct { Table table; int32_t value; const char* name; } cases[] = {
      {Table::Language, 1, "ENGLISH_US"}, {Table::Language, 6, "ENGLISH_UK"}, {Table::Language, 45, "SCOTTISH_GAELI"},
      {Table::Language, 59, "QUECHA"},    {Table::Language, 14, "_14"},       {Table::Language, 68, "KURDISH"},
      {Table::Language, 0, "0"},          {Table::Language, 69, "69"},        {Table::Layout, 7, "NotApplicable"},
      {Table::OutputFormat, 5, "TQPDF"},  {Table::Rotation, 5, "5"},          {Table::Region, -1, "-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_name(c.table, c.value), c.name);
  EXPECT_EQ(error_text(37), "Client CancelFolianXform");
  EXPECT_EQ(error_text(19), "Error Initialization");
  EXPECT_EQ(error_text(38), "code 38");
}

}  // namespace
}  // namespace fnc
