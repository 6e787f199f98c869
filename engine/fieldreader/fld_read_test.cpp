// The field reader end to end on synthetic grey fields with the generated field font, the
// Latin data and the glyph banks: a field becomes one line of characters under the zone
// with its check result and pitch; padded rows read like packed ones; a type 1 result
// kept from the half-width pass has its boxes in page columns; field modes outside 2..10,
// data without a field font and a blank field add nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/fieldfont/print.h"
#include "engine/fieldreader/fld_fields_testing.h"
#include "engine/fieldreader/fld_read.h"
#include "engine/base/host.h"
#include "engine/records/result_records.h"
#include "engine/testing/counting_host.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/zr_render_testing.h"
#include "testing/missing.h"

namespace {

ClassifierData* field_data() {
  static bool host = false;
  if (!host) eng_set_host_callbacks(zeltest::CountingHost::table());
  host = true;
  return zrtest::latin_classifier(GLYPHORA_FIELD_DATA);
}

class FieldReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!field_data()) GLYPH_MISSING() << "no classifier data at " << GLYPHORA_FIELD_DATA;
    zeltest::MovingAllocator::reset();
    at = zeltest::MovingAllocator::table();
    set = banktest::open_page_set(at);
    ASSERT_NE(set, nullptr);
    rp = RecognitionParams{};
    rp.classifier_data = field_data();
    rp.banks = set;
    rp.resolution = 300;
    rp.score_limit = 255;
    ctx = LayoutContext{at, &rp, &lp, 0, 0};
    lines = zl_create_line_list(at);
    chars = pool_create(at, 1024, int16_t(sizeof(CharRecord)));
  }
  void TearDown() override {
    for (RecordPool* p : {lines, chars})
      if (p) pool_destroy(p);
    if (!set) return;
    EXPECT_TRUE(banktest::close_page_set(at, set));
  }
  int32_t read(int32_t mode, const fieldfont::GreyField& g, int32_t stride = 0, const uint8_t* pixels = nullptr) {
    rp.field_mode = mode;
    pool_reset(lines);
    pool_reset(chars);
    zone = ZoneRecord{};
    zone.first_child = -1;
    return fld_read_field(&ctx, pixels ? pixels : g.pixels.data(), g.rows, g.cols, stride, &zone, lines, chars);
  }
  std::u16string text() {
    std::u16string s;
    for (int16_t c = pool_first(chars); c >= 0; c = pool_next(chars, c))
      s += static_cast<char16_t>(static_cast<CharRecord*>(pool_item(chars, c))->text[0]);
    return s;
  }
  std::vector<CharRecord> records() {
    std::vector<CharRecord> v;
    for (int16_t c = pool_first(chars); c >= 0; c = pool_next(chars, c)) v.push_back(*static_cast<CharRecord*>(pool_item(chars, c)));
    return v;
  }
  const AllocatorTable* at = nullptr;
  GlyphBankSet* set = nullptr;
  RecognitionParams rp{};
  LayoutParams lp{};
  LayoutContext ctx{};
  ZoneRecord zone{};
  RecordPool *lines = nullptr, *chars = nullptr;
  zeltest::ErrorCapture errors;
};

fieldfont::GreyField print(const std::u16string& t, int32_t face, double tilt) {
  fieldfont::PrintOptions o;
  o.face = face;
  o.tilt_degrees = tilt;
  o.rules = true;
  o.neighbours = true;
  o.noise = 12;
  fieldfont::GreyField g;
  EXPECT_TRUE(fieldfont::print_field(t, o, &g));
  return g;
}

TEST_F(FieldReader, FieldBecomesOneLineUnderTheZone) {
  const fldtest::FieldText t = fldtest::field_text(4, 8);
  const fieldfont::GreyField g = print(t.printed, 1, 1.5);
  ASSERT_EQ(read(5, g), 0);
  EXPECT_EQ(text(), t.read);
  ASSERT_EQ(pool_count(lines), 1);
  const int16_t l = pool_first(lines);
  const LineRecord* line = static_cast<LineRecord*>(pool_item(lines, l));
  EXPECT_EQ(line->kind, 0) << "groups of 6, 4 and 7 digits pass";
  EXPECT_GE(line->pitch, 24);
  EXPECT_EQ(line->count, pool_count(chars));
  EXPECT_EQ(line->first, pool_first(chars));
  EXPECT_EQ(zone.first_child, l);
  EXPECT_EQ(zone.child_count, 1);
  const std::vector<CharRecord> rec = records();
  for (size_t i = 0; i < rec.size(); ++i) {
    EXPECT_EQ(rec[i].word, l);
    EXPECT_GE(rec[i].element, 0) << "a glyph-bank class";
    if (i > 0) {
      EXPECT_EQ(rec[i].gap, rec[i].x0 - rec[i - 1].x1);
    }
  }
  // Padded rows (a stride beyond the width) read as the packed image.
  const int32_t stride = g.cols + 13;
  std::vector<uint8_t> padded(size_t(stride) * g.rows, 0);
  for (int32_t y = 0; y < g.rows; ++y)
    std::copy_n(g.pixels.begin() + ptrdiff_t(y) * g.cols, g.cols, padded.begin() + ptrdiff_t(y) * stride);
  ASSERT_EQ(read(5, g, stride, padded.data()), 0);
  EXPECT_EQ(text(), t.read);
  EXPECT_EQ(records().front().x0, rec.front().x0);
}

