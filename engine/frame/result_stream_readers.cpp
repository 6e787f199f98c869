// The characters' alternatives and the result-reading exports.
#include <cstring>

#include "engine/frame/result_stream.h"
#include "engine/frame/seams.h"

// A missing record gives -1, which differs from 0 for a character without alternatives. In run
// mode 1 the count comes from the recognizer; otherwise it belongs to the character's element in
// the bank set.
int32_t res_char_alt_count(EngineInstance* ins, int16_t n) {
  CharRecord* ch = res_char_record(ins, n);
  if (!ch) return -1;
  if (ins->run_mode == 1) return run_seams().res_char_asian_alt_count(ins, n);
  int32_t count = 0;
  if (run_seams().bank_class_alt_count(ins->bank_set, ch->element, &count) != 0) return -1;
  return count;
}

int32_t res_char_alternative(EngineInstance* ins, int16_t n, int32_t k, UCOD* text, uint8_t* score) {
  CharRecord* ch = res_char_record(ins, n);
  if (!ch || !text || !score || k < 0) return -1;
  // In this mode the upper bound of k is left to the called function; just negative values are
  // refused here.
  if (ins->run_mode == 1) return run_seams().res_char_asian_alternative(ins, n, k, text, score);
  const int16_t element = ch->element;
  const int32_t count = res_char_alt_count(ins, n);
  // A count of -1 is covered too, because k is at least 0 at this point.
  if (k >= count) return -1;
  if (run_seams().bank_class_alt(ins->bank_set, element, k, text, score) != 0) return -1;
  return element;
}

namespace {
// Keeps the casts to int16_t below from turning negative: 0x8000 would become -32768. Tags and
// data words of the stream have bit 15 set, so passing one as an item gives -1.
bool item_ok(int32_t item) { return item >= 0 && item < 0x8000; }
}  // namespace

extern "C" {

int32_t ZEL_CALL zel7_prep_coords() {
  if (!g_eng.instance) return -1;
  return eng_attach_result_lists(g_eng.instance) ? 0 : -1;
}

// Without an instance there is nothing to release, and that counts as success. Otherwise the lists
// are detached before they are freed.
int32_t ZEL_CALL zel7_free_coords() {
  EngineInstance* ins = g_eng.instance;
  if (!ins) return 0;
  eng_detach_result_lists(ins);
  return eng_free_run_lists(ins);
}

// Does not check that the prep call was made; keeping the order prep, read, free is up to the
// caller.
int32_t ZEL_CALL zel7_read_one(int32_t item, UCOD* text) {
  if (!g_eng.instance || !item_ok(item)) return -1;
  return res_char_text(g_eng.instance, static_cast<int16_t>(item), text);
}

int32_t ZEL_CALL zel7_read_coordinates(int32_t item, int16_t* box) {
  if (!g_eng.instance || !item_ok(item)) return -1;
  return res_char_box(g_eng.instance, static_cast<int16_t>(item), box);
}

int32_t ZEL_CALL zel7_read_nbr_alternatives(int32_t item) {
  if (!g_eng.instance || !item_ok(item)) return -1;
  return res_char_alt_count(g_eng.instance, static_cast<int16_t>(item));
}

// On success returns the element, not 0, so callers have to test for a negative value.
int32_t ZEL_CALL zel7_read_alternative(int32_t item, int32_t k, UCOD* text, uint8_t* score) {
  if (!g_eng.instance || !item_ok(item)) return -1;
  return res_char_alternative(g_eng.instance, static_cast<int16_t>(item), k, text, score);
}

// These forward to the zel7 functions and share their instance, so a prep under one name is undone
// by a free under the other.
int32_t ZEL_CALL zel6_prep_coords() { return zel7_prep_coords(); }
int32_t ZEL_CALL zel6_free_coords() { return zel7_free_coords(); }
int32_t ZEL_CALL zel6_read_one(int32_t item, UCOD* text) { return zel7_read_one(item, text); }
int32_t ZEL_CALL zel6_read_coordinates(int32_t item, int16_t* box) { return zel7_read_coordinates(item, box); }

}  // extern "C"
