// What tests of the Asian recognizer's binding and driver use to reach the stand-in recognizer:
// the loader operations to put in place (natively the stand-in linked into the test program; in
// the Windows builds the real ov_fe.dll beside the test module, loaded by the binding's own
// loader), the two refusing variants (no library; a library without the language-type entry
// point), and the stand-in's script and call log.
#pragma once
#include <cstdint>
#include <string>

#include "engine/asian/afe_binding.h"

namespace ovfe {

// Null in the Windows builds (the platform's loader finds ov_fe.dll), else the in-process one.
const AfeLibraryOps* ops();
const AfeLibraryOps* ops_absent();
const AfeLibraryOps* ops_without_lang_type();
// Replaces the stand-in's script (see outside/ov_fe/ov_fe.h) and clears its log: 0 or the
// first bad line.
int32_t script(const char* text);
std::string calls();

}  // namespace ovfe
