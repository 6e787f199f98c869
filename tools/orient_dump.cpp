// orient_dump: the page orientation test on a page image, with the generated Latin
// classifier data and fresh glyph banks, as a recognition run does it.
//
//   orient_dump CLASSIFIER.ocr PAGE.tif [--turn 90|180|270] [--layout]
//       prints "orientation N" (0 upright; 1, 2, 3: the page reads after a quarter turn
//       counter-clockwise, half a turn, a quarter turn clockwise). --turn first turns the
//       page clockwise by the angle, so 90 should give 1, 180 give 2 and 270 give 3.
//       --layout runs the whole page layout with automatic orientation, the test installed
//       in the layout driver as automatic zoning installs it, and prints the orientation
//       the layout hands back and its number of text lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/base/err.h"
#include "engine/frame/seams.h"
#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_driver.h"
#include "engine/frame/layout_orient.h"
#include "engine/banks/bank_set.h"
#include "engine/zonereader/zr_render_testing.h"
#include "tools/layout_page.h"

namespace {

int32_t ZEL_CALL print_report(int32_t module, int32_t severity, int32_t code) {
  std::fprintf(stderr, "orient_dump: report %x severity %x code %d\n", module, severity, code);
  return 0;
}

// The page turned clockwise by quarter turns.
bool turn_page(laypage::Page& page, int32_t quarters) {
  const int32_t types[4] = {0, kTurnCw, kTurn180, kTurnCcw};
  if (quarters % 4 == 0) return true;
  const int32_t type = types[quarters % 4];
  const int32_t out_rows = type == kTurn180 ? page.rows : page.width;
  const int32_t capacity = type == kTurn180 ? page.rows * page.bpr : ((page.rows + 31) / 32) * 32 * page.bpr;
  std::vector<uint8_t> out(size_t(std::max(capacity, out_rows * bm_stride_for(page.rows))), 0);
  int32_t stride = 0;
  if (bm_turn_rows(type, page.bits.data(), page.rows, page.width, page.bpr, out.data(), int32_t(out.size()),
                   &stride) != 0)
    return false;
  const int32_t width = type == kTurn180 ? page.width : page.rows;
  out.resize(size_t(stride) * size_t(out_rows));
  page.bits = std::move(out);
  page.rows = out_rows, page.width = width, page.bpr = stride;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orient_dump CLASSIFIER.ocr PAGE.tif [--turn 90|180|270]\n");
    return 2;
  }
  int32_t quarters = 0;
  bool layout = false;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--turn") && i + 1 < argc) quarters = std::atoi(argv[++i]) / 90;
    else if (!std::strcmp(argv[i], "--layout")) layout = true;
  }
  laypage::Page page;
  std::string why;
  if (!laypage::load(argv[2], &page, &why)) {
    std::fprintf(stderr, "orient_dump: %s\n", why.c_str());
    return 1;
  }
  if (!turn_page(page, quarters)) {
    std::fprintf(stderr, "orient_dump: cannot turn the page\n");
    return 1;
  }
  err_set_handler(print_report);
  const AllocatorTable* at = laypage::cells();
  ClassifierData* data = zrtest::load_classifier_file(argv[1]);
  if (!data) {
    std::fprintf(stderr, "orient_dump: cannot load %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> filter(kUcodRange, 1);  // every class may be read
  cd_apply_char_filter(data, filter.data());
  cls_install_classify_services();

  RecognitionParams rp{};
  rp.classifier_data = data;
  rp.resolution = 300;
  rp.spacing_mode = 1;
  rp.score_limit = 255;
  if (layout) {
    LayoutInstanceValues v = lay_default_instance_values();
    v.auto_orientation = 1;
    LayoutParams params{};
    lay_params_for_zoning(&v, &params);
    const LayoutContext ctx{at, &rp, &params, 0, 0};
    lay_driver_stages()->orientation_test = lay_orientation_test;
    LayLayout out;
    std::vector<uint8_t> clean;
    if (laypage::page_layout(&ctx, page, &out, &clean) != 0) {
      std::fprintf(stderr, "orient_dump: the page layout failed\n");
      return 1;
    }
    std::printf("orientation %d lines %d\n", out.orientation, pool_count(out.lines));
    lay_layout_release(at, &out);
    return 0;
  }
  laypage::Analysis a;
  a.ctx.recognition = &rp;
  a.components = lay_components_in_rect(&a.ctx, 0, 0, page.bits.data(), page.bpr, 0, page.width, 0, page.rows,
                                        nullptr);
  if (!a.components || lay_sort_by_bottom(at, a.components) != 0) {
    std::fprintf(stderr, "orient_dump: labelling failed\n");
    return 1;
  }
  const int32_t o = lay_orientation_test(&a.ctx, page.bits.data(), page.width, page.bpr, a.components);
  if (o < 0) {
    std::fprintf(stderr, "orient_dump: the orientation test failed\n");
    return 1;
  }
  std::printf("orientation %d\n", o);
  return 0;
}
