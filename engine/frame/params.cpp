/*
 * Takes a tagged argument list, checks the values given for an id and stores them in the engine
 * instance, or runs the zone operation the id names. set_param packs its arguments for
 * eng_set_param_list, which calls apply once per id until the end id or the first failure. Ids
 * that supply a page first drop the previous one through release_page, so page state never mixes
 * two sources. Zone ids work on record lists that are attached only while one operation runs, and
 * edge coordinates are multiplied by the instance's scale on the way in and divided on the way
 * out. Failures are reported with a ParamError code before the negative result is returned.
 */
#include "engine/frame/params.h"

#include <algorithm>
#include <cstring>

#include "engine/frame/drivers.h"
#include "engine/base/err.h"
#include "engine/frame/result_stream.h"
#include "engine/zelcore.h"

namespace {

// Reports the code and gives -1, so a check can report and leave in one return statement.
int32_t fail(int32_t code) {
  err_report(kModFrame, kSevError, code);
  return -1;
}

// As fail, but the result is -2, which lets a caller tell a missing callback or data handle from a
// bad value.
int32_t fail_handle(int32_t code) {
  err_report(kModFrame, kSevError, code);
  return -2;
}

// Releases the page of an earlier set_param 2-5 and the lists of its last run.
void release_page(EngineInstance* ins) {
  // Only an image flagged image_owned is freed. A bitmap passed in by the caller is stored with
  // the flag at 0, so it is dropped here but stays the caller's to release.
  if (ins->image_owned && ins->prepared_image && ins->mem_free) ins->mem_free(ins->prepared_image);
  if (ins->despeckle_buffer && ins->mem_free) ins->mem_free(ins->despeckle_buffer);
  ins->prepared_image = nullptr;
  ins->despeckle_buffer = nullptr;
  ins->image_owned = 0;
  ins->buffer = nullptr;
  ins->source = nullptr;
  ins->row_reader = nullptr;
  ins->reserved_value = 0;
  eng_free_run_lists(ins);
  // zones given for an enlarged page go back to page pixels
  if (eng_set_scale(ins, 1) != 0) ins->scale = 1;
}

// The upper bound keeps a value intact through the later casts to uint16_t and int16_t. Zero
// passes, so an empty page is not refused here.
bool dim_ok(int32_t v) { return v >= 0 && v <= 32767; }

// Kinds 1 and 3 are their own byte count and kind 2 also takes 3 bytes: a 100 pixel row needs 100
// bytes for kind 1 and 300 for kinds 2 and 3.
int32_t bytes_per_pixel(int32_t kind) { return kind == 2 ? 3 : kind; }

// Turns a stored coordinate back into page pixels. The value is divided as unsigned and rounded
// down: at scale 2, a stored 202 gives 101 and 203 gives 101 too. Scales 0 and 1 leave it
// unchanged, which also keeps a zero scale out of the division.
uint16_t out_coord(const EngineInstance* ins, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  return ins->scale >= 2 ? static_cast<uint16_t>(u / ins->scale) : u;
}

// Runs op on the attached zone lists (detached again afterwards, also on failure).
template <typename Op>
int32_t with_zone_lists(EngineInstance* ins, int32_t code, Op op) {
  if (eng_lock_zone_lists(ins) != 0) {
    eng_unlock_zone_lists(ins);
    return fail(code);
  }
  // The list pointers are handed to op as arguments and must not be kept after it returns, because
  // the lists are detached right after. Whatever nonzero value op gives becomes -1 with the id's
  // own error code.
  const int32_t r = op(ins->lists[kListZones], ins->lists[kListEdges]);
  eng_unlock_zone_lists(ins);
  return r == 0 ? 0 : fail(code);
}

// Ids 103 and 104 delete a zone's children too: the run lists are attached around them.
template <typename Op>
int32_t with_run_lists(EngineInstance* ins, int32_t code, Op op) {
  if (eng_attach_run_lists(ins) != 0) {
    eng_detach_run_lists(ins);
    return fail(code);
  }
  // A run list that did not end up attached is passed on as null rather than as a stale pointer,
  // so zones can be deleted before a run has produced these lists.
  auto attached = [&](int32_t l) { return ins->list_states[l] == kListAttached ? ins->lists[l] : nullptr; };
  RecordPool* cells = attached(kListCells);
  RecordPool* lines = attached(kListLines);
  RecordPool* comps = attached(kListComponents);
  if (lines && !comps) lines = nullptr;  // nothing hangs under the zones without components
  // The zone lists are attached inside the run lists and detached first. A failure of op is
  // already reported by with_zone_lists, so r is returned as it is and not reported again.
  const int32_t r = with_zone_lists(ins, code, [&](RecordPool* z, RecordPool* e) { return op(z, e, cells, lines, comps); });
  eng_detach_run_lists(ins);
  return r;
}

// Handles one id. The va_list comes by reference because num and ptr must advance the caller's
// position: an id that reads one slot too few or too many makes the loop take an argument for the
// next id. An early return may leave slots unread, which does no harm since the loop stops at a
// nonzero result.
int32_t apply(EngineInstance* ins, int32_t id, va_list& ap) {
  auto num = [&]() { return va_arg(ap, int32_t); };
  auto ptr = [&]() { return va_arg(ap, void*); };
  switch (id) {
    case kZelParamBitmap: {
      uint8_t* image = static_cast<uint8_t*>(ptr());
      // Declarators in one declaration are evaluated from left to right, so the slots are read as
      // width, height, bytes per row. Merging these reads into the arguments of a single call
      // would lose that order.
      const int32_t w = num(), h = num(), bpr = num();
      // Rows of this one bit per pixel image are padded to 4 bytes: a width of 33 needs (33 + 31)
      // / 32 * 4 = 8 bytes, so 4 is refused and 12 is accepted.
      if (!image || !dim_ok(w) || !dim_ok(h) || !dim_ok(bpr) || bpr % 4 != 0 || bpr < (w + 31) / 32 * 4)
        return fail(kParBadValue);
      // Called after the checks, so a refused bitmap leaves the current page in place, and before
      // the assignments, because it clears the image pointer and the ownership flag.
      release_page(ins);
      ins->prepared_image = image;
      ins->columns = static_cast<uint16_t>(w);
      ins->rows = static_cast<uint16_t>(h);
      ins->bytes_per_row = static_cast<uint16_t>(bpr);
      ins->source_kind = 0;
      return 0;
    }
    case kZelParamGreyRows:
    case kZelParamColourRows: {
      RowReader reader = reinterpret_cast<RowReader>(ptr());
      void* object = ptr();
      const int32_t w = num(), h = num();
      if (!reader || !dim_ok(w) || !dim_ok(h)) return fail(kParBadValue);
      // Must precede the next lines, since it resets row_reader and source to null.
      release_page(ins);
      ins->row_reader = reader;
      ins->source = object;
      ins->source_kind = id == kZelParamGreyRows ? 1 : 3;
      ins->columns = static_cast<uint16_t>(w);
      ins->rows = static_cast<uint16_t>(h);
      ins->bytes_per_row = 0;
      return 0;
    }
    case kZelParamHostBuffer: {
      // The kind is a 16-bit argument, so the upper half of its slot is ignored.
      const int32_t kind = num() & 0xFFFF;
      uint8_t* buffer = static_cast<uint8_t*>(ptr());
      const int32_t w = num(), h = num(), stride = num();
      // the built-in reader copies columns x bytes per pixel bytes of each row: the stride
      // must cover them, or it would read into the next row and past the buffer's end
      if (kind < 1 || kind > 3 || !buffer || !dim_ok(w) || !dim_ok(h) || !dim_ok(stride) ||
          stride < w * bytes_per_pixel(kind))
        return fail(kParBadValue);
      release_page(ins);
      ins->buffer = buffer;
      ins->row_reader = sp_memory_row_reader;
      ins->source_kind = static_cast<uint16_t>(kind);
      ins->columns = static_cast<uint16_t>(w);
      ins->rows = static_cast<uint16_t>(h);
      ins->buffer_stride = static_cast<int16_t>(stride);
      ins->bytes_per_row = 0;
      return 0;
    }
    case kZelParamLearnCallback: {
      LearnCallback cb = reinterpret_cast<LearnCallback>(ptr());
      if (!cb) return fail_handle(kParNoHandle);
      ins->learn = cb;
      return 0;
    }
    case kZelParamScoreLimits: {
      const int32_t limit = num(), margin = num();
      if (limit < 0 || limit > 255 || margin < 0 || margin > 255) return fail(kParScores);
      ins->score_limit = static_cast<int16_t>(limit);
      ins->score_margin = static_cast<int16_t>(margin);
      return 0;
    }
    case kZelParamResultLocation: {
      void** loc = static_cast<void**>(ptr());
      if (!loc) return fail(kParResultLocation);
      ins->result_location = loc;
      return 0;
    }
    case kZelParamCharFilter: {
      const UCOD* list = static_cast<const UCOD*>(ptr());
      // Null is an error here, although eng_set_char_filter would take it as a request for the
      // default set; that has its own id.
      if (!list) return fail(kParFilterList);
      eng_set_char_filter(ins->char_filter, list);
      return 0;
    }
    case kZelParamDefaultFilter:
      eng_set_char_filter(ins->char_filter, nullptr);
      return 0;
    case kZelParamBinarisation: {
      const int32_t mode = num();
      if (mode != 0 && mode != 1) return fail(kParBadValue);
      ins->bin_mode = static_cast<uint8_t>(mode);
      // The level slot is read for mode 1 only. A caller that passes a level with mode 0 would
      // have it taken for the next id.
      ins->bin_level = mode == 1 ? static_cast<uint8_t>(num() & 0xFF) : 0;
      return 0;
    }
    case kZelParamResolution: {
      const int32_t dpi = num();
      if (!dim_ok(dpi)) return fail(kParBadValue);
      ins->resolution = static_cast<uint16_t>(dpi);
      return 0;
    }
    case kZelParamSmoothing:
    case kZelParamEnlarge: {
      const int32_t v = num();
      if (v != 0 && v != 1) return fail(kParBadValue);
      (id == kZelParamSmoothing ? ins->smoothing : ins->bin_flag) = static_cast<uint8_t>(v);
      return 0;
    }
    case kZelParamSpacing: {
      const int32_t type = num();
      if (type < 0 || type > 2) return fail(kParSpacing);
      int32_t cpi = 0;
      // Only type 0 carries a pitch slot; types 1 and 2 leave cpi at 0.
      if (type == 0) {
        cpi = num();
        if (cpi < 0 || cpi > 255) return fail(kParSpacing);
      }
      ins->spacing_type = static_cast<int16_t>(type);
      // The integer quotient is stored, so 10 gives 240 and 17 gives 141. A cpi of 0 stores 0
      // instead of dividing by zero.
      ins->pitch_factor = static_cast<uint16_t>(cpi ? 2400 / cpi : 0);
      return 0;
    }
    case kZelParamIgnored:
      // The slot has to be consumed even though its value is unused, or it would be read as the
      // next id.
      num();
      return 0;
    case kZelParamDecision: {
      const int32_t sw = num();
      if (sw != 0 && sw != 1) return fail(kParDecisionValue);
      const int32_t value = num();
      if (value < 0 || value > 32767) return fail(kParDecisionValue);
      // Stored only after both values have passed, so a bad value does not leave a new switch
      // beside an old value.
      ins->decision_switch = static_cast<int16_t>(sw);
      ins->decision_value = static_cast<int16_t>(value);
      return 0;
    }
    case kZelParamDocumentKind: {
      const int32_t kind = num();
      if (kind < 0 || kind > 255) return fail(kParSpacing);
      ins->document_kind = static_cast<int16_t>(kind);
      return 0;
    }
    case kZelParamAutoOrientation: {
      const int32_t v = num();
      if (v != 0 && v != 1) return fail(kParLayoutValue);
      ins->orientation_switch = static_cast<int16_t>(v);
      return 0;
    }
    case kZelParamOrientationFound: {
      int32_t* out = static_cast<int32_t*>(ptr());
      if (!out) return fail(kParOrientationOut);
      *out = ins->orientation_found;
      return 0;
    }
    case kZelParamLayoutOption: {
      const int32_t v = num();
      if (v < 0 || v > 2) return fail(kParLayoutValue);
      ins->layout_option = static_cast<int16_t>(v);
      return 0;
    }
    case kZelParamClassifierData: {
      ClassifierData* d = static_cast<ClassifierData*>(ptr());
      if (!d) return fail_handle(kParNoHandle);
      ins->classifier_data = d;
      return 0;
    }
    case kZelParamDecisionData: {
      DecisionContext* d = static_cast<DecisionContext*>(ptr());
      if (!d) return fail_handle(kParNoDecision);
      ins->decision_data = d;
      return 0;
    }
    case kZelParamRunMode:
    case kZelParamOption82: {
      const int32_t v = num();
      // The two ids share the code but not the range: 0 to 2 for the run mode, 0 to 1 for the
      // other.
      if (v < 0 || v > (id == kZelParamRunMode ? 2 : 1)) return fail(kParRunMode);
      (id == kZelParamRunMode ? ins->run_mode : ins->option82) = static_cast<int16_t>(v);
      return 0;
    }
    case kZelParamProgress:
      // Unlike the learn callback, null is accepted here and removes the callback set before.
      ins->progress = reinterpret_cast<ProgressCallback>(ptr());
      return 0;
    case kZelParamFieldMode:
      ins->field_mode = static_cast<int16_t>(num());
      // Derived from the stored 16-bit field mode, so the two must be set together: 0 gives a
      // margin of 4, any other value 8.
      ins->smoothing_margin = ins->field_mode ? 8 : 4;
      return 0;
    case kZelParamZoneCount: {
      int16_t* out = static_cast<int16_t*>(ptr());
      if (!out) return fail(kParZoneCount);
      return with_zone_lists(ins, kParZoneCount, [&](RecordPool* z, RecordPool*) {
        *out = pool_count(z);
        return 0;
      });
    }
    case kZelParamReadZone: {
      const uint16_t n = static_cast<uint16_t>(num());
      int16_t* outs[6];
      // All seven addresses are read before any is checked, in the order the list passes them: six
      // 16-bit outputs, then the 32-bit type.
      for (auto& o : outs) o = static_cast<int16_t*>(ptr());
      int32_t* type = static_cast<int32_t*>(ptr());
      for (auto* o : outs)
        if (!o) return fail(kParZoneRead);
      if (!type) return fail(kParZoneRead);
      return with_zone_lists(ins, kParZoneRead, [&](RecordPool* z, RecordPool*) {
        // The zone is read into locals first, so the caller's variables stay untouched when the
        // read fails.
        int16_t v[6];
        int32_t t;
        if (zl_read_zone(z, n, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &t) != 0) return -1;
        // Only the first four values are coordinates to be scaled back; the last two are passed on
        // unchanged.
        for (int i = 0; i < 4; ++i) v[i] = static_cast<int16_t>(out_coord(ins, v[i]));
        for (int i = 0; i < 6; ++i) *outs[i] = v[i];
        *type = t;
        return 0;
      });
    }
    case kZelParamFirstEdge:
    case kZelParamNextEdge: {
      const int32_t code = id == kZelParamFirstEdge ? kParFirstEdge : kParNextEdge;
      const uint16_t n = static_cast<uint16_t>(num());
      int16_t* y = static_cast<int16_t*>(ptr());
      int16_t* x0 = static_cast<int16_t*>(ptr());
      int16_t* x1 = static_cast<int16_t*>(ptr());
      if (!y || !x0 || !x1) return fail(code);
      // Both ids differ only in the zl_ call and the error code. The outputs are written after a
      // successful read, so they keep their old values when no edge is delivered.
      return with_zone_lists(ins, code, [&](RecordPool* z, RecordPool* e) {
        int16_t vy, v0, v1;
        const int32_t r = id == kZelParamFirstEdge ? zl_first_edge(z, e, n, &vy, &v0, &v1) : zl_next_edge(z, e, n, &vy, &v0, &v1);
        if (r != 0) return -1;
        *y = static_cast<int16_t>(out_coord(ins, vy));
        *x0 = static_cast<int16_t>(out_coord(ins, v0));
        *x1 = static_cast<int16_t>(out_coord(ins, v1));
        return 0;
      });
    }
    case kZelParamAddZone: {
      const int32_t type = num();
      const uint16_t order = static_cast<uint16_t>(num());
      int16_t* out = static_cast<int16_t*>(ptr());
      // the stream tags carry the order in one byte
      if (!out || order > kStreamMaxOrder) return fail(kParAddZone);
      return with_zone_lists(ins, kParAddZone, [&](RecordPool* z, RecordPool*) { return zl_add_zone(z, type, order, out); });
    }
    case kZelParamZoneOrder: {
      const uint16_t n = static_cast<uint16_t>(num()), order = static_cast<uint16_t>(num());
      // The same limit as when a zone is added, so a later change cannot give it an order that the
      // stream tags cannot hold.
      if (order > kStreamMaxOrder) return fail(kParZoneOrder);
      return with_zone_lists(ins, kParZoneOrder, [&](RecordPool* z, RecordPool*) { return zl_set_zone_kind(z, n, order); });
    }
    case kZelParamAddEdge: {
      const uint16_t n = static_cast<uint16_t>(num());
      // A braced list is evaluated from left to right, so the three slots land in in[0] to in[2]
      // in the order they were passed.
      const uint16_t in[3] = {static_cast<uint16_t>(num()), static_cast<uint16_t>(num()), static_cast<uint16_t>(num())};
      const int32_t s = ins->scale >= 2 ? ins->scale : 1;
      uint16_t v[3];
      for (int i = 0; i < 3; ++i) {  // checked before scaling, so no value wraps
        // At scale 2 an input of 16000 becomes 32000 and passes, while 17000 would become 34000
        // and is refused. This happens before the lists are attached, so a refusal changes no
        // zone.
        if (in[i] & 0x8000 || in[i] * s > 32767) return fail(kParAddEdge);
        v[i] = static_cast<uint16_t>(in[i] * s);
      }
      return with_zone_lists(ins, kParAddEdge, [&](RecordPool* z, RecordPool* e) {
        // The mask keeps the cast to int16_t from going negative. The next line then refuses
        // numbers that had the top bit set, which would otherwise address a different zone, and a
        // zone that already has kStreamMaxEdges edges.
        const ZoneRecord* zr = zl_zone(z, static_cast<int16_t>(n & 0x7FFF));
        if (!zr || (n & 0x8000) || zr->edge_count >= kStreamMaxEdges) return -1;
        return zl_add_edge(z, e, n, v[0], v[1], v[2]);
      });
    }
    case kZelParamDeleteZone: {
      const uint16_t n = static_cast<uint16_t>(num());
      return with_run_lists(ins, kParDeleteZone, [&](RecordPool* z, RecordPool* e, RecordPool* c, RecordPool* l, RecordPool* k) {
        return zl_delete_zone(z, n, e, c, l, k);
      });
    }
    case kZelParamDeleteAllZones:
      return with_run_lists(ins, kParDeleteAll, [&](RecordPool* z, RecordPool* e, RecordPool* c, RecordPool* l, RecordPool* k) {
        return zl_delete_all_zones(z, e, c, l, k);
      });
    default:
      // The number of slots behind an unknown id cannot be known, so it cannot be skipped and the
      // list has to end here.
      return fail(kParUnknownId);
  }
}

}  // namespace

