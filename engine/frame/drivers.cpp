/*
 * Takes an engine instance's page through a recognition run: the image is binarised and
 * despeckled, its zones are read into words and characters, these are written as a stream, and the
 * decision stage turns that into the final stream copied to the caller's block. Stages are reached
 * through run_seams(); the instance carries lists, images, scale and output cell between them. The
 * banks are opened before the lists are locked, and the decision stage is active once around zone
 * reading and again for the stream.
 */
#include "engine/frame/drivers.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/err.h"
#include "engine/frame/params.h"
#include "engine/frame/result_stream.h"
#include "engine/frame/split_pass.h"
#include "engine/decision/dec_state.h"
#include "engine/pagerun/dec_control.h"
#include "engine/zelcore.h"

namespace {

int32_t fail(int32_t code) {
  err_report(kModFrame, kSevError, code);
  return -1;
}

int32_t dec(EngineInstance* ins, int32_t command, intptr_t argument) {
  return run_seams().dec_control(ins->decision_data, command, argument, 0);
}

// The banks of the page and the lock of the classifier data that goes with them.
int32_t open_banks(EngineInstance* ins) {
  if (run_seams().bank_open_page(ins->bank_set) != 0) return -1;
  // When the lock fails the page is closed again, so a failed open leaves nothing for the caller
  // to undo.
  if (run_seams().cd_lock(ins->classifier_data) != 0) {
    run_seams().bank_close_page(ins->bank_set);
    return -1;
  }
  return 0;
}

int32_t close_banks(EngineInstance* ins) {
  if (run_seams().bank_close_page(ins->bank_set) != 0) return -1;
  return run_seams().cd_unlock(ins->classifier_data);
}

}  // namespace

void eng_fill_source(const EngineInstance* ins, SourceImage* s) {
  std::memset(s, 0, sizeof *s);
  if (!ins->buffer) return;
  s->buffer = ins->buffer;
  s->rows = ins->rows;
  s->columns = ins->columns;
  s->stride = ins->buffer_stride;
  s->resolution = ins->resolution;
  s->kind = ins->source_kind;
  // Kind 2 has three bytes per pixel; for other kinds the kind number is itself the byte count, so
  // kind 1 gives 1.
  s->bytes_per_pixel = static_cast<uint16_t>(ins->source_kind == 2 ? 3 : ins->source_kind);
}

namespace {

int32_t threshold_of(const EngineInstance* ins) {
  // With smoothing 1 a margin of 56 gives 256 - 56 = 200; any other smoothing gives 0.
  return ins->smoothing == 1 ? 256 - ins->smoothing_margin : 0;
}

}  // namespace

int32_t eng_set_scale(EngineInstance* ins, int32_t scale) {
  // A stored scale of 0 counts as 1, so asking for 1 then moves no zones.
  const int32_t old = ins->scale > 1 ? ins->scale : 1;
  if (scale == old) {
    ins->scale = static_cast<uint8_t>(scale);
    return 0;
  }
  int32_t r = 0;
  if (ins->list_states[kListZones] != kListNone) {
    // During a run the lists are already attached and must stay so; only a lock taken here is
    // given back here.
    const bool attached = ins->list_states[kListZones] == kListAttached && ins->list_states[kListEdges] == kListAttached;
    if (!attached && eng_lock_zone_lists(ins) != 0) {
      eng_unlock_zone_lists(ins);
      return -1;
    }
    r = zl_scale_zones(ins->lists[kListZones], ins->lists[kListEdges], scale, old);
    if (!attached) eng_unlock_zone_lists(ins);
  }
  // The scale is stored only once the zones have been moved to it, because a later change uses it
  // as the scale to convert from.
  if (r == 0) ins->scale = static_cast<uint8_t>(scale);
  return r;
}

