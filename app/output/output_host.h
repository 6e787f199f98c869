// The services the text output takes from the program around it: memory, the error reporter
// with its sticky job error, the current recognition language and the program's resources.
//
// The output code never calls the shell directly: it calls through one table of function
// pointers. The table starts at a built-in default (memory on the C heap; reports and the
// sticky error recorded in the process, where tests read them back; resources from a finder
// a test installs, or on Windows from the program's own module), and the shell installs its
// own table when it starts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OutputHost {
  void* (*mem_alloc)(uint32_t size);  // null when there is no memory
  void (*mem_free)(void* p);
  // The error reporter: group, code and detail of one fault (shown or logged by the shell).
  void (*report_error)(int32_t group, int32_t code, int32_t detail);
  // Sets the job's sticky error (the first one of a job is kept).
  void (*set_job_error)(int32_t code);
  // The recognition language number of the settings.
  int32_t (*current_language)();
  // Copies resource (type, name) into out (at most size bytes): the bytes copied, -1 when
  // the resource is missing.
  int32_t (*load_resource)(const char* type, const char* name, uint8_t* out, uint32_t size);
};

// The table in use; never null.
const OutputHost& out_host();
// Installs a table (the shell, tests); null restores the default.
void out_set_host(const OutputHost* host);

// Shorthands over the table in use.
inline void* mem_alloc(uint32_t size) { return out_host().mem_alloc(size); }
inline void mem_free(void* p) { out_host().mem_free(p); }
inline void ui_report_error(int32_t group, int32_t code, int32_t detail) {
  out_host().report_error(group, code, detail);
}
inline void pipe_set_error(int32_t code) { out_host().set_job_error(code); }

// Sticky job error of the output (the page fails): a writer that cannot be created, a code
// table that cannot be loaded, an output file that cannot be opened.
constexpr int32_t kJobErrorOutput = 36;
// Error group of the writer adapters, and the code of their page failures.
constexpr int32_t kOutErrGroup = 0x1500;
constexpr int32_t kOutErrPageCode = 192;
// Details of the page failures: no memory for the text, an output file that cannot be opened
// or written, and a writer that cannot be created (Unicode, RTF, double-byte RTF, Asian RTF).
constexpr int32_t kOutErrNoMemory = 0x3005;
constexpr int32_t kOutErrOpen = 0x3006;
constexpr int32_t kOutErrUniOpen = 0x3010;
constexpr int32_t kOutErrRtfOpen = 0x3011;
constexpr int32_t kOutErrDbcsOpen = 0x3012;
constexpr int32_t kOutErrLwasOpen = 0x3013;

// Fails the page being exported: reports (kOutErrGroup, kOutErrPageCode, detail) and sets the
// sticky output error, so that the page is never counted as written. Answers -1.
int32_t exp_fail_page(int32_t detail);

// What the default table records.
struct OutputReport {
  int32_t group, code, detail;
  bool operator==(const OutputReport& o) const {
    return group == o.group && code == o.code && detail == o.detail;
  }
};
struct OutputRecord {
  std::vector<OutputReport> reports;
  int32_t job_error = 0;     // 0 none; the first error of the job
  int32_t language = 0;      // what current_language answers
  // Resources of the default table: a finder, or none (every resource missing).
  int32_t (*resources)(const char* type, const char* name, uint8_t* out, uint32_t size) = nullptr;
  int32_t fail_alloc_after = -1;  // >= 0: that many allocations succeed, then all fail
};
// The default table's record (tests set the language and the resources and read the reports).
OutputRecord& out_default_record();
// Empties the record and restores the default table.
void out_reset_default();
