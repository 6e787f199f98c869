/*
 * Turns each recognised item whose text holds several codes into one record per code, then has the
 * stream rewritten to name those records. eng_separ_pass checks the state of the run and attaches
 * the character list; zr_split_multichar_items does the work while the glyph banks are locked. New
 * records go into the same pool as the items, so pointers into it are fetched again by index after
 * an insertion. The stream is widened last, once the number of added words is known.
 */
#include "engine/frame/split_pass.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/frame/result_stream.h"

namespace {

constexpr int32_t kSplitFailed = 34;  // module 0x1AA0

// Fits only the exits taken after the banks were locked, since it unlocks them.
int32_t split_fail(GlyphBankSet* set) {
  err_report(kModPage, kSevError, kSplitFailed);
  run_seams().bank_unlock_banks(set);
  return -1;
}

CharRecord* char_at(RecordPool* chars, int16_t n) {
  return zl_pool_in_use(chars, n) ? static_cast<CharRecord*>(pool_item(chars, n)) : nullptr;
}

}  // namespace

int32_t zr_split_multichar_items(const AllocatorTable* at, GlyphBankSet* set, DecisionContext* ctx,
                                 RecordPool* chars, MemCell* stream) {
  RunSeams& s = run_seams();
  if (!chars || !stream) return -1;
  if (s.bank_add_second_bank(set) != 0 || s.bank_lock_banks(set) != 0) return -1;
  int32_t e = 0;
  // Records added by this pass sit after the last original one and are never split again.
  const int16_t last_original = pool_last(chars);
  for (int16_t q = pool_first(chars); q != -1; q = q == last_original ? -1 : pool_next(chars, q)) {
    CharRecord* item = char_at(chars, q);
    if (!item || item->split_head != -1 || ucod_len(item->text) <= 1) continue;
    UCOD text[kCharTextSize];
    // A copy is needed: item points into the pool, which pool_insert below may move while the text
    // is still being compared and handed out to parts.
    ucod_ncopy(text, item->text, kCharTextSize - 1);
    const int16_t element = item->element;
    const int32_t len = ucod_len(text);
    int16_t part_class[kCharTextSize];
    int32_t ox0[kCharTextSize], ox1[kCharTextSize], oy0[kCharTextSize], oy1[kCharTextSize];
    const int32_t r = s.bank_split_class_chars(set, ctx, text, element, part_class, ox0, ox1, oy0, oy1);
    if (r < 0) return split_fail(set);
    // A positive result is no error; the item stays whole.
    if (r > 0) continue;
    // every item of the same class and text, from q on, is split with this geometry
    for (int16_t ri = q; ri != -1; ri = ri == last_original ? -1 : pool_next(chars, ri)) {
      CharRecord* item_r = char_at(chars, ri);
      if (!item_r || item_r->split_head != -1 || item_r->element != element || ucod_cmp(item_r->text, text) != 0)
        continue;
      int16_t prev_part = -1;
      for (int32_t i = 0; i < len; ++i) {
        const int16_t p = pool_insert(chars, kPoolAppend);
        if (p < 0) return split_fail(set);
        CharRecord* base = char_at(chars, ri);  // the pool may have moved
        CharRecord* part = static_cast<CharRecord*>(pool_item(chars, p));
        // pool_insert has set these links, and the memset would wipe them and break the pool_next
        // walk.
        const int16_t lp = part->prev, ln = part->next;
        std::memset(part, 0, sizeof *part);
        part->prev = lp, part->next = ln;
        // Offsets count from the item's own corner: x0 = 100 with ox0[i] = 12 puts the part at
        // 112.
        part->x0 = static_cast<int16_t>(base->x0 + ox0[i]);
        part->x1 = static_cast<int16_t>(base->x0 + ox1[i]);
        part->y0 = static_cast<int16_t>(base->y0 + oy0[i]);
        part->y1 = static_cast<int16_t>(base->y0 + oy1[i]);
        part->element = part_class[i];
        part->text[0] = text[i];
        part->value = base->value;
        part->style = base->style;
        part->brk = base->brk;
        // In a part this is the index of the item it came from, not of a word record.
        part->word = ri;
        part->split_head = -1;
        part->next_char = -1;
        if (prev_part < 0) {
          part->gap = base->gap;
          base->split_head = p;
        } else {
          CharRecord* before = char_at(chars, prev_part);
          part->gap = static_cast<int16_t>(part->x0 - before->x1);
          before->next_char = p;
          // The first part takes the item's place in the stream, so only later ones add a word:
          // three codes give e = 2.
          ++e;
        }
        prev_part = p;
      }
    }
  }
  if (s.bank_unlock_banks(set) != 0) return -1;
  if (e > 0 && res_stream_expand_splits(at, e, chars, stream) != 0) {
    err_report(kModPage, kSevError, kSplitFailed);
    return -1;
  }
  return 0;
}

int32_t eng_separ_pass(EngineInstance* ins) {
  if (!ins) {
    err_report(kModFrame, kSevError, 0);
    return -1;
  }
  if (ins->run_mode != 0) return 0;
  if (!ins->bank_set) {
    err_report(kModFrame, kSevError, 2);
    return -1;
  }
  if (!ins->decision_data) {
    err_report(kModFrame, kSevError, 3);
    return -1;
  }
  // Field runs keep literal codes in their final stream, not character indices.
  if (ins->field_mode != 0) return 0;
  if (ins->list_states[kListChars] == kListNone || ins->output_cell == kEmptyCell || !ins->result_location) return -1;
  if (ins->list_states[kListChars] == kListDetached && eng_list_attach(ins, kListChars) != 0) return -1;
  // The stream cell comes in locked and is released here so that the expansion can resize it.
  ins->alloc.unlock(&ins->output_cell);
  const int32_t r = zr_split_multichar_items(&ins->alloc, ins->bank_set, ins->decision_data, ins->lists[kListChars],
                                             &ins->output_cell);
  // the stream may have moved: lock it again and publish its address, also after a failure
  *ins->result_location = ins->alloc.lock(&ins->output_cell);
  eng_list_detach(ins, kListChars);
  return r < 0 ? -1 : 0;
}