int32_t eng_make_page_bitmap(EngineInstance* ins, SourceImage* rec) {
  void* source = ins->buffer ? static_cast<void*>(rec) : ins->source;
  uint8_t* image = nullptr;
  int32_t scale = 1;
  // The memory row reader hands a blue-green-red buffer on as red-green-blue rows.
  const int32_t type = ins->buffer && ins->source_kind == 2 ? 3 : ins->source_kind;
  // A zero return that leaves the image null counts as a failure too.
  if (run_seams().bin_make_page_bitmap(ins->bin_mode, ins->bin_level, threshold_of(ins), ins->bin_flag,
                                       ins->field_mode, ins->mem_alloc, ins->mem_free, ins->row_reader, source,
                                       type, ins->rows, ins->columns, &image, &scale) != 0 ||
      !image)
    return -1;
  // the enlarged page must still fit the engine's 16-bit coordinates
  if (scale < 1 || scale > 4 || ins->rows * scale > 32767 || ins->columns * scale > 32767) {
    // The bitmap is not the instance's until it is stored below, so each refusal must free it with
    // the host's function. 10000 columns at scale 4 would be 40000, past 32767.
    ins->mem_free(image);
    return -1;
  }
  if (eng_set_scale(ins, scale) != 0) {
    ins->mem_free(image);
    return -1;
  }
  ins->prepared_image = image;
  ins->image_owned = 1;
  // Rows are padded to whole 32-bit words: 100 columns at scale 2 are 200 pixels, (200 + 31) / 32
  // = 7 words, 28 bytes.
  ins->bytes_per_row = static_cast<uint16_t>((ins->columns * scale + 31) / 32 * 4);
  return 0;
}

int32_t eng_make_speck_free(EngineInstance* ins, const PageImage* page) {
  // An existing copy is taken as it is, without comparing it with the page. Whoever replaces the
  // page must drop this buffer first, or the run reads the old one.
  if (ins->despeckle_buffer) return 0;
  const uint32_t bytes = static_cast<uint32_t>(ins->bytes_per_row) * static_cast<uint32_t>(page->rows);
  uint8_t* buf = static_cast<uint8_t*>(ins->mem_alloc(bytes ? bytes : 1));
  if (!buf || run_seams().bm_despeckle(page->bits, page->rows, page->columns, page->bytes_per_row, buf) != 0) {
    if (buf) ins->mem_free(buf);
    return -1;
  }
  ins->despeckle_buffer = buf;
  return 0;
}

RunSource::RunSource(EngineInstance* run) : ins(run), host_source(run->source) {
  eng_fill_source(ins, &record);
  if (ins->buffer) ins->source = &record;
}

// The record lives inside this object, so the instance would be left with a dangling pointer if
// the host's source were not put back.
RunSource::~RunSource() { ins->source = host_source; }

int32_t eng_run_page(EngineInstance* ins, SourceImage* source, PageImage* page, PageImage* speck_free) {
  // This comes first because binarising sets the scale and the row size read below. With scale 2,
  // 1000 rows at resolution 200 are described as 2000 rows at 400.
  if (!ins->prepared_image && eng_make_page_bitmap(ins, source) != 0) return -1;
  const int32_t scale = ins->scale > 1 ? ins->scale : 1;
  *page = PageImage{ins->prepared_image, ins->rows * scale, ins->columns * scale, ins->bytes_per_row,
                    ins->resolution * scale};
  if (eng_make_speck_free(ins, page) != 0) return -1;
  *speck_free = *page;
  speck_free->bits = ins->despeckle_buffer;
  return 0;
}

