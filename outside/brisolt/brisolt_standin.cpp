// The stand-in of the outside format converter "brisolt.dll": the six entry points over
// BrisoltJob, every call appended to a log (the file named by BRISOLT_LOG), and a test script
// (the words of BRISOLT_SCRIPT) that makes init, process, write or flush fail, or reports an
// error through the program's callback 16 before processing.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "outside/brisolt/brisolt.h"
#include "outside/brisolt/brisolt_pages.h"

namespace {

std::map<BrisoltValue, std::unique_ptr<BrisoltJob>> g_jobs;
BrisoltValue g_next = 1;

// The process's environment as the platform keeps it (a variable the program set after the
// run-time library started is seen too).
std::string variable(const char* name) {
#if defined(_WIN32)
  char value[1024] = {};
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? value : "";
#else
  const char* v = std::getenv(name);
  return v ? v : "";
#endif
}

bool scripted(const char* word) {
  const std::string s = variable("BRISOLT_SCRIPT");
  if (s.empty()) return false;
  const std::string words = std::string(" ") + s + " ";
  return words.find(std::string(" ") + word + " ") != std::string::npos;
}

void log_call(const std::string& line) {
  const std::string path = variable("BRISOLT_LOG");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

BrisoltJob* job_of(BrisoltValue handle) {
  auto it = g_jobs.find(handle);
  return it == g_jobs.end() ? nullptr : it->second.get();
}

// Parameters that carry a text are logged with it, numbers as numbers, addresses as "@".
std::string param_text(int32_t id, BrisoltValue value) {
  if (id == 2 || id == 8 || id == 31) return value ? reinterpret_cast<const char*>(value) : "(null)";
  if (id == 1 || id == 9 || id == 11 || id == 14 || id == 15 || id == 16 || (id >= 18 && id <= 21) || id == 24 ||
      id == 32 || (id >= 108 && id <= 111) || id == 116)
    return value ? "@" : "0";
  return std::to_string(static_cast<long long>(value));
}

}  // namespace

extern "C" {

BrisoltValue BRISOLT_CALL Format_InitAPI() {
  if (scripted("fail-init")) {
    log_call("Format_InitAPI -> 0");
    return 0;
  }
  const BrisoltValue h = g_next++;
  g_jobs[h] = std::make_unique<BrisoltJob>();
  log_call("Format_InitAPI -> " + std::to_string(static_cast<long long>(h)));
  return h;
}

int32_t BRISOLT_CALL Format_API_SetParam(BrisoltValue handle, int32_t id, BrisoltValue value) {
  log_call("Format_API_SetParam " + std::to_string(id) + " " + param_text(id, value));
  BrisoltJob* job = job_of(handle);
  if (!job) return -1;
  job->set(id, value);
  return 0;
}

int32_t BRISOLT_CALL Format_API_Process(BrisoltValue handle) {
  BrisoltJob* job = job_of(handle);
  if (job && scripted("report-error")) {
    if (auto report = reinterpret_cast<BrisoltReportError>(job->get(16))) report(0x1AA0, 0xC0, 77);
  }
  const int32_t r = !job || scripted("fail-process") ? -1 : job->process();
  if (job) {
    const std::string note = job->take_note();
    if (!note.empty()) log_call(note);
  }
  log_call("Format_API_Process -> " + std::to_string(r));
  return r;
}

int32_t BRISOLT_CALL Format_API_Write(BrisoltValue handle) {
  BrisoltJob* job = job_of(handle);
  const int32_t r = !job || scripted("fail-write") ? -1 : job->write();
  log_call("Format_API_Write -> " + std::to_string(r));
  return r;
}

int32_t BRISOLT_CALL Format_CloseAPI(BrisoltValue handle) {
  log_call("Format_CloseAPI");
  return g_jobs.erase(handle) ? 0 : -1;
}

int32_t BRISOLT_CALL Format_Html_Flush(const char* destination, const char* folder, const char* stem, int32_t pages) {
  const int32_t r = scripted("fail-flush") ? -1 : brisolt_html_flush(destination, folder, pages);
  log_call(std::string("Format_Html_Flush ") + (destination ? destination : "") + " " + (folder ? folder : "") + " " +
           (stem ? stem : "") + " " + std::to_string(pages) + " -> " + std::to_string(r));
  return r;
}

}  // extern "C"
