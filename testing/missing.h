// What a test does when something it needs from the machine is not there: a tool or reader
// (qpdf, poppler, the office suite, unrtf, wpd2text, iconv), a font, the shared corpus, a
// data file. Outside CI the test is skipped, with what is missing, and tools/test-all counts
// and names the skipped cases at its end. Under CI (CI=true), where tools/setup installs
// everything the tests need, the same test fails with what is missing: a check that did not
// run is never counted as passed.
//
//   if (!have("qpdf")) GLYPH_MISSING() << "qpdf";
//
// Like GTEST_SKIP it returns from the function it is in (a test body, SetUp or a void helper;
// in a helper the calling test is marked and goes on).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace glyph_testing {

// Whether this run is CI's: CI=true (or 1), as CI services and .ci/run set it.
inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

}  // namespace glyph_testing

#define GLYPH_MISSING()                                                                     \
  return GTEST_MESSAGE_(::glyph_testing::under_ci() ? "missing under CI=true" : "missing", \
                        ::glyph_testing::under_ci() ? ::testing::TestPartResult::kFatalFailure  \
                                                    : ::testing::TestPartResult::kSkip)
