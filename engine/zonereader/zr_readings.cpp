// Path readings in a string pool, joined with the word distance.
#include "engine/zonereader/zr_readings.h"

#include <algorithm>
#include <cstring>

#include "engine/classifier/extent.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/ucod.h"
#include "engine/base/err.h"
#include "engine/base/record_pool.h"

namespace {

// own_text() writes at most kCandUnits - 1 codes and a terminator, so its result fits with room to
// spare.
constexpr int32_t kTextBuf = kCandUnits + 2;
constexpr int32_t kJoinUnits = 16;  // a geometry join's text with its terminator

// A reading's text (within the record's own text area), at most kCandUnits - 1 codes.
int32_t own_text(const PieceCandidate* c, int32_t i, UCOD* out) {
  int32_t n = 0;
  // Stops at the terminator, at the end of the text area or at the length limit, whichever comes
  // first, so a last text without a terminator is not read past the record.
  for (int32_t u = c->readings.start[i]; u < kCandUnits && c->readings.text[u] && n < kCandUnits - 1; ++u)
    out[n++] = c->readings.text[u];
  out[n] = 0;
  return n;
}

// A one-code text in its small Cyrillic form, else its small Greek form, where allowed.
void map_single(UCOD* s) {
  if (!s[0] || s[1]) return;
  const UCOD c = cs_cyrillic_small_for_capital(s[0]);
  // An unchanged code means there is no Cyrillic form to use, and only then is the Greek one
  // tried.
  s[0] = c != s[0] ? c : cs_greek_small_for_capital(s[0]);
}

// Appends a text to a pool; its index or -1.
int32_t pool_put(StringPool* pool, const UCOD* s, int32_t n) {
  const int32_t at = pool_str_append(pool, n + 1);
  if (at < 0) return -1;
  UCOD* d = pool_str_text(pool, at);
  if (n > 0) std::memcpy(d, s, size_t(n) * sizeof(UCOD));
  d[n] = 0;
  return at;
}

// Inserts a path reading into `out` (sorted by score, after equal scores, at most 8); the
// text is `left` + `right` (its pool index given). False when it falls off the list.
struct PathReading {
  int32_t score, index, left_length, extent, value, extra;
};

void clear_readings(PieceCandidate* c) {
  glyph_candidates_clear(&c->readings);
  c->readings.count = 0;
}

}  // namespace

int32_t zr_joined_text(const PieceCandidate* cand, int32_t i, UCOD* out) {
  const int32_t n = own_text(cand, i, out);
  if (n == 1) map_single(out);
  return n;
}

// Works in two passes because the start fields and the first text units are reused. All texts are
// in the pool before the first of them is overwritten, and when the pool is full the candidate is
// still as it was.
int32_t zr_path_take_readings(PieceCandidate* cand, StringPool* pool) {
  GlyphCandidates& r = cand->readings;
  int32_t index[kCandAlts];
  for (int32_t i = 0; i < r.count && i < kCandAlts; ++i) {
    UCOD t[kTextBuf];
    const int32_t n = zr_joined_text(cand, i, t);
    index[i] = pool_put(pool, t, n);
    if (index[i] < 0) return zr_report(kZrErrPoolFull);
  }
  for (int32_t i = 0; i < r.count && i < kCandAlts; ++i) {
    r.start[i] = index[i];
    // Left length 0: nothing precedes this piece, so the next join measures against the whole
    // text.
    r.text[i] = 0;
  }
  // A path without a reading still carries a cost in score[0], which zr_join_readings() adds to
  // whatever follows.
  if (r.count == 0) r.score[0] = 255;
  return 0;
}

// Changes only the start fields of the copy. Its count, scores and left lengths must already have
// been copied from the path.
int32_t zr_copy_path_texts(const PieceCandidate* path, PieceCandidate* out, StringPool* pool, StringPool* new_pool) {
  for (int32_t i = 0; i < path->readings.count && i < kCandAlts; ++i) {
    const UCOD* s = pool_str_text(pool, path->readings.start[i]);
    const int32_t at = pool_put(new_pool, s, ucod_len(s));
    if (at < 0) return zr_report(kZrErrPoolFull);
    out->readings.start[i] = at;
  }
  return 0;
}

