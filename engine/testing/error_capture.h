// Captures err_report calls for tests (and keeps the default message box away).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/err.h"

namespace zeltest {

struct ErrorReport {
  int32_t module, severity, code;
  bool operator==(const ErrorReport& o) const {
    return module == o.module && severity == o.severity && code == o.code;
  }
};

// While alive, every report is recorded instead of shown.
class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  const std::vector<ErrorReport>& reports() const;
  bool has_code(int32_t code) const;
  void clear();

 private:
  ErrorCallback previous_;
};

}  // namespace zeltest
