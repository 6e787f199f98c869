// The Windows benchmarks' clock: milliseconds from the performance counter, and the median
// of a set of runs.
#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

inline double now_ms() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
