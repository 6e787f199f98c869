/*
 * Checks both builders field by field, first from the defaults and then with the options set, so a
 * changed constant or a reordered field shows up as a differing list.
 */
#include "engine/bits/layout_settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Views the structure as an array of 21 values, which relies on its having no padding; the
// header's size assertion of 42 bytes guarantees that.
std::vector<int16_t> fields(const LayoutParams& p) {
  const auto* f = reinterpret_cast<const int16_t*>(&p);
  return std::vector<int16_t>(f, f + 21);
}

TEST(LayoutSettings, BothBuildersWithDefaultsAndWithEveryOption) {
  LayoutInstanceValues v = lay_default_instance_values();
  LayoutParams z{}, r{};
  lay_params_for_zoning(&v, &z);
  lay_params_for_recognition(&v, &r);
  EXPECT_EQ(fields(z), (std::vector<int16_t>{0, 4, 256, 0, 0, 32, 8, 324, 0, 0, 0, 12, 32, 128, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(fields(r), (std::vector<int16_t>{0, 4, 256, 0, 0, 32, 8, 324, 0, 0, 0, 3, 32, 128, 1, 0, 0, 0, 0, 0, 0}));

  v.run_mode = 1;
  v.asian_direction = 2;
  v.auto_orientation = 1;
  v.document_kind = 9;
  v.fixed_level = 1;
  v.level_step = 8;
  v.zone_reader_option = 1;
  v.zone_layout_option = 1;
  lay_params_for_zoning(&v, &z);
  lay_params_for_recognition(&v, &r);
  EXPECT_EQ(fields(z), (std::vector<int16_t>{1, 4, 256, 0, 0, 32, 8, 324, 2, 1, 1, 12, 32, 128, 1, 0, 0, 1, 0, 248, 1}));
  EXPECT_EQ(fields(r), (std::vector<int16_t>{0, 4, 256, 0, 0, 32, 8, 324, 0, 0, 1, 3, 32, 128, 1, 0, 0, 0, 1, 248, 1}));
  // The other options stay set from above: fixed_level is still 1, so a step of 4 gives 256 - 4 =
  // 252.
  v.run_mode = 2;
  v.level_step = 4;
  lay_params_for_zoning(&v, &z);
  EXPECT_EQ(z.asian_layout, 0);
  EXPECT_EQ(z.right_to_left, 1);
  EXPECT_EQ(z.smoothing_value, 252);
}

}  // namespace