namespace {

// Brings the cell, line and component lists to state 1 (attached or created).
int32_t prepare_run_lists(EngineInstance* ins) {
  const int32_t wanted[] = {kListCells, kListLines, kListComponents};
  for (int32_t l : wanted) {
    // Lists already attached are left alone, detached ones are attached, and absent ones are
    // created empty.
    if (ins->list_states[l] == kListDetached && eng_list_attach(ins, l) != 0) return -1;
    if (ins->list_states[l] == kListNone) {
      RecordPool* p = l == kListCells ? zl_create_cell_list(&ins->alloc) : zl_create_line_list(&ins->alloc);
      if (!p) return -1;
      ins->lists[l] = p;
      ins->list_states[l] = kListAttached;
      // do_zones sets this value to 1 when it stores the components it found; a component list
      // created empty clears it.
      if (l == kListComponents) ins->zoning_result2 = 0;
    }
  }
  return 0;
}

void free_cell(EngineInstance* ins, MemCell* cell) {
  // Emptying the cell after the free makes a second call do nothing, so error paths can call this
  // without knowing whether the cell was filled.
  if (*cell == kEmptyCell) return;
  ins->alloc.unlock(cell);
  ins->alloc.free(cell);
  *cell = kEmptyCell;
}

}  // namespace

int32_t eng_decision_begin(EngineInstance* ins) {
  if (dec(ins, kDecActivate, 0) < 0 || dec(ins, kDecAllowedChars, reinterpret_cast<intptr_t>(ins->filter)) < 0)
    return -1;
  return 0;
}

int32_t eng_decision_end(EngineInstance* ins) { return dec(ins, kDecDeactivate, 0) < 0 ? -1 : 0; }

int32_t eng_decision_run(EngineInstance* ins, MemCell* first_stream, MemCell* output) {
  // Only the alphabetic branch activates and deactivates the stage around the page; an Asian run
  // sends just its language type before the streams.
  const bool alphabetic = ins->asian_language_type == 0;
  if (alphabetic) {
    const intptr_t steps[][2] = {{kDecActivate, 0},
                                 {kDecAllowedChars, reinterpret_cast<intptr_t>(ins->filter)},
                                 {kDecLearning, ins->decision_switch},
                                 {kDecDecisionValue, ins->decision_value},
                                 {kDecProgress, reinterpret_cast<intptr_t>(ins->progress)}};
    // The steps go out in table order, activation first, and the first refusal ends the run.
    for (const auto& s : steps)
      if (dec(ins, static_cast<int32_t>(s[0]), s[1]) < 0) return -1;
    if (ins->field_mode != 0 && dec(ins, kDecEngineFieldMode, 1) < 0) return -1;
    if (dec(ins, kDecLearnCallback, reinterpret_cast<intptr_t>(ins->learn)) < 0) return -1;
    if (dec(ins, kDecClassifierData, reinterpret_cast<intptr_t>(ins->classifier_data)) < 0) return -1;
  } else if (dec(ins, kDecAsianType, ins->asian_language_type) < 0) {
    return -1;
  }
  if (dec(ins, kDecInputStream, reinterpret_cast<intptr_t>(first_stream)) < 0 ||
      dec(ins, kDecOutputStream, reinterpret_cast<intptr_t>(output)) < 0 ||
      dec(ins, kDecEngine, reinterpret_cast<intptr_t>(ins)) < 0)
    return -1;
  const int32_t r = dec(ins, kDecRunPage, 0);
  // The value is passed on unchanged, since eng_recognize reports -1 as an error but takes other
  // negative values as a stop.
  if (r < 0) return r;
  if (alphabetic && dec(ins, kDecDeactivate, 0) < 0) return -1;
  return 0;
}

LayoutInstanceValues eng_layout_values(const EngineInstance* ins) {
  // Starting from the defaults gives a usable value to the fields that the caller does not set
  // afterwards.
  LayoutInstanceValues lv = lay_default_instance_values();
  lv.run_mode = ins->run_mode;
  lv.zone_layout_option = ins->layout_values[0];
  lv.size_limit = ins->layout_values[1];
  lv.max_line_height = ins->layout_values[2];
  lv.fixed_level = ins->smoothing == 1 ? 1 : 0;
  lv.level_step = ins->smoothing_margin;
  return lv;
}

