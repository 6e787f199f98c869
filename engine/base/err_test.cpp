/*
 * Checks the wording of the default box text and that err_report hands its three values unchanged
 * to the installed handler.
 */
#include "engine/base/err.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/testing/error_capture.h"

TEST(ErrReport, BoxTextIsLowerCaseHexWithoutPrefix) {
  // Inputs mix hex and decimal but the text is hex throughout: code 1024 reads 400 and 117 reads
  // 75.
  struct Case {
    int32_t module, severity, code;
    const char* text;
  } cases[] = {
      {0x1800, 0xC0, 1024, "us:1800 sev:c0 code:400"},
      {0x1500, 16, 117, "us:1500 sev:10 code:75"},
      {0x1AA0, 0, 0, "us:1aa0 sev:0 code:0"},
  };
  for (const auto& c : cases) {
    char buf[64];
    err_format_box_text(c.module, c.severity, c.code, buf, sizeof buf);
    EXPECT_EQ(std::string(c.text), buf);
  }
}

TEST(ErrReport, GoesToTheInstalledHandler) {
  zeltest::ErrorCapture cap;
  err_report(kModFrame, kSevError, 256);
  ASSERT_EQ(cap.reports().size(), 1u);
  EXPECT_EQ(cap.reports()[0], (zeltest::ErrorReport{0x1800, 0xC0, 256}));
}
