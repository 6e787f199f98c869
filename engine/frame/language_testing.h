// Test host of the language tests: a resource finder that serves classifier data ("ocr")
// and decision control data ("ctl") from memory and the code tables ("cvt") as the platform
// carries them: under Windows the test program's own resources (language_test.rc), elsewhere
// the generated files. It logs every look-up and can be told to miss some names.
#pragma once
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/classifier/classdata_testing.h"
#include "engine/base/cvt_table.h"
#include "engine/base/host.h"
#include "engine/frame/instance.h"
#include "engine/frame/language.h"
#include "engine/base/shim.h"
#include "engine/testing/error_capture.h"
#include "engine/zelcore.h"

#if defined(_WIN32)
#include "engine/testing/module_handle_win32.h"
#endif

namespace langtest {

inline std::string lower(const char* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*s))));
  return out;
}

// The generated code table of that name (empty when missing).
inline std::vector<uint8_t> table_file(const std::string& name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  std::string path = std::string(dir ? dir : ".") + "/data/cvt/" + name + ".cvt";
  std::vector<uint8_t> out(kCvtTableBytes + 1);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return out;
}

// The generated decision data the build made (native runs read the file).
inline std::vector<uint8_t> decision_file() {
  std::vector<uint8_t> out;
#if defined(_WIN32)
  ShimResource r;
  if (shim_win32_resource_finder()->find("DECISION", "CTL", &r)) {
    out.assign(static_cast<const uint8_t*>(r.data), static_cast<const uint8_t*>(r.data) + r.size);
    shim_win32_resource_finder()->release(&r);
  }
#elif defined(GLYPHORA_DECISION_CTL)
  FILE* f = std::fopen(GLYPHORA_DECISION_CTL, "rb");
  if (!f) return out;
  out.resize(40000);
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
#endif
  return out;
}

struct Host {
  static Host& get() {
    static Host h;
    return h;
  }
  std::vector<uint8_t> classifier;  // one small valid classifier data file for every script
  std::vector<uint8_t> decision;
  std::map<std::string, std::vector<uint8_t>> tables;
  std::vector<std::string> log;  // "type:name" as looked up
  std::set<std::string> missing;  // lower-case names to refuse

  static bool find(const char* name, const char* type, ShimResource* out) {
    Host& h = get();
    const std::string n = lower(name), t = lower(type);
    h.log.push_back(t + ":" + (name ? name : ""));
    if (h.missing.count(n)) return false;
    const std::vector<uint8_t>* data = nullptr;
    if (t == "ocr") data = &h.classifier;
    if (t == "ctl" && n == "decision") data = &h.decision;
    if (t == "cvt") {
#if defined(_WIN32)
      return shim_win32_resource_finder()->find(name, type, out);
#else
      auto it = h.tables.find(n);
      if (it == h.tables.end()) it = h.tables.emplace(n, table_file(n)).first;
      if (it->second.empty()) return false;
      data = &it->second;
#endif
    }
    if (!data) return false;
    out->data = data->data();
    out->size = static_cast<uint32_t>(data->size());
    out->handle = nullptr;
    return true;
  }
  static void release(ShimResource* r) {
#if defined(_WIN32)
    if (r->handle) shim_win32_resource_finder()->release(r);
#else
    (void)r;
#endif
  }
  // Installs the finder with fresh contents.
  static void install() {
    Host& h = get();
    h.log.clear();
    h.missing.clear();
    classdata::File f;
    classdata::Section s;
    s.glyphs = {cdtest::glyph("a", {".##.", "#..#", ".###"}), cdtest::glyph("b", {"#...", "###.", "###."})};
    f.sections = {s};
    f.trailer = cdtest::trailer(1);
    h.classifier = cdtest::bytes_of(f);
    static const ShimResourceFinder finder = {find, release};
#if defined(_WIN32)
    g_eng.module_handle = zeltest::this_module();
#endif
    h.decision = decision_file();
    shim_set_resource_finder(&finder);
  }
  // How many look-ups of that type were logged.
  int32_t count(const std::string& type) const {
    int32_t n = 0;
    for (const auto& e : log)
      if (e.compare(0, type.size() + 1, type + ":") == 0) ++n;
    return n;
  }
  // The name of the last look-up of that type ("" when none).
  std::string last(const std::string& type) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->compare(0, type.size() + 1, type + ":") == 0) return it->substr(type.size() + 1);
    return "";
  }
};

// An engine instance on the default host with the test finder; everything it loads must
// be gone when the test ends.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::install();
    g_eng.instance = eng_create(shim_host_table());
    ASSERT_NE(g_eng.instance, nullptr);
    ins_ = g_eng.instance;
  }
  void TearDown() override {
    zel7_upset(nullptr);
    lang_set_asian_binding(nullptr);
    g_eng.asian_with_latin = 0;
    g_eng.subst_char = 126;
    g_eng.euro_byte = 128;
    shim_set_resource_finder(nullptr);
    EXPECT_EQ(g_eng.current_ocr, nullptr);
    EXPECT_EQ(g_eng.current_decision, nullptr);
    EXPECT_EQ(eng_cell_live_count(), 0) << "blocks left behind";
    EXPECT_FALSE(errors_.has_code(262)) << "a cell freed twice";
  }
  Host& host() { return Host::get(); }
  zeltest::ErrorCapture errors_;
  EngineInstance* ins_ = nullptr;
};

}  // namespace langtest
