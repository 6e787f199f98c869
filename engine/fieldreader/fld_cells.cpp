// Field character cells: text row, merging, verification, pitch cells, alternatives and
// geometry promotions; the window readers.
#include "engine/fieldreader/fld_cells.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/fieldreader/fld_match.h"
#include "engine/fieldreader/fld_pitch.h"
#include "engine/base/err.h"
#include "engine/zonereader/zr_zones.h"

namespace {

// Null until fld_set_word_image_reader installs a reader; read_window_kind then falls back on
// zr_read_word_image.
FldWordImageReader g_reader = nullptr;

// Reports the code under the field module and hands back -1, so that a failing caller can report
// and return in one statement.
int32_t fail(int32_t code) {
  err_report(kModField, kSevError, code);
  return -1;
}

FieldMatch* at_index(RecordPool* pool, int16_t k) { return static_cast<FieldMatch*>(pool_item(pool, k)); }

int16_t i16(int32_t v) { return static_cast<int16_t>(v); }

constexpr int32_t kVerifySlack = 2;

// Merges repeated matches of one code (step by step from each match in list order) and
// puts every box in the middle of its extents.
void merge_repeats(RecordPool* pool, bool keep_smaller_mask) {
  // Each match starts with extents that are just its own box, so the extents grow only through
  // merging.
  for (int16_t q = pool_first(pool); q >= 0; q = pool_next(pool, q)) {
    FieldMatch* m = at_index(pool, q);
    m->min_x0 = m->max_x0 = m->x0;
    m->min_y0 = m->max_y0 = m->y0;
    m->min_x1 = m->max_x1 = m->x1;
    m->min_y1 = m->max_y1 = m->y1;
  }
  for (int16_t q = pool_first(pool); q >= 0; q = pool_next(pool, q)) {
    bool merged = true;
    while (merged) {
      merged = false;
      // Only later records are compared, and only by code and top left corner; the right and
      // bottom edges just follow into the extents. With one pixel of slack, tops being equal,
      // lefts 10, 11 and 12 join one after another into the extent 10 to 12, and the box ends up
      // at 11.
      for (int16_t o = pool_next(pool, q); o >= 0; o = pool_next(pool, o)) {
        FieldMatch* m = at_index(pool, q);
        const FieldMatch* n = at_index(pool, o);
        if (n->code != m->code || n->x0 < m->min_x0 - 1 || n->x0 > m->max_x0 + 1 || n->y0 < m->min_y0 - 1 ||
            n->y0 > m->max_y0 + 1)
          continue;
        m->min_x0 = std::min(m->min_x0, n->x0), m->max_x0 = std::max(m->max_x0, n->x0);
        m->min_y0 = std::min(m->min_y0, n->y0), m->max_y0 = std::max(m->max_y0, n->y0);
        m->min_x1 = std::min(m->min_x1, n->x1), m->max_x1 = std::max(m->max_x1, n->x1);
        m->min_y1 = std::min(m->min_y1, n->y1), m->max_y1 = std::max(m->max_y1, n->y1);
        if (keep_smaller_mask) m->mask_distance = std::min(m->mask_distance, n->mask_distance);
        // The scan starts over after a removal: the record it stood on is gone, and the widened
        // extents may now reach a record that was passed over before.
        pool_remove(pool, o);
        merged = true;
        break;
      }
    }
  }
  for (int16_t q = pool_first(pool); q >= 0; q = pool_next(pool, q)) {
    FieldMatch* m = at_index(pool, q);
    m->x0 = i16((m->min_x0 + m->max_x0) / 2);
    m->y0 = i16((m->min_y0 + m->max_y0) / 2);
    m->x1 = i16((m->min_x1 + m->max_x1) / 2);
    m->y1 = i16((m->min_y1 + m->max_y1) / 2);
  }
}

// Confirms every match through the recognizer; unconfirmed ones get 255. `cells` selects
// the weighting of the cell builder (J, L, T by their mask distance and width).
int32_t verify(const AllocatorTable* at, const RecognitionParams* params, const FieldImages& img, RecordPool* pool,
               bool cells) {
  // The match is worked on as a copy and written back at the end. Rejected matches stay in the
  // pool with 255, so the caller chooses whether to drop them with remove_rejected or to skip them
  // by score.
  for (int16_t q = pool_first(pool); q >= 0; q = pool_next(pool, q)) {
    FieldMatch m = *at_index(pool, q);
    const UCOD list[2] = {m.code, 0};
    FieldWindowAnswer a;
    // The window reaches two pixels beyond the template on every side: the print may be a
    // little larger (another face or size), and a glyph cut at its edge reads as another
    // letter (a serifed I cut at its foot as a T, a B cut at its bowls as an E). The reader
    // refines the box to the ink.
    if (fld_read_window_codes(at, params, list, img, m.x0 - kVerifySlack, m.x1 + kVerifySlack, m.y0 - kVerifySlack,
                              m.y1 + kVerifySlack, 8, &a) != 0)
      return fail(69);
    // The match counts as confirmed only if its own code is the reader's first answer; a lower
    // place is not enough.
    if (a.count >= 1 && a.codes[0] == m.code) {
      m.x0 = i16(a.x0), m.x1 = i16(a.x1), m.y0 = i16(a.y0), m.y1 = i16(a.y1);
      // Lower scores are better, so the additions below are handicaps. The width test sees the box
      // already refined by the reader: for the cell builder an L of score 40 and width 15 becomes
      // 72, while one of width 25 with mask distance 3 becomes 56.
      int32_t score = a.scores[0];
      if (m.code == 'J' || m.code == 'L' || m.code == 'T')
        score += cells && (m.mask_distance > 4 || m.x1 - m.x0 < 20) ? 32 : 16;
      if (m.code == '1' || m.code == 'I' || m.code == 'l') score += 32;
      // A handicap can also reject: 230 + 32 is cut to 255, the value that marks an unconfirmed
      // match.
      m.score = i16(std::min(score, 255));
    } else {
      m.score = 255;
    }
    // The list links are taken from the pool's record, so that writing back the whole copy leaves
    // the list as it now stands.
    FieldMatch* p = at_index(pool, q);
    m.prev = p->prev, m.next = p->next;
    *p = m;
  }
  return 0;
}

void remove_rejected(RecordPool* pool) {
  // The successor is fetched before the removal, because a removed record can no longer lead to
  // it.
  for (int16_t q = pool_first(pool); q >= 0;) {
    const int16_t next = pool_next(pool, q);
    if (at_index(pool, q)->score >= 255) pool_remove(pool, q);
    q = next;
  }
}

void set_alt(FieldItem* item, int32_t k, const FieldMatch& m) {
  item->alt_code[k] = m.code;
  item->alt_score[k] = m.score;
  item->alt_mask[k] = m.mask_distance;
  item->alt_x0[k] = m.x0, item->alt_x1[k] = m.x1, item->alt_y0[k] = m.y0, item->alt_y1[k] = m.y1;
}

// Makes the match both alternative 0 and the item's reading. The item's x0 and x1 stay as they
// are: they are the bounds of the cell, and the match's own left and right edges are kept only in
// the alternative.
void take_match(FieldItem* item, const FieldMatch& m) {
  set_alt(item, 0, m);
  item->code = m.code;
  item->score = m.score;
  item->mask_distance = m.mask_distance;
  item->y0 = m.y0;
  item->y1 = m.y1;
}

// Looks at the slots below k only, so slot k may still be replaced by a better match of the code
// it already holds.
bool code_among(const FieldItem& item, int32_t k, UCOD code) {
  for (int32_t j = 0; j < k; ++j)
    if (item.alt_code[j] == code) return true;
  return false;
}

// Counts the leading slots with a score below 255 and stops at the first other one; a blank item
// therefore gets 0.
void count_alts(FieldItem* item) {
  item->count = 0;
  while (item->count < kFldMaxAlts && item->alt_score[item->count] < 255) ++item->count;
}

bool is_blank(const FieldItem& item) { return item.code == kFldBlank; }

// Alternative 1 names a better reading of alternative 0 by its geometry.
void promote(FieldItem* item) {
  if (item->count < 2) return;
  const UCOD c = item->alt_code[0];
  UCOD named = 0;
  // The rules look for ink that the first reading leaves out: an 8 reaches further left than a 3,
  // a P further right than an F, an E or Y further down than an F or V. The difference must exceed
  // two pixels.
  if (c == '3' && item->alt_x0[1] + 2 < item->alt_x0[0]) named = '8';
  if (c == 'F') {
    if (item->alt_x1[1] > item->alt_x1[0] + 2)
      named = 'P';
    else if (item->alt_y1[1] > item->alt_y1[0] + 2)
      named = 'E';
  }
  if (c == 'V' && item->alt_y1[1] > item->alt_y1[0] + 2) named = 'Y';
  if (c == 'v' && item->alt_y1[1] > item->alt_y1[0] + 2) named = 'y';
  // For i the code alone decides here, with no test of the boxes.
  if (c == 'i') named = kFldUUmlSmall;
  // The named code must really be alternative 1, fit its mask closely and score less than 8 worse.
  // With F at 20, a P at 27 is promoted and a P at 28 is not.
  if (named == 0 || item->alt_code[1] != named || item->alt_mask[1] > 4 ||
      item->alt_score[1] >= item->alt_score[0] + 8)
    return;
  // The exchange is built in a second item, so both slots are read from the original before either
  // is overwritten.
  FieldItem swapped = *item;
  fld_copy_alt(&swapped, 0, *item, 1);
  fld_copy_alt(&swapped, 1, *item, 0);
  *item = swapped;
  fld_take_alt(item, 0);
}

// Copies the matches in list order, so the choice of readings works on a fixed sequence and leaves
// the pool alone.
std::vector<FieldMatch> listed(RecordPool* pool) {
  std::vector<FieldMatch> v;
  for (int16_t q = pool_first(pool); q >= 0; q = pool_next(pool, q)) v.push_back(*at_index(pool, q));
  return v;
}

}  // namespace

