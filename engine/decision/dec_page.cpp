// The page records and their stream services: cutting the page code stream into word and
// zone records, reading one item of the stream (a word, or a counted block 0x9FFF-0xAFFE
// with its words), the progress report that polls the host for Stop, and the mapping of
// internal codes to standard ones in a text.
#include "engine/decision/dec_page.h"

#include <cstring>

#include "engine/decision/dec_strings.h"

// The step is the length of the item under the cursor in both directions, and direction 0 leaves
// the cursor alone. The length is not cut at the end of the stream, as dec_stream_item_length
// does.
uint16_t dec_stream_item(const uint16_t** cursor, int32_t direction, int32_t peek, int32_t* length) {
  const uint16_t w = **cursor;
  const int32_t n = dec_counted_block(w) ? 1 + (w & 0xFF) : 1;
  if (length) *length = n;
  if (!peek) {
    if (direction > 0) *cursor += n;
    else if (direction < 0) *cursor -= n;
  }
  return w;
}

// With a total of 10, progress_step values 0 and 1 report 0, 2 reports 1 and 12 reports 10. A stop
// leaves progress_step as it was.
int32_t dec_report_progress(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  const ProgressCallback progress = ctx->store->progress;
  if (!progress) return 0;
  // Every step polls the host for Stop; a step beyond the total reports the total.
  int32_t step = s->progress_step <= 1 ? 0 : s->progress_step - 1;
  if (step > s->progress_total) step = s->progress_total;
  if (progress(4, step, s->progress_total) < 0) return -2;
  ++s->progress_step;
  return 0;
}

void dec_map_special_codes(UCOD* s) {
  static const UCOD kMap[][2] = {{3, 1074},   {4, 1075},  {5, 1076},    {6, 1080},    {7, 1081},
                                 {8, 1087},   {9, 1090},  {10, 1107},   {12, 8364},   {976, 946},
                                 {981, 966},  {1016, 951}, {1017, 942}, {1018, 967}, {1024, 8470}};
  ustr_map_pairs(s, kMap, static_cast<int32_t>(sizeof kMap / sizeof kMap[0]));
}

// p must lie before end, since the tag is read first; the result is then at least 1, which keeps
// the walk moving. Tag 0xA204 gives 5, or 3 when only three words are left.
int32_t dec_stream_item_length(const uint16_t* p, const uint16_t* end) {
  const int32_t n = dec_counted_block(*p) ? 1 + (*p & 0xFF) : 1;
  return p + n <= end ? n : static_cast<int32_t>(end - p);
}

namespace {

// ---- word and zone records ----

struct RecordWalk {
  DecisionContext* ctx;
  PageZoneRecord* zone = nullptr;  // the current zone record
  PageZoneRecord* last_zone = nullptr;
  uint32_t pending_a = 0;          // flags A of the next record made
  int32_t start = 0, length = 0, last_char = 0;
  // Running counts over the whole stream, not reset per word: their low bits when a word is closed
  // give kWordOdd8001 and kWordOdd8009, so a word closed between the first and second 0x8001 is
  // marked odd.
  int32_t tags_8001 = 0, tags_8009 = 0;
  bool full = false;
};

PageWordRecord* last_record(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  return s->word_count > 0 ? dec_words(ctx) + s->word_count - 1 : nullptr;
}

bool grow_records(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  const int32_t capacity = s->word_capacity + kDecWordGrowth;
  // word_capacity has 16 bits, so 63488 + 2048 = 65536 is refused.
  if (capacity > 0xFFFF) return false;
  const DecisionIo* io = dec_io(ctx);
  const auto bytes = capacity * static_cast<int32_t>(sizeof(PageWordRecord));
  // The block may move, so it is unlocked for the resize and locked again before the result is
  // tested, which renews words.ptr on failure too. Record pointers taken earlier must be fetched
  // again.
  io->cell_unlock(&s->words.cell);
  s->words.ptr = nullptr;
  const bool ok = io->cell_realloc(&s->words.cell, bytes) == bytes;
  s->words.ptr = io->cell_lock(&s->words.cell);
  if (!ok) return false;
  std::memset(dec_words(ctx) + s->word_capacity, 0, kDecWordGrowth * sizeof(PageWordRecord));
  s->word_capacity = static_cast<uint16_t>(capacity);
  return true;
}

void emit_word(RecordWalk* w, uint16_t closing) {
  DecisionContext* ctx = w->ctx;
  DecisionState* s = ctx->state;
  // Without a zone the codes are dropped: text ahead of the first 0x96xx tag makes no record
  // unless field mode has opened a zone.
  if (!w->zone || w->length == 0 || w->full) {
    w->length = 0;
    return;
  }
  if (s->word_count >= s->word_capacity && !grow_records(ctx)) {
    w->full = true;
    w->length = 0;
    return;
  }
  // Taken after the growth, which may move the array, and before word_count rises, or it would be
  // the new record itself.
  const PageWordRecord* prev = last_record(ctx);
  PageWordRecord* r = dec_words(ctx) + s->word_count;
  std::memset(r, 0, sizeof *r);
  r->number = s->word_count;
  r->code_offset = static_cast<uint16_t>(w->start);
  r->code_count = static_cast<uint16_t>(w->length);
  r->flags_c = ((w->tags_8001 & 1) ? kWordOdd8001 : 0) | ((w->tags_8009 & 1) ? kWordOdd8009 : 0);
  r->group_count = static_cast<uint8_t>(s->size_group_count);
  r->last_char = static_cast<uint16_t>(w->last_char);
  r->sublist_marker = -1;
  r->flags_a = w->pending_a;
  w->pending_a = 0;
  // A word cut at kDecMaxWordCodes passes the code it stopped at, which is neither of these tags,
  // so the cut itself marks no line end.
  if (closing == 0x8100 || closing == 0x81FC) r->flags_a |= kWordEndsLine;
  if ((r->flags_a & kWordFirstInZone) || (prev && (prev->flags_a & kWordEndsLine))) r->flags_a |= kWordStartsLine;
  w->length = 0;
  w->zone->word_count = static_cast<uint16_t>(w->zone->word_count + 1);
  s->word_count = static_cast<uint16_t>(s->word_count + 1);
}

void close_zone(RecordWalk* w, int32_t end) {
  if (!w->zone) return;
  w->zone->end = static_cast<uint16_t>(end);
  if (w->zone->word_count > 0)
    if (PageWordRecord* r = last_record(w->ctx)) r->flags_a |= kWordLastInZone | kWordEndsLine;
}

bool open_zone(RecordWalk* w, int32_t start, int32_t kind) {
  DecisionContext* ctx = w->ctx;
  DecisionState* s = ctx->state;
  const DecisionIo* io = dec_io(ctx);
  MemCell cell = kEmptyCell;
  const auto bytes = static_cast<int32_t>(sizeof(PageZoneRecord));
  if (io->cell_alloc(&cell, bytes) != bytes) return false;
  auto* z = static_cast<PageZoneRecord*>(io->cell_lock(&cell));
  std::memset(z, 0, sizeof *z);
  z->kind = static_cast<uint16_t>(kind);
  z->lexicon = (s->options & kDecOptLexicon) ? 1 : 0;
  z->start = static_cast<uint16_t>(start);
  z->first_word = s->word_count;
  if (w->last_zone) {
    w->last_zone->next_cell = cell;
    w->last_zone->next = z;
  } else {
    // The first zone of a walk replaces the head, so an earlier list has to be freed with
    // dec_free_zone_records before the next walk.
    s->zone_head_cell = cell;
    s->zone_head = z;
  }
  if (PageWordRecord* r = last_record(ctx)) r->flags_a |= kWordLastInZone | kWordEndsLine;
  w->pending_a = kWordFirstInZone | kWordStartsLine;
  w->zone = w->last_zone = z;
  return true;
}

}  // namespace

