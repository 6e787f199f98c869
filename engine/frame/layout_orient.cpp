// Page orientation test: samples, their images, readings in four orientations.
#include "engine/frame/layout_orient.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/asian/afe_binding.h"
#include "engine/classifier/classdata.h"
#include "engine/base/err.h"
#include "engine/records/page_image.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/banks/bank_set.h"
#include "engine/zonereader/zr_text_zone.h"
#include "engine/zonereader/zr_zones.h"

namespace {

constexpr int32_t kErrGroup = 19;
constexpr int32_t kErrList = 33;
constexpr int32_t kErrInsert = 34;
constexpr int32_t kErrReader = 49;
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrRender = 311;
constexpr int32_t kErrScore = 312;
constexpr int32_t kErrTurn180 = 610;
constexpr int32_t kErrTurnCcw = 611;
constexpr int32_t kErrBanks = 1025;
constexpr int32_t kErrLock = 1026;

constexpr int32_t kRejected = 255;        // score of a reading without glyphs
// Compared with running totals, not with one sample. Where readings score at most 255, sixteen
// samples can build a lead of no more than 4080, so at least 17 are needed for a decision; a
// shorter page falls through to 0.
constexpr int32_t kClearLead = 4096;      // lead over the second best total that decides
constexpr int32_t kMaxSamples = 512;      // samples scored at most
constexpr int32_t kMaxSamplesAsian = 128;
constexpr int32_t kFullScaleSide = 128;   // larger samples are read at half size
constexpr int16_t kSampleGrowStep = 32;
constexpr int16_t kItemGrowStep = 32;

int32_t fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

// ---- the resources of one test ---------------------------------------------------------

// Everything a test holds; released on every way out.
struct Resources {
  const AllocatorTable* at = nullptr;
  RecordPool* components = nullptr;
  RecordPool* samples = nullptr;
  // Indexed by orientation number. The slots stay null on Asian pages, which is why the destructor
  // tests each one.
  std::array<GlyphBankSet*, 4> banks{};
  // Set after cd_lock has succeeded, so the destructor never unlocks data whose lock failed.
  ClassifierData* locked = nullptr;
  BitImage* upright = nullptr;
  BitImage* half = nullptr;
  BitImage* quarter = nullptr;
  BitImage* other = nullptr;

  void free_images() {
    for (BitImage** img : {&upright, &half, &quarter, &other})
      if (*img) eng_block_free(at, *img), *img = nullptr;
  }
  // Runs on every return once the test has set up its resources, early failures included. The
  // components belong to the caller, so their pool is kept and just the links are reset; images,
  // banks and samples are owned here and freed.
  ~Resources() {
    free_images();
    for (GlyphBankSet*& set : banks)
      if (set) bank_set_destroy_locked(at, set), set = nullptr;
    if (locked) cd_unlock(locked);
    if (samples) pool_destroy(samples);
    // The grouping chained the components; nothing after the test may see those links.
    if (components)
      for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c))
        lay_comp(components, c)->owner = lay_comp(components, c)->next_member = -1;
  }
};

// Groups the components and keeps the character-sized groups as samples. 0 or -1.
int32_t make_samples(const LayoutContext* ctx, Resources& r, int32_t size_limit) {
  const int32_t gap = ctx->params->asian_layout ? 2 : 0;
  // The grouping links the member components through next_member in the component pool itself. The
  // groups pool holds the boxes and each chain's first index, so it can be destroyed here once
  // those are copied into samples.
  RecordPool* groups = lay_group_small_components(r.at, r.components, gap, gap, size_limit, size_limit);
  if (!groups) return fail(kErrGroup);
  r.samples = pool_create(r.at, kSampleGrowStep, int16_t(sizeof(OrientSample)));
  if (!r.samples) {
    pool_destroy(groups);
    return fail(kErrList);
  }
  for (int16_t g = pool_first(groups); g >= 0; g = pool_next(groups, g)) {
    const BlockRecord* k = lay_block(groups, g);
    const int32_t h = k->y1 - k->y0, w = k->x1 - k->x0;
    // Keeps a group when one side exceeds 10 and the other 8, in either direction: 11 x 9 and 9 x
    // 11 pass, 10 x 10 does not. Both sides must also stay below size_limit.
    if (h >= size_limit || w >= size_limit || !((h > 10 && w > 8) || (h > 8 && w > 10))) continue;
    const int16_t s = pool_insert(r.samples, kPoolAppend);
    if (s < 0) {
      pool_destroy(groups);
      return fail(kErrInsert);
    }
    OrientSample* sample = lay_rec<OrientSample>(r.samples, s);
    k = lay_block(groups, g);
    sample->x0 = k->x0, sample->x1 = k->x1, sample->y0 = k->y0, sample->y1 = k->y1;
    sample->first = k->first_child;
  }
  pool_destroy(groups);
  return 0;
}

