// The stand-in recognizer linked into a native test program: loader operations whose symbol
// lookup hands out the stand-in's own functions.
#include "outside/ov_fe/ov_fe_testing.h"

#include <cstring>

#include "outside/ov_fe/ov_fe.h"

namespace {

int g_token;

void* open_here() { return &g_token; }
void* open_none() { return nullptr; }
void close_here(void*) {}

AfeProc lookup(const char* name, bool with_lang_type) {
  const struct {
    const char* name;
    AfeProc fn;
  } table[] = {
      {"ov_fe_ocr_initialize", reinterpret_cast<AfeProc>(ov_fe_ocr_initialize)},
      {"ov_fe_ocr_linesegment", reinterpret_cast<AfeProc>(ov_fe_ocr_linesegment)},
      {"ov_fe_ocr_1line", reinterpret_cast<AfeProc>(ov_fe_ocr_1line)},
      {"ov_fe_ocr_post", reinterpret_cast<AfeProc>(ov_fe_ocr_post)},
      {"ov_fe_ocr_post_last", reinterpret_cast<AfeProc>(ov_fe_ocr_post_last)},
      {"ov_fe_ocr_get_result", reinterpret_cast<AfeProc>(ov_fe_ocr_get_result)},
      {"ov_fe_ocr_exit", reinterpret_cast<AfeProc>(ov_fe_ocr_exit)},
      {"ov_fe_get_lang_type", with_lang_type ? reinterpret_cast<AfeProc>(ov_fe_get_lang_type) : nullptr},
  };
  for (const auto& e : table)
    if (std::strcmp(e.name, name) == 0) return e.fn;
  return nullptr;
}

AfeProc symbol_all(void*, const char* name) { return lookup(name, true); }
AfeProc symbol_partial(void*, const char* name) { return lookup(name, false); }

const AfeLibraryOps kHere = {open_here, symbol_all, close_here};
const AfeLibraryOps kAbsent = {open_none, symbol_all, close_here};
const AfeLibraryOps kPartial = {open_here, symbol_partial, close_here};

}  // namespace

namespace ovfe {

const AfeLibraryOps* ops() { return &kHere; }
const AfeLibraryOps* ops_absent() { return &kAbsent; }
const AfeLibraryOps* ops_without_lang_type() { return &kPartial; }
int32_t script(const char* text) { return ov_fe_standin_script(text); }
std::string calls() { return ov_fe_standin_calls(); }

}  // namespace ovfe
