// Language switching and the 8-bit conversions on the current code table.
#include "engine/frame/language.h"

#include <cstdio>
#include <cstring>

#include "engine/asian/afe_binding.h"
#include "engine/base/err.h"
#include "engine/base/host.h"
#include "engine/base/shim.h"
#include "engine/zelcore.h"

namespace {

constexpr int32_t kSevCodeTable = 200;
constexpr int32_t kErrCodeTable = 115;
constexpr int32_t kErrAsianFirst = 49;  // 49..52 for load results -2..-5
constexpr int32_t kErrAsianOther = 53;
constexpr int32_t kAsianLatinDecision = 1;

constexpr LanguageRow kLatin = {"latin", "ucod2lat", 0, -1, 128};

// Numbers with their own row; the decision language -1 stands for the number itself.
struct RowOf {
  int32_t first, last;
  LanguageRow row;
};
const RowOf kRows[] = {
    {17, 17, {"greek", "ucod2grk", 0, -1, 128}},
    {18, 23, {"latin", "ucod2eas", 0, -1, 128}},
    {25, 25, {"latin", "ucod2eas", 0, -1, 128}},
    {128, 128, {"latin", "ucod2eas", 0, -1, 128}},
    {24, 24, {"cyrillic", "ucod2cyr", 0, -1, 136}},
    {32, 36, {"cyrillic", "ucod2cyr", 0, -1, 136}},
    {30, 30, {"latin", "ucod2trk", 0, -1, 128}},
    {68, 68, {"latin", "ucod2trk", 0, -1, 128}},
    {38, 40, {"latin", "ucod2bal", 0, -1, 128}},
    {119, 119, {"latin", "ucod2bal", 0, -1, 128}},
    {124, 124, {"latin", "ucod2bal", 0, -1, 128}},
    {93, 93, {"e13b", "ucod2lat", 12, 0, 128}},
    {104, 104, {"cmc7", "ucod2lat", 15, 0, 128}},
};

struct AsianOf {
  int32_t language;
  const char* prefix;
};
const AsianOf kAsian[] = {{37, "jap"}, {55, "kor"}, {56, "sch"}, {57, "tch"}};

const LangAsianBinding kDefaultAsian = {zel_load_asianocr, afe_release};
LangAsianBinding g_asian = kDefaultAsian;

// Releases the Asian recognizer when it is bound, then unloads the current decision and
// classifier data (the unload exports also clear them from the instance); no language is
// current afterwards. The release's result, or 0.
int32_t drop_language() {
  int32_t r = 0;
  if (g_eng.asian_bound) {
    if (g_asian.release) r = g_asian.release();
    g_eng.asian_bound = 0;
  }
  if (EngineInstance* ins = g_eng.instance) {
    if (g_eng.current_decision) zel_unload_decision(ins, g_eng.current_decision);
    if (g_eng.current_ocr) zel_unload_ocr(ins, g_eng.current_ocr);
  }
  g_eng.current_decision = nullptr;
  g_eng.current_ocr = nullptr;
  g_eng.current_language = kNoLanguage;
  return r;
}

// Loads the recognizer's data files of the language; 0 or the result to return.
int32_t load_asian(const char* prefix) {
  const char* folder = eng_data_folder();
  char paths[3][kDataFolderSize + 16];
  const char* files[3] = {"lang.dic", "clas.dic", "pp.dic"};
  for (int i = 0; i < 3; ++i) std::snprintf(paths[i], sizeof paths[i], "%s%s%s", folder, prefix, files[i]);
  const int32_t r = g_asian.load ? g_asian.load(paths[0], paths[1], paths[2], "") : -1;
  if (r >= 0) return 0;
  if (r >= -5 && r <= -2) {
    err_report(kModApi, kSevError, kErrAsianFirst + (-2 - r));
    return r;
  }
  err_report(kModApi, kSevError, kErrAsianOther);
  return kLangParamFailed;
}

// Loads and installs the classifier data of a script and the decision data of a language
// as the current ones; 0, -6 or -7 (or -1 when installing fails).
int32_t load_data(EngineInstance* ins, const char* script, int32_t decision_language) {
  ClassifierData* d = zel_load_ocr(ins, script);
  if (!d) return kLangNoClassifier;
  g_eng.current_ocr = d;
  DecisionContext* c = zel_load_decision(ins, decision_language);
  if (!c) return kLangNoDecision;
  g_eng.current_decision = c;
  return set_param(ins, kZelParamClassifierData, d, kZelParamDecisionData, c, kZelParamEnd) == 0 ? 0 : kLangParamFailed;
}

}  // namespace

