// The page word loop, in the form that runs today: every word record of the page that has
// codes is built into the page-loop word buffer (the word build runs word analysis, the
// case and script step and the ambiguity classes), closed (word rules, whole-word case
// marks) and written back into its characters' records, whose texts the page run then
// writes out. Progress goes to the host at every twentieth record unless learning runs; a
// negative answer stops the page with -2. Joins and splits, stored forms, learning and the
// per-word decisions after the build come with the passes that provide them.
#include "engine/lexicon/dec_hooks.h"
#include "engine/lexicon/dec_page.h"
#include "engine/wordcorrect/word_steps.h"

namespace {

constexpr int32_t kLoopBuffer = 1;     // the page-loop word buffer of the page run
constexpr int32_t kProgressEvery = 20;  // records between progress reports

// Builds one word and closes it: 0, or -1 (reported by the step that failed).
int32_t word_pass(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  wa_word_clear(buf);
  buf->flags |= buffer_flag::kPageLoop;
  if (wa_word_build(ctx, buf, rec, 17) < 0) return -1;
  return wa_word_finish(ctx, rec, buf, 0) < 0 ? -1 : 0;
}

}  // namespace

int32_t page_word_loop(DecisionContext* ctx, int32_t count) {
  DecisionState* s = ctx->state;
  auto* buf = static_cast<WordBuffer*>(s->word_buffers[kLoopBuffer].ptr);
  PageWordRecord* words = dec_words(ctx);
  if (!buf || !words) return 0;
  const int32_t saved = s->current_word_buffer;
  s->current_word_buffer = kLoopBuffer;
  wa_word_clear(buf);
  int32_t result = 0;
  for (int32_t i = 0; i < count && i < s->word_count; ++i) {
    PageWordRecord* rec = words + i;
    if (!s->learning && rec->number % kProgressEvery == 0 && dec_report_progress(ctx) < 0) {
      result = -2;
      break;
    }
    if (rec->code_count == 0) continue;
    result = word_pass(ctx, rec, buf);
    if (result < 0) break;
  }
  s->current_word_buffer = saved;
  return result;
}
