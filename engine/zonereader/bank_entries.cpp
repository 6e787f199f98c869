/*
 * Learns glyph images together with their possible texts and gives them back under class ids. A
 * lookup searches the banks in turn; the find-or-add path searches the newest bank and, when the
 * index has made a new leaf, swaps readings with near-identical entries before writing the entry.
 * Both end by tying a class id to the entry. Readings travel as GlyphCandidates, while an entry
 * holds them packed into bytes, so storing and reading convert between the two. The split of a
 * class and the classifier's pre-check are built on these paths. Several work buffers are static,
 * so calls must not overlap.
 */
#include "engine/zonereader/bank_entries.h"

#include <cstring>

#include "engine/classifier/glyph_morph.h"
#include "engine/classifier/packed_matcher.h"
#include "engine/decision/decision_store.h"
#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/zonereader/bank_index.h"
#include "engine/banks/bank_params.h"
#include "engine/banks/bank_report.h"
#include "engine/zonereader/separating_pixels.h"
#include "engine/zonereader/zr_types.h"

namespace {


// Length of the zero-terminated text at unit u (within the record).
int32_t text_len(const UCOD* t, int32_t u) {
  // The bound on kCandUnits also ends a text that lacks its zero: one starting at unit 62 with no
  // terminator counts as 2 units long.
  int32_t n = 0;
  while (u + n < kCandUnits && t[u + n] != 0) ++n;
  return n;
}

// Compares unit by unit up to and including the terminator, so "a" and "ab" differ at the second
// unit. Two texts that both run into the end of their arrays at the same step count as equal; if
// one does and the other does not, they differ.
bool same_text(const GlyphCandidates& a, int32_t i, const GlyphCandidates& b, int32_t j) {
  const int32_t ua = a.start[i], ub = b.start[j];
  for (int32_t n = 0;; ++n) {
    if (ua + n >= kCandUnits || ub + n >= kCandUnits) return ua + n >= kCandUnits && ub + n >= kCandUnits;
    if (a.text[ua + n] != b.text[ub + n]) return false;
    if (a.text[ua + n] == 0) return true;
  }
}

// Whether alternative i of a has a text equal to one of b's.
bool text_in(const GlyphCandidates& a, int32_t i, const GlyphCandidates& b) {
  for (int32_t j = 0; j < b.count; ++j)
    if (same_text(a, i, b, j)) return true;
  return false;
}

// First texts of two records with alternatives differ.
bool first_texts_differ(const GlyphCandidates& a, const GlyphCandidates& b) {
  // A record without alternatives contradicts nothing, so callers take false as leave to accept
  // the glyph that the image search found.
  return a.count > 0 && b.count > 0 && !same_text(a, 0, b, 0);
}

// An entry of a bank, locked for one operation (unlocked only when locked here).
class Entry {
 public:
  // ta_ must stay declared before slot_: the slot is looked up in the table that ta_ provides, and
  // destruction in reverse order lets go of the slot before the table. A negative k is turned into
  // slot -1 instead of being added to kSlotFirstEntry, where it would name one of the slots before
  // the entries.
  Entry(BankCell* banks, int32_t bank, int32_t k)
      : ta_(banks, bank), slot_(ta_.table(), k >= 0 ? kSlotFirstEntry + k : -1) {}
  uint8_t* data() const { return slot_.data(); }

