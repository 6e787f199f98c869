// The default output host: the C heap, a record of reports and of the sticky job error, and
// resources from an installed finder or, on Windows, from the program's own module.
#include "app/output/output_host.h"

#include <cstdlib>

#if defined(_WIN32)
int32_t out_module_resource(const char* type, const char* name, uint8_t* out, uint32_t size);
#endif

namespace {

OutputRecord g_record;

void* default_alloc(uint32_t size) {
  if (g_record.fail_alloc_after == 0) return nullptr;
  if (g_record.fail_alloc_after > 0) --g_record.fail_alloc_after;
  return std::malloc(size ? size : 1);
}
void default_free(void* p) { std::free(p); }
void default_report(int32_t group, int32_t code, int32_t detail) { g_record.reports.push_back({group, code, detail}); }
void default_job_error(int32_t code) {
  if (g_record.job_error == 0) g_record.job_error = code;
}
int32_t default_language() { return g_record.language; }
int32_t default_resource(const char* type, const char* name, uint8_t* out, uint32_t size) {
  if (g_record.resources) return g_record.resources(type, name, out, size);
#if defined(_WIN32)
  return out_module_resource(type, name, out, size);
#else
  return -1;
#endif
}

const OutputHost kDefault = {default_alloc, default_free, default_report, default_job_error, default_language,
                             default_resource};
const OutputHost* g_host = &kDefault;

}  // namespace

const OutputHost& out_host() { return *g_host; }
void out_set_host(const OutputHost* host) { g_host = host ? host : &kDefault; }
OutputRecord& out_default_record() { return g_record; }

int32_t exp_fail_page(int32_t detail) {
  ui_report_error(kOutErrGroup, kOutErrPageCode, detail);
  pipe_set_error(kJobErrorOutput);
  return -1;
}
void out_reset_default() {
  g_record = OutputRecord{};
  g_host = &kDefault;
}