void fld_set_word_image_reader(FldWordImageReader reader) { g_reader = reader; }

// Resets everything but the two bounds given. The rows run from the image height up to 0, which is
// an empty extent until a match supplies real ones.
void fld_blank_item(FieldItem* item, int32_t x0, int32_t x1, int32_t rows) {
  std::memset(item, 0, sizeof(*item));
  item->x0 = i16(x0);
  item->x1 = i16(x1);
  item->code = kFldBlank;
  item->score = 255;
  item->y0 = i16(rows);
  item->y1 = 0;
  for (int32_t k = 0; k < kFldMaxAlts; ++k) {
    // With 255 in slot 0 only a confirmed match can become the reading, since replacing it takes a
    // strictly lower score. The 32767 in the other slots marks them as unused.
    item->alt_code[k] = kFldBlank;
    item->alt_score[k] = k == 0 ? 255 : 32767;
  }
}

// Relinks the list without moving any record, so pool indices remain valid. Matches with equal
// left edges keep their order, and a failed allocation leaves the list untouched.
int32_t fld_sort_matches_by_x(const AllocatorTable* at, RecordPool* pool) {
  const int32_t n = pool_count(pool);
  if (n < 2) return 0;
  struct Key {
    int16_t x0, index;
  };
  Key* keys = static_cast<Key*>(eng_block_alloc(at, n * static_cast<int32_t>(sizeof(Key))));
  if (keys == nullptr) return fail(1);
  int32_t k = 0;
  for (int16_t q = pool_first(pool); q >= 0; q = pool_next(pool, q)) keys[k++] = {at_index(pool, q)->x0, q};
  std::stable_sort(keys, keys + n, [](const Key& a, const Key& b) { return a.x0 < b.x0; });
  pool_unlink_all(pool);
  for (int32_t i = 0; i < n; ++i) pool_append_index(pool, keys[i].index);
  eng_block_free(at, keys);
  return 0;
}