 private:
  BankTableAccess ta_;
  BankSlotAccess slot_;
};

// Rows for every code unit of every alternative: bottoms clamped to `height`, tops kept
// below their bottoms. False for a bottom of 0 or an alternative with an empty text.
bool clamp_parts(GlyphCandidates* c, int32_t height) {
  for (int32_t a = 0; a < c->count; ++a) {
    const int32_t u0 = c->start[a], n = text_len(c->text, u0);
    if (n == 0) return false;
    for (int32_t u = u0; u < u0 + n; ++u) {
      // A height of 0 turns the bottom into 0 here, which the next check then refuses, so parts
      // that pass have at least one row.
      if (c->part_bottom[u] > height) c->part_bottom[u] = static_cast<uint8_t>(height);
      if (c->part_bottom[u] == 0) return false;
      // Bottom is at least 1 here, so the subtraction cannot wrap. For example, top 20 with a
      // bottom clamped to 18 becomes 17.
      if (c->part_top[u] >= c->part_bottom[u]) c->part_top[u] = static_cast<uint8_t>(c->part_bottom[u] - 1);
    }
  }
  return true;
}

// Makes room among a's alternatives for b's: alternatives of a whose text b lacks are
// rejected from the last until both fit into eight; then a's scores are raised by the
// penalty.
void prepare_side(GlyphCandidates* a, const GlyphCandidates& b, int32_t penalty) {
  int32_t dup = 0;
  for (int32_t i = 0; i < a->count; ++i) dup += text_in(*a, i, b) ? 1 : 0;
  // Number of distinct texts in both records. With 6 alternatives in a, 5 in b and 1 shared, t is
  // 10, so the last two of a's unshared texts are rejected. Shared ones are passed over because
  // dropping them would free no place.
  int32_t t = a->count + b.count - dup;
  for (int32_t i = a->count - 1; i >= 0 && t > 8; --i)
    if (!text_in(*a, i, b)) {
      // 255 marks the reading as rejected; the merge sorts it to the end and cuts it off there, so
      // the arrays need no shifting here.
      a->score[i] = 255;
      --t;
    }
  // The cap keeps rejected readings at 255 and stops a raised score from passing the range an
  // entry's byte can hold.
  for (int32_t i = 0; i < a->count; ++i) a->score[i] = a->score[i] + penalty > 255 ? 255 : a->score[i] + penalty;
}

// Exchange of alternatives between a new glyph (to become an entry of bank b) and every
// entry of the bank that looks almost the same. -1 after a report.
int32_t exchange(BankCell* banks, int32_t b, const uint32_t* data, const GlyphShape& shape, GlyphCandidates* cand) {
  // Runs before the new glyph gets its own entry. For each close entry the glyph's readings go
  // into the entry and the entry's into cand, both at a penalty, so borrowed readings rank behind
  // equally good own ones. Since cand grows along the way, later entries can also receive readings
  // borrowed from earlier ones. A failure stops the loop, and entries already changed stay
  // changed.
  static uint32_t work[kGlyphPlaneWords];
  const int32_t used = bank_entries_used(banks, b);
  for (int32_t k = 0; k < used; ++k) {
    int32_t d = 0;
    int32_t height = 0;
    {
      // The inner block ends the lock before the entry is read and stored below, as those calls
      // lock it for themselves.
      Entry e(banks, b, k);
      if (!e.data()) return bank_fail(157);
      GlyphShape es;
      const uint32_t* ed = bank_entry_glyph(e.data(), &es);
      // The shape counts four margin rows, while part tops and bottoms are measured against the
      // glyph's own rows.
      height = es.rows - 4;
      if (bank_compare_glyphs(4, data, &shape, ed, &es, work, &d) != 0) return bank_fail(49);
    }
    if (d > 4) continue;
    GlyphCandidates ec;
    if (bank_read_class(banks, b, k, &ec) != 0) return bank_fail(183);
    // Grows with the difference d: identical images cost 16 points, and the largest accepted
    // difference of 4 costs 80.
    const int32_t penalty = 16 * (d + 1);
    if (cand->count > 0) {
      // merged starts as a copy of ec because the merge keeps the output's reference size; the
      // entry thereby retains its own and does not take over the glyph's.
      GlyphCandidates n = *cand, merged = ec;
      prepare_side(&n, ec, penalty);
      if (zr_merge_candidates(&ec, &n, &merged) != 0 || !clamp_parts(&merged, height) ||
          bank_entry_store_candidates(banks, b, k, &merged) != 0)
        return bank_fail(183);
    }
    if (ec.count > 0) {
      // Takes ec as it was read, not merged, so the glyph does not get its own readings back with
      // a penalty. The copy in before is needed because cand is the output and the merge refuses
      // an output that is also its first input.
      GlyphCandidates e = ec, before = *cand;
      prepare_side(&e, before, penalty);
      if (zr_merge_candidates(&before, &e, cand) != 0 || !clamp_parts(cand, shape.rows - 4)) return bank_fail(183);
    }
  }
  return 0;
}

// Class id of entry e of bank b, recorded in the entry's class link.
int32_t assign_class(GlyphBankSet* set, int32_t b, int32_t e, int16_t* class_id) {
  // The id has to exist before it can be written to the entry, so a failure in the second step
  // comes after the class has been added to the set.
  const int32_t id = bank_classes_add(set, static_cast<int16_t>(b), static_cast<int16_t>(e));
  if (id < 0) return bank_fail(681);
  if (bank_entry_set_class(set->banks, b, e, static_cast<int16_t>(id)) != 0) return bank_fail(181);
  *class_id = static_cast<int16_t>(id);
  return 0;
}

}  // namespace

// ---- candidate records ----

void glyph_candidates_clear(GlyphCandidates* c) {
  std::memset(c, 0, sizeof *c);
  // An empty record thus shows a rejected first score to code that reads score[0] without looking
  // at the count.
  c->score[0] = 255;
}

