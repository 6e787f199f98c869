// Candidate lattice: path enumeration with pruning, lexicon rescoring, the best path's
// marks, and the two repair steps over the chosen candidates.
#include "engine/zonereader/zr_lattice.h"

#include <algorithm>
#include <cstring>

#include "engine/base/ucod.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/err.h"
#include "engine/lexicon/lex_votes.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_readings.h"
#include "engine/zonereader/zr_string_pool.h"

namespace {

int32_t decision_match_weight(DecisionContext* ctx) { return lex_match_weight(ctx, 0); }
const ZrLexiconCalls kLexiconDefaults = {decision_match_weight, lex_longest_match};
ZrLexiconCalls g_lexicon = kLexiconDefaults;

struct Element {
  int16_t prev, next;
  int16_t cand;       // candidate index
  int16_t next_elem;  // next element of the same path, -1 at the end
};

PieceCandidate* cand_at(RecordPool* pool, int16_t n) { return zr_candidate(pool, n); }
Element* elem_at(RecordPool* pool, int16_t n) { return static_cast<Element*>(pool_item(pool, n)); }

// Copies a candidate record over a pool record, keeping the record's pool links.
void put_record(PieceCandidate* dst, const PieceCandidate& src) {
  const int16_t prev = dst->prev, next = dst->next;
  *dst = src;
  dst->prev = prev;
  dst->next = next;
}

// One generation of paths: their records (next_cand links the order, head first), their
// elements and the texts of their readings.
struct Generation {
  RecordPool* paths = nullptr;
  RecordPool* elems = nullptr;
  StringPool* strings = nullptr;
  int16_t head = -1;
  void release() {
    if (paths) pool_destroy(paths);
    if (elems) pool_destroy(elems);
    if (strings) pool_str_free(strings);
    paths = elems = nullptr;
    strings = nullptr;
    head = -1;
  }
  bool make(const AllocatorTable* at, bool with_strings) {
    paths = pool_create(at, 8, int16_t(sizeof(PieceCandidate)));
    elems = pool_create(at, 8, int16_t(sizeof(Element)));
    if (!paths || !elems) {
      zr_report(kZrErrListCreate);
      release();
      return false;
    }
    if (with_strings) {
      strings = pool_str_create(at, 64, int32_t(sizeof(UCOD)));
      if (!strings) {
        zr_report(kZrErrStringPool);
        release();
        return false;
      }
    }
    return true;
  }
};

// A new path record appended after `tail` in the order; its index or -1 after 1538.
int16_t new_path(Generation* g, const PieceCandidate& value, int16_t* tail) {
  const int16_t n = pool_insert(g->paths, kPoolAppend);
  if (n < 0) {
    zr_report(kZrErrRecordInsert);
    return -1;
  }
  PieceCandidate* p = cand_at(g->paths, n);
  put_record(p, value);
  p->next_cand = -1;
  if (*tail < 0) g->head = n;
  else cand_at(g->paths, *tail)->next_cand = n;
  *tail = n;
  return n;
}

// Copies the element list starting at `head` of `from` into `to`, appending `extra` when
// it is not -1; the new head, or -1 after 1538 (head -2 for an empty list is not used).
bool copy_elements(RecordPool* from, int16_t head, RecordPool* to, int16_t extra, int16_t* out_head,
                   int16_t* last_cand) {
  int16_t prev = -1;
  *out_head = -1;
  auto add = [&](int16_t cand) {
    const int16_t e = pool_insert(to, kPoolAppend);
    if (e < 0) return false;
    Element* el = elem_at(to, e);
    el->cand = cand;
    el->next_elem = -1;
    if (prev < 0) *out_head = e;
    else elem_at(to, prev)->next_elem = e;
    prev = e;
    *last_cand = cand;
    return true;
  };
  for (int16_t e = head; e != -1; e = elem_at(from, e)->next_elem)
    if (!add(elem_at(from, e)->cand)) return false;
  if (extra >= 0 && !add(extra)) return false;
  return true;
}

int16_t last_candidate(RecordPool* elems, int16_t head) {
  int16_t c = -1;
  for (int16_t e = head; e != -1; e = elem_at(elems, e)->next_elem) c = elem_at(elems, e)->cand;
  return c;
}

// Keeps the best 12 paths in score order (full 32-bit scores). 0, or -1 for no path or
// after 373.
int32_t prune(const AllocatorTable* at, Generation* g) {
  const int32_t count = pool_count(g->paths);
  if (count == 0) return -1;
  int16_t* order = static_cast<int16_t*>(eng_block_alloc(at, 2 * count));
  if (!order) return zr_report(kZrErrNoMemory);
  int32_t n = 0;
  for (int16_t p = g->head; p != -1 && n < count; p = cand_at(g->paths, p)->next_cand) order[n++] = p;
  std::stable_sort(order, order + n,
                   [&](int16_t a, int16_t b) { return cand_at(g->paths, a)->score < cand_at(g->paths, b)->score; });
  const int32_t keep = std::min(n, kZrMaxPaths);
  for (int32_t i = keep; i < n; ++i) pool_remove(g->paths, order[i]);
  g->head = keep > 0 ? order[0] : -1;
  for (int32_t i = 0; i < keep; ++i) cand_at(g->paths, order[i])->next_cand = i + 1 < keep ? order[i + 1] : -1;
  eng_block_free(at, order);
  return 0;
}

// Enumeration from boundary `first`: the surviving paths, best first. 0, or -1 after a
// report (nothing held).
int32_t enumerate(const AllocatorTable* at, const ClassifierData* data, RecordPool* boundaries, int16_t first,
                  RecordPool* candidates, Generation* out) {
  Generation cur;
  if (!cur.make(at, true)) return -1;
  int16_t tail = -1;
  for (int16_t c = zr_boundary(boundaries, first)->first_cand; c != -1; c = cand_at(candidates, c)->next_cand) {
    PieceCandidate p = *cand_at(candidates, c);
    if (zr_path_take_readings(&p, cur.strings) != 0) {
      cur.release();
      return zr_report(kZrErrTakeReadings);
    }
    int16_t head = -1, last = -1;
    if (!copy_elements(cur.elems, -1, cur.elems, c, &head, &last)) {
      cur.release();
      return zr_report(kZrErrRecordInsert);
    }
    p.element_list = head;
    p.element_count = 1;
    if (new_path(&cur, p, &tail) < 0) {
      cur.release();
      return -1;
    }
  }
  for (;;) {
    Generation next;
    if (!next.make(at, true)) {
      cur.release();
      return -1;
    }
    int32_t extended = 0, failure = 0;
    tail = -1;
    for (int16_t pi = cur.head; pi != -1 && failure == 0; pi = cand_at(cur.paths, pi)->next_cand) {
      const PieceCandidate p = *cand_at(cur.paths, pi);
      const SegmentBoundary* end = zr_boundary(boundaries, p.right);
      if (end->first_cand == -1) {
        PieceCandidate q = p;
        int16_t last = -1;
        if (!copy_elements(cur.elems, p.element_list, next.elems, -1, &q.element_list, &last)) {
          failure = zr_report(kZrErrRecordInsert);
        } else if (zr_copy_path_texts(&p, &q, cur.strings, next.strings) != 0) {
          failure = zr_report(kZrErrCopyTexts);
        } else if (new_path(&next, q, &tail) < 0) {
          failure = -1;
        }
        continue;
      }
      const int16_t last_piece = last_candidate(cur.elems, p.element_list);
      for (int16_t ni = end->first_cand; ni != -1 && failure == 0; ni = cand_at(candidates, ni)->next_cand) {
        const PieceCandidate* n = cand_at(candidates, ni);
        PieceCandidate q = p;
        if (zr_join_readings(at, data, cur.strings, next.strings, &p, cand_at(candidates, last_piece), n, &q) != 0) {
          failure = zr_report(kZrErrJoin);
          break;
        }
        int16_t last = -1;
        if (!copy_elements(cur.elems, p.element_list, next.elems, ni, &q.element_list, &last)) {
          failure = zr_report(kZrErrRecordInsert);
          break;
        }
        q.element_count = int16_t(p.element_count + 1);
        q.left = p.left;
        q.right = n->right;
        if (new_path(&next, q, &tail) < 0) failure = -1;
        ++extended;
      }
    }
    cur.release();
    if (failure != 0) {
      next.release();
      return -1;
    }
    if (prune(at, &next) != 0) {
      next.release();
      return zr_report(kZrErrPrune);
    }
    cur = next;
    if (extended == 0) break;
  }
  *out = cur;
  return 0;
}

// Adds k x the lexicon weight of each reading to its score. 0 or -1 after a report.
int32_t rescore(DecisionContext* decision, Generation* g) {
  const int32_t k = cand_at(g->paths, g->head)->element_count;
  for (int16_t pi = g->head; pi != -1; pi = cand_at(g->paths, pi)->next_cand) {
    PieceCandidate* p = cand_at(g->paths, pi);
    int32_t best = 0x7FFF;
    for (int32_t i = 0; i < p->readings.count && i < kCandAlts; ++i) {
      const UCOD* text = pool_str_text(g->strings, p->readings.start[i]);
      UCOD buf[256];
      int32_t len = 0;
      while (text[len] && len < 255) {
        buf[len] = text[len];
        ++len;
      }
      buf[len] = 0;
      int32_t weight = 255;
      if (!text[len]) {
        const int32_t single = cs_force_single_script(buf);
        if (single < 0) return -1;
        if (single != 0) {
          uint8_t w = 255;
          const int32_t m = g_lexicon.longest_match(decision, buf, &w);
          if (m < 0) return zr_report(kZrErrLexicon);
          weight = m < len ? 255 : w;
        }
      }
      p->readings.score[i] += k * weight;
      best = std::min(best, p->readings.score[i]);
    }
    p->score = best;
  }
  return 0;
}

SegmentBoundary* bnd(RecordPool* b, int16_t n) { return zr_boundary(b, n); }

// Candidate of boundary `left` that ends at `right`, -1 when none.
int16_t candidate_to(RecordPool* boundaries, RecordPool* candidates, int16_t left, int16_t right) {
  for (int16_t c = bnd(boundaries, left)->first_cand; c != -1; c = cand_at(candidates, c)->next_cand)
    if (cand_at(candidates, c)->right == right) return c;
  return -1;
}

// Merges `other`'s readings into `c` (limited as the merge-limit flag says).
void merge_readings(PieceCandidate* c, const PieceCandidate& other, int32_t merge_limit) {
  GlyphCandidates o = other.readings;
  if (merge_limit) {
    if (c->readings.count + o.count > kCandAlts) o.count = std::max(1, kCandAlts - c->readings.count);
  } else if (o.count == kCandAlts && o.score[kCandAlts - 1] < c->readings.score[0]) {
    o.count = kCandAlts - 1;
  }
  const GlyphCandidates mine = c->readings;
  zr_merge_candidates(&mine, &o, &c->readings);
  c->score = c->readings.score[0];
}

constexpr int32_t kMaxPicks = kZrMaxLexiconPicks;
// How much worse than the first reading another may read and still make a lexicon word alone.
constexpr int32_t kOtherReadingMargin = 128;

// A letter's small form, for comparing readings without their case (Latin, Latin-1, the
// Latin extensions' pairs, Greek and Cyrillic).
UCOD fold_case(UCOD c) {
  if (c >= 'A' && c <= 'Z') return UCOD(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return UCOD(c + 32);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return UCOD(c + (c & 1));
  if (c >= 0x100 && c <= 0x17F) return UCOD(c | 1);
  const UCOD y = cs_cyrillic_small_for_capital(c);
  return y != c ? y : cs_greek_small_for_capital(c);
}

bool stroke(UCOD c) {
  return c == '|' || c == 'l' || c == 'I' || c == '1' || c == 'i' || c == 0x131 || c == 'j' || c == ']' || c == '!';
}

// 1 when the lexicon knows `text` whole, 0 when not, -1 after 1638.
int32_t lexicon_word(DecisionContext* decision, const UCOD* text) {
  uint8_t weight = 255;
  const int32_t m = g_lexicon.longest_match(decision, text, &weight);
  if (m < 0) return zr_report(kZrErrLexicon);
  return m == ucod_len(text) && weight < 255 ? 1 : 0;
}

// Whether reading j of chosen candidate c may go first for the lexicon: letters, for a first
// reading that is something else than the same letters in another case; the lexicon mends
// shapes, not punctuation, specks or case (a capital only opening the word, `word_start`).
// One stroke for another (| l I 1 i ı j ] !) is the word stage's to settle by its place.
bool fair_pick(const PieceCandidate* c, int32_t j, bool word_start) {
  UCOD pick[kCandUnits + 1], first[kCandUnits + 1];
  const int32_t pl = zr_joined_text(c, j, pick), fl = zr_joined_text(c, 0, first);
  bool letters = pl > 0 && fl > 0, same = pl == fl;
  for (int32_t i = 0; i < pl; ++i)
    letters = letters && zr_letter_code(pick[i]) && ((word_start && i == 0) || fold_case(pick[i]) == pick[i]);
  for (int32_t i = 0; same && i < pl; ++i) same = fold_case(pick[i]) == fold_case(first[i]);
  return letters && !same && !(pl == 1 && fl == 1 && stroke(pick[0]) && stroke(first[0]));
}

// Puts reading j of c first; the others keep their order and scores, the first score stays.
void reading_first(PieceCandidate* c, int32_t j) {
  GlyphCandidates& r = c->readings;
  const int32_t start = r.start[j], value = r.value[j], extra = r.extra[j], extent = r.extent[j];
  for (int32_t i = j; i > 0; --i) {
    r.start[i] = r.start[i - 1];
    r.value[i] = r.value[i - 1];
    r.extra[i] = r.extra[i - 1];
    r.extent[i] = r.extent[i - 1];
    r.score[i] = r.score[i - 1];
  }
  r.start[0] = start;
  r.value[0] = value;
  r.extra[0] = extra;
  r.extent[0] = extent;
}

// Which reading of each element (cands[k..n)) spells text[pos..]; false when none does.
bool spell(RecordPool* candidates, const int16_t* cands, int32_t n, int32_t k, const UCOD* text, int32_t pos,
           int32_t len, int8_t* used) {
  if (k == n) return pos == len;
  const PieceCandidate* c = cand_at(candidates, cands[k]);
  if (c->readings.count == 0) {
    used[k] = -1;
    return spell(candidates, cands, n, k + 1, text, pos, len, used);
  }
  for (int32_t j = 0; j < c->readings.count && j < kCandAlts; ++j) {
    UCOD t[kCandUnits + 1];
    const int32_t l = zr_joined_text(c, j, t);
    if (pos + l > len || std::memcmp(t, text + pos, size_t(l) * sizeof(UCOD)) != 0) continue;
    used[k] = int8_t(j);
    if (spell(candidates, cands, n, k + 1, text, pos + l, len, used)) return true;
  }
  return false;
}

int32_t record_picks(DecisionContext* decision, const Generation& g, RecordPool* candidates, ZrLexiconPicks* picks) {
  const PieceCandidate& best = *cand_at(g.paths, g.head);
  if (best.readings.count == 0) return 0;  // a path of unread pieces spells nothing
  int32_t i_best = 0;
  for (int32_t i = 1; i < best.readings.count && i < kCandAlts; ++i)
    if (best.readings.score[i] < best.readings.score[i_best]) i_best = i;
  const UCOD* text = pool_str_text(g.strings, best.readings.start[i_best]);
  const int32_t len = ucod_len(text);
  // Only a word of three letters or more that the lexicon knows: otherwise the classifier's
  // order stands (a short word, or a speck read as one, matches by chance).
  if (len >= kCandUnits) return 0;
  int32_t letters = 0;
  for (int32_t i = 0; i < len; ++i) letters += zr_letter_code(text[i]) ? 1 : 0;
  if (letters < 3) return 0;
  UCOD buf[kCandUnits];
  std::memcpy(buf, text, size_t(len + 1) * sizeof(UCOD));
  const int32_t known = lexicon_word(decision, buf);
  if (known <= 0) return known;
  int16_t cands[kMaxPicks];
  int8_t used[kMaxPicks];
  int32_t n = 0;
  for (int16_t e = best.element_list; e != -1; e = elem_at(g.elems, e)->next_elem) {
    if (n == kMaxPicks) return 0;
    cands[n++] = elem_at(g.elems, e)->cand;
  }
  if (!spell(candidates, cands, n, 0, text, 0, len, used)) return 0;
  for (int32_t k = 0; k < n; ++k) {
    if (used[k] < 0) continue;
    ZrLexiconPick& p = picks->pick[picks->count++];
    p.cand = cands[k];
    zr_joined_text(cand_at(candidates, cands[k]), used[k], p.text);
  }
  return 0;
}

}  // namespace

ZrLexiconCalls& zr_lexicon_calls() { return g_lexicon; }
void zr_lexicon_calls_reset() { g_lexicon = kLexiconDefaults; }

int32_t zr_best_path_score(const AllocatorTable* at, ClassifierData* data, RecordPool* boundaries, int16_t first,
                           RecordPool* candidates, int32_t* out_score) {
  Generation g;
  if (enumerate(at, data, boundaries, first, candidates, &g) != 0) return zr_report(kZrErrEnumerate);
  *out_score = cand_at(g.paths, g.head)->score;
  g.release();
  return 0;
}

int32_t zr_choose_path(const AllocatorTable* at, ClassifierData* data, DecisionContext* decision,
                       RecordPool* boundaries, int16_t first, RecordPool* candidates, int32_t* out_score,
                       ZrLexiconPicks* picks) {
  Generation g;
  picks->count = 0;
  picks->lexicon_on = false;
  if (enumerate(at, data, boundaries, first, candidates, &g) != 0) return zr_report(kZrErrEnumerate);
  *out_score = cand_at(g.paths, g.head)->score;
  const int32_t ask = g_lexicon.match_weight(decision);
  if (ask < 0) {
    g.release();
    return zr_report(kZrErrDecision);
  }
  picks->lexicon_on = ask == 1;
  if (ask == 1 && pool_count(g.paths) >= 2) {
    if (rescore(decision, &g) != 0) {
      g.release();
      return zr_report(kZrErrRescore);
    }
    if (prune(at, &g) != 0) {
      g.release();
      return zr_report(kZrErrPrune);
    }
    if (record_picks(decision, g, candidates, picks) != 0) {
      g.release();
      return zr_report(kZrErrRescore);
    }
  }
  const PieceCandidate best = *cand_at(g.paths, g.head);
  for (int16_t e = best.element_list; e != -1; e = elem_at(g.elems, e)->next_elem)
    zr_speck_as_period(data, &best, cand_at(candidates, elem_at(g.elems, e)->cand), g.strings);
  for (int16_t e = best.element_list; e != -1; e = elem_at(g.elems, e)->next_elem) {
    const PieceCandidate* c = cand_at(candidates, elem_at(g.elems, e)->cand);
    bnd(boundaries, c->right)->chosen_next = -1;
    bnd(boundaries, c->left)->chosen_next = c->right;
  }
  g.release();
  return 0;
}

int32_t zr_compare_with_alternatives(const AllocatorTable* at, ClassifierData* data, int32_t merge_limit,
                                     int32_t margin, RecordPool* boundaries, RecordPool* candidates, int16_t cand) {
  const PieceCandidate c0 = *cand_at(candidates, cand);
  const int16_t l = c0.left, r = c0.right;
  if (bnd(boundaries, l)->first_cand == cand) return 0;
  // Chain positions, to tell candidates that run past r.
  const int32_t hw = pool_high_water(boundaries);
  int16_t* ord = static_cast<int16_t*>(eng_block_alloc(at, 2 * std::max(hw, 1)));
  if (!ord) return zr_report(kZrErrNoMemory);
  int16_t k = 0;
  for (int16_t b = pool_first(boundaries); b != -1; b = pool_next(boundaries, b)) ord[b] = k++;
  const int16_t r_ord = ord[r];
  Generation cur;
  int32_t result = 0;
  if (!cur.make(at, false)) result = -1;
  int16_t tail = -1;
  for (int16_t x = bnd(boundaries, l)->first_cand; result == 0 && x != -1; x = cand_at(candidates, x)->next_cand) {
    const PieceCandidate* xc = cand_at(candidates, x);
    if (xc->right == r) break;
    if (ord[xc->right] > r_ord) continue;
    if (new_path(&cur, *xc, &tail) < 0) result = -1;
  }
  while (result == 0 && pool_count(cur.paths) > 0) {
    Generation next;
    if (!next.make(at, false)) {
      result = -1;
      break;
    }
    int32_t extended = 0;
    tail = -1;
    for (int16_t pi = cur.head; pi != -1 && result == 0; pi = cand_at(cur.paths, pi)->next_cand) {
      const PieceCandidate p = *cand_at(cur.paths, pi);
      if (p.right == r) {
        if (new_path(&next, p, &tail) < 0) result = -1;
        continue;
      }
      const SegmentBoundary* e = bnd(boundaries, p.right);
      const int32_t offset = e->right_start - e->left_end;
      for (int16_t ni = e->first_cand; ni != -1 && result == 0; ni = cand_at(candidates, ni)->next_cand) {
        const PieceCandidate n = *cand_at(candidates, ni);
        if (ord[n.right] > r_ord) break;
        PieceCandidate q = p;
        if (zr_join_readings_geometry(at, data, &p, &n, &q, offset) != 0) {
          result = zr_report(kZrErrJoinGeometry);
          break;
        }
        q.left = p.left;
        q.right = n.right;
        if (new_path(&next, q, &tail) < 0) result = -1;
        ++extended;
        if (n.right == r) break;
      }
    }
    cur.release();
    if (result != 0) {
      next.release();
      break;
    }
    if (pool_count(next.paths) > 0 && prune(at, &next) != 0) {
      next.release();
      result = zr_report(kZrErrPrune);
      break;
    }
    cur = next;
    if (extended == 0) break;
  }
  eng_block_free(at, ord);
  if (result != 0) {
    cur.release();
    return -1;
  }
  // The best segmentation that reaches r takes the readings of the others.
  int16_t best = -1;
  for (int16_t pi = cur.head; pi != -1; pi = cand_at(cur.paths, pi)->next_cand)
    if (cand_at(cur.paths, pi)->right == r) {
      if (best < 0) {
        best = pi;
        continue;
      }
      PieceCandidate* b = cand_at(cur.paths, best);
      const GlyphCandidates mine = b->readings;
      zr_merge_candidates(&mine, &cand_at(cur.paths, pi)->readings, &b->readings);
      b->score = b->readings.score[0];
    }
  int32_t answer = 0;
  if (best >= 0) {
    const PieceCandidate b = *cand_at(cur.paths, best);
    PieceCandidate* c = cand_at(candidates, cand);
    if (c->score - b.score <= margin) {
      merge_readings(c, b, merge_limit);
      answer = 1;
    }
  }
  cur.release();
  return answer;
}

int32_t zr_merge_path_readings(const AllocatorTable* at, ClassifierData* data, RecordPool* boundaries,
                               RecordPool* candidates) {
  for (int16_t b = pool_first(boundaries); b != -1 && bnd(boundaries, b)->chosen_next != -1;) {
    const int16_t r = bnd(boundaries, b)->chosen_next;
    const int16_t c = candidate_to(boundaries, candidates, b, r);
    if (c < 0) return -1;
    if (bnd(boundaries, b)->first_cand != c &&
        zr_compare_with_alternatives(at, data, 1, 255, boundaries, candidates, c) < 0)
      return zr_report(kZrErrCompare);
    b = r;
  }
  return 0;
}

namespace {
// How much worse than the pieces it replaces a double span may read. A span read with the
// main tables as a whole glyph must read at least as well as its pieces.
int32_t double_span_margin(const ClassifierData* data) { return zr_spans_read_as_glyphs(data) ? 0 : 128; }
}  // namespace

int32_t zr_prefer_longer_candidates(const AllocatorTable* at, ClassifierData* data, RecordPool* boundaries,
                                    RecordPool* candidates) {
  const int16_t first = pool_first(boundaries);
  // Runs of touching pieces: one candidate over the run takes its place, unless it is left
  // reading nothing (read as nothing itself, and the pieces' readings too poor to pass on)
  // where every piece reads: the pieces then keep their readings ("rr" with dirt over it).
  for (int16_t p = first; p != -1 && bnd(boundaries, p)->chosen_next != -1;) {
    int16_t c = bnd(boundaries, p)->chosen_next;
    if (bnd(boundaries, c)->gap == 0 && bnd(boundaries, c)->chosen_next != -1) {
      while (bnd(boundaries, c)->gap == 0 && bnd(boundaries, c)->chosen_next != -1) c = bnd(boundaries, c)->chosen_next;
      const int16_t longer = candidate_to(boundaries, candidates, p, c);
      if (longer >= 0) {
        if (zr_compare_with_alternatives(at, data, 0, 255, boundaries, candidates, longer) < 0)
          return zr_report(kZrErrCompare);
        bool pieces_read = true;
        for (int16_t q = p; q != c; q = bnd(boundaries, q)->chosen_next) {
          const int16_t k = candidate_to(boundaries, candidates, q, bnd(boundaries, q)->chosen_next);
          pieces_read = pieces_read && k >= 0 && cand_at(candidates, k)->readings.count > 0;
        }
        if (cand_at(candidates, longer)->readings.count > 0 || !pieces_read) bnd(boundaries, p)->chosen_next = c;
      }
    }
    p = bnd(boundaries, p)->chosen_next;
  }
  // Double spans, best first, while they read within the margin of the pieces they replace.
  for (;;) {
    int16_t best = -1;
    int32_t best_score = 255;
    for (int16_t q = first; q != -1;) {
      const int16_t q1 = bnd(boundaries, q)->chosen_next;
      if (q1 == -1) break;
      const int16_t q2 = bnd(boundaries, q1)->chosen_next;
      if (q2 == -1) break;
      for (int16_t x = bnd(boundaries, q)->first_cand; x != -1; x = cand_at(candidates, x)->next_cand) {
        const PieceCandidate* xc = cand_at(candidates, x);
        if (xc->right == q2 && xc->score < best_score) {
          best = x;
          best_score = xc->score;
        }
      }
      q = q1;
    }
    if (best < 0) break;
    const int32_t rc =
        zr_compare_with_alternatives(at, data, 0, double_span_margin(data), boundaries, candidates, best);
    if (rc < 0) return zr_report(kZrErrCompare);
    PieceCandidate* b = cand_at(candidates, best);
    if (rc == 1) bnd(boundaries, b->left)->chosen_next = b->right;
    else b->score = 255;
  }
  return 0;
}

int32_t zr_apply_lexicon_picks(DecisionContext* decision, RecordPool* boundaries, RecordPool* candidates,
                               ZrLexiconPicks* picks) {
  const int32_t count = picks->count;
  picks->count = 0;
  if (count == 0 && !picks->lexicon_on) return 0;
  picks->lexicon_on = false;
  // The chosen path's text as it stands: a word the lexicon knows keeps its readings.
  struct Chosen {
    PieceCandidate* cand;
    int32_t at, length;  // its first reading's place in the word
  };
  Chosen chosen[kMaxPicks];
  int32_t n = 0;
  UCOD word[kCandUnits];
  int32_t len = 0;
  for (int16_t b = pool_first(boundaries); b != -1 && bnd(boundaries, b)->chosen_next != -1;
       b = bnd(boundaries, b)->chosen_next) {
    PieceCandidate* c = zr_chosen_candidate(boundaries, candidates, b);
    if (!c || c->readings.count == 0) continue;
    UCOD t[kCandUnits + 1];
    const int32_t l = zr_joined_text(c, 0, t);
    if (len + l >= kCandUnits || n == kMaxPicks) return 0;
    chosen[n++] = Chosen{c, len, l};
    std::memcpy(word + len, t, size_t(l) * sizeof(UCOD));
    len += l;
  }
  word[len] = 0;
  if (len == 0) return 0;
  const int32_t known = lexicon_word(decision, word);
  if (known != 0) return known < 0 ? -1 : 0;
  const int16_t start = pool_first(boundaries);
  bool picked = false;
  for (int32_t k = 0; k < count; ++k) {
    PieceCandidate* c = cand_at(candidates, picks->pick[k].cand);
    if (zr_chosen_candidate(boundaries, candidates, c->left) != c) continue;
    const UCOD* pick = picks->pick[k].text;
    for (int32_t j = 1; j < c->readings.count && j < kCandAlts; ++j) {
      UCOD t[kCandUnits + 1];
      if (zr_joined_text(c, j, t) != ucod_len(pick) || std::memcmp(t, pick, size_t(ucod_len(pick)) * sizeof(UCOD)) != 0)
        continue;
      if (fair_pick(c, j, c->left == start)) {
        reading_first(c, j);
        picked = true;
      }
      break;
    }
  }
  if (picked) return 0;
  // No pick: one other reading of one glyph that alone makes a lexicon word of four letters
  // or more. The path's list of joined readings keeps the eight best and may drop the word
  // before the rescoring sees it (an n with dirt on its right stem read "ri", n far behind).
  int32_t letters = 0;
  for (int32_t i = 0; i < len; ++i) letters += zr_letter_code(word[i]) ? 1 : 0;
  if (letters < 4) return 0;
  PieceCandidate* hit = nullptr;
  int32_t hit_reading = -1;
  for (int32_t k = 0; k < n; ++k) {
    PieceCandidate* c = chosen[k].cand;
    const GlyphCandidates& r = c->readings;
    for (int32_t j = 1; j < r.count && j < kCandAlts; ++j) {
      if (r.score[j] > r.score[0] + kOtherReadingMargin || !fair_pick(c, j, c->left == start)) continue;
      UCOD t[kCandUnits + 1], other[kCandUnits];
      const int32_t l = zr_joined_text(c, j, t), tail = len - chosen[k].at - chosen[k].length;
      if (len - chosen[k].length + l >= kCandUnits) continue;
      std::memcpy(other, word, size_t(chosen[k].at) * sizeof(UCOD));
      std::memcpy(other + chosen[k].at, t, size_t(l) * sizeof(UCOD));
      std::memcpy(other + chosen[k].at + l, word + chosen[k].at + chosen[k].length, size_t(tail + 1) * sizeof(UCOD));
      const int32_t w = lexicon_word(decision, other);
      if (w < 0) return -1;
      if (w == 0) continue;
      if (hit) return 0;  // two ways to a word: the lexicon does not tell
      hit = c;
      hit_reading = j;
    }
  }
  if (hit) reading_first(hit, hit_reading);
  return 0;
}
