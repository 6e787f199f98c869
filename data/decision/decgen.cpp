// Writes the decision data file: decgen <UnicodeData.txt> <out>. The file is written
// beside the target and renamed into place only when whole.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "data/decision/decision_build.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decgen UnicodeData.txt out\n");
    return 2;
  }
  std::string error;
  const std::vector<uint8_t> data = decision_build(argv[1], &error);
  if (data.empty()) {
    std::fprintf(stderr, "decgen: %s\n", error.c_str());
    return 1;
  }
  // Each process writes its own temporary file: builds sharing the data cache may run this at once.
  const std::string tmp = std::string(argv[2]) + "." + std::to_string(getpid()) + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f) {
      std::fprintf(stderr, "decgen: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "decgen: cannot rename %s\n", tmp.c_str());
    return 1;
  }
  return 0;
}