// Gathers up to 16 readings, rejects the worse of each equal pair across the two records, sorts,
// cuts and repacks. The result is built in a local record, so out may be the same object as
// second.
int32_t zr_merge_candidates(const GlyphCandidates* first, const GlyphCandidates* second, GlyphCandidates* out) {
  if (first == out) return -1;
  struct Reading {
    const GlyphCandidates* from;
    int32_t index;
    int32_t score;
  };
  Reading r[2 * kCandAlts];
  int32_t n = 0;
  const GlyphCandidates* src[2] = {first, second};
  for (const GlyphCandidates* c : src) {
    // A record that claims alternatives but begins with an empty text adds no readings at all.
    const bool empty = c->count > 0 && c->text[0] == 0;
    for (int32_t i = 0; !empty && i < c->count && i < kCandAlts; ++i) r[n++] = Reading{c, i, c->score[i]};
  }
  // Repeats the rule of the gathering loop, so that r[0..na) holds the first record's readings and
  // r[na..n) the second's.
  const int32_t na = first->count > 0 && first->text[0] == 0 ? 0 : (first->count < kCandAlts ? first->count : kCandAlts);
  for (int32_t a = 0; a < na; ++a)
    for (int32_t b = na; b < n; ++b)
      if (same_text(*first, r[a].index, *second, r[b].index)) {
        // On equal scores the second record's copy is the one rejected: 40 against 40 keeps the
        // first's, 41 against 40 keeps the second's.
        if (r[a].score > r[b].score) r[a].score = 255;
        else r[b].score = 255;
      }
  // Stable order by score.
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i; j > 0 && r[j - 1].score > r[j].score; --j) {
      // Swapping on strictly greater scores leaves ties in gathering order, which puts the first
      // record ahead.
      Reading t = r[j];
      r[j] = r[j - 1];
      r[j - 1] = t;
    }
  // Cutting to eight after the sort loses the worst readings. The rejected ones stand last by now,
  // so trimming from the end removes them all.
  if (n > kCandAlts) n = kCandAlts;
  while (n > 0 && r[n - 1].score >= 255) --n;
  GlyphCandidates o;
  std::memset(&o, 0, sizeof o);
  o.reference_size = out->reference_size;
  int32_t u = 0, count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const GlyphCandidates* c = r[i].from;
    const int32_t s = c->start[r[i].index], len = text_len(c->text, s);
    // Room is needed for the terminator too: at u = 60 a text of 3 units fits, one of 4 does not.
    // The second test catches a text without a terminator. Either case ends the output, so
    // readings with worse scores are left out as well.
    if (u + len >= kCandUnits || s + len >= kCandUnits) break;
    // Runs to j == len in order to copy the terminator together with its part fields.
    for (int32_t j = 0; j <= len; ++j) {
      o.text[u + j] = c->text[s + j];
      o.x_offset[u + j] = c->x_offset[s + j];
      o.part_width[u + j] = c->part_width[s + j];
      o.part_top[u + j] = c->part_top[s + j];
      o.part_bottom[u + j] = c->part_bottom[s + j];
    }
    o.start[count] = u;
    o.score[count] = r[i].score;
    o.value[count] = c->value[r[i].index];
    o.extra[count] = c->extra[r[i].index];
    o.extent[count] = c->extent[r[i].index];
    ++count;
    u += len + 1;
  }
  o.count = count;
  if (count == 0) o.score[0] = 255;
  *out = o;
  return 0;
}

// ---- entries ----

int32_t bank_entry_create(BankCell* banks, int32_t bank, const uint32_t* data, const GlyphShape* shape,
                          int32_t* entry) {
  // Writes the glyph's measures and image but no readings. Kind 1 marks this state, and the first
  // bank_entry_store_candidates call turns it into kind 2.
  const int32_t k = bank_entry_alloc(banks, bank, static_cast<uint32_t>(kEntryHeaderSize + shape->data_length));
  if (k < 0) return bank_fail(449);
  Entry e(banks, bank, k);
  if (!e.data()) return bank_fail(453);
  uint8_t* p = e.data();
  std::memset(p, 0, kEntryHeaderSize);
  p[kEntryKind] = 1;
  // Stored without the four margin rows that shape->rows includes.
  bank_put_i16(p + kEntryHeight, static_cast<int16_t>(shape->rows - 4));
  bank_put_u16(p + kEntryWidth, shape->width);
  p[kEntryLevel] = static_cast<uint8_t>(shape->level);
  p[kEntryBoldness] = shape->boldness;
  bank_put_u16(p + kEntryDataLength, shape->data_length);
  std::memcpy(p + kEntryHeaderSize, data, shape->data_length);
  *entry = k;
  return 0;
}

