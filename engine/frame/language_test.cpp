/*
 * Checks language switching against expected results, using the host's log of requested data, the
 * parameters of the instance and the process-wide g_eng. Later tests cover a repeated language,
 * failing loads, conversions on the loaded code table, the switches of set_external_func and the
 * Asian recognizer, which FakeAsian replaces. The exports are given a null instance throughout,
 * because they ignore that argument and work on g_eng.instance.
 */
#include "engine/frame/language.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/language_testing.h"
#include "engine/decision/decision_store.h"
#include "engine/zelcore.h"

using langtest::EngineFixture;
using zeltest::ErrorReport;

namespace {

using LanguageTest = EngineFixture;

// What one switch should leave behind. The cases include both ends of the ranges 18 to 23, 32 to
// 36 and 38 to 40, and the numbers 1, 9, 31 and 200, which have no row of their own and must fall
// back to Latin.
struct LangCase {
  int32_t language;
  const char* script;
  const char* table;
  int16_t kind;
  // The language number itself, except for 93 and 104, whose rows set it to 0.
  int32_t decision;  // decision language
  uint8_t euro;
  // 10 where the decision language is 0, otherwise 5.
  int16_t decision_value;
};

// In this order each switch also leaves the previous row's values behind (the euro byte
// of the Cyrillic rows goes back to 128 with the next language).
const LangCase kLanguages[] = {
    {17, "greek", "ucod2grk", 0, 17, 128, 5},     {24, "cyrillic", "ucod2cyr", 0, 24, 136, 5},
    {9, "latin", "ucod2lat", 0, 9, 128, 5},       {18, "latin", "ucod2eas", 0, 18, 128, 5},
    {23, "latin", "ucod2eas", 0, 23, 128, 5},     {25, "latin", "ucod2eas", 0, 25, 128, 5},
    {128, "latin", "ucod2eas", 0, 128, 128, 5},   {32, "cyrillic", "ucod2cyr", 0, 32, 136, 5},
    {36, "cyrillic", "ucod2cyr", 0, 36, 136, 5},  {30, "latin", "ucod2trk", 0, 30, 128, 5},
    {68, "latin", "ucod2trk", 0, 68, 128, 5},     {38, "latin", "ucod2bal", 0, 38, 128, 5},
    {40, "latin", "ucod2bal", 0, 40, 128, 5},     {119, "latin", "ucod2bal", 0, 119, 128, 5},
    {124, "latin", "ucod2bal", 0, 124, 128, 5},   {93, "e13b", "ucod2lat", 12, 0, 128, 10},
    {104, "cmc7", "ucod2lat", 15, 0, 128, 10},    {31, "latin", "ucod2lat", 0, 31, 128, 5},
    {1, "latin", "ucod2lat", 0, 1, 128, 5},       {200, "latin", "ucod2lat", 0, 200, 128, 5},
};

// Gives one code per byte plus the closing 0, which stays in the vector, so expected values must
// include it.
std::vector<UCOD> to_ucod(const std::string& s, int32_t sw) {
  std::vector<UCOD> out(s.size() + 1);
  shim_ansi_to_ucod(s.c_str(), out.data(), sw);
  return out;
}

// The codes must end in 0; the returned string does not include it.
std::string to_ansi(const std::vector<UCOD>& codes, int32_t sw) {
  std::vector<char> out(codes.size() + 1);
  shim_ucod_to_ansi(codes.data(), out.data(), sw);
  return std::string(out.data());
}

}  // namespace