namespace {

// A window read with the allowed table installed in the classifier data for the read.
int32_t read_window_kind(const AllocatorTable* at, const RecognitionParams* params, uint8_t* allowed, int32_t kind,
                         const FieldImages& img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t wanted,
                         FieldWindowAnswer* out) {
  // The answer is preset to no codes and the window as asked for, which is what the caller gets
  // when nothing of the window lies inside the image; that case returns 0, not an error.
  out->count = 0;
  out->x0 = x0, out->x1 = x1, out->y0 = y0, out->y1 = y1;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, img.cols), y1 = std::min(y1, img.rows);
  if (x1 <= x0 || y1 <= y0) return 0;
  // The read settings go into a copy, so the caller's parameters keep their filter and modes.
  RecognitionParams copy = *params;
  copy.filter = allowed;
  copy.recognition_mode = kind;
  copy.field_mode = 1;
  copy.spacing_mode = 0;
  copy.pitch = 0;
  // The table is installed in the classifier data for this read (a reader given no data
  // decides by itself).
  ClassifierData* data = params->classifier_data;
  // The filter goes in before the lock is taken. If either call fails there is no lock to release,
  // so the function can return at once.
  if (data != nullptr && (cd_apply_char_filter(data, allowed) != 0 || cd_lock(data) != 0)) return -1;
  const FldWordImageReader read = g_reader ? g_reader : zr_read_word_image;
  int32_t count = 0;
  const int32_t r = read(at, &copy, img.grey, img.cols, 1, img.bits, img.mask, img.bpr, x0, x1, y0, y1, &out->x0,
                         &out->x1, &out->y0, &out->y1, std::min(wanted, 8), &count, out->codes, out->scores);
  // Unlocking comes before the result is tested, so a failed read also releases the data.
  if (data != nullptr) cd_unlock(data);
  if (r != 0) return -1;
  out->count = std::min(count, 8);
  return 0;
}

}  // namespace