TEST_F(FieldReader, HalfWidthResultInPageColumns) {
  // A type 1 field printed twice as wide: the half-width pass reads it, and the boxes
  // are given in the columns of the page.
  const fldtest::FieldText t = fldtest::field_text(1, 3);
  const fieldfont::GreyField g = print(t.printed, 0, 0.0);
  fieldfont::GreyField wide = g;
  wide.cols = 2 * g.cols;
  wide.pixels.resize(size_t(wide.cols) * g.rows);
  for (int32_t y = 0; y < g.rows; ++y)
    for (int32_t x = 0; x < wide.cols; ++x) wide.pixels[size_t(y) * wide.cols + x] = g.pixels[size_t(y) * g.cols + x / 2];
  ASSERT_EQ(read(2, g), 0);
  const std::vector<CharRecord> narrow = records();
  ASSERT_EQ(read(2, wide), 0);
  EXPECT_EQ(text(), t.read);
  const std::vector<CharRecord> doubled = records();
  ASSERT_EQ(doubled.size(), narrow.size());
  ASSERT_FALSE(doubled.empty());
  for (size_t i = 0; i < doubled.size(); ++i) {
    EXPECT_NEAR(doubled[i].x0, 2 * narrow[i].x0, 6) << i;
    EXPECT_NEAR(doubled[i].x1, 2 * narrow[i].x1, 6) << i;
  }
  EXPECT_GE(static_cast<LineRecord*>(pool_item(lines, pool_first(lines)))->pitch, 48);
}

// Letters one template holds in another letter's print: the typewriter I holds the form
// face's T and the form face's B its E (read whole, with the foot or the bowls, they are
// no T and no E); the form face's open 4 and flat-topped 3 are confirmed by the
// recognizer; a plain A or U is no umlaut.
TEST_F(FieldReader, LettersOfEveryFaceReadAsPrinted) {
  const struct {
    int32_t mode, face;
    const char16_t* printed;
    double tilt;
    const char16_t* read;
  } cases[] = {
      {3, 1, u"LEIPZIG", 0.6, u"LEIPZIG"},
      {3, 1, u"BERLIN", -0.7, u"BERLIN"},
      {5, 0, u"503672 0367 3672542", 0.1, u"50367203673672542"},
      {3, 0, u"HAMBURG", 0.9, u"HAMBURG"},
      {2, 0, u"AB-FU37", 0.6, u"AB-FU37"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(read(c.mode, print(c.printed, c.face, c.tilt)), 0);
    EXPECT_EQ(text(), std::u16string(c.read)) << c.face << " " << std::string(c.printed, c.printed + 3);
  }
}

TEST_F(FieldReader, NothingAddedWithoutTypeFontOrInk) {
  const fieldfont::GreyField g = print(u"123456 1234 1234567", 1, 0.0);
  for (int32_t mode : {1, 11, 0}) {
    EXPECT_EQ(read(mode, g), -1) << mode;
    EXPECT_EQ(pool_count(chars), 0);
    EXPECT_EQ(pool_count(lines), 0);
  }
  ClassifierData without = *field_data();
  without.field_font = nullptr;
  rp.classifier_data = &without;
  EXPECT_EQ(read(5, g), -1);
  rp.classifier_data = field_data();
  EXPECT_EQ(pool_count(chars), 0);
  EXPECT_TRUE(errors.reports().empty()) << "refusals without a report";
  // A field too large for the engine's 16-bit boxes is refused before it is read.
  fieldfont::GreyField huge = g;
  huge.rows = 40000;
  EXPECT_EQ(read(5, huge), -1);
  EXPECT_TRUE(errors.has_code(33));
  EXPECT_EQ(pool_count(chars), 0);
  fieldfont::GreyField white = g;
  std::fill(white.pixels.begin(), white.pixels.end(), uint8_t(230));
  EXPECT_EQ(read(5, white), 0);
  EXPECT_EQ(pool_count(lines), 0);
  EXPECT_EQ(zone.child_count, 0);
}

}  // namespace