// Scores an image for one orientation with that orientation's bank set (or the Asian
// recognizer). 0, 1 when the Asian recognizer is missing, or -1 after a report.
int32_t score(const LayoutContext* ctx, Resources& r, RecognitionParams* params, int32_t orientation,
              BitImage* image, int32_t* total) {
  if (ctx->params->asian_layout) {
    const int32_t rc = lay_score_sample_asian(r.at, image, total);
    return rc < 0 ? fail(kErrScore) : rc;
  }
  // Each orientation reads with its own bank set, so what one reading leaves in its bank does not
  // mix with the other three. params is the test's own copy, so the caller's settings keep their
  // banks.
  params->banks = r.banks[size_t(orientation)];
  return lay_score_sample(ctx, params, image, total) != 0 ? fail(kErrScore) : 0;
}

// Replaces *target by the image turned by `turn` (bm_turn_180 or bm_turn_ccw). 0 or -1.
int32_t turn(Resources& r, BitImage* (*turn_fn)(const AllocatorTable*, const BitImage*), const BitImage* from,
             BitImage** target, int32_t code) {
  // The new image is made before the old target is freed, so a failed turn leaves *target valid
  // and still owned by Resources.
  BitImage* t = turn_fn(r.at, from);
  if (!t) return fail(code);
  if (*target) eng_block_free(r.at, *target);
  *target = t;
  return 0;
}

}  // namespace

int32_t lay_render_sample(const AllocatorTable* at, int32_t scale, const uint8_t* rows, int32_t bytes_per_row,
                          const OrientSample* sample, RecordPool* components, BitImage** out) {
  *out = nullptr;
  if (scale != 1 && scale != 2) return -1;
  // Columns are widened to whole 32-pixel page words. With x0 = 40 and x1 = 80, word0 is 1 and n
  // is 2, so the image covers x 32 to 95.
  const int32_t word0 = sample->x0 / 32, n = (sample->x1 - 1) / 32 - word0 + 1, h = sample->y1 - sample->y0;
  // Odd sizes round up at half scale, so the last row or word still has a place: 41 rows become
  // 21.
  const int32_t height = scale == 2 ? (h + 1) / 2 : h, words = scale == 2 ? (n + 1) / 2 : n;
  const int32_t bpr = 4 * words;
  // Room for the turns' 32-row blocks and a spare row and byte.
  const int64_t bytes = (int64_t((height + 31) / 32) * 32 + 1) * (bpr + 1);
  // The size is computed in 64 bits and checked before it is narrowed for the allocation. A sample
  // of 40 rows and 8 bytes per row takes (64 + 1) * (8 + 1) = 585 bytes after the header.
  if (h <= 0 || n <= 0 || bytes > 0x7fffffff - int64_t(sizeof(BitImage))) return fail(kErrMemory);
  // Header and rows share one block, so a single eng_block_free on the image releases both.
  auto* img = static_cast<BitImage*>(eng_block_alloc(at, int32_t(sizeof(BitImage) + bytes)));
  if (!img) return fail(kErrMemory);
  img->rows = reinterpret_cast<uint8_t*>(img) + sizeof(BitImage);
  img->height = int16_t(height);
  img->width = int16_t(32 * words);
  img->bytes_per_row = int16_t(bpr);
  img->resolution = 300;
  img->reserved = 0;
  // The members are ORed in, so the rows must start out white.
  std::memset(img->rows, 0, size_t(bytes));
  const int32_t x_origin = word0 * 32;
  // Points at the sample's first row and first page word; the boxes below are shifted by x_origin
  // and y0 to match.
  const uint8_t* origin = rows + size_t(sample->y0) * size_t(bytes_per_row) + size_t(word0) * 4;
  const int16_t limit = pool_high_water(components);
  // Stops at a negative link, at an index past the pool's high water mark, or after
  // kPoolMaxRecords steps, so a chain that loops back on itself still ends.
  for (int16_t c = sample->first, guard = 0; c >= 0 && c < limit && guard < kPoolMaxRecords; ++guard) {
    const ComponentBox* b = lay_comp(components, c);
    // Copies box by box, not the whole sample rectangle, so ink lying between the members' boxes
    // stays out of the reading.
    zr_or_bit_window(origin, bytes_per_row, 0, b->x0 - x_origin, b->x1 - x_origin, b->y0 - sample->y0,
                     b->y1 - sample->y0, img->rows, bpr, scale);
    c = b->next_member;
  }
  *out = img;
  return 0;
}

