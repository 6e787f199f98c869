// Test helpers: a classifier answer list of one-code answers built from (code, score) pairs
// and read back the same way.
#pragma once
#include <utility>
#include <vector>

#include "engine/classifier/glyph_request.h"

namespace clstest {

using AnswerList = std::vector<std::pair<UCOD, int32_t>>;

inline GlyphResult answers(const AnswerList& list) {
  GlyphResult r;
  cls_result_clear(&r);
  for (size_t i = 0; i < list.size(); ++i) {
    r.offset[i] = static_cast<int32_t>(2 * i);
    r.text[2 * i] = list[i].first;
    r.text[2 * i + 1] = 0;
    r.score[i] = list[i].second;
    r.style_a[i] = r.style_b[i] = 0;
    r.extent[i] = static_cast<int32_t>(i);
  }
  r.count = static_cast<int32_t>(list.size());
  return r;
}

inline AnswerList order(const GlyphResult& r) {
  AnswerList out;
  for (int32_t i = 0; i < r.count; ++i) out.push_back({r.text[r.offset[i]], r.score[i]});
  return out;
}

}  // namespace clstest