// Uses the caller's table as it stands, with the same kind that fld_read_window_codes uses for
// lists holding an umlaut.
int32_t fld_read_window(const AllocatorTable* at, const RecognitionParams* params, uint8_t* allowed,
                        const FieldImages& img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t wanted,
                        FieldWindowAnswer* out) {
  return read_window_kind(at, params, allowed, 18, img, x0, x1, y0, y1, wanted, out);
}

// Turns a zero-terminated code list into an allowed table, reads the window, then maps the answer
// back for lists of a single code. verify depends on that mapping, since it compares the first
// answer with the code it asked for.
int32_t fld_read_window_codes(const AllocatorTable* at, const RecognitionParams* params, const UCOD* codes,
                              const FieldImages& img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t wanted,
                              FieldWindowAnswer* out) {
  uint8_t allowed[kUcodRange];
  std::memset(allowed, 0, sizeof allowed);
  static const UCOD kBase[][2] = {{kFldAUml, 'A'},      {kFldOUml, 'o'},      {kFldUUml, 'u'},
                                  {kFldAUmlSmall, 'a'}, {kFldOUmlSmall, 'o'}, {kFldUUmlSmall, 'u'}};
  bool umlaut = false;
  UCOD base_of_single = 0;
  int32_t n = 0;
  for (; codes[n] != 0; ++n) {
    const UCOD c = codes[n];
    // Codes at or above kUcodRange have no entry in the table.
    if (c < kUcodRange) allowed[c] = 1;
    if (c == 8364) allowed[12] = 1;
    for (const auto& b : kBase)
      if (c == b[0]) {
        // The plain letter is admitted beside its umlaut, so the reader can answer with either;
        // one umlaut in the list switches the whole read to the other kind.
        allowed[b[1]] = 1;
        umlaut = true;
        base_of_single = b[1];
      }
    // The stroke stands for three look-alike characters, so all three are admitted.
    if (c == kFldStroke) allowed[uint8_t('1')] = allowed[uint8_t('I')] = allowed[uint8_t('l')] = 1;
  }
  if (read_window_kind(at, params, allowed, umlaut ? 18 : 17, img, x0, x1, y0, y1, wanted, out) != 0) return -1;
  // When one umlaut was asked for and the plain letter came first, the second answer moves up with
  // its score: for a small a umlaut, answers a 10 and ä 14 give ä 14. With several codes asked
  // for, the order is left alone, as the plain letter may be wanted itself.
  if (n == 1 && base_of_single != 0 && out->count > 1 && out->codes[0] == base_of_single) {
    out->codes[0] = out->codes[1];
    out->scores[0] = out->scores[1];
  }
  // Whichever of the three characters was read, a lone stroke request is answered with the stroke
  // code and the first score.
  if (n == 1 && codes[0] == kFldStroke && out->count > 0) {
    out->codes[0] = kFldStroke;
    out->count = 1;
  }
  return 0;
}

