// The road of a language's classifier data through the engine: switching to each Greek and
// Cyrillic language loads the generated data set of its script (served as the DLL serves
// its "OCR" resources), and that data reads words of the language rendered in a face the
// generator never saw, letter by letter, with the engine's classifier.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/glyphgen/probe.h"
#include "data/glyphgen/render.h"
#include "data/glyphgen/sets.h"
#include "engine/classifier/classify.h"
#include "engine/frame/language_testing.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// The generated files by script name, served for "ocr" look-ups; everything else goes to
// the language tests' finder.
std::map<std::string, std::vector<uint8_t>> g_files;
bool find(const char* name, const char* type, ShimResource* out) {
  if (langtest::lower(type) != "ocr") return langtest::Host::find(name, type, out);
  langtest::Host::get().log.push_back(std::string("ocr:") + (name ? name : ""));
  auto it = g_files.find(langtest::lower(name));
  if (it == g_files.end() || it->second.empty()) return false;
  out->data = it->second.data();
  out->size = static_cast<uint32_t>(it->second.size());
  out->handle = nullptr;
  return true;
}
void release(ShimResource*) {}

class ScriptRoadTest : public langtest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_files["greek"] = read_file(GLYPHORA_GREEK_OCR);
    g_files["cyrillic"] = read_file(GLYPHORA_CYRILLIC_OCR);
    static const ShimResourceFinder finder = {find, release};
    shim_set_resource_finder(&finder);
  }
};

TEST_F(ScriptRoadTest, EachLanguageLoadsItsScriptAndReadsAWord) {
  struct Case {
    int32_t language;
    const char* script;
    std::u16string word;
  } cases[] = {
      {17, "greek", u"Αλφάβητο πρωΐ"}, {32, "cyrillic", u"Съешь"},  {33, "cyrillic", u"Ўсёды"},
      {34, "cyrillic", u"Їжачок"},      {36, "cyrillic", u"Щастие"}, {24, "cyrillic", u"Љубав"},
      {35, "cyrillic", u"Ѓеврек"},
  };
  const std::vector<glyphgen::Font> faces = glyphgen::data_set("cyrillic")->held_out;
  ASSERT_FALSE(faces.empty());
  glyphgen::Renderer r;
  ASSERT_TRUE(r.open(faces[0].path));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_FALSE(g_files[c.script].empty()) << "no generated data for " << c.script;
    host().log.clear();
    ASSERT_EQ(set_zel_language(nullptr, c.language), 0);
    EXPECT_EQ(langtest::lower(host().last("ocr").c_str()), c.script);
    ClassifierData* data = g_eng.current_ocr;
    ASSERT_NE(data, nullptr);
    std::vector<uint8_t> filter(kUcodRange, 0);
    for (uint16_t code : glyphgen::data_set(c.script)->repertoire) filter[code] = 1;
    ASSERT_EQ(cd_apply_char_filter(data, filter.data()), 0);
    ASSERT_EQ(cd_lock(data), 0);
    for (char16_t ch : c.word) {
      if (ch == u' ') continue;
      glyphgen::Sample s;
      ASSERT_TRUE(r.render(ch, 31, {}, &s)) << int(ch);
      GlyphClassRequest q = glyphgen::classify_request();
      GlyphResult res;
      ASSERT_EQ(cls_classify_glyph_bits(data, &q, 30, 24, 0, 0, s.bits.data(), s.h, s.w, &res), 0);
      ASSERT_GT(res.count, 0) << int(ch);
      std::vector<uint16_t> first;
      for (const UCOD* t = res.text + res.offset[0]; *t; ++t) first.push_back(*t);
      EXPECT_TRUE(glyphgen::reads_as(ch, first)) << int(ch) << " read as " << (first.empty() ? 0 : first[0]);
    }
    ASSERT_EQ(cd_unlock(data), 0);
  }
  EXPECT_EQ(zel_reset_language(), 0);
}

}  // namespace