// On success the result location receives the address of the final stream inside the output cell,
// which stays locked until the stream has been copied. A stopped run also returns 0 but delivers
// no stream, so the pointer, not the return value, tells whether there is a result.
int32_t eng_recognize(EngineInstance* ins) {
  if (!ins) return fail(kRunNoInstance);
  if (ins->run_mode == 1) return run_seams().eng_recognize_asian(ins);
  if (!ins->prepared_image && !ins->buffer && !ins->source) return fail(kRunNoSource);
  if (!ins->classifier_data) return fail(kRunNoClassifier);
  if (!ins->decision_data) return fail(kRunNoDecision);
  if (!ins->result_location) return fail(kRunNoResultLocation);
  RunSeams& s = run_seams();
  // Checks and filter come before anything is opened, so these failures can return without
  // cleaning up.
  if (s.cd_apply_char_filter(ins->classifier_data, ins->filter) != 0) return fail(kRunFilter);

  RecognitionParams rp{};
  rp.progress = ins->progress;
  rp.classifier_data = ins->classifier_data;
  rp.filter = ins->filter;
  rp.resolution = static_cast<int16_t>(ins->resolution);
  const int16_t kind = ins->document_kind;
  const bool forced_fixed = kind == 1 || kind == 10 || kind == 11 || kind == 12 || kind == 15;
  // The listed document kinds override the instance's spacing: kind 10 with spacing type 1 still
  // gives 0. For other kinds, types 0 and 1 stay and the rest become 2.
  rp.spacing_mode = (ins->spacing_type == 0 || forced_fixed) ? 0 : (ins->spacing_type == 1 ? 1 : 2);
  // Resolution 300 with a factor of 240 gives 72000 / 2400 = 30; the division drops any remainder.
  rp.pitch = ins->pitch_factor ? ins->resolution * ins->pitch_factor / 2400 : 0;
  rp.recognition_mode = kind;
  rp.field_mode = ins->field_mode;
  rp.instance_value = ins->reserved_word;
  const bool grey = kind == 8 || kind == 9;
  // Kinds other than 8 and 9 run with limit 255 and margin 0 whatever the instance holds, the same
  // pair do_zones uses.
  rp.score_limit = grey ? ins->score_limit : 255;
  rp.score_margin = grey ? ins->score_margin : 0;
  rp.decision = ins->decision_data;
  rp.banks = ins->bank_set;
  // From here on every way out has to close the banks again.
  if (open_banks(ins) != 0) return fail(kRunBanksOpen);

  AllocatorTable at = ins->alloc;
  LayoutInstanceValues lv = eng_layout_values(ins);
  lv.document_kind = kind;
  lv.zone_reader_option = ins->option82;
  LayoutParams lp{};
  lay_params_for_recognition(&lv, &lp);
  LayoutContext ctx{&at, &rp, &lp, 0, 0};

  // An earlier run whose results were never read: its words and characters go now.
  eng_list_destroy(ins, kListWords);
  eng_list_destroy(ins, kListChars);

  if (eng_lock_zone_lists(ins) != 0) {
    eng_detach_lists(ins);
    close_banks(ins);
    return fail(kRunLists);
  }
  if (prepare_run_lists(ins) != 0) {
    eng_detach_lists(ins);
    close_banks(ins);
    return fail(kRunLists);
  }
  // The shared exit once lists and banks are open. A code of 0 or more is reported and returns -1;
  // a negative code cleans up in the same way but returns 0 without a report. result_lists is true
  // for the exits from stream writing onwards.
  auto abandon = [&](int32_t code, bool result_lists) {
    eng_free_run_lists(ins);
    if (result_lists)
      eng_detach_result_lists(ins);
    eng_detach_lists(ins);
    close_banks(ins);
    return code < 0 ? 0 : fail(code);
  };
  if (eng_decision_begin(ins) != 0) return abandon(kRunDecisionBracket, false);

  // Declared here so that every return below puts the host's source back.
  RunSource source(ins);
  PageImage page, speck_free;
  if (eng_run_page(ins, &source.record, &page, &speck_free) != 0) {
    eng_decision_end(ins);
    return abandon(kRunImage, false);
  }
  // Read only now, because binarising the page may have changed it.
  const int32_t scale = ins->scale > 1 ? ins->scale : 1;

  RecordPool* words = nullptr;
  RecordPool* chars = nullptr;
  int32_t first_zone = -1;
  const int32_t zr = s.zr_read_zones(&ctx, &source.record, &page, &speck_free, nullptr, ins->lists[kListZones],
                                     ins->lists[kListEdges], ins->lists[kListCells], ins->lists[kListLines],
                                     ins->lists[kListComponents], &words, &chars, &first_zone);
  // A positive answer is a stop, a negative one an error; both must deactivate the decision stage
  // first.
  if (zr != 0) {
    eng_decision_end(ins);
    return abandon(zr > 0 ? -1 : kRunDecisionBracket, false);  // stopped: no stream, no error
  }
  ins->lists[kListWords] = words;
  ins->lists[kListChars] = chars;
  ins->list_states[kListWords] = words ? kListAttached : kListNone;
  ins->list_states[kListChars] = chars ? kListAttached : kListNone;
  if (!words || !chars) {
    eng_decision_end(ins);
    return abandon(kRunDecisionBracket, false);
  }
  // The activation that covered zone reading ends here, since eng_decision_run makes its own.
  if (eng_decision_end(ins) != 0) return abandon(kRunDecisionBracket, false);
  // The stream writer takes no components, so this list can go before the others.
  eng_list_detach(ins, kListComponents);

  MemCell first_stream = kEmptyCell;
  if (res_stream_write(&ins->alloc, scale, first_zone, ins->lists[kListZones], ins->lists[kListEdges],
                       ins->lists[kListCells], ins->lists[kListLines], words, chars, &first_stream) != 0) {
    free_cell(ins, &first_stream);
    return abandon(kRunStream, true);
  }
  free_cell(ins, &ins->output_cell);  // an earlier stream that do_ocr never took
  uint16_t* out = nullptr;
  if (ins->alloc.alloc(&ins->output_cell, 6) != 6 || !(out = static_cast<uint16_t*>(ins->alloc.lock(&ins->output_cell)))) {
    // The cell is not locked at this point, so it is freed directly and not through free_cell,
    // which unlocks first.
    if (ins->output_cell != kEmptyCell) ins->alloc.free(&ins->output_cell);
    ins->output_cell = kEmptyCell;
    free_cell(ins, &first_stream);
    return abandon(kRunOutputCell, true);
  }
  // The first word is the count that eng_do_ocr reads, so the cell starts as a stream with nothing
  // in it.
  out[0] = 0;
  out[1] = 1;
  ins->alloc.unlock(&ins->output_cell);

  s.bank_set_current(ins->bank_set);
  // Zero selects the alphabetic branch of eng_decision_run.
  ins->asian_language_type = 0;
  const int32_t dr = eng_decision_run(ins, &first_stream, &ins->output_cell);
  if (dr < 0) {
    free_cell(ins, &first_stream);
    free_cell(ins, &ins->output_cell);
    return abandon(dr == -1 ? kRunDecision : -1, true);
  }
  free_cell(ins, &first_stream);
  eng_detach_result_lists(ins);
  // This lock is kept on purpose: the pointer handed out is valid only until free_cell releases
  // the cell.
  void* final_stream = ins->alloc.lock(&ins->output_cell);
  *ins->result_location = final_stream;
  if (close_banks(ins) != 0) {
    // The stream is withdrawn and the pointer cleared, so the caller sees a run without a result.
    free_cell(ins, &ins->output_cell);
    *ins->result_location = nullptr;
    eng_free_run_lists(ins);
    return fail(kRunBanksClose);
  }
  return 0;
}

