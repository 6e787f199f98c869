/*
 * Swaps in an error handler that appends reports to one process-wide list, then puts the earlier
 * handler back on destruction.
 */
#include "engine/testing/error_capture.h"

namespace zeltest {
namespace {
std::vector<ErrorReport> g_reports;
int32_t ZEL_CALL capture(int32_t module, int32_t severity, int32_t code) {
  g_reports.push_back({module, severity, code});
  return 0;
}
}  // namespace

// The list is shared, so a nested capture also empties the outer one's reports; destroy captures
// in reverse order.
ErrorCapture::ErrorCapture() : previous_(err_get_handler()) {
  g_reports.clear();
  err_set_handler(capture);
}
ErrorCapture::~ErrorCapture() { err_set_handler(previous_); }
const std::vector<ErrorReport>& ErrorCapture::reports() const { return g_reports; }
bool ErrorCapture::has_code(int32_t code) const {
  for (const auto& r : g_reports)
    if (r.code == code) return true;
  return false;
}
void ErrorCapture::clear() { g_reports.clear(); }

}  // namespace zeltest
