// Seed corpus writer of libFuzzer builds: when GLYPHORA_FUZZ_WRITE_SEEDS names a folder,
// the fuzz target writes the inputs its glyph_fuzz_seeds builds with our own writers
// into that folder (seed-000, seed-001, ...) and ends, before any fuzzing. The build runs
// every target this way once, so each target's corpus starts from well-formed files.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("GLYPHORA_FUZZ_WRITE_SEEDS");
  if (!dir) return 0;
  std::vector<std::vector<uint8_t>> seeds;
  if (glyph_fuzz_seeds) glyph_fuzz_seeds(&seeds);
  int status = 0;
  for (size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/seed-%03zu", i);
    const std::string path = std::string(dir) + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) status = 1;
    if (f && std::fclose(f) != 0) status = 1;
  }
  std::printf("%zu seeds written to %s\n", seeds.size(), dir);
  std::exit(status);
}
