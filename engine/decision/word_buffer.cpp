// The word buffer's own services: clearing a buffer for a new word, the neighbours of the
// current cell, rebuilding the word text from the cells, the small accessors the page run
// uses, whether a code is no letter or digit, and whether an element offers a one-letter
// alternative. The lexicon lookups use these as much as word correction does.
#include "engine/decision/word_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"

namespace {

constexpr int32_t kTextCut = -1;  // warning: word text cut at 255 codes

}  // namespace

int32_t wfix_not_alnum(DecisionContext* ctx, UCOD code) {
  if (code == kElSubstitute) return 0;
  UCOD c = code;
  if (c == 1) {
    c = dec_allowed(ctx, 'l') ? 'l' : dec_allowed(ctx, 'I') ? 'I' : 'l';
  } else if (c == 2) {
    c = dec_allowed(ctx, 'g') ? 'g' : dec_allowed(ctx, '9') ? '9' : 'g';
  } else if (c == '1') {
    if (!dec_allowed(ctx, '1') && dec_allowed(ctx, 'l')) c = 'l';
  } else if (c == 'l') {
    if (!dec_allowed(ctx, 'l') && dec_allowed(ctx, '1')) c = '1';
  }
  if (c == 12 || c == 36) return 0;
  return (dec_char_class(ctx, c) & (kCcLetter | kCcDigit)) ? 0 : 1;
}

int32_t wa_word_text(WordBuffer* buf) {
  int32_t n = 0;
  bool cut = false;
  for (buf->position = 0; buf->position < buf->length; ++buf->position) {
    const WordCell& c = buf->cells[buf->position];
    if (!wa_has_element(c)) continue;
    for (int32_t i = 0; i < kCellTextSize && c.text[i]; ++i) {
      if (n == kWordTextMax) {
        cut = true;
        break;
      }
      buf->word_text[n++] = c.text[i];
    }
  }
  buf->word_text[n] = 0;
  if (cut) dec_warn(kTextCut);
  return n;
}

int32_t wa_word_text(DecisionContext*, WordBuffer* buf) { return wa_word_text(buf); }

int32_t wa_word_buffer_bytes() { return static_cast<int32_t>(sizeof(WordBuffer)); }

void wa_buffer_begin(WordBuffer* buf, int32_t record, int32_t line_pass) {
  wa_word_clear(buf);
  if (line_pass) buf->flags |= buffer_flag::kPageLoop;
  buf->record_number = record;
}

uint32_t wa_buffer_flags(const WordBuffer* buf) { return buf->flags; }

void wa_buffer_set_element(WordBuffer* buf, int32_t handle) { buf->current_element = handle; }

int32_t wa_buffer_cell_count(const WordBuffer* buf) { return buf->length; }

int32_t wa_buffer_cell_char(const WordBuffer* buf, int32_t i) {
  return i >= 0 && i < buf->length && wa_has_element(buf->cells[i]) ? buf->cells[i].char_record : -1;
}

int32_t wa_cell_neighbours(WordBuffer* buf) {
  const int32_t p = buf->position;
  int16_t prev = kNoCell, next = kNoCell;
  if (p > 0 && wa_has_element(buf->cells[p - 1])) prev = static_cast<int16_t>(p - 1);
  if (p < buf->length - 1 && wa_has_element(buf->cells[p + 1])) next = static_cast<int16_t>(p + 1);
  buf->prev_cell = buf->cells[p].prev_cell = prev;
  buf->next_cell = buf->cells[p].next_cell = next;
  return prev != kNoCell || next != kNoCell ? 1 : 0;
}

void wa_word_clear(WordBuffer* buf) {
  const int16_t kept_tall = buf->kept_tall, kept_x = buf->kept_x;
  const int16_t tall = buf->tall_height, x = buf->x_height;
  // Only the cells up to one past the highest length since the last clear can be in use
  // (and one more, to spare); the spare cell past the end is cleared every time.
  const int32_t used = buf->cleared ? std::min<int32_t>(std::max(buf->length.high, 0) + 2, kWordCells) : kWordCells;
  auto* bytes = reinterpret_cast<uint8_t*>(buf);
  const size_t cells_at = offsetof(WordBuffer, cells), cells_end = cells_at + sizeof buf->cells;
  std::memset(bytes, 0, cells_at);
  std::memset(bytes + cells_end, 0, sizeof *buf - cells_end);
  const auto clear_cell = [](WordCell& c) {
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.element = kNoElement;
    c.prev_cell = c.next_cell = kNoCell;
  };
  for (int32_t i = 0; i < used; ++i) clear_cell(buf->cells[i]);
  clear_cell(buf->cells[kWordCells]);
  buf->cleared = 1;
  buf->kept_tall = kept_tall;
  buf->kept_x = kept_x;
  buf->tall_height = tall;
  buf->x_height = x;
  buf->prev_cell = buf->next_cell = kNoCell;
}

int32_t alt_has_letter_candidate(DecisionContext* ctx, int32_t element, int32_t n) {
  uint8_t* e = el_get(element);
  if (!e) return 0;
  for (int32_t i = 0; i < n && i < el_alt_count(e); ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    if (ustr_len(t) == 1 && (dec_char_class(ctx, t[0]) & kCcLetter) && t[0] != 'l') return 1;
  }
  return 0;
}