// On success the entry stays locked, because the returned pointer is used after the call; the
// caller ends this with bank_entry_release.
const uint32_t* bank_entry_bitmap(BankCell* banks, int32_t bank, int32_t entry, GlyphShape* shape) {
  uint8_t* p = bank_entry_lock(banks, bank, entry);
  if (!p) return nullptr;
  return bank_entry_glyph(p, shape);
}

int32_t bank_entry_release(BankCell* banks, int32_t bank, int32_t entry) {
  return bank_entry_unlock(banks, bank, entry);
}

// Writes a record into an entry in packed form. An entry of a kind other than 1 or 2 is left
// untouched and 0 is still returned, so 0 does not prove that something was written.
int32_t bank_entry_store_candidates(BankCell* banks, int32_t bank, int32_t entry, const GlyphCandidates* c) {
  Entry e(banks, bank, entry);
  uint8_t* p = e.data();
  if (!p) return bank_fail(453);
  const uint8_t kind = p[kEntryKind];
  const int32_t first = c->count > 0 ? c->score[0] : 255;
  if (kind == 2) {
    if (p[kEntryScore] > first) return 0;
    // Cleared but for the glyph's own fields and its class on this page.
    uint8_t keep[kEntryHeaderSize];
    // The header is saved first because the fields to be kept lie among those being cleared.
    std::memcpy(keep, p, kEntryHeaderSize);
    std::memset(p, 0, kEntryHeaderSize);
    std::memcpy(p + kEntryLevel, keep + kEntryLevel, 1);
    std::memcpy(p + kEntryHeight, keep + kEntryHeight, 6);
    p[kEntryBoldness] = keep[kEntryBoldness];
    std::memcpy(p + kEntryClassLink, keep + kEntryClassLink, 2);
  } else if (kind != 1) {
    return 0;
  }
  p[kEntryKind] = 2;
  if (c->count <= 0) {
    p[kEntryCount] = 0;
    bank_put_u16(p + kEntryText, 0);
    p[kEntryScore] = 255;
    return 0;
  }
  // The entry keeps no starts: its texts lie one after another and are found again by
  // their ends. A record may hold its texts apart (one shortened in place leaves a gap),
  // so they are written packed, each with its code units' parts.
  int32_t count = c->count > kCandAlts ? kCandAlts : c->count;
  // The zeros written here serve as terminators later: the loop below copies just the units before
  // the end of each text and steps over one.
  for (int32_t u = 0; u < kCandUnits; ++u) {
    bank_put_u16(p + kEntryText + 2 * u, 0);
    p[kEntryXOffset + u] = p[kEntryPartWidth + u] = p[kEntryPartTop + u] = p[kEntryPartBottom + u] = 0;
  }
  int32_t at = 0;
  for (int32_t a = 0; a < count; ++a) {
    const int32_t s = c->start[a];
    // A start outside the text area gives -1 and ends the alternatives just as an overlong text
    // does.
    const int32_t len = s >= 0 && s < kCandUnits ? text_len(c->text, s) : -1;
    if (len < 0 || at + len >= kCandUnits) {
      count = a;  // a text that does not fit ends the alternatives
      break;
    }
    for (int32_t j = 0; j < len; ++j) {
      const int32_t u = at + j;
      bank_put_u16(p + kEntryText + 2 * u, c->text[s + j]);
      p[kEntryXOffset + u] = static_cast<uint8_t>(c->x_offset[s + j]);
      p[kEntryPartWidth + u] = c->part_width[s + j];
      p[kEntryPartTop + u] = c->part_top[s + j];
      p[kEntryPartBottom + u] = c->part_bottom[s + j];
    }
    // Example: "ab" goes to units 0 and 1, unit 2 stays zero, and the next text starts at 3.
    at += len + 1;
    p[kEntryScore + a] = static_cast<uint8_t>(c->score[a]);
    // Shifted to fit an unsigned byte: -5 is stored as 123 and read back as 123 - 128 = -5.
    p[kEntryValue + a] = static_cast<uint8_t>(c->value[a] + 128);
    p[kEntryExtent + a] = static_cast<uint8_t>(c->extent[a]);
  }
  p[kEntryCount] = static_cast<uint8_t>(count);
  if (count == 0) p[kEntryScore] = 255;
  p[kEntryRefSize] = static_cast<uint8_t>(c->reference_size);
  return 0;
}

