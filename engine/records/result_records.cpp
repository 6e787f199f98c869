// Character accessors of an instance's character list.
#include "engine/records/result_records.h"

#include <cstring>

namespace {

constexpr int16_t kNone = -1;

template <typename T>
T* rec(RecordPool* p, int16_t n) {
  // A number that is negative, past the high water mark or on the free list gives null, so the
  // accessors below can take stale numbers and answer -1.
  return zl_pool_in_use(p, n) ? static_cast<T*>(pool_item(p, n)) : nullptr;
}

}  // namespace

namespace {

RecordPool* char_list(EngineInstance* ins) {
  // A detached list has a null pool pointer, so the state is tested before the pointer is used.
  if (!ins || ins->list_states[kListChars] != kListAttached) return nullptr;
  return ins->lists[kListChars];
}

CharRecord* char_at(EngineInstance* ins, int16_t n) { return rec<CharRecord>(char_list(ins), n); }

// Scales 0 and 1 both give 1, so the divisions in res_char_box cannot divide by zero.
int32_t scale_of(const EngineInstance* ins) { return ins->scale > 1 ? ins->scale : 1; }

}  // namespace

CharRecord* res_char_record(EngineInstance* ins, int16_t n) { return char_at(ins, n); }

int32_t res_char_add(EngineInstance* ins, int16_t* out_index) {
  RecordPool* list = char_list(ins);
  if (!list || !out_index) return -1;
  const int16_t n = pool_insert(list, kPoolAppend);
  if (n < 0) return -1;
  CharRecord* ch = static_cast<CharRecord*>(pool_item(list, n));
  // pool_insert has already linked the record, so its links are saved around the memset; clearing
  // them would break the used list.
  const int16_t prev = ch->prev, next = ch->next;
  std::memset(ch, 0, sizeof *ch);
  ch->prev = prev, ch->next = next;
  // A new character's element starts as its own record number, not as 0.
  ch->element = n;
  ch->word = ch->split_head = ch->next_char = kNone;
  *out_index = n;
  return 0;
}

int32_t res_char_element(EngineInstance* ins, int16_t n) {
  CharRecord* ch = char_at(ins, n);
  return ch ? ch->element : -1;
}

int32_t res_char_text(EngineInstance* ins, int16_t n, UCOD* text) {
  CharRecord* ch = char_at(ins, n);
  if (!ch || !text) return -1;
  ucod_ncopy(text, ch->text, kCharTextSize - 1);
  // An empty text has been copied out by now, but the call still answers -1; res_char_text_value
  // accepts an empty text.
  return text[0] ? ch->element : -1;
}

int32_t res_char_box(EngineInstance* ins, int16_t n, int16_t* box) {
  CharRecord* ch = char_at(ins, n);
  if (!ch || !box) return -1;
  const int32_t s = scale_of(ins);
  // The caller's box runs x0, y0, x1, y1 while the record holds x0, x1, y0, y1. Division drops the
  // fraction: at scale 4 a stored 403 is read as 100, and writing that back stores 400.
  box[0] = static_cast<int16_t>(ch->x0 / s);
  box[1] = static_cast<int16_t>(ch->y0 / s);
  box[2] = static_cast<int16_t>(ch->x1 / s);
  box[3] = static_cast<int16_t>(ch->y1 / s);
  return ch->element;
}

int32_t res_char_set_box(EngineInstance* ins, int16_t n, const int16_t* box) {
  CharRecord* ch = char_at(ins, n);
  if (!ch || !box) return -1;
  const int32_t s = scale_of(ins);
  // All four values are checked before the first is stored, so a refused box changes nothing. At
  // scale 4 the largest value is 8191 (32764 stored); 8192 would give 32768, which does not fit.
  for (int i = 0; i < 4; ++i)
    if (box[i] < 0 || box[i] * s > 32767) return -1;
  ch->x0 = static_cast<int16_t>(box[0] * s);
  ch->y0 = static_cast<int16_t>(box[1] * s);
  ch->x1 = static_cast<int16_t>(box[2] * s);
  ch->y1 = static_cast<int16_t>(box[3] * s);
  return ch->element;
}

int32_t res_char_text_value(EngineInstance* ins, int16_t n, UCOD* text, int16_t* value) {
  CharRecord* ch = char_at(ins, n);
  if (!ch || !text || !value) return -1;
  ucod_ncopy(text, ch->text, kCharTextSize - 1);
  *value = ch->value;
  return ch->element;
}

int32_t res_char_set_text_value(EngineInstance* ins, int16_t n, const UCOD* text, int16_t value) {
  CharRecord* ch = char_at(ins, n);
  // An empty text is refused, so this call cannot blank a character.
  if (!ch || !text || !text[0]) return -1;
  ucod_ncopy(ch->text, text, kCharTextSize - 1);
  ch->value = value;
  return ch->element;
}

int32_t res_char_attr(EngineInstance* ins, int16_t n, int16_t* gap) {
  CharRecord* ch = char_at(ins, n);
  if (!ch || !gap) return -1;
  *gap = ch->gap;
  return ch->element;
}

int32_t res_char_line_attr(EngineInstance* ins, int16_t n, int16_t* word_gap) {
  CharRecord* ch = char_at(ins, n);
  if (!ch || !word_gap || ins->list_states[kListWords] != kListAttached ||
      ins->list_states[kListLines] != kListAttached)
    return -1;
  // The gap belongs to the line, reached from the character through its word. ch->word must
  // already be a word index; the -1 of a freshly added character gives no word and the call fails.
  WordRecord* word = rec<WordRecord>(ins->lists[kListWords], ch->word);
  LineRecord* line = word ? rec<LineRecord>(ins->lists[kListLines], word->line) : nullptr;
  if (!line) return -1;
  *word_gap = line->word_gap;
  return ch->element;
}
