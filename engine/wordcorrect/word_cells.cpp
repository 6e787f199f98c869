// Cells and character records: unpacking a word record into the buffer's cells, refreshing
// their geometry from the character boxes, loading the cells' texts from the character
// records and writing the results back as text and status value. The status value of a
// character tells the output writers what became of it (undecided, decided, kept, removed)
// and carries the word's attribute bits and the break after the word's last character.
#include <algorithm>
#include <cstring>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

bool confident(const PageWordRecord* rec) { return (rec->flags_a & word_a::kConfidence) == word_a::kConfidentAbove; }
bool attribute20(const PageWordRecord* rec) { return (rec->flags_a & word_a::kAttribute20) == 0x8000; }

// Status of a cell with the record's attribute bits and, for the word's last cell, the
// break that follows a kept part of a split.
int16_t cell_status(DecisionContext* ctx, const PageWordRecord* rec, const WordBuffer* buf, int32_t p, bool brk) {
  int32_t v = wa_type_status(wa_cell_type(buf->cells[p]));
  if (brk && p == buf->length - 1 && !(rec->flags_b & word_b::kReread)) {
    v |= char_status::kBreakAfter;
    ++ctx->state->inserted_code_count;
  }
  if (confident(rec)) v |= char_status::kAttribute10;
  if (attribute20(rec)) v |= char_status::kAttribute20;
  return static_cast<int16_t>(v);
}

}  // namespace

int16_t wa_type_status(uint32_t type) {
  switch (type) {
    case 1: case 2: return char_status::kUndecided;
    case 3: return char_status::kDecided;
    case 4: case 7: case 8: return char_status::kKept;
    case 9: case 12: return char_status::kRemoved;
    default: return char_status::kOther;
  }
}

int32_t wa_word_unpack(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  EngineInstance* ins = wa_engine(ctx);
  buf->length = 0;
  bool ambiguous = false;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (!wa_is_char(w) || buf->length >= kWordCells) return;
    // A new cell: nothing of the word that used the buffer before stays in it (a removed
    // cell's type would drop this word's character at the same place).
    WordCell& c = buf->cells[buf->length++];
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.prev_cell = c.next_cell = kNoCell;
    c.char_record = w;
    const int32_t handle = res_char_element(ins, static_cast<int16_t>(w));
    c.element = handle >= 0 ? static_cast<uint16_t>(handle) : kNoElement;
    uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
    if (!e) return;
    if (el_stat_flag(ctx, e, 10) || el_alts_o_and_a(ctx, e)) rec->flags_c |= word_c::kOOrA;
    if (el_shortlist_len(e) >= 2 || wa_element_ambiguous(ctx, e)) ambiguous = true;
  });
  if (ambiguous)
    rec->flags_c |= word_c::kAmbiguousCell;
  else
    rec->flags_c &= ~word_c::kAmbiguousCell;
  return 0;
}

int32_t wa_word_refresh_geometry(DecisionContext* ctx, WordBuffer* buf) {
  EngineInstance* ins = wa_engine(ctx);
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    if (res_char_box(ins, static_cast<int16_t>(c.char_record), c.box) < 0) return -1;
    c.top = c.box[1];
    c.height = static_cast<int16_t>(c.box[3] - c.box[1]);
    uint8_t* e = el_get(c.element);
    if (e) c.element_height = static_cast<int16_t>(el_height(e));
  }
  return 0;
}

void wfix_run_geometry(WordBuffer* buf) {
  const int16_t saved = buf->run_start;
  for (buf->run_start = 0; wa_next_run(buf); buf->run_start = static_cast<int16_t>(buf->run_end + 1)) {
    int32_t m = buf->cells[buf->run_start].top;
    for (int32_t p = buf->run_start + 1; p < buf->run_end; ++p) m = std::min<int32_t>(m, buf->cells[p].top);
    int32_t e = 0;
    for (int32_t p = buf->run_start; p < buf->run_end; ++p) {
      WordCell& c = buf->cells[p];
      c.top_offset = c.top - m;
      e = std::max<int32_t>(e, c.top_offset + c.height);
    }
    for (int32_t p = buf->run_start; p < buf->run_end; ++p) buf->cells[p].run_extent = static_cast<int16_t>(e);
  }
  buf->run_start = saved;
}

int32_t wa_word_load_texts(DecisionContext* ctx, WordBuffer* buf) {
  EngineInstance* ins = wa_engine(ctx);
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    if (res_char_text_value(ins, static_cast<int16_t>(c.char_record), c.text, &c.record_value) < 0) return -1;
  }
  return 0;
}

int32_t wa_word_write_results(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  EngineInstance* ins = wa_engine(ctx);
  static const UCOD kUnreadable[] = {kElSubstitute, 0};
  const bool brk = (rec->flags_b & word_b::kKeptPart) != 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    const int16_t v = cell_status(ctx, rec, buf, p, brk);
    const UCOD* t = c.text[0] ? c.text : kUnreadable;
    if (res_char_set_text_value(ins, static_cast<int16_t>(c.char_record), t, v) < 0) return -1;
  }
  return 0;
}

int32_t wa_word_write_values(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t, int32_t tag) {
  const bool brk = tag == kTagWordBreak || (rec->flags_b & word_b::kKeptPart);
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || (wa_cell_type(c) != cell_type::kRemoved && !c.text[0])) continue;
    const int16_t v = cell_status(ctx, rec, buf, p, brk);
    if (wa_set_char_text(ctx, c.char_record, c.text, v, 1) < 0) return -1;
  }
  return 0;
}

int32_t wa_mark_record_chars(DecisionContext* ctx, PageWordRecord* rec) {
  EngineInstance* ins = wa_engine(ctx);
  bool failed = false;
  // One pass per attribute bit: set through operation 2 (or), cleared through 3 (and).
  const struct {
    int16_t bit;
    bool on;
  } passes[] = {{char_status::kAttribute10, confident(rec)}, {char_status::kAttribute20, attribute20(rec)}};
  for (const auto& pass : passes) {
    wa_record_items(ctx, rec, [&](uint16_t w) {
      if (failed || !wa_is_char(w)) return;
      UCOD text[kCharTextSize];
      int16_t value = 0;
      if (res_char_text_value(ins, static_cast<int16_t>(w), text, &value) < 0) {
        failed = true;
        return;
      }
      const int16_t v = pass.on ? pass.bit : static_cast<int16_t>(~pass.bit);
      if (wa_set_char_text(ctx, w, text, v, pass.on ? 2 : 3) < 0) failed = true;
    });
    if (failed) return -1;
  }
  return 0;
}
