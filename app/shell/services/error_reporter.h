// The error reporter: every failure of the program, its page-image code and the engine
// arrives as (group, type, code). A table picks the catalog text, or silence, and says
// whether the message counts against "errpath"; the box carries a detail line with the three
// numbers in hexadecimal. `pipe_set_error` keeps the first failure of a job.
#pragma once
#include <cstdint>

enum class ErrCount : uint8_t { kSilent, kCounted, kUncounted };

constexpr int32_t kAnyType = -1;

struct ErrorRule {
  uint32_t group;
  uint32_t code;
  int32_t type;      // kAnyType, or the one type the rule is for
  uint16_t text_id;  // catalog id; 0 when silent
  ErrCount count;
};

// The rule for a report, or null (the general text, uncounted).
const ErrorRule* ui_error_rule(uint32_t group, int32_t type, uint32_t code);

// Shows (or withholds) the message of one failure. Always 0.
int32_t ui_report_error(uint32_t group, int32_t type, uint32_t code);
// The same, in the form handed to the engine, the page-image code and the writers.
int32_t ui_error_callback(int32_t group, int32_t type, int32_t code);

// Records `code` as the job's error unless one is recorded already.
void pipe_set_error(int32_t code);

// The detail line of a report: "\r\n    group:type:code" in lower-case hexadecimal.
void ui_error_detail(uint32_t group, int32_t type, uint32_t code, char* out, uint32_t size);

// Installs the memory layer and the error reporter as the page-image code's host.
void shell_install_image_host();