// Reverses the packing of bank_entry_store_candidates. Starts are rebuilt by walking from one
// terminator to the next, which is why the texts must lie without gaps. The caller must keep the
// entry bytes locked meanwhile.
int32_t bank_entry_candidates(const uint8_t* p, GlyphCandidates* c) {
  glyph_candidates_clear(c);
  int32_t count = p[kEntryCount];
  if (count > kCandAlts) count = kCandAlts;
  for (int32_t u = 0; u < kCandUnits; ++u) {
    c->text[u] = bank_get_u16(p + kEntryText + 2 * u);
    c->x_offset[u] = static_cast<int8_t>(p[kEntryXOffset + u]);
    c->part_width[u] = p[kEntryPartWidth + u];
    c->part_top[u] = p[kEntryPartTop + u];
    c->part_bottom[u] = p[kEntryPartBottom + u];
  }
  int32_t u = 0;
  for (int32_t a = 0; a < count; ++a) {
    if (u >= kCandUnits) {
      count = a;  // a text that runs out of the area ends the alternatives
      break;
    }
    c->start[a] = u;
    c->score[a] = p[kEntryScore + a];
    c->value[a] = static_cast<int32_t>(p[kEntryValue + a]) - 128;
    // An entry does not hold this measure, so it comes back as 0 whatever the stored record had.
    c->extra[a] = 0;
    c->extent[a] = p[kEntryExtent + a];
    u += text_len(c->text, u) + 1;
  }
  c->count = count;
  c->reference_size = p[kEntryRefSize];
  if (count == 0) c->score[0] = 255;
  return 0;
}

int32_t bank_read_class(BankCell* banks, int32_t bank, int32_t entry, GlyphCandidates* c) {
  Entry e(banks, bank, entry);
  if (!e.data()) return bank_fail(453);
  return bank_entry_candidates(e.data(), c);
}

// Copies the image words alone, rows * words * 4 bytes. There is no check of the target's size, so
// the caller has to compare it with the shape first, as the split does.
int32_t bank_entry_copy_bitmap(const uint8_t* p, uint32_t* image, int32_t* rows, int32_t* width, int32_t* level) {
  GlyphShape s;
  const uint32_t* d = bank_entry_glyph(p, &s);
  std::memcpy(image, d, static_cast<size_t>(s.rows) * s.words * 4);
  *rows = s.rows;
  *width = s.width;
  *level = s.level;
  return 0;
}

int32_t bank_entry_set_class(BankCell* banks, int32_t bank, int32_t entry, int16_t class_id) {
  Entry e(banks, bank, entry);
  if (!e.data()) return bank_fail(453);
  bank_put_i16(e.data() + kEntryClassLink, class_id);
  return 0;
}

// ---- lookup and find-or-add ----

int32_t bank_find_glyph(GlyphBankSet* set, uint32_t* data, int32_t rows, int32_t width, int32_t level,
                        GlyphCandidates* candidates, int16_t* class_id) {
  *class_id = -1;
  if (!set || !data || rows < 4 || width <= 0) return -1;
  bank_classes_grow(set);
  GlyphShape shape = glyph_shape(rows, width, level, false);
  // The factor 2 makes room for the image and the mask behind it. With 40 rows of 2 words that is
  // 2 * 40 * 2 * 4 = 640 bytes.
  if (2 * rows * shape.words * 4 > kEntryMaxData) return 0;
  const int32_t count = bank_count_get(set);
  int32_t b = 0;
  int16_t e = -1;
  for (; b < count && b < kBankMax; ++b) {
    if (bank_search(set->banks, b, 0, data, &shape, candidates->reference_size, &e) < 0) return bank_fail(37);
    if (e >= 0) break;
  }
  if (e < 0) return 0;
  if (candidates->count == 0) {
    if (bank_read_class(set->banks, b, e, candidates) != 0) return bank_fail(182);
  } else {
    GlyphCandidates ec;
    if (bank_read_class(set->banks, b, e, &ec) != 0) return bank_fail(182);
    if (first_texts_differ(*candidates, ec)) return 0;
  }
  return assign_class(set, b, e, class_id);
}

int32_t bank_find_glyph_plain(GlyphBankSet* set, uint32_t* data, int32_t rows, int32_t width, int32_t level,
                              int16_t* class_id) {
  GlyphCandidates c;
  // With an empty record the text comparison is skipped, so the image alone decides.
  glyph_candidates_clear(&c);
  return bank_find_glyph(set, data, rows, width, level, &c, class_id);
}