// Rebuilds the whole table, so flags from an earlier call do not survive. An empty list therefore
// clears every flag, which is not the same as a null list.
void eng_set_char_filter(uint8_t* filter, const UCOD* list) {
  std::memset(filter, 0, kCharFilterSize);
  if (!list) {
    for (int c = 33; c <= 126; ++c) filter[c] = 1;
    for (int c = 192; c <= 255; ++c) filter[c] = 1;
    return;
  }
  // The euro code is tested first because it has flag 12 instead of one at its own index. Other
  // codes at or above kCharFilterSize are skipped without an error.
  for (; *list; ++list) {
    if (*list == kUcodEuro)
      filter[12] = 1;
    else if (*list < kCharFilterSize)
      filter[*list] = 1;
  }
}

// Copies one row per call and keeps its place in the record's counter, so the same record must be
// passed for the whole pass. The row buffer must hold columns * bytes_per_pixel bytes, and the
// padding up to the stride is not copied.
int32_t ZEL_CALL sp_memory_row_reader(void* record, int32_t restart, void* row) {
  SourceImage* s = static_cast<SourceImage*>(record);
  if (!s || !s->buffer || !row) return -1;
  if (restart == 0) s->counter = 0;
  if (s->counter >= s->rows) return -1;
  const int32_t n = s->bytes_per_pixel * s->columns;
  const uint8_t* src = s->buffer + static_cast<size_t>(s->counter) * static_cast<size_t>(s->stride);
  uint8_t* out = static_cast<uint8_t*>(row);
  std::memcpy(out, src, static_cast<size_t>(n));
  // For kind 2 the first and third byte of each pixel change places, so 10, 20, 30 is delivered as
  // 30, 20, 10. Only the copy is changed, not the host's buffer.
  if (s->kind == 2 && s->bytes_per_pixel == 3)
    for (int32_t i = 0; i + 2 < n; i += 3) std::swap(out[i], out[i + 2]);
  ++s->counter;
  return 0;
}