// Finds the text row, drops matches off it, merges and confirms the rest, derives the pitch from
// their coverage and assigns them to cells. The pool is reduced on the way. On success the caller
// owns the items and frees them with eng_block_free. A result of 0 with no items means nothing was
// found; on -1 the outputs are empty too.
int32_t fld_build_cells(const AllocatorTable* at, const RecognitionParams* params, const FieldImages& img,
                        RecordPool* pool, FieldItem** items_out, int32_t* count_out, int32_t* pitch_out) {
  *items_out = nullptr;
  *count_out = 0;
  *pitch_out = 0;
  if (pool_count(pool) == 0) return 0;
  const int32_t rows = img.rows, cols = img.cols;
  int32_t slope = 0;
  if (fld_match_skew(at, rows, cols, pool, &slope) != 0) return -1;
  fld_shear_matches(slope, rows, img.bpr, pool);

  // The text row: the most marked row of match tops in the levelled frame.
  {
    // Tops are taken in the levelled frame, where they can lie beyond the image rows, hence the
    // double height. A top outside even this grid casts no vote but still faces the distance test
    // below.
    const int32_t grid_rows = 2 * rows;
    uint8_t* grid = static_cast<uint8_t*>(eng_block_alloc(at, grid_rows * cols + 1));
    if (grid == nullptr) return fail(1);
    std::memset(grid, 0, static_cast<size_t>(grid_rows) * cols);
    for (int16_t q = pool_first(pool); q >= 0; q = pool_next(pool, q)) {
      const FieldMatch* m = at_index(pool, q);
      if (m->y0 < 0 || m->y0 >= grid_rows) continue;
      uint8_t* row = grid + static_cast<size_t>(m->y0) * cols;
      // The thin letters and digits weigh little; the stroke and marks count as others.
      const bool thin = fld_is_thin_code(m->code) && m->code != kFldStroke && m->code != '-' && m->code != '.';
      // Marks are set, not added, so repeated matches at one place count once. A letter 20 columns
      // wide gives its row 320, a thin one of 8 columns only 8, and a thin mark never lowers a
      // stronger one.
      for (int32_t x = std::max<int32_t>(m->x0, 0); x < std::min<int32_t>(m->x1, cols); ++x) {
        if (thin) {
          if (row[x] == 0) row[x] = 1;
        } else if (row[x] < 16) {
          row[x] = 16;
        }
      }
    }
    int32_t text_row = 0, best = -1;
    for (int32_t y = 0; y < grid_rows; ++y) {
      int32_t sum = 0;
      for (int32_t x = 0; x < cols; ++x) sum += grid[static_cast<size_t>(y) * cols + x];
      // The strict comparison keeps the uppermost of equally marked rows.
      if (sum > best) best = sum, text_row = y;
    }
    eng_block_free(at, grid);
    for (int16_t q = pool_first(pool); q >= 0;) {
      const int16_t next = pool_next(pool, q);
      const int32_t off = at_index(pool, q)->y0 - text_row;
      // Tops up to five rows away stay: for text row 40, those from 35 to 45.
      if (off > 5 || off < -5) pool_remove(pool, q);
      q = next;
    }
  }
  // The shear is undone with the same slope before merging and verifying, because the windows are
  // read from the image as it is, not from the levelled frame.
  fld_unshear_matches(slope, rows, img.bpr, pool);
  merge_repeats(pool, true);
  if (fld_sort_matches_by_x(at, pool) != 0) return -1;
  if (verify(at, params, img, pool, true) != 0) return -1;
  remove_rejected(pool);
  if (pool_count(pool) == 0) return 0;

  // Coverage and pitch cuts.
  int32_t* profile = static_cast<int32_t*>(eng_block_alloc(at, 8 * cols + 4));
  if (profile == nullptr) return fail(1);
  // One block holds both arrays: cols profile values followed by room for cols + 1 cuts, so
  // freeing profile ends both.
  int32_t* cuts = profile + cols;
  std::memset(profile, 0, sizeof(int32_t) * static_cast<size_t>(cols));
  for (int16_t q = pool_first(pool); q >= 0; q = pool_next(pool, q)) {
    const FieldMatch* m = at_index(pool, q);
    // Better matches weigh more: a score of 55 adds 200 to every column it covers, and overlapping
    // matches add up.
    for (int32_t x = std::max<int32_t>(m->x0, 0); x < std::min<int32_t>(m->x1, cols); ++x) profile[x] += 255 - m->score;
  }
  int32_t pitch = 0, n = 0;
  if (fld_find_pitch(at, cols, profile, &pitch, &n, cuts) != 0) {
    eng_block_free(at, profile);
    return fail(70);
  }
  if (n == 0) {
    eng_block_free(at, profile);
    return 0;
  }
  FieldItem* items = static_cast<FieldItem*>(eng_block_alloc(at, n * static_cast<int32_t>(sizeof(FieldItem))));
  if (items == nullptr) {
    eng_block_free(at, profile);
    return fail(1);
  }
  // The cuts run from right to left. With n = 3 the cells are 0 to cuts[2], cuts[2] to cuts[1] and
  // cuts[1] to cuts[0].
  for (int32_t k = 0; k < n; ++k) fld_blank_item(&items[k], k == 0 ? 0 : cuts[n - k], cuts[n - k - 1], rows);
  eng_block_free(at, profile);

  const std::vector<FieldMatch> matches = listed(pool);
  // Keeps centres away from the cell borders: at pitch 40 a cell from 80 to 120 takes centres 90
  // to 109.
  const int32_t quarter = pitch / 4;
  // Walks the matches with the cell pointer; `f` decides for the match and its cell.
  auto walk = [&](auto f) {
    // The cell pointer only moves forward, so the matches must come from left to right. Those
    // beyond the last cell are ignored.
    int32_t p = 0;
    for (const FieldMatch& m : matches) {
      const int32_t mid = (m.x0 + m.x1) / 2;
      while (p < n && mid >= items[p].x1) ++p;
      if (p == n) break;
      f(m, mid, p);
    }
  };
  // First pass: the best match centred in the middle of a cell becomes its reading; of equal
  // scores the first in the list wins.
  walk([&](const FieldMatch& m, int32_t mid, int32_t p) {
    FieldItem& it = items[p];
    if (mid >= it.x0 + quarter && mid < it.x1 - quarter && m.score < it.alt_score[0]) take_match(&it, m);
  });
  // Second pass: centres may lie one pixel further out, 89 to 110 in the example above, if the
  // match is better and its box lies strictly between the readings of the neighbouring cells. It
  // needs the first pass, which supplies those readings. A blank or absent neighbour leaves the
  // image edge as the limit.
  walk([&](const FieldMatch& m, int32_t mid, int32_t p) {
    FieldItem& it = items[p];
    if (m.score >= it.alt_score[0] || mid + 1 < it.x0 + quarter || mid - 1 >= it.x1 - quarter) return;
    const int32_t left = p > 0 && !is_blank(items[p - 1]) ? items[p - 1].alt_x1[0] : 0;
    const int32_t right = p + 1 < n && !is_blank(items[p + 1]) ? items[p + 1].alt_x0[0] : cols;
    if (m.x0 > left && m.x1 < right) take_match(&it, m);
  });
  // Each slot needs a walk of its own, since it takes the best code not in the slots before it.
  // From B 10, B 12, 8 20 and E 30 the slots become B, 8 and E.
  for (int32_t k = 1; k < kFldMaxAlts; ++k)
    walk([&](const FieldMatch& m, int32_t mid, int32_t p) {
      FieldItem& it = items[p];
      if (mid >= it.x0 + quarter && mid < it.x1 - quarter && !code_among(it, k, m.code) && m.score < it.alt_score[k])
        set_alt(&it, k, m);
    });
  while (n > 0 && is_blank(items[n - 1])) --n;
  // Blank cells were trimmed at the right end only; those before or between readings stay and keep
  // the positions. Counting comes first because promote relies on the count.
  for (int32_t k = 0; k < n; ++k) {
    count_alts(&items[k]);
    promote(&items[k]);
  }
  if (n == 0) {
    eng_block_free(at, items);
    return 0;
  }
  *items_out = items;
  *count_out = n;
  *pitch_out = pitch;
  return 0;
}

