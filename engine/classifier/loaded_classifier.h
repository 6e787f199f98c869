// Test fixture: a classifier data file built in memory and loaded over the moving allocator
// (a pointer kept across a move shows), every code passed by the filter, locked; and a request
// for 30 x 24 glyphs. Tear-down unloads it, restores the tie-breaks and the filter, and checks
// that no block is left.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/moving_allocator.h"

namespace clstest {

class LoadedClassifier : public ::testing::Test {
 protected:
  // Loads `f`; a failure ends the test before its body.
  void load(const classdata::File& f) {
    zeltest::MovingAllocator::reset();
    cd_set_cells(zeltest::MovingAllocator::table());
    data_ = cdtest::MemoryHost::load(cdtest::bytes_of(f));
    ASSERT_NE(data_, nullptr);
    filter_.assign(kUcodRange, 1);
    ASSERT_EQ(cd_apply_char_filter(data_, filter_.data()), 0);
    ASSERT_EQ(cd_lock(data_), 0);
    std::memset(&req_, 0, sizeof(req_));
    req_.tree_budget = 2;
    req_.size_hint = 30;
  }
  void TearDown() override {
    cls_set_mark_ties(true);
    cs_set_char_filter(nullptr);
    if (data_) {
      cd_unlock(data_);
      cd_free(data_);
      data_ = nullptr;
    }
    EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
    cd_set_cells(nullptr);
  }
  // Takes `code` out of the filter the classifier searches with.
  void refuse(UCOD code) {
    filter_[code] = 0;
    cs_set_char_filter(filter_.data());
    cs_release_extended_filter();
  }
  ClassifierData* data_ = nullptr;
  std::vector<uint8_t> filter_;
  GlyphClassRequest req_;
};

}  // namespace clstest