// Settings stored before a failing id stay in force; nothing is rolled back.
int32_t eng_set_param_list(EngineInstance* ins, va_list ap) {
  if (!ins) return fail(kParBadValue);
  va_list args;
  // The local copy leaves the caller's ap unread. It is also needed where va_list is an array
  // type: the parameter has then decayed to a pointer and could not bind to the reference apply
  // takes.
  va_copy(args, ap);
  int32_t r = 0;
  for (int32_t id = va_arg(args, int32_t); id != kZelParamEnd; id = va_arg(args, int32_t)) {
    r = apply(ins, id, args);
    if (r != 0) break;
  }
  va_end(args);
  return r;
}

extern "C" int32_t ZEL_CALL set_param(EngineInstance* ins, ...) {
  va_list ap;
  va_start(ap, ins);
  const int32_t r = eng_set_param_list(ins, ap);
  va_end(ap);
  return r;
}

// A turn of 0 succeeds before the instance is looked at, even when that is null. Turns 1, 2 and 3
// rotate the zones counterclockwise, by 180 degrees and clockwise; the instance's rows and columns
// are only read, not swapped.
extern "C" int32_t ZEL_CALL zel_rotate_zones(EngineInstance* ins, int32_t turn) {
  if (turn == 0) return 0;
  if (!ins) return fail(kParBadValue);
  if (turn < 1 || turn > 3) return fail(kParDeleteAll);
  return with_zone_lists(ins, kParDeleteAll, [&](RecordPool* z, RecordPool* e) {
    const int32_t h = ins->rows, w = ins->columns;
    switch (turn) {
      case 1:
        return zl_rotate_zones_ccw(&ins->alloc, z, e, h, w);
      case 2:
        return zl_rotate_zones_180(&ins->alloc, z, e, h, w);
      default:
        return zl_rotate_zones_cw(&ins->alloc, z, e, h, w);
    }
  });
}
