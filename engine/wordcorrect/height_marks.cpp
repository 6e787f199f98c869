// High and low marks of one-code cells: a cell that is clearly shorter than the letter or
// digit before it (the reference cell the context test finds) and sits in the lower half of
// that cell's extent gets the low mark (a period or comma standing in a word), one that
// sits in its upper half the high mark (an apostrophe, a degree sign). The reference must
// stand on the base line like 'a'; heights, tops and bottom gaps are the normalised ones of
// the word geometry, compared with margins from the height tolerance. The word record
// notes which marks its cells got.
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/word_context.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr int32_t kDigitLike = 1, kLetterLike = 8;

void height_mark(DecisionContext* ctx, PageWordRecord* rec, WordCell& c, const WordCell& r) {
  const int32_t t = dec_param_a(ctx, 1);
  const int32_t script = rec->group_count;
  const int32_t a = case_code_class(ctx, 'a', 0, script);
  int32_t margin = case_text_class(ctx, r.text, 0, script) > a + 1 ? t / 2 : 3 * t / 2;
  if (case_text_class(ctx, c.text, 0, script) > a + 1) margin = 3 * t / 2;
  if (!case_bottom_like_a(ctx, rec, &r)) return;
  if (r.height - c.height <= margin) return;
  if (c.top >= r.top + r.height / 2 && c.bottom_gap + t / 2 < r.bottom_gap) {
    c.mark_word = (c.mark_word & ~mark_word::kEvidenceHigh) | mark_word::kEvidenceLow;
    rec->flags_b |= word_b::kLowMark;
  } else if (c.bottom_gap >= r.bottom_gap + r.height / 2 && r.top >= c.top) {
    c.mark_word = (c.mark_word & ~mark_word::kEvidenceLow) | mark_word::kEvidenceHigh;
    rec->flags_b |= word_b::kHighMark;
  }
}

}  // namespace

void wh_height_marks(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || !c.text[0] || c.text[1]) continue;
    buf->position = static_cast<int16_t>(p);
    wa_cell_neighbours(buf);
    // A cell without a previous cell has no reference.
    if (buf->prev_cell == kNoCell) continue;
    buf->flags &= ~(buffer_flag::kContextBack | buffer_flag::kContextForward);
    const int32_t context = wfix_context_left(ctx, buf, p);
    if (context != kDigitLike && context != kLetterLike) continue;
    height_mark(ctx, rec, c, buf->cells[buf->prev_cell]);
  }
  buf->position = saved;
}