void dec_free_zone_records(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  const DecisionIo* io = dec_io(ctx);
  MemCell cell = s->zone_head_cell;
  PageZoneRecord* z = s->zone_head;
  while (cell != kEmptyCell && z) {
    // The links live inside the block about to be freed, so both are copied out first.
    MemCell next = z->next_cell;
    PageZoneRecord* nz = z->next;
    io->cell_unlock(&cell);
    io->cell_free(&cell);
    cell = next;
    z = nz;
  }
  s->zone_head_cell = kEmptyCell;
  s->zone_head = nullptr;
}

namespace {

bool ends_word(uint16_t t) {
  return t == 0x800B || t == 0x8100 || t == 0x81F9 || t == 0x81FC || t == 0x81FE || (t & 0xFF00) == 0x9500;
}

}  // namespace

void dec_build_word_records(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  s->word_count = 0;
  s->flag10_pass_count = 0;
  const uint16_t* words = s->stream_words + 2;
  // The count leaves out the two header words, and being 16 bits wide it keeps every stored offset
  // within uint16_t.
  const int32_t n = s->stream_words[0];
  RecordWalk w;
  w.ctx = ctx;
  if (s->field_mode) open_zone(&w, 0, 0);
  for (int32_t p = 0; p < n && !w.full;) {
    const uint16_t t = words[p];
    const int32_t len = dec_stream_item_length(words + p, words + n);
    if (!(t & 0x8000)) {
      w.last_char = t;
      if (w.length == 0) w.start = p;
      // Sixty plain codes in a row from p = 0 give one record of 54 codes and one of 6 that starts
      // at 54.
      if (++w.length == kDecMaxWordCodes) emit_word(&w, t);
    } else if (t == 0x8001 || t == 0x8009 || t == 0x800C || t == 0x800D) {
      if (t == 0x8001) ++w.tags_8001;
      if (t == 0x8009) ++w.tags_8009;
      if (w.length > 0 && ++w.length == kDecMaxWordCodes) emit_word(&w, t);
    } else if (ends_word(t)) {
      emit_word(&w, t);
    } else if ((t & 0xFF00) == 0x9600) {
      // The open word is emitted first so that it counts to the old zone. The tag falls in both
      // zones: at p = 40 the old one ends at 41 and the new one starts at 40.
      emit_word(&w, t);
      close_zone(&w, p + 1);
      if (!open_zone(&w, p, t & 0xFF)) break;
    } else if ((t & 0xFF00) == 0xA200 && w.zone && len >= 5) {
      // len is already cut at the end of the stream, so the test for five words keeps these four
      // reads inside it. The mask turns 0x8123 into 0x0123.
      for (int32_t k = 0; k < 4; ++k) w.zone->box[k] = static_cast<uint16_t>(words[p + 1 + k] & 0x7FFF);
    }
    p += len;
  }
  // The end of the stream closes a pending word as a line end would, and before close_zone, so
  // that this word gets kWordLastInZone.
  emit_word(&w, 0x81FC);
  close_zone(&w, n);
}
