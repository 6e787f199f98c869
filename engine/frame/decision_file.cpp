// Decision data from a file, served once through the shim's resource finder.
#include "engine/frame/decision_file.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/frame/data_load.h"
#include "engine/base/shim.h"

namespace {

// Reads a decision data file into a static buffer and serves it as a resource for the length of
// one load. The finder hands out a pointer into the buffer, not a copy, so the bytes stay put
// until the next call refills it.
std::vector<uint8_t> g_data;

bool find_decision(const char* name, const char* type, ShimResource* out) {
  // A file that could not be opened leaves g_data empty; the lookup then fails here.
  if (std::string(name) != "decision" || std::string(type) != "ctl" || g_data.empty()) return false;
  out->data = g_data.data();
  out->size = static_cast<uint32_t>(g_data.size());
  out->handle = nullptr;
  return true;
}
void release_decision(ShimResource*) {}

}  // namespace

namespace zeltest {

DecisionContext* load_decision_file(EngineInstance* ins, int32_t language, const char* path) {
  g_data.clear();
  if (FILE* f = path ? std::fopen(path, "rb") : nullptr) {
    g_data.resize(40000);
    g_data.resize(std::fread(g_data.data(), 1, g_data.size(), f));
    std::fclose(f);
  }
  static const ShimResourceFinder finder = {find_decision, release_decision};
  shim_set_resource_finder(&finder);
  DecisionContext* ctx = eng_load_decision_lang(ins, language);
  shim_set_resource_finder(nullptr);
  return ctx;
}

}  // namespace zeltest