// The search result steers the rest: 0 with an entry means found, 0 without one means that this
// bank takes no more, so a new bank is opened, and 1 means the index has a new leaf whose entry e
// still has to be written. A found entry keeps its stored readings; the given ones are then used
// just for comparing texts.
int32_t bank_find_or_add_glyph(GlyphBankSet* set, uint32_t* data, int32_t rows, int32_t width, int32_t level,
                               GlyphCandidates* candidates, int16_t* class_id) {
  *class_id = -1;
  if (!set || !data || rows < 4 || width <= 0) return -1;
  bank_classes_grow(set);
  GlyphShape shape = glyph_shape(rows, width, level, true);
  if (rows * shape.words * 8 > kEntryMaxData) return 0;
  const int32_t n = bank_count_get(set);
  if (n < 1) return -1;
  // Older banks are not looked at here, so a glyph known there would be learnt a second time.
  int32_t b = n - 1;
  int16_t e = -1;
  int32_t rc = bank_search(set->banks, b, 1, data, &shape, candidates->reference_size, &e);
  if (rc < 0) return bank_fail(37);
  if (rc == 0 && e >= 0 && candidates->count > 0) {
    GlyphCandidates ec;
    if (bank_read_class(set->banks, b, e, &ec) != 0) return bank_fail(183);
    if (first_texts_differ(*candidates, ec)) {
      // Once more with the crossing measure, which tells such near twins apart.
      uint16_t saved = 0;
      {
        // The block lets go of the parameter slot before the search runs; the old value is kept so
        // it can be put back afterwards.
        BankTableAccess ta(set->banks, b);
        BankSlotAccess pa(ta.table(), kSlotParams);
        if (!pa.data()) return bank_fail(501);
        saved = bank_param_get(pa.data(), kParamTemplate);
        bank_param_put(pa.data(), kParamTemplate, 3);
      }
      rc = bank_search(set->banks, b, 1, data, &shape, candidates->reference_size, &e);
      {
        BankTableAccess ta(set->banks, b);
        BankSlotAccess pa(ta.table(), kSlotParams);
        if (!pa.data()) return bank_fail(501);
        // Put back before rc is tested, so a failed search does not leave the bank with the
        // crossing measure. The value in g_bank_compare is reset for the same reason.
        bank_param_put(pa.data(), kParamTemplate, saved);
      }
      g_bank_compare.template_measure = saved;
      if (rc < 0) return bank_fail(37);
      // A touching pair still taken for a learnt pair that differs from it in the second
      // letter only (italic "gu" for "gn": a small part of the span) is learnt apart.
      const UCOD* t = candidates->text + candidates->start[0];
      if (rc == 0 && e >= 0 && zr_touching_pair(t)) {
        if (bank_read_class(set->banks, b, e, &ec) != 0) return bank_fail(183);
        // With rc still 0, clearing e sends the pair down the path for a full bank: it is learnt
        // in a new bank, where the twin's entry does not stand in the way.
        if (ec.count > 0 && zr_twin_pairs(t, ec.text + ec.start[0])) e = -1;
      }
    }
  }
  if (rc == 0 && e < 0) {
    // No bank can be added: the caller gets 1, and the class id is still -1.
    if (n >= kBankMax) return 1;
    b = n;
    // Creating and locking are tested separately, since the next bank may already have a cell or a
    // table.
    if (set->banks[b].cell == kEmptyCell && bank_create(set->banks, b) != 0) return bank_fail(1);
    if (!set->banks[b].table && bank_lock_bank(set->banks, b) != 0) return bank_fail(1);
    rc = bank_search(set->banks, b, 1, data, &shape, candidates->reference_size, &e);
    if (rc < 0 || e < 0) return bank_fail(37);
  }
  int32_t result = 0;
  if (rc == 1) {
    // A failed exchange keeps the entries merged so far; the glyph still becomes the
    // entry the index already names, so no leaf is left without its entry.
    if (exchange(set->banks, b, data, shape, candidates) != 0) result = -1;
    uint8_t bold = 0;
    gm_boldness(data, rows, width, &bold);
    shape.boldness = bold;
    int32_t k = -1;
    // The leaf made by the search already names entry e, so a new entry under another number would
    // leave the index pointing at the wrong one.
    if (bank_entry_create(set->banks, b, data, &shape, &k) != 0 || k != e) return bank_fail(153);
    if (bank_entry_store_candidates(set->banks, b, k, candidates) != 0) return bank_fail(183);
  }
  // Reported only after the entry has been written, so the bank stays consistent while the caller
  // still learns of the failed exchange.
  if (result != 0) return -1;
  return assign_class(set, b, e, class_id);
}

