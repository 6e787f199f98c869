/*
 * Turns the engine instance's values into page analysis settings: both builders have a shared
 * helper reset and fill the structure, then set the fields in which zoning and recognition differ.
 */
#include "engine/bits/layout_settings.h"

namespace {

// The fields both builders fill alike.
void common(const LayoutInstanceValues* v, LayoutParams* p) {
  *p = LayoutParams{};
  p->reduction = 4;
  p->size_limit = int16_t(v->size_limit);
  p->spare4 = 0;
  p->min_pixels = 0;
  p->component_limit = 32;
  p->spare7 = 8;
  p->max_line_height = int16_t(v->max_line_height);
  p->grey_document = (v->document_kind == 8 || v->document_kind == 9) ? 1 : 0;
  p->smear_length = 32;
  p->picture_threshold = 128;
  p->table_detection = 1;
  p->preset_orientation = 0;
  // A level_step of 4 gives 252 and 8 gives 248; unless fixed_level is 1 the value is 0, no
  // smoothing.
  p->smoothing_value = int16_t(v->fixed_level == 1 ? 256 - v->level_step : 0);
  p->zone_layout_option = int16_t(v->zone_layout_option);
}

}  // namespace

LayoutInstanceValues lay_default_instance_values() {
  LayoutInstanceValues v{};
  v.size_limit = 256;
  v.max_line_height = 324;
  // Must not stay 0: with fixed_level 1 the smoothing value would become 256.
  v.level_step = 4;
  return v;
}

void lay_params_for_zoning(const LayoutInstanceValues* v, LayoutParams* p) {
  common(v, p);
  p->asian_layout = v->run_mode == 1 ? 1 : 0;
  p->asian_direction = int16_t(v->asian_direction);
  p->auto_orientation = int16_t(v->auto_orientation);
  p->min_zone_side = 12;
  p->right_to_left = v->run_mode == 2 ? 1 : 0;
  p->picture_method = 1;
  p->zone_reader_option = 0;
}

// Ignores run_mode, asian_direction and auto_orientation, so these take effect in zoning alone.
void lay_params_for_recognition(const LayoutInstanceValues* v, LayoutParams* p) {
  common(v, p);
  p->asian_layout = 0;
  p->asian_direction = 0;
  p->auto_orientation = 0;
  p->min_zone_side = 3;
  p->right_to_left = 0;
  p->picture_method = 0;
  p->zone_reader_option = int16_t(v->zone_reader_option);
}