LanguageRow lang_row(int32_t language) {
  LanguageRow row = kLatin;
  for (const RowOf& r : kRows)
    if (language >= r.first && language <= r.last) row = r.row;
  if (row.decision_language < 0) row.decision_language = language;
  return row;
}

const char* lang_asian_prefix(int32_t language) {
  for (const AsianOf& a : kAsian)
    if (a.language == language) return a.prefix;
  return nullptr;
}

void lang_set_asian_binding(const LangAsianBinding* binding) { g_asian = binding ? *binding : kDefaultAsian; }

int32_t lang_load_code_table(const char* name) {
  const ShimResourceFinder* f = shim_resource_finder();
  ShimResource r{};
  if (!f || !f->find(name, "cvt", &r)) return -1;
  const bool ok = r.data && r.size == static_cast<uint32_t>(kCvtTableBytes);
  if (ok) std::memcpy(g_eng.code_table, r.data, kCvtTableBytes);
  if (f->release) f->release(&r);
  return ok ? 0 : -1;
}

CvtContext lang_cvt_context() { return CvtContext{g_eng.code_table, g_eng.euro_byte, g_eng.subst_char}; }

int32_t shim_ansi_to_ucod(const char* text, UCOD* out, int32_t substitute_switch) {
  cvt_ansi_to_ucod(lang_cvt_context(), text, out, substitute_switch);
  return 0;
}

int32_t shim_ucod_to_ansi(const UCOD* codes, char* out, int32_t substitute_switch) {
  cvt_ucod_to_ansi(lang_cvt_context(), codes, out, substitute_switch);
  return 0;
}

extern "C" {

int32_t ZEL_CALL set_zel_language(EngineInstance*, int32_t language) {
  if (language == g_eng.current_language) return 0;
  EngineInstance* ins = g_eng.instance;
  drop_language();

  // An Asian language binds the outside recognizer; it is marked bound as soon as it is
  // loaded, so the next switch or reset releases it whatever fails after.
  bool asian = false;
  if (const char* prefix = lang_asian_prefix(language)) {
    const int32_t r = load_asian(prefix);
    if (r != 0) return r;
    g_eng.asian_bound = 1;
    asian = true;
    if (set_param(ins, kZelParamRunMode, 1, kZelParamEnd) != 0) return kLangParamFailed;
    if (g_eng.asian_with_latin) {
      const int32_t d = load_data(ins, "latin", kAsianLatinDecision);
      if (d != 0) return d;
      g_eng.current_language = language;
      return 0;
    }
  }

  const LanguageRow row = lang_row(language);
  g_eng.euro_byte = row.euro_byte;
  if (set_param(ins, kZelParamDecision, 1, row.decision_language != 0 ? 5 : 10, kZelParamEnd) != 0) return kLangParamFailed;
  if (set_param(ins, kZelParamDocumentKind, static_cast<int32_t>(row.document_kind), kZelParamEnd) != 0) return kLangParamFailed;
  const int32_t d = load_data(ins, row.classifier, row.decision_language);
  if (d != 0) return d;
  if (lang_load_code_table(row.code_table) != 0) {
    err_report(kModApi, kSevCodeTable, kErrCodeTable);
    return kLangNoCodeTable;
  }
  // The recognizer of an Asian language reads the page (run mode 1); the Latin data and
  // code table loaded above serve its Learn texts and conversions.
  if (set_param(ins, kZelParamRunMode, asian ? 1 : 0, kZelParamEnd) != 0) return kLangParamFailed;
  if (set_param(ins, kZelParamEnd) != 0) return kLangParamFailed;
  g_eng.current_language = language;
  return 0;
}

int32_t ZEL_CALL zel_reset_language(void) { return drop_language(); }

int32_t ZEL_CALL set_external_func(EngineInstance*, int32_t code, int32_t value) {
  if (!g_eng.instance) return -2;
  switch (code) {
    case 4:
      g_eng.subst_char = static_cast<uint8_t>(value);
      return 0;
    case 5:
      return set_zel_language(g_eng.instance, value);
    case 6:
      g_eng.pump_switch = value;
      return 0;
    case 70:
      g_eng.asian_with_latin = value != 0 ? 1 : 0;
      return 0;
    default:
      return -1;
  }
}

}  // extern "C"