int32_t eng_do_ocr(EngineInstance* ins, const CallerBlockOps* ops, void* block, bool separ) {
  void* stream = nullptr;
  // The run writes the address of its stream into this local, which stays null when none was made.
  if (set_param(ins, kZelParamResultLocation, &stream, kZelParamEnd) != 0) return -1;
  int32_t r;
  // A bound Asian recogniser takes the whole run, and separ then has no effect.
  if (g_eng.asian_bound) {
    r = run_seams().eng_recognize_asian(ins);
  } else {
    r = eng_recognize(ins);
    if (separ) eng_separ_pass(ins);
  }
  ins->result_location = nullptr;  // it pointed at this call's local
  if (!stream) {
    // A block that already holds two bytes is not resized, so even a fixed one can take the zero
    // count that marks an empty result.
    if (ops->size(block) < 2 && ops->resize(block, 6) != 0) return fail(kRunCallerBlock);
    uint16_t* w = static_cast<uint16_t*>(ops->lock(block));
    if (!w) return fail(kRunCallerBlock);
    w[0] = 0;
    ops->unlock(block);
    return -2;
  }
  const uint16_t* s = static_cast<const uint16_t*>(stream);
  // The count leaves out two words of the stream. For n = 10, 12 words (24 bytes) are copied, a
  // zero word follows at index 12, and the block needs 2 * 10 + 6 = 26 bytes.
  const uint32_t n = s[0];
  int32_t result = r;
  uint16_t* w = nullptr;
  // the copy goes ahead only into a block that holds it whole
  if (ops->resize(block, 2 * n + 6) != 0 || ops->size(block) < 2 * n + 6 ||
      !(w = static_cast<uint16_t*>(ops->lock(block)))) {
    result = fail(kRunCallerBlock);
  } else {
    std::memcpy(w, s, (n + 2) * 2);
    w[n + 2] = 0;
    ops->unlock(block);
  }
  // Runs after the copy, since it ends the life of the stream, and also when the copy failed, so
  // the cell is not kept.
  free_cell(ins, &ins->output_cell);
  return result;
}

