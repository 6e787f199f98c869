// The exported loader of the Asian recognizer: loads the binding and maps its answers to the
// export's results (0, -2/-3 the two initialize failures, -4 no library, -5 an entry point
// missing, -1 any other initialize failure).
#include "engine/asian/afe_binding.h"
#include "engine/zelcore.h"

extern "C" int32_t ZEL_CALL zel_load_asianocr(const char* s1, const char* s2, const char* s3, const char* s4) {
  const int32_t r = afe_load(s1, s2, s3, s4);
  // A refused load leaves nothing loaded; an initialize answer of -1 or -2 is just a failure.
  if (!afe_loaded()) return r == -2 ? -5 : -4;
  if (r == 0) return 0;
  if (r == 2 || r == 3) return -r;
  return -1;
}
