// A small bounded mutation driver for fuzz targets built with g++ (no libFuzzer).
// It runs the target on its seeds and then on a fixed number of deterministic
// mutations of them, so a fuzz target doubles as a sanitised ctest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "testing/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A xorshift generator. The state must start non-zero, because shifts and XORs of zero give zero
// for ever.
struct Rng {
  uint64_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 11);
  }
  // The result lies in 0 to n - 1. For n = 0 it is 0 and the state does not advance, which also
  // avoids a division by zero.
  uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Applies one to four edits in place. Edits that need an existing byte do nothing on empty data,
// while the insertion works at any size, so an empty input can grow.
void mutate(std::vector<uint8_t>& d, Rng& r) {
  static const uint8_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, 0xfe, 0x10, 0x20, 0x40};
  int ops = 1 + static_cast<int>(r.below(4));
  for (int i = 0; i < ops; ++i) {
    switch (r.below(7)) {
      case 0:
        if (!d.empty()) d[r.below(d.size())] ^= static_cast<uint8_t>(1u << r.below(8));
        break;
      case 1:
        if (!d.empty()) d[r.below(d.size())] = interesting[r.below(sizeof interesting)];
        break;
      case 2:
        if (!d.empty()) d.resize(r.below(d.size()));
        break;
      case 3:
        d.insert(d.begin() + r.below(d.size() + 1), static_cast<uint8_t>(r.next()));
        break;
      case 4:
        if (!d.empty()) d.erase(d.begin() + r.below(d.size()));
        break;
      case 5:
        if (d.size() >= 2) {
          // p stops at size - 2 so that p + 1 stays inside: with two bytes p can only be 0.
          size_t p = r.below(d.size() - 1);
          d[p] = static_cast<uint8_t>(r.next());
          d[p + 1] = static_cast<uint8_t>(r.next());
        }
        break;
      default:
        if (!d.empty()) d[r.below(d.size())] = static_cast<uint8_t>(r.next());
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 20000;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::atol(argv[i] + 7);
    } else if (std::strncmp(argv[i], "--seeds=", 8) == 0) {
      std::string dir = argv[i] + 8;
      if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
          if (e->d_name[0] == '.') continue;
          seeds.push_back(read_file(dir + "/" + e->d_name));
        }
        closedir(d);
      }
    } else {
      seeds.push_back(read_file(argv[i]));  // reproduce a single input
      // Naming an input turns mutation off, unless a later --runs= sets the count again.
      runs = 0;
    }
  }
  // The function is a weak symbol, so its address is null when the target does not define it.
  if (glyph_fuzz_seeds) glyph_fuzz_seeds(&seeds);
  // The loop below picks a seed by index, so there must be at least one, if only an empty input.
  if (seeds.empty()) seeds.emplace_back();
  for (auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  // The fixed start value makes each run with the same seeds, in the same order, repeat the same
  // mutations.
  Rng rng{0x9E3779B97F4A7C15ull};
  for (long i = 0; i < runs; ++i) {
    // Mutates a copy, so the seeds stay as loaded and edits do not pile up from run to run.
    std::vector<uint8_t> d = seeds[rng.below(seeds.size())];
    mutate(d, rng);
    LLVMFuzzerTestOneInput(d.data(), d.size());
  }
  std::printf("fuzz: %zu seeds, %ld mutated runs, no fault\n", seeds.size(), runs);
  return 0;
}