int32_t lay_score_sample(const LayoutContext* ctx, const RecognitionParams* params, BitImage* image,
                         int32_t* total) {
  const AllocatorTable* at = ctx->alloc;
  RecordPool* items = pool_create(at, kItemGrowStep, int16_t(sizeof(CharRecord)));
  if (!items) return fail(kErrList);
  // The reader takes rows of byte-reversed words.
  zr_reverse_row_bytes(image->rows, image->height, image->bytes_per_row);
  const int32_t rc = zr_read_text_zone(at, zr_add_glyph_item, items, params, nullptr,
                                       reinterpret_cast<const uint32_t*>(image->rows), image->height,
                                       image->bytes_per_row / 4, 0, image->width);
  // Undoes the in-place reversal before the result is looked at, because the caller goes on to
  // turn this same image for the next orientation.
  zr_reverse_row_bytes(image->rows, image->height, image->bytes_per_row);
  if (rc < 0) {
    pool_destroy(items);
    return fail(kErrReader);
  }
  int64_t sum = 0;
  int32_t n = 0;
  for (int16_t i = pool_first(items); i >= 0; i = pool_next(items, i)) {
    int32_t s = kRejected;
    // A glyph the bank cannot score counts as the worst value instead of dropping out, so it still
    // pulls the mean up.
    if (bank_class_score(params->banks, static_cast<CharRecord*>(pool_item(items, i))->element, &s) != 0)
      s = kRejected;
    sum += s, ++n;
  }
  pool_destroy(items);
  *total += n ? int32_t(sum / n) : kRejected;
  return 0;
}

int32_t lay_score_sample_asian(const AllocatorTable* at, const BitImage* image, int32_t* total) {
  if (!afe_loaded()) return 1;  // no recognizer: the sample gives no score
  int32_t flag = 0, line_count = 0, count = 0;
  AsianResult* results = nullptr;
  const int32_t rc = afe_recognize_lines(at, nullptr, 0, 0, image->rows, image->width, image->height, 0, 0,
                                         image->width - 1, image->height - 1, 300, 0, &flag, &line_count, 100,
                                         &count, &results);
  if (rc < 0) return fail(kErrBanks);
  int32_t sum = 0;
  AsianResult* res = afe_result_first(results);
  for (int32_t i = 0; i < count; ++i, res = afe_result_next(res)) {
    UCOD code = 0;
    int32_t confidence = 0;
    // Takes the low byte of the first candidate's confidence. These are summed, not averaged as in
    // lay_score_sample, so an image with several results can add more than 255. A result without a
    // first candidate adds nothing.
    if (afe_result_alternative(res, 0, &code, &confidence) == 0) sum += confidence & 0xFF;
  }
  afe_results_free(at, results);
  *total += count > 0 ? sum : kRejected;
  return 0;
}