// Tries each reading of the path with each reading of the next piece and keeps the best kCandAlts
// in a list sorted by cost. When one side has no reading, the other side's texts go on alone at a
// higher cost. Texts go to the new pool as they enter the list, and one pushed out later stays
// there unused.
int32_t zr_join_readings(const AllocatorTable* at, const ClassifierData* data, StringPool* pool,
                         StringPool* new_pool, const PieceCandidate* path, const PieceCandidate* last,
                         const PieceCandidate* next, PieceCandidate* out) {
  const GlyphCandidates& p = path->readings;
  const GlyphCandidates& n = next->readings;
  const int32_t path_first = p.score[0];
  out->top = std::min(path->top, next->top);
  out->bottom = std::max(path->bottom, next->bottom);
  // The output is cleared while the inputs are still to be read, so it must be a different record
  // from the path and the next piece.
  clear_readings(out);
  GlyphCandidates& q = out->readings;
  if (p.count > 0 && n.count > 0) {
    const int32_t scale = std::max(last->bottom, next->bottom) - std::min(last->top, next->top);
    // Rows count downwards: dt is positive when the next piece starts higher than the last one, db
    // when it reaches lower. A last piece on rows 0..20 and a next one on 12..20 give scale 20, dt
    // -12 and db 0.
    const int32_t dt = last->top - next->top, db = next->bottom - last->bottom;
    PathReading list[kCandAlts];
    int32_t count = 0;
    for (int32_t i = 0; i < p.count && i < kCandAlts; ++i) {
      const UCOD* whole = pool_str_text(pool, p.start[i]);
      const int32_t len = ucod_len(whole);
      UCOD* twin = static_cast<UCOD*>(eng_block_alloc(at, (len + 2) * int32_t(sizeof(UCOD))));
      if (!twin) return zr_report(kZrErrNoMemory);
      const int32_t has_twin = cs_capital_twin(whole, twin) == 1 ? 1 : 0;
      // The left length kept from the previous join marks the last piece's text. For "cat" with
      // left length 2 the tail is "t", and only that is measured against the next piece.
      const int32_t tail_at = std::min<int32_t>(p.text[i], len);
      int32_t result = 0;
      // A failure sets the result and leaves the loop instead of returning, so that the twin is
      // freed below on every way out.
      for (int32_t j = 0; j < n.count && j < kCandAlts && result == 0; ++j) {
        UCOD tail[kTextBuf], right[kTextBuf];
        const int32_t tl = std::min(len - tail_at, kCandUnits - 1);
        // The tail is copied afresh for each right reading, since the distance call may rewrite it
        // and a change must not carry over to the next pair.
        std::memcpy(tail, whole + tail_at, size_t(tl) * sizeof(UCOD));
        tail[tl] = 0;
        UCOD before[kTextBuf];
        std::memcpy(before, tail, size_t(tl + 1) * sizeof(UCOD));
        const int32_t rl = own_text(next, j, right);
        if (rl == 1) map_single(right);
        int32_t d = 0;
        cs_word_distance(data, has_twin, 1, tail, right, scale, dt, db, &d);
        const bool rewritten = std::memcmp(before, tail, size_t(tl + 1) * sizeof(UCOD)) != 0;
        // A rewritten tail selects the capital twin of the whole path text, so the word changes as
        // a whole and not just in its last piece.
        const UCOD* left = rewritten && has_twin ? twin : whole;
        // Costs add up along the path. A path at 12, a piece at 10 and a distance of 4 give 10 +
        // 12 + 12 = 34.
        const int32_t score = n.score[j] + 3 * d + p.score[i];
        int32_t pos = count;
        while (pos > 0 && list[pos - 1].score > score) --pos;
        // Equal scores keep the earlier pair in front. A pair that would fall off the list is
        // dropped before its text takes room in the pool.
        if (pos >= kCandAlts) continue;
        // Text: left + right, appended to the new pool.
        UCOD joined[2 * kTextBuf + kCandUnits];
        const int32_t ll = ucod_len(left);
        if (ll + rl + 1 > int32_t(sizeof joined / sizeof joined[0])) continue;
        std::memcpy(joined, left, size_t(ll) * sizeof(UCOD));
        std::memcpy(joined + ll, right, size_t(rl) * sizeof(UCOD));
        const int32_t idx = pool_put(new_pool, joined, ll + rl);
        if (idx < 0) {
          result = zr_report(kZrErrPoolFull);
          break;
        }
        if (count == kCandAlts) --count;
        for (int32_t k = count; k > pos; --k) list[k] = list[k - 1];
        list[pos] = PathReading{score, idx, ll, n.extent[j], n.value[j], n.extra[j]};
        ++count;
      }
      eng_block_free(at, twin);
      if (result != 0) return result;
    }
    q.count = count;
    for (int32_t k = 0; k < count; ++k) {
      q.start[k] = list[k].index;
      // The text area is free because the texts live in the pool, so unit k holds the left length
      // of reading k.
      q.text[k] = UCOD(list[k].left_length);
      q.score[k] = list[k].score;
      q.extent[k] = list[k].extent;
      q.value[k] = list[k].value;
      q.extra[k] = list[k].extra;
    }
  } else if (p.count > 0) {
    q.count = p.count;
    for (int32_t i = 0; i < p.count && i < kCandAlts; ++i) {
      const UCOD* s = pool_str_text(pool, p.start[i]);
      const int32_t idx = pool_put(new_pool, s, ucod_len(s));
      if (idx < 0) return zr_report(kZrErrPoolFull);
      q.start[i] = idx;
      q.text[i] = p.text[i];
      // A piece without a reading costs 255 and adds no text: a path at 34 goes on at 289. The
      // left length is kept, so the tail stays the same for the next join.
      q.score[i] = p.score[i] + 255;
      q.extent[i] = p.extent[i];
      q.value[i] = p.value[i];
      q.extra[i] = p.extra[i];
    }
  } else if (n.count > 0) {
    q.count = n.count;
    for (int32_t j = 0; j < n.count && j < kCandAlts; ++j) {
      UCOD t[kTextBuf];
      const int32_t len = own_text(next, j, t);
      const int32_t idx = pool_put(new_pool, t, len);
      if (idx < 0) return zr_report(kZrErrPoolFull);
      q.start[j] = idx;
      // The path has no text but its cost still counts: 255 so far and a piece at 10 make 265.
      q.score[j] = n.score[j] + path_first;
      q.extent[j] = n.extent[j];
      q.value[j] = n.value[j];
      q.extra[j] = n.extra[j];
    }
    for (int32_t j = 0; j < n.count && j < kCandAlts; ++j) q.text[j] = 0;
  } else {
    // Neither side has a reading. The count stays 0, yet reading 0 gets an empty text and the
    // raised cost, so that a later join can go on from it.
    const int32_t idx = pool_put(new_pool, nullptr, 0);
    if (idx < 0) return zr_report(kZrErrPoolFull);
    q.start[0] = idx;
    q.score[0] = path_first + 255;
  }
  out->score = q.score[0];
  return 0;
}

