// Start-up figures of glyphora.exe: for each of N runs, the time from CreateProcess to the
// main window shown, and from WM_CLOSE to the end of the process; prints every run and the
// median of each. The program is the one beside this client (its own folder, no logo).
//   glyphora_start_bench [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/testing/program_runs.h"
#include "bench/win32_clock.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string program = self;
  program = program.substr(0, program.find_last_of('\\') + 1) + "glyphora.exe";
  std::vector<double> to_window, to_exit;
  for (int i = 0; i < runs; ++i) {
    const double t0 = now_ms();
    shelltest::Started run(program, "-nologo");
    if (!run.started) {
      std::fprintf(stderr, "cannot start %s\n", program.c_str());
      return 1;
    }
    HWND main = shelltest::wait_window(run.pi.dwProcessId, "FNE", true, 600000, 5);
    const double t1 = now_ms();
    if (!main) {
      std::fprintf(stderr, "run %d: no main window\n", i + 1);
      return 1;
    }
    PostMessageA(main, WM_CLOSE, 0, 0);
    const DWORD code = run.wait(600000);
    const double t2 = now_ms();
    std::printf("run %d: main window %.0f ms, exit %.0f ms (code %lu)\n", i + 1, t1 - t0, t2 - t1,
                static_cast<unsigned long>(code));
    to_window.push_back(t1 - t0);
    to_exit.push_back(t2 - t1);
  }
  std::printf("median of %d: main window %.0f ms, exit %.0f ms\n", runs, median(to_window), median(to_exit));
  return 0;
}
