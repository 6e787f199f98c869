// The classifier's character filter for word-correction tests whose rules convert between
// scripts (the look-alike tables only give codes that filter allows): made from the codes the
// fixture's decision data allows, on the moving allocator, and released with the object.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "engine/classifier/classdata.h"
#include "engine/classifier/repertoire.h"
#include "engine/decision/dec_tables.h"
#include "engine/testing/moving_allocator.h"

namespace wctest {

class ClassifierFilter {
 public:
  explicit ClassifierFilter(DecisionContext* ctx) {
    cd_set_cells(zeltest::MovingAllocator::table());
    std::memset(filter_, 0, sizeof filter_);
    for (int32_t c = 0; c < kUcodRange; ++c) filter_[c] = dec_allowed(ctx, c) ? 1 : 0;
    EXPECT_EQ(cs_set_char_filter(filter_), 0);
  }
  ~ClassifierFilter() {
    cs_set_char_filter(nullptr);
    cd_set_cells(nullptr);
  }
  ClassifierFilter(const ClassifierFilter&) = delete;
  ClassifierFilter& operator=(const ClassifierFilter&) = delete;

 private:
  uint8_t filter_[kUcodRange];
};

}  // namespace wctest