TEST_F(LanguageTest, EveryRowOfTheLanguageTable) {
  for (const LangCase& c : kLanguages) {
    SCOPED_TRACE(c.language);
    // Emptied for each language, so that last() below can only find what this switch asked for.
    host().log.clear();
    ASSERT_EQ(set_zel_language(nullptr, c.language), 0);
    EXPECT_EQ(g_eng.current_language, c.language);
    EXPECT_EQ(langtest::lower(host().last("ocr").c_str()), c.script);
    EXPECT_EQ(langtest::lower(host().last("cvt").c_str()), c.table);
    EXPECT_EQ(ins_->document_kind, c.kind);
    EXPECT_EQ(ins_->decision_switch, 1);
    EXPECT_EQ(ins_->decision_value, c.decision_value);
    EXPECT_EQ(g_eng.euro_byte, c.euro);
    EXPECT_EQ(ins_->run_mode, 0);
    ASSERT_NE(g_eng.current_ocr, nullptr);
    ASSERT_NE(g_eng.current_decision, nullptr);
    EXPECT_EQ(ins_->classifier_data, g_eng.current_ocr);
    EXPECT_EQ(ins_->decision_data, g_eng.current_decision);
    EXPECT_EQ(dec_language(g_eng.current_decision), c.decision);
    std::vector<uint8_t> want = langtest::table_file(c.table);
    ASSERT_EQ(want.size(), static_cast<size_t>(kCvtTableBytes));
    EXPECT_EQ(std::memcmp(g_eng.code_table, want.data(), want.size()), 0) << "code table copied";
  }
  // The languages load without lexicons here: only the opens of the missing lexicon files
  // and the decision stage's warning that it has none are reported.
  for (const ErrorReport& r : errors_.reports())
    EXPECT_TRUE(r == (ErrorReport{kModApi, kShimSevCannotOpen, 137}) || r == (ErrorReport{kModFrame, kSevError, 288}) ||
                r == (ErrorReport{kModDecision, 0, 0x1000}))
        << r.module << " " << r.severity << " " << r.code;
}

TEST_F(LanguageTest, SameLanguageTwiceIsANoOpAndResetForgetsIt) {
  ASSERT_EQ(set_zel_language(nullptr, 9), 0);
  ClassifierData* ocr = g_eng.current_ocr;
  host().log.clear();
  // A value that no language row sets. It survives the repeated call, which shows that no
  // parameter was set, and turns to 0 once the language is really loaded again after the reset.
  ins_->document_kind = 77;
  EXPECT_EQ(set_zel_language(nullptr, 9), 0);
  EXPECT_TRUE(host().log.empty()) << "nothing reloaded";
  EXPECT_EQ(ins_->document_kind, 77) << "the instance untouched";
  EXPECT_EQ(g_eng.current_ocr, ocr);

  EXPECT_EQ(zel_reset_language(), 0);
  EXPECT_EQ(g_eng.current_language, kNoLanguage);
  EXPECT_EQ(g_eng.current_ocr, nullptr);
  EXPECT_EQ(g_eng.current_decision, nullptr);
  EXPECT_EQ(ins_->classifier_data, nullptr);
  EXPECT_EQ(ins_->decision_data, nullptr);
  EXPECT_EQ(set_zel_language(nullptr, 9), 0);
  // The log was last cleared before the repeated call, so this one load belongs to the switch
  // after the reset.
  EXPECT_EQ(host().count("ocr"), 1) << "reloaded after the reset";
  EXPECT_EQ(ins_->document_kind, 0);
}