// Gives each code a text of its own, one unit and a zero: code 3 lies at unit 6 with its
// terminator at 7. Eight codes fill 16 units. The part of each code spans the full width and all
// rows.
int32_t bank_add_glyph_codes(GlyphBankSet* set, uint32_t* data, int32_t rows, int32_t width, int32_t level,
                             int32_t n, const UCOD* codes, const uint8_t* scores, int16_t* class_id) {
  GlyphCandidates c;
  std::memset(&c, 0, sizeof c);
  if (n < 0 || n > kCandAlts) {
    *class_id = -1;
    return -1;
  }
  c.count = n;
  for (int32_t i = 0; i < n; ++i) {
    c.text[2 * i] = codes[i];
    c.text[2 * i + 1] = 0;
    c.start[i] = 2 * i;
    c.score[i] = scores[i];
    c.part_width[2 * i] = static_cast<uint8_t>(width);
    c.part_bottom[2 * i] = static_cast<uint8_t>(rows);
    c.extent[i] = rows;
  }
  if (n == 0) c.score[0] = 255;
  return bank_find_or_add_glyph(set, data, rows, width, level, &c, class_id);
}

// ---- split of a multi-character class ----

namespace {

// Columns [left, right) of an image of `words` words a row, as rows of (right - left)
// pixels.
void crop_columns(const uint32_t* image, int32_t rows, int32_t words, int32_t left, int32_t right, uint32_t* out) {
  // Pixels run from the highest bit down. With left = 30, column 3 comes from pixel 33, which is
  // bit 30 of word 1, and goes to bit 28 of output word 0.
  const int32_t w = right - left, ow = glyph_words(w);
  std::memset(out, 0, sizeof(uint32_t) * static_cast<size_t>(rows * ow));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const int32_t sc = left + c;
      // Columns past the end of the source row stay zero from the clearing above.
      if (sc / 32 >= words) break;
      if ((image[r * words + sc / 32] >> (31 - sc % 32)) & 1u) out[r * ow + c / 32] |= 0x80000000u >> (c % 32);
    }
}

// Alternatives that cut the image at the same places as alternative m can share its character
// pieces; one with another length or other part bounds cannot.
bool same_geometry(const GlyphCandidates& c, int32_t a, int32_t m, int32_t len) {
  const int32_t ua = c.start[a], um = c.start[m];
  if (text_len(c.text, ua) != len) return false;
  for (int32_t i = 0; i < len; ++i)
    if (c.x_offset[ua + i] != c.x_offset[um + i] || c.part_width[ua + i] != c.part_width[um + i] ||
        c.part_top[ua + i] != c.part_top[um + i] || c.part_bottom[ua + i] != c.part_bottom[um + i])
      return false;
  return true;
}

}  // namespace