// The texts stay in the record here, with the offsets, widths and rows of each code, so their
// length is limited. Scores combine as a product instead of a sum, which keeps them on the scale
// up to 256. The output must not be one of the inputs, because its rows are set before theirs are
// read again.
int32_t zr_join_readings_geometry(const AllocatorTable* at, const ClassifierData* data, const PieceCandidate* a,
                                  const PieceCandidate* b, PieceCandidate* out, int32_t offset) {
  (void)at;
  struct Entry {
    int32_t score, length, value, extra, extent;
    UCOD text[kJoinUnits];
    int8_t x[kJoinUnits];
    uint8_t w[kJoinUnits], top[kJoinUnits], bottom[kJoinUnits];
  };
  const GlyphCandidates& ra = a->readings;
  const GlyphCandidates& rb = b->readings;
  out->top = std::min(a->top, b->top);
  out->bottom = std::max(a->bottom, b->bottom);
  clear_readings(out);
  const int32_t scale = out->bottom - out->top, dt = a->top - b->top, db = b->bottom - a->bottom;
  Entry list[kCandAlts];
  int32_t count = 0;
  for (int32_t i = 0; i < ra.count && i < kCandAlts; ++i)
    for (int32_t j = 0; j < rb.count && j < kCandAlts; ++j) {
      UCOD ta[kTextBuf], tb[kTextBuf];
      const int32_t la = own_text(a, i, ta);
      int32_t lb = own_text(b, j, tb);
      if (la == 1) map_single(ta);
      if (lb == 1) map_single(tb);
      // A left text that fills the join leaves no room: the pair is skipped.
      if (la >= kJoinUnits) continue;
      // The right text is cut to what fits: 10 codes on the left and 8 on the right keep 5 of the
      // right, 15 with the terminator as the sixteenth unit.
      if (la + lb + 1 > kJoinUnits) lb = kJoinUnits - 1 - la;
      int32_t d = 0;
      cs_word_distance(data, 1, 1, ta, tb, scale, dt, db, &d);
      d = std::clamp(d, 0, 256);
      // Each factor is what is left of 256 after a score or the distance. Scores 10 and 20 at
      // distance 0 leave 226, hence 30; at distance 64 they leave 170, hence 86. The clamp above
      // keeps the last factor from turning negative.
      const int64_t product = int64_t(256 - rb.score[j]) * (256 - ra.score[i]) * (256 - d) / 65536;
      const int32_t s = 256 - int32_t(product);
      if (s >= 255) continue;
      int32_t pos = count;
      while (pos > 0 && list[pos - 1].score > s) --pos;
      if (pos >= kCandAlts) continue;
      Entry e{};
      e.score = s;
      e.length = la + lb;
      e.value = (ra.value[i] + rb.value[j]) / 2;
      e.extra = (ra.extra[i] + rb.extra[j]) / 2;
      // A bottom minus an extent is the top of that reading, and the higher of the two tops
      // counts. Bottoms 20 and 24 with extents 20 and 10 give tops 0 and 14, so the extent is 24.
      e.extent = out->bottom - std::min(b->bottom - rb.extent[j], a->bottom - ra.extent[i]);
      for (int32_t k = 0; k < la; ++k) {
        const int32_t u = ra.start[i] + k;
        e.text[k] = ta[k];
        e.x[k] = ra.x_offset[u];
        e.w[k] = ra.part_width[u];
        // Rows of a code are relative to its piece, so the piece that starts lower is shifted down
        // to the common top. With tops 8 and 2, dt is 6: the left codes move by 6 and the right
        // ones by 0.
        e.top[k] = uint8_t(ra.part_top[u] + std::max(dt, 0));
        e.bottom[k] = uint8_t(ra.part_bottom[u] + std::max(dt, 0));
      }
      for (int32_t k = 0; k < lb; ++k) {
        const int32_t u = rb.start[j] + k;
        e.text[la + k] = tb[k];
        // Only the first code of the right text takes up the offset between the pieces; the others
        // keep their own.
        e.x[la + k] = int8_t(rb.x_offset[u] + (k == 0 ? offset : 0));
        e.w[la + k] = rb.part_width[u];
        e.top[la + k] = uint8_t(rb.part_top[u] + std::max(-dt, 0));
        e.bottom[la + k] = uint8_t(rb.part_bottom[u] + std::max(-dt, 0));
      }
      e.text[la + lb] = 0;
      if (count == kCandAlts) --count;
      for (int32_t k = count; k > pos; --k) list[k] = list[k - 1];
      list[pos] = e;
      ++count;
      // The texts share the record's 64 code units.
      int32_t units = 0;
      for (int32_t k = 0; k < count; ++k) units += list[k].length + 1;
      while (count > 0 && units > kCandUnits - 1) units -= list[--count].length + 1;
    }
  GlyphCandidates& c = out->readings;
  int32_t u = 0;
  for (int32_t k = 0; k < count; ++k) {
    c.start[k] = u;
    c.score[k] = list[k].score;
    c.value[k] = list[k].value;
    c.extra[k] = list[k].extra;
    c.extent[k] = list[k].extent;
    // The bound includes the terminator, so the next text starts right after it.
    for (int32_t t = 0; t <= list[k].length; ++t, ++u) {
      c.text[u] = list[k].text[t];
      c.x_offset[u] = list[k].x[t];
      c.part_width[u] = list[k].w[t];
      c.part_top[u] = list[k].top[t];
      c.part_bottom[u] = list[k].bottom[t];
    }
  }
  c.count = count;
  if (count == 0) c.score[0] = 255;
  out->score = c.score[0];
  return 0;
}

