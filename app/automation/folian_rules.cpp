// The automation rules as plain functions over the client's numbers: a table of format and
// layout rows, the direction rules by language, path checks against the settings' field size,
// and the progress arithmetic in integers as the run reports it.
#include "app/automation/folian_rules.h"

namespace folian {

int32_t output_code(int32_t format, int32_t layout, int32_t* code) {
  struct Row {
    int32_t format, layout, code;  // layout -1: any
  };
  static const Row rows[] = {
      {kFormatRtf, kLayoutFlow, 29}, {kFormatRtf, kLayoutFrame, 28}, {kFormatHtm, kLayoutFlow, 35},
      {kFormatHtm, kLayoutFrame, 34}, {kFormatTxt, kLayoutTextBody, 14}, {kFormatPdf, kLayoutNotApplicable, 54},
      {kFormatTqpdf, -1, 55},
  };
  for (const Row& r : rows) {
    if (r.format == format && (r.layout < 0 || r.layout == layout)) {
      *code = r.code;
      return kNone;
    }
  }
  const bool known = format == kFormatRtf || format == kFormatHtm || format == kFormatTxt || format == kFormatPdf;
  return known ? kInvalidLayout : kInvalidFormat;
}

int32_t check_direction(int32_t language, int32_t code, int32_t direction) {
  if (language == 37 || language == 56 || language == 57) {  // Japanese, Chinese: no right to left
    return direction == kDirRightToLeft ? kInvalidDirection : kNone;
  }
  if (language == kLanguageArabic) {
    if (code != 14 && code != 28 && code != 29) return kInvalidFormat;
    return direction == kDirLeftToRight || direction == kDirTopToBottom ? kInvalidDirection : kNone;
  }
  return direction == kDirRightToLeft || direction == kDirTopToBottom ? kInvalidDirection : kNone;
}

int32_t check_language(int32_t language, bool has_data) {
  return language >= 1 && language <= kLastLanguage && has_data ? kNone : kInvalidLanguage;
}

int32_t check_input_path(const std::string& ansi, size_t capacity, bool file_exists) {
  return ansi.empty() || ansi.size() >= capacity || !file_exists ? kInvalidInputPath : kNone;
}

int32_t check_output_path(const std::string& ansi, size_t capacity, bool folder_exists) {
  return ansi.empty() || ansi.size() >= capacity || !folder_exists ? kInvalidOutputPath : kNone;
}

std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

PhaseTable phase_weights(bool auto_deskew, int32_t direction) {
  PhaseTable t;
  const int32_t weights[][2] = {{1, 10}, {2, 20}, {3, 20}, {4, 30}, {5, 20}, {6, 20}, {8, 80}, {11, 50}};
  for (const auto& w : weights) t.weight[w[0]] = w[1];
  // Each phase's base is the total before it, in the order the pipeline runs them.
  const struct {
    int32_t phase;
    bool counted;
  } order[] = {{1, true},  {4, true}, {2, auto_deskew}, {3, auto_deskew}, {5, direction == kDirUnknown},
               {6, direction != kDirLeftToRight}, {8, true}, {11, true}};
  for (const auto& o : order) {
    t.base[o.phase] = t.total;
    if (o.counted) t.total += t.weight[o.phase];
  }
  return t;
}

int32_t percent_now(const Progress& p, const PhaseTable& t) {
  if (p.final) return 100;
  const bool known = p.phase > 0 && p.phase < kPhases;
  int64_t percent = known ? t.base[p.phase] + int64_t(t.weight[p.phase]) * p.step / 100 : 0;
  if (t.total != 0) percent = percent * 100 / t.total;
  return int32_t(percent > 99 ? 99 : percent);
}

int32_t report_due(Progress* p, const PhaseTable& t, uint32_t now) {
  int32_t percent = percent_now(*p, t);
  if (percent == p->last) return -1;
  if (percent < p->last) {
    percent = p->last;
  } else {
    p->last = percent;
  }
  if (p->last_tick != 0 && now - p->last_tick < kReportIntervalMs) return -1;
  p->last_tick = now ? now : 1;  // 0 means "at once"
  return percent;
}

}  // namespace folian