extern "C" int32_t ZEL_CALL zel_get_image(EngineInstance* ins, uint8_t** image, int32_t* width, int32_t* height,
                                          int32_t* bytes_per_row) {
  if (!ins || !image || !width || !height || !bytes_per_row) return fail(kParBadValue);
  // The page is binarised on demand and stays with the instance, so a later run finds it already
  // prepared.
  if (!ins->prepared_image) {
    if (!ins->buffer && !ins->source) return fail(kParBadValue);
    SourceImage source;
    eng_fill_source(ins, &source);
    if (eng_make_page_bitmap(ins, &source) != 0) return fail(kRunGetImage);
  }
  *image = ins->prepared_image;
  *width = ins->columns;
  *height = ins->rows;
  *bytes_per_row = ins->bytes_per_row;
  return 0;
}

// The portable stand-in for the caller's global memory block.
namespace {
uint32_t heap_size(void* h) { return static_cast<HeapBlock*>(h)->size; }
int32_t heap_resize(void* h, uint32_t bytes) {
  HeapBlock* b = static_cast<HeapBlock*>(h);
  if (b->fixed || b->locks > 0) return -1;
  // realloc on null data allocates, so an empty block can grow. Size 0 asks for one byte, because
  // realloc with 0 may free the block. On failure the old data and size remain.
  uint8_t* d = static_cast<uint8_t*>(std::realloc(b->data, bytes ? bytes : 1));
  if (!d) return -1;
  b->data = d;
  b->size = bytes;
  return 0;
}
void* heap_lock(void* h) {
  HeapBlock* b = static_cast<HeapBlock*>(h);
  if (!b->data) return nullptr;
  // Locks are counted, and heap_resize refuses until each has been given back, since moving the
  // data would break the pointers handed out.
  ++b->locks;
  return b->data;
}
void heap_unlock(void* h) {
  HeapBlock* b = static_cast<HeapBlock*>(h);
  if (b->locks > 0) --b->locks;
}
}  // namespace

const CallerBlockOps kHeapBlockOps = {heap_size, heap_resize, heap_lock, heap_unlock};

void heap_block_free(HeapBlock* b) {
  // Clearing pointer and size lets the block be freed twice or resized again; the lock count is
  // neither checked nor reset.
  std::free(b->data);
  b->data = nullptr;
  b->size = 0;
}