// Changes the speck's text in its own record, so it has to run before that text is moved to a pool
// or joined. The speck must have exactly one reading, an empty one, and its score is left alone.
int32_t zr_speck_as_period(const ClassifierData* data, const PieceCandidate* path, PieceCandidate* speck,
                           StringPool* pool) {
  GlyphCandidates& s = speck->readings;
  if (s.count != 1 || s.text[s.start[0]] != 0 || path->readings.count <= 0) return 0;
  const UCOD* first = pool_str_text(pool, path->readings.start[0]);
  UCOD word[kTextBuf];
  const int32_t n = std::min(ucod_len(first), kCandUnits - 1);
  // A path of specks alone (dirt in a segment of its own) has no word to measure one against.
  if (n == 0) return 0;
  std::memcpy(word, first, size_t(n) * sizeof(UCOD));
  word[n] = 0;
  UCOD period[2] = {'.', 0};
  // Measures against the rows of the whole path, not just its last piece. A path on rows 0..20 and
  // a speck on 17..20 give scale 20 and offsets -17 and 0.
  const int32_t scale = std::max(path->bottom, speck->bottom) - std::min(path->top, speck->top);
  int32_t d = 0;
  cs_word_distance(data, 0, 0, word, period, scale, path->top - speck->top, speck->bottom - path->bottom, &d);
  // The second condition keeps room for the terminator inside the text area.
  if (d < 2 && s.start[0] + 1 < kCandUnits) {
    s.text[s.start[0]] = '.';
    s.text[s.start[0] + 1] = 0;
  }
  return 0;
}
