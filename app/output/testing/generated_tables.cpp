// The generated code tables as the default output host's resources: resource (type "cvt",
// name) is the file <cvt folder>/<name in lower case>.cvt; on Windows (under Wine) the folder
// is reached through drive Z:.
#include "app/output/testing/generated_tables.h"

#include <cctype>
#include <cstdio>

#include "app/output/output_host.h"

namespace outtest {

namespace {

int32_t load(const char* type, const char* name, uint8_t* out, uint32_t size) {
  std::string t = type;
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t != "cvt") return -1;
  FILE* f = std::fopen(generated_table_path(name).c_str(), "rb");
  if (!f) return -1;
  const size_t n = std::fread(out, 1, size, f);
  std::fclose(f);
  return static_cast<int32_t>(n);
}

}  // namespace

std::string generated_table_path(const std::string& name) {
  std::string file = name;
  for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#if defined(_WIN32)
  return std::string("Z:") + GLYPHORA_CVT_DIR + "/" + file + ".cvt";
#else
  return std::string(GLYPHORA_CVT_DIR) + "/" + file + ".cvt";
#endif
}

void use_generated_tables() { out_default_record().resources = load; }

}  // namespace outtest