TEST_F(LanguageTest, FailingLoadsLeaveNoLanguage) {
  struct Case {
    const char* missing;
    int32_t result;
    ErrorReport report;
  };
  // Each case gets one step further: the classifier data, then the decision data, then the code
  // table, in the order in which set_zel_language loads them.
  const Case cases[] = {
      {"greek", kLangNoClassifier, {kModApi, 16, 117}},
      {"decision", kLangNoDecision, {kModFrame, kSevError, 1793}},
      {"ucod2grk", kLangNoCodeTable, {kModApi, 200, 115}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // Starts from a working language, so that there are former data to lose and 17 is not already
    // current, which would make the switch return at once.
    ASSERT_EQ(set_zel_language(nullptr, 9), 0);
    errors_.clear();
    host().missing = {c.missing};
    EXPECT_EQ(set_zel_language(nullptr, 17), c.result);
    EXPECT_EQ(g_eng.current_language, kNoLanguage);
    bool reported = false;
    for (const ErrorReport& r : errors_.reports()) reported |= r == c.report;
    EXPECT_TRUE(reported);
    // The former language's data are gone from the instance; a classifier handle loaded
    // before a failed decision load is current but not installed.
    EXPECT_EQ(ins_->decision_data, c.result == kLangNoCodeTable ? g_eng.current_decision : nullptr);
    // load_data stores the classifier in g_eng as soon as it is loaded, so the next switch can
    // unload it, but installs both handles in one set_param call after the decision data have
    // loaded.
    if (c.result == kLangNoDecision) {
      EXPECT_NE(g_eng.current_ocr, nullptr);
      EXPECT_EQ(ins_->classifier_data, nullptr);
    }
    // Asking again for the same language loads again.
    host().missing.clear();
    host().log.clear();
    EXPECT_EQ(set_zel_language(nullptr, 17), 0);
    EXPECT_EQ(host().count("ocr"), 1);
    EXPECT_EQ(g_eng.current_language, 17);
  }
}

TEST_F(LanguageTest, EveryByteOfEveryTableRoundTripsThroughTheModuleState) {
  // One language of each code table.
  const struct {
    int32_t language;
    uint8_t euro;
  } langs[] = {{9, 128}, {18, 128}, {38, 128}, {24, 136}, {17, 128}, {30, 128}};
  std::string all;
  // Byte 0 would end the text, so the bytes run from 1 to 255 and byte b lands at index b - 1; the
  // euro byte 128 is found at index 127.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const auto& l : langs) {
    SCOPED_TRACE(l.language);
    ASSERT_EQ(set_zel_language(nullptr, l.language), 0);
    std::vector<UCOD> codes = to_ucod(all, 0);
    EXPECT_EQ(codes[l.euro - 1], kUcodEuro);
    for (size_t i = 0; i + 1 < codes.size(); ++i) EXPECT_NE(codes[i], 0) << i + 1;
    // This also shows that no two bytes of a table share a code, since one of them would then come
    // back as the other.
    EXPECT_EQ(to_ansi(codes, 0), all);
    // Code 1500 has no byte in these tables and is dropped without a substitute, so three codes
    // give two bytes.
    EXPECT_EQ(to_ansi({kUcodEuro, 1500, 'A', 0}, 0), std::string(1, static_cast<char>(l.euro)) + "A");
    // In the Cyrillic page byte 128 is a letter, not the euro sign.
    if (l.euro == 136) {
      EXPECT_EQ(to_ucod("\x80", 0)[0], 0x0402);
    }
  }
}

TEST_F(LanguageTest, ExternalSwitches) {
  ASSERT_EQ(set_zel_language(nullptr, 9), 0);
  EXPECT_EQ(set_external_func(nullptr, 4, '#'), 0);
  // With the switch on, the chosen character becomes kUcodSubstitute while its neighbours convert
  // as usual.
  EXPECT_EQ(to_ucod("a#~", 1), (std::vector<UCOD>{'a', kUcodSubstitute, '~', 0}));
  EXPECT_EQ(to_ucod("#", 0)[0], '#') << "switch off: through the table";
  EXPECT_EQ(to_ansi({'a', kUcodSubstitute, 0}, 1), "a#");
  EXPECT_EQ(set_external_func(nullptr, 6, 1), 0);
  EXPECT_EQ(g_eng.pump_switch, 1);
  EXPECT_EQ(set_external_func(nullptr, 70, 5), 0);
  // Any nonzero value is stored as 1, here from 5.
  EXPECT_EQ(g_eng.asian_with_latin, 1);
  EXPECT_EQ(set_external_func(nullptr, 70, 0), 0);
  EXPECT_EQ(g_eng.asian_with_latin, 0);
  EXPECT_EQ(set_external_func(nullptr, 5, 24), 0);
  EXPECT_EQ(g_eng.current_language, 24);
  EXPECT_EQ(set_external_func(nullptr, 7, 1), -1);

  // The missing instance is noticed before the code is looked at, so even the unknown code 7 gives
  // -2 and not -1, and code 5 leaves the language at 24. The pointer is process-wide and is put
  // back by hand.
  g_eng.instance = nullptr;
  for (int32_t code : {4, 5, 6, 70, 7}) EXPECT_EQ(set_external_func(nullptr, code, 1), -2) << code;
  g_eng.instance = ins_;
  EXPECT_EQ(g_eng.current_language, 24);
}

