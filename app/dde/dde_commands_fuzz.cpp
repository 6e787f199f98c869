// Fuzz target: any bytes as a DDE command text through normalisation, match and argument
// readers. The request must be self-consistent: a processed one names a command, its file
// argument is never longer than the text, and normalising twice changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/dde/dde_commands.h"
#include "testing/fuzz_seeds.h"

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  // Every command word, bare and with a typical argument list.
  for (int32_t i = 0; i < kDdeCommandCount; ++i) {
    const std::string w = dde_command_word(DdeCmd(i));
    for (const std::string& s : {w, w + "(1)", w + "( C:\\t\\a b.txt , NEW )", w + "(20,ON,OFF)"})
      out->push_back(std::vector<uint8_t>(s.begin(), s.end()));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string once = dde_tokenise(text);
  if (dde_tokenise(once) != once) std::abort();
  for (bool rtl : {false, true}) {
    const DdeRequest r = dde_parse(text, rtl);
    if (r.ok && r.cmd == DdeCmd::kCount) std::abort();
    if (r.file.size() > text.size()) std::abort();
    if (!r.ok && !r.file.empty()) std::abort();
  }
  for (const char* folder : {"C:\\t", "C:\\t\\"}) dde_path_inside(text, folder);
  return 0;
}