// Copies the class's readings and image under the lock, then cuts the image along the parts of the
// alternative matching text and finds or learns each piece. Outputs are filled character by
// character, so after a failure part way the earlier pieces remain learnt and their outputs set.
int32_t bank_split_class_chars(GlyphBankSet* set, DecisionContext* ctx, const UCOD* text, int16_t class_id,
                               int16_t* out_class, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) {
  int32_t len = 0;
  while (text && text[len] != 0 && len < kCandUnits) ++len;
  if (len < 2) return -1;
  uint8_t* p = bank_lock_set_class(set, class_id);
  if (!p) return bank_fail(265);
  if (el_is_fixed(p)) {
    bank_unlock_set_class(set, class_id);
    return 1;
  }
  GlyphCandidates c;
  bank_entry_candidates(p, &c);
  static uint32_t image[kEntryMaxData / 4];
  int32_t rows = 0, width = 0, level = 0;
  GlyphShape es;
  bank_entry_glyph(p, &es);
  // Tested before the copy, which does not know the size of the static buffer.
  if (static_cast<int32_t>(es.rows) * es.words * 4 > static_cast<int32_t>(sizeof image)) {
    bank_unlock_set_class(set, class_id);
    return bank_fail(261);
  }
  bank_entry_copy_bitmap(p, image, &rows, &width, &level);
  const int32_t ref = p[kEntryRefSize];
  const int32_t m = el_find_alt_loose(ctx, p, text);
  if (m < 0 || m >= c.count) {
    bank_unlock_set_class(set, class_id);
    return bank_fail(265);
  }
  // Unlocked before the loop, which works on copies while its lookups and additions lock bank
  // entries themselves.
  if (bank_unlock_set_class(set, class_id) != 0) return bank_fail(265);
  bool consistent[kCandAlts] = {};
  for (int32_t a = 0; a < c.count; ++a) consistent[a] = same_geometry(c, a, m, len);
  // The loose match may return a text of another length. A shorter one cannot supply a part for
  // each character and ends the split; from a longer one the first len parts are used.
  if (!consistent[m]) {
    if (text_len(c.text, c.start[m]) < len) return -1;
    consistent[m] = true;
  }
  const int32_t am = c.start[m], words = glyph_words(width);
  int32_t x = 0;
  static uint32_t piece[kEntryMaxData / 4];
  for (int32_t i = 0; i < len; ++i) {
    GlyphCandidates pc;
    std::memset(&pc, 0, sizeof pc);
    for (int32_t a = 0; a < c.count; ++a) {
      if (!consistent[a]) continue;
      const UCOD code = c.text[c.start[a] + i];
      bool seen = false;
      // A code already given by an earlier consistent alternative is not repeated. The readings
      // "rn" and "rm" give just "r" for the first character, and "n" and "m" for the second.
      for (int32_t b = 0; b < a; ++b)
        if (consistent[b] && c.text[c.start[b] + i] == code) seen = true;
      if (seen) continue;
      const int32_t j = pc.count++;
      pc.text[2 * j] = code;
      pc.start[j] = 2 * j;
      pc.part_width[2 * j] = c.part_width[am + i];
      pc.part_top[2 * j] = c.part_top[am + i];
      pc.part_bottom[2 * j] = c.part_bottom[am + i];
      pc.score[j] = c.score[a];
      pc.value[j] = c.value[a];
      pc.extra[j] = c.extra[a];
      pc.extent[j] = c.extent[a];
    }
    pc.reference_size = ref;
    // Offsets count from the right edge of the previous part and may be negative. If the first
    // part ends at 10, an offset of -2 with width 8 gives columns 8 to 16, so neighbouring pieces
    // can overlap.
    const int32_t l = x + c.x_offset[am + i], r = l + c.part_width[am + i];
    const int32_t t = c.part_top[am + i], b = c.part_bottom[am + i];
    if (l >= r || t >= b || l < 0 || r > width) return -1;
    // Adds the four margin rows the banks expect, cut off at the image's end: with 34 rows, top 5
    // and bottom 32, the wanted 31 rows shrink to 29.
    int32_t prow = b - t + 4;
    if (t + prow > rows) prow = rows - t;
    if (prow < 4) return -1;
    crop_columns(image + t * words, prow, words, l, r, piece);
    int16_t id = -1;
    if (bank_find_glyph(set, piece, prow, r - l, level, &pc, &id) != 0) return bank_fail(777);
    // Reached when the lookup knows no such glyph or the first texts disagree. A piece that is too
    // large or meets full banks is no failure here: its class stays -1 and the split goes on.
    if (id < 0 && bank_find_or_add_glyph(set, piece, prow, r - l, level, &pc, &id) < 0) return bank_fail(781);
    out_class[i] = id;
    left[i] = l;
    right[i] = r;
    top[i] = t;
    bottom[i] = b;
    x = r;
  }
  return 0;
}

// ---- the classifier's bank pre-check ----

namespace {

// Changes the classifier's result only on a hit. A result without readings then gets those of the
// entry; one that has readings keeps them, since the lookup leaves a non-empty record as it is.
int32_t precheck_find(const uint32_t* image, int32_t rows, int32_t width, int32_t level, GlyphResult* result) {
  GlyphBankSet* set = g_current_bank_set;
  if (!set) return 0;
  static uint32_t buf[kEntryMaxData / 4];
  const int32_t n = rows * glyph_words(width);
  if (n * 8 > kEntryMaxData) return 0;  // too large for the banks: not found
  // The lookup needs a writable image with room for the mask behind it, so the classifier's own
  // image is copied.
  std::memcpy(buf, image, sizeof(uint32_t) * static_cast<size_t>(n));
  GlyphCandidates c;
  glyph_candidates_clear(&c);
  c.count = result->count;
  std::memcpy(c.text, result->text, sizeof c.text);
  for (int32_t a = 0; a < kCandAlts; ++a) {
    c.start[a] = result->offset[a];
    c.score[a] = result->score[a];
    c.value[a] = result->style_a[a];
    c.extra[a] = result->style_b[a];
    c.extent[a] = result->extent[a];
  }
  int16_t id = -1;
  if (bank_find_glyph(set, buf, rows, width, level, &c, &id) != 0) return -1;
  // Returning 0 here as well as on a hit means that the return value tells failure from success,
  // not found from unknown.
  if (id < 0) return 0;
  result->count = c.count;
  std::memcpy(result->text, c.text, sizeof result->text);
  for (int32_t a = 0; a < kCandAlts; ++a) {
    result->offset[a] = c.start[a];
    result->score[a] = c.score[a];
    result->style_a[a] = c.value[a];
    result->style_b[a] = c.extra[a];
    result->extent[a] = c.extent[a];
  }
  return 0;
}

}  // namespace

// The bank set is read from g_current_bank_set on each call, not bound here, so a later change of
// the current set takes effect without installing again.
void bank_precheck_install() { cls_set_bank_find(precheck_find); }