namespace {
// Replaces the outside recognizer. The binding holds plain function pointers, so the state lives
// in function statics that last from test to test until install() sets them again.
struct FakeAsian {
  static int32_t& result() {
    static int32_t r = 0;
    return r;
  }
  static int32_t& releases() {
    static int32_t n = 0;
    return n;
  }
  static std::vector<std::string>& paths() {
    static std::vector<std::string> p;
    return p;
  }
  static int32_t ZEL_CALL load(const char* a, const char* b, const char* c, const char* text) {
    paths() = {a, b, c, text};
    return result();
  }
  static int32_t release() {
    ++releases();
    return 0;
  }
  // Every load after this call returns r, and the count of releases starts again from 0.
  static void install(int32_t r) {
    result() = r;
    releases() = 0;
    paths().clear();
    static const LangAsianBinding binding = {load, release};
    lang_set_asian_binding(&binding);
  }
};
}  // namespace

TEST_F(LanguageTest, AsianLoadFailures) {
  const struct {
    // Results -2 to -5 are passed on and reported as 49 + (-2 - load), so -4 gives 49 + 2 = 51.
    // Anything else below zero becomes -1 with code 53.
    int32_t load, result, code;
  } cases[] = {{-2, -2, 49}, {-3, -3, 50}, {-4, -4, 51}, {-5, -5, 52}, {-9, -1, 53}, {-1, -1, 53}};
  ASSERT_EQ(eng_set_data_folder("dicts/"), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.load);
    FakeAsian::install(c.load);
    errors_.clear();
    EXPECT_EQ(set_zel_language(nullptr, 56), c.result);
    // Folder, prefix and file name are joined as they are: "dicts/", "sch" and "lang.dic". The
    // fourth argument is the empty text.
    EXPECT_EQ(FakeAsian::paths(), (std::vector<std::string>{"dicts/schlang.dic", "dicts/schclas.dic", "dicts/schpp.dic", ""}));
    EXPECT_EQ(errors_.reports(), (std::vector<ErrorReport>{{kModApi, kSevError, c.code}}));
    EXPECT_EQ(g_eng.current_language, kNoLanguage);
    // The recognizer is marked bound only after a successful load, so a failed one leaves nothing
    // to release.
    EXPECT_EQ(g_eng.asian_bound, 0);
  }
  eng_set_data_folder("");
}

TEST_F(LanguageTest, AsianRecognizerIsBoundAndReleased) {
  // With Latin data: "latin" and the decision data of language 1, run mode 1.
  FakeAsian::install(0);
  ASSERT_EQ(set_external_func(nullptr, 70, 1), 0);
  host().log.clear();
  ASSERT_EQ(set_zel_language(nullptr, 37), 0);
  EXPECT_EQ(g_eng.asian_bound, 1);
  EXPECT_EQ(ins_->run_mode, 1);
  EXPECT_EQ(langtest::lower(host().last("ocr").c_str()), "latin");
  // With the Latin switch on, the decision data are those of language 1 and not of 37, and the
  // function returns before it reads the language table.
  EXPECT_EQ(dec_language(ins_->decision_data), 1);
  ASSERT_EQ(set_zel_language(nullptr, 9), 0);
  // The release comes from the start of the next switch, which drops the old language before
  // loading the new one.
  EXPECT_EQ(FakeAsian::releases(), 1);
  EXPECT_EQ(g_eng.asian_bound, 0);
  EXPECT_EQ(ins_->run_mode, 0);

  // Without: the alphabetic row of the number, yet the recognizer reads the page and is
  // released by the next reset.
  ASSERT_EQ(set_external_func(nullptr, 70, 0), 0);
  ASSERT_EQ(set_zel_language(nullptr, 55), 0);
  EXPECT_EQ(g_eng.asian_bound, 1);
  EXPECT_EQ(ins_->run_mode, 1);
  // 55 has no row of its own, so it takes the Latin one with its own number as the decision
  // language.
  EXPECT_EQ(dec_language(ins_->decision_data), 55);
  EXPECT_EQ(zel_reset_language(), 0);
  // Counted since install(): one release from leaving 37 and one from this reset.
  EXPECT_EQ(FakeAsian::releases(), 2);
  EXPECT_EQ(g_eng.asian_bound, 0);
}