int32_t lay_orientation_test(const LayoutContext* ctx, const uint8_t* rows, int32_t width, int32_t bytes_per_row,
                             RecordPool* components) {
  (void)width;
  // Missing arguments are reported under the grouping code, 19. This comes before Resources
  // exists, so the components are left untouched.
  if (!ctx || !ctx->params || !rows || !components) return fail(kErrGroup);
  if (pool_count(components) == 0) return 0;
  const bool asian = ctx->params->asian_layout != 0;
  const int32_t size_limit = ctx->params->size_limit;
  Resources r;
  r.at = ctx->alloc;
  r.components = components;
  if (make_samples(ctx, r, size_limit) != 0) return -1;

  const int32_t n = pool_count(r.samples);
  if (n == 0) return 0;
  RecognitionParams params{};
  if (!asian) {
    // Copied because score() switches the banks pointer for each reading. Without recognition
    // settings the classifier pointer stays null and the test ends with 1026 below.
    if (ctx->recognition) params = *ctx->recognition;
    for (GlyphBankSet*& set : r.banks) {
      set = bank_set_create_locked(r.at);
      if (!set) return fail(kErrBanks);
    }
    if (!params.classifier_data || cd_lock(params.classifier_data) != 0) return fail(kErrLock);
    r.locked = params.classifier_data;
  }

  std::vector<int16_t> order;
  for (int16_t s = pool_first(r.samples); s >= 0; s = pool_next(r.samples, s)) order.push_back(s);
  // l becomes the whole square root of n, the number of samples taken per pass.
  int32_t l = 1;
  while ((l + 1) * (l + 1) <= n) ++l;
  // Each pass takes l samples spaced m apart, and the next pass starts one further on, so early
  // decisions already rest on samples from the whole list. For n = 1000, l is 31, m is 32 and
  // passes is 16: pass 0 reads 0, 32, ... 960, pass 1 reads 1, 33, ... 961. As passes never
  // exceeds m, no index repeats or reaches n.
  const int32_t m = n / l, limit = std::min(n, asian ? kMaxSamplesAsian : kMaxSamples), passes = limit / l;
  std::array<int64_t, 4> totals{};

  for (int32_t pass = 0; pass < passes; ++pass) {
    for (int32_t k = 0; k < l; ++k) {
      const OrientSample sample = *lay_rec<OrientSample>(r.samples, order[size_t(pass + k * m)]);
      const int32_t h = sample.y1 - sample.y0, w = sample.x1 - sample.x0;
      std::array<int32_t, 4> add{};
      auto scored = [&](int32_t orientation, BitImage* image) -> int32_t {
        int32_t t = 0;
        const int32_t rc = score(ctx, r, &params, orientation, image, &t);
        add[size_t(orientation)] = t;
        return rc;
      };
      // Must come before rendering: lay_render_sample overwrites its output slot without freeing
      // it, and the test of r.half below relies on the slot being empty unless this sample filled
      // it.
      r.free_images();
      int32_t rc = 0;
      if (h < size_limit) {
        if (lay_render_sample(r.at, h <= kFullScaleSide ? 1 : 2, rows, bytes_per_row, &sample, components,
                              &r.upright) != 0)
          return fail(kErrRender);
        // A result of 1 is not an error here; it skips the remaining readings and is handled once
        // after them.
        if ((rc = scored(0, r.upright)) < 0) return -1;
        if (rc == 0 && turn(r, bm_turn_180, r.upright, &r.half, kErrTurn180) != 0) return -1;
        if (rc == 0 && (rc = scored(2, r.half)) < 0) return -1;
      } else {
        add[0] = add[2] = kRejected;
      }
      if (rc == 0 && w < size_limit) {
        // The scale follows the side that will be the height of the image being read: h for
        // readings 0 and 2, w for 3 and 1. With both sides at most 128 the existing half-turned
        // image serves again. A sample 200 high and 100 wide is read upright at half size, then
        // rendered anew at full size for the quarter turns.
        if (w > kFullScaleSide || h > kFullScaleSide || !r.half) {
          if (lay_render_sample(r.at, w <= kFullScaleSide ? 1 : 2, rows, bytes_per_row, &sample, components,
                                &r.other) != 0)
            return fail(kErrRender);
          if (turn(r, bm_turn_180, r.other, &r.half, kErrTurn180) != 0) return -1;
        }
        // The half-turned sample turned a quarter counter-clockwise stands a quarter
        // clockwise from upright, and half a turn further a quarter counter-clockwise.
        if (turn(r, bm_turn_ccw, r.half, &r.quarter, kErrTurnCcw) != 0) return -1;
        if ((rc = scored(3, r.quarter)) < 0) return -1;
        // r.other may still hold the fresh rendering; turn() frees it when it stores the new
        // image.
        if (rc == 0 && turn(r, bm_turn_180, r.quarter, &r.other, kErrTurn180) != 0) return -1;
        if (rc == 0 && (rc = scored(1, r.other)) < 0) return -1;
      } else if (rc == 0) {
        add[1] = add[3] = kRejected;
      }
      if (rc == 1) {
        // No Asian recognizer: detection is off, the page is taken as upright.
        err_report(kModPage, 0, kErrBanks);
        return 0;
      }
      for (size_t o = 0; o < 4; ++o) totals[o] += add[o];
      std::array<int32_t, 4> rank{0, 1, 2, 3};
      // Lower totals are better, so rank[0] is the best orientation so far and rank[1] the
      // runner-up.
      std::sort(rank.begin(), rank.end(), [&](int32_t a, int32_t b) { return totals[size_t(a)] < totals[size_t(b)]; });
      // Checked after every sample so a clear page stops early. Totals of 1000, 5200, 6000 and
      // 7000 decide, since 5096 is below 5200; a second total of 5096 would not, as the comparison
      // is strict.
      if (totals[size_t(rank[0])] + kClearLead < totals[size_t(rank[1])]) return rank[0];
    }
  }
  // No orientation gained a clear lead, so the page counts as upright, even if another total is
  // slightly lower.
  return 0;
}
