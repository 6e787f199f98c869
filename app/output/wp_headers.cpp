// The five header writers, one rule table: the resource and how much of it is written, the
// block size an existing file must keep, and the report codes. Word for DOS also checks the
// five words that every page of an existing document repeats.
#include "app/output/wp_headers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/wp_layout.h"

namespace {

struct HeaderRule {
  int32_t resource;
  uint32_t bytes;     // written of the resource
  uint32_t block;     // an existing file's length is a multiple of this (0: any length)
  int32_t misfit;     // report when it is not
  int32_t missing;    // report when the resource is missing
};

constexpr HeaderRule kWs2000{kWpHeaderWs2000, 315, 0, 0, kWpErrNoHeader};
constexpr HeaderRule kDca{kWpHeaderDca, 100, 0, 0, kWpErrNoHeaderIbm};
constexpr HeaderRule kDisplaywrite{kWpHeaderDisplaywrite, 2560, 512, kWpErrDisplaywriteSize, kWpErrNoHeaderIbm};
constexpr HeaderRule kMultimate{kWpHeaderMultimate, 1024, 512, kWpErrMultimateSize, kWpErrNoHeaderIbm};
constexpr HeaderRule kMsword{kWpHeaderMsword, 128, 128, kWpErrMswordSize, kWpErrNoHeader};

int32_t fail(int32_t group, int32_t detail) {
  ui_report_error(group, kWpErrSeverity, detail);
  return -1;
}

// Word for DOS: the low bytes of the words at 22, 24, 26 and 28 equal that of the word at 20.
int32_t check_msword(FILE* f) {
  uint8_t head[30];
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, f) != sizeof head)
    return fail(kWpErrGroup, kWpErrMswordRead);
  for (int off = 22; off <= 28; off += 2)
    if (head[off] != head[20]) return fail(kWpErrGroup, kWpErrMswordWords);
  std::fseek(f, 0, SEEK_END);
  return 0;
}

// The base name of a path: no folder, no extension.
std::string base_name(const char* path) {
  std::string name = path ? path : "";
  const size_t slash = name.find_last_of("\\/:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

int32_t write_header(FILE* f, const HeaderRule& rule, const char* multimate_path = nullptr) {
  if (!f || std::fseek(f, 0, SEEK_END) != 0) return fail(kWpErrGroup, kWpErrShortWrite);
  const long length = std::ftell(f);
  if (length > 0) {
    if (rule.block && length % rule.block) return fail(kWpErrGroup, rule.misfit);
    return rule.resource == kWpHeaderMsword ? check_msword(f) : 0;
  }
  std::vector<uint8_t> bytes(rule.bytes);
  const std::string name = "#" + std::to_string(rule.resource);
  if (out_host().load_resource(kWpHeaderType, name.c_str(), bytes.data(), rule.bytes) !=
      static_cast<int32_t>(rule.bytes))
    return fail(kWpErrResourceGroup, rule.missing);
  if (multimate_path) {
    const std::string base = base_name(multimate_path);
    std::memset(bytes.data(), 0, kWpMultimateNameBytes);
    std::memcpy(bytes.data(), base.data(), std::min<size_t>(base.size(), kWpMultimateNameBytes));
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)
    return fail(kWpErrGroup, kWpErrShortWrite);
  return 0;
}

}  // namespace

int32_t wp_header_wordstar2000(FILE* stream) { return write_header(stream, kWs2000); }
int32_t wp_header_msword(FILE* stream) { return write_header(stream, kMsword); }
int32_t wp_header_multimate(FILE* stream, const char* path) {
  return write_header(stream, kMultimate, path ? path : "");
}
int32_t wp_header_displaywrite(FILE* stream) { return write_header(stream, kDisplaywrite); }
int32_t wp_header_dca(FILE* stream) { return write_header(stream, kDca); }
