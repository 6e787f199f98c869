// The 32-bit test runner: one Windows process that runs many GoogleTest programs built as
// DLLs (see gtest_dll_entry.cpp), so that a machine emulating 32-bit x86 pays Wine's costly
// process start once instead of once per program.
//
//   glyph_test_runner [--gtest_flag...] NAME...
//
// Each NAME.dll is loaded from the runner's folder and its glyph_run_tests is called with the
// flags; the DLL stays loaded until the end (a program may leave threads or handlers behind).
// The runner prints one line per program and a summary, and exits non-zero when any program
// failed or could not be loaded.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using RunTests = int (*)(int, char**);

std::string runner_folder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string();
  std::string s(path, n);
  size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// Runs one program; returns its exit code, or -1 when it could not be started.
int run_program(const std::string& folder, const std::string& name,
                const std::vector<std::string>& flags) {
  std::string path = folder + name + ".dll";
  HMODULE dll = LoadLibraryA(path.c_str());
  if (dll == nullptr) {
    std::printf("[runner] %s: cannot load %s (error %lu)\n", name.c_str(), path.c_str(),
                static_cast<unsigned long>(GetLastError()));
    return -1;
  }
  auto run = reinterpret_cast<RunTests>(reinterpret_cast<void*>(GetProcAddress(dll, "glyph_run_tests")));
  if (run == nullptr) {
    std::printf("[runner] %s: no glyph_run_tests in %s\n", name.c_str(), path.c_str());
    return -1;
  }
  // GoogleTest may rewrite argv; give it a private copy.
  std::vector<std::string> args;
  args.push_back(name);
  args.insert(args.end(), flags.begin(), flags.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return run(static_cast<int>(args.size()), argv.data());
}

}  // namespace

int main(int argc, char** argv) {
  // No error dialogs: a failure must end up in the output, not in a window nobody sees.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  std::vector<std::string> flags, names;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    (a.rfind("-", 0) == 0 ? flags : names).push_back(a);
  }
  if (names.empty()) {
    std::fprintf(stderr, "usage: glyph_test_runner [--gtest_flag...] NAME...\n");
    return 2;
  }
  std::string folder = runner_folder();
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    std::printf("[runner] %s\n", name.c_str());
    std::fflush(stdout);
    DWORD start = GetTickCount();
    int rc = run_program(folder, name, flags);
    double seconds = (GetTickCount() - start) / 1000.0;
    std::printf("[runner] %s: %s (%.1f s)\n", name.c_str(), rc == 0 ? "passed" : "FAILED", seconds);
    std::fflush(stdout);
    if (rc != 0) failed.push_back(name);
  }
  std::printf("[runner] %u programs: %u passed, %u failed\n", static_cast<unsigned>(names.size()),
              static_cast<unsigned>(names.size() - failed.size()), static_cast<unsigned>(failed.size()));
  for (const std::string& name : failed) std::printf("[runner]   failed: %s\n", name.c_str());
  std::fflush(stdout);
  return failed.empty() ? 0 : 1;
}