// Fills one item from all matches of its window, without row, pitch or centre tests. An empty pool
// leaves the item as it was, whereas matches that all fail verification leave it blank. The item's
// x0 and x1 must be set beforehand.
int32_t fld_fill_window_item(const AllocatorTable* at, const RecognitionParams* params, const FieldImages& img,
                             RecordPool* pool, FieldItem* item) {
  if (pool_count(pool) == 0) return 0;
  // Here a merged match keeps the mask distance of its first record, not the smallest one.
  merge_repeats(pool, false);
  if (fld_sort_matches_by_x(at, pool) != 0) return -1;
  if (verify(at, params, img, pool, false) != 0) return -1;
  // The bounds are passed by value, so they survive the clearing of the item.
  fld_blank_item(item, item->x0, item->x1, img.rows);
  const std::vector<FieldMatch> matches = listed(pool);
  const FieldMatch* best = nullptr;
  for (const FieldMatch& m : matches)
    if (m.score < 255 && (best == nullptr || m.score < best->score)) best = &m;
  if (best != nullptr) take_match(item, *best);
  // Rejected matches are still listed here and may land in a free slot with 255; count_alts stops
  // before them.
  for (int32_t k = 1; k < kFldMaxAlts; ++k)
    for (const FieldMatch& m : matches)
      if (!code_among(*item, k, m.code) && m.score < item->alt_score[k]) set_alt(item, k, m);
  count_alts(item);
  return 0;
}
