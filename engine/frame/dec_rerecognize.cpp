// Re-recognition of full-width runs on Asian pages: the zones of a stream, the runs and their
// boxes, the clone's reading of one zone per run, and the merged output stream.
#include "engine/frame/dec_rerecognize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/frame/drivers.h"
#include "engine/base/err.h"
#include "engine/frame/instance.h"
#include "engine/frame/params.h"
#include "engine/records/result_records.h"
#include "engine/zelcore.h"

namespace {

constexpr UCOD kIdeographicStop = 12290;
// Zone and separator tags are matched by their high byte, leaving the low byte for data; the
// vertical and line end tags are matched as whole words.
constexpr uint16_t kZoneTag = 0x9600, kSeparatorTag = 0x9500, kVerticalTag = 0x8102, kLineEndTag = 0x8100;
constexpr int32_t kGrowWords = 1024;  // output stream growth

// Words below 0x8000 are character record numbers, as passed to the res_char calls.
bool is_tag(uint16_t w) { return w >= 0x8000; }
bool counted(uint16_t w) { return w >= 0xA000 && w <= 0xAFFF; }
// Length of the item at p (a counted block with its data words), cut at n.
int32_t item_length(const uint16_t* items, int32_t p, int32_t n) {
  // The low byte counts the data words: 0xA003 takes 1 + 3 = 4 words, but only 2 if the stream
  // ends two words after p.
  const int32_t len = counted(items[p]) ? 1 + (items[p] & 0xFF) : 1;
  return std::min(len, n - p);
}

// A zone starts at its own tag and ends, exclusive, at the next zone tag or the end of the stream.
struct StreamZone {
  int32_t start, kind, end;
  bool vertical;
};

// Steps by whole items, so a data word inside a counted block is not taken for a tag. Zone tags at
// 0 and 5 in a stream of 9 give the zones 0 to 5 and 5 to 9. Items before the first zone tag
// belong to no zone.
std::vector<StreamZone> stream_zones(const uint16_t* items, int32_t n) {
  std::vector<StreamZone> zones;
  for (int32_t p = 0; p < n; p += item_length(items, p, n)) {
    const uint16_t w = items[p];
    if ((w & 0xFF00) == kZoneTag) {
      if (!zones.empty()) zones.back().end = p;
      zones.push_back({p, w & 0xFF, n, false});
    } else if (w == kVerticalTag && !zones.empty()) {
      zones.back().vertical = true;
    }
  }
  return zones;
}

// The box corners are inclusive, unlike the end position.
struct RunEntry {
  int32_t start, end;  // stream positions, end excluded
  int16_t x0, y0, x1, y1;
};

// Whether stream item w is a character whose text is made of full-width codes only.
bool fullwidth_char(EngineInstance* engine, uint16_t w, UCOD* first) {
  if (is_tag(w)) return false;
  UCOD text[kCharTextSize] = {};
  if (res_char_text(engine, static_cast<int16_t>(w), text) < 0 || text[0] == 0) return false;
  for (int32_t i = 0; i < kCharTextSize && text[i]; ++i)
    if (!dec_is_fullwidth_code(text[i])) return false;
  if (first) *first = text[0];
  return true;
}

// Runs hold no tags but separators, so for them this drops the separators after the last
// character.
int32_t trim_tags(const uint16_t* items, int32_t start, int32_t end) {
  while (end > start && is_tag(items[end - 1])) --end;
  return end;
}

// The runs of the stream's zones not read in vertical lines; false after a report.
bool find_runs(EngineInstance* engine, const uint16_t* items, int32_t n, std::vector<RunEntry>* runs) {
  for (const StreamZone& z : stream_zones(items, n)) {
    if (z.vertical) continue;
    for (int32_t p = z.start; p < z.end;) {
      if (!fullwidth_char(engine, items[p], nullptr)) {
        p += item_length(items, p, z.end);
        continue;
      }
      int32_t q = p, chars = 0;
      // Separators neither end a run nor count as characters; another tag or a character that is
      // not full-width ends it.
      for (; q < z.end; ++q) {
        if (fullwidth_char(engine, items[q], nullptr))
          ++chars;
        else if ((items[q] & 0xFF00) != kSeparatorTag)
          break;
      }
      if (chars > 1) {
        int32_t start = p, end = trim_tags(items, p, q);
        UCOD first = 0;
        // A stop at either end is left out of the run, so the original item stays in the output
        // instead of being read again.
        if (fullwidth_char(engine, items[start], &first) && first == kIdeographicStop) ++start;
        if (end > start && fullwidth_char(engine, items[end - 1], &first) && first == kIdeographicStop) --end;
        // Dropping the stop can expose a separator. For character, separator, stop, the end goes
        // from 3 to 2 and then to 1, and the run is too short to keep.
        end = trim_tags(items, start, end);
        if (end - start >= 2) {
          // The box starts inside out, so the first character box replaces all four limits.
          // Characters without a box are left out of the union.
          RunEntry r{start, end, 32767, 32767, -32768, -32768};
          for (int32_t i = start; i < end; ++i) {
            int16_t box[4];
            if (is_tag(items[i]) || res_char_box(engine, static_cast<int16_t>(items[i]), box) < 0) continue;
            r.x0 = std::min(r.x0, box[0]), r.y0 = std::min(r.y0, box[1]);
            r.x1 = std::max(r.x1, box[2]), r.y1 = std::max(r.y1, box[3]);
          }
          runs->push_back(r);
        }
      }
      // Resumes at the item that ended the run. This always moves forward, since the item at p was
      // itself accepted.
      p = q;
    }
  }
  return true;
}

// The output stream under construction: the cell always holds the two header words and word 1
// further words; it grows by 1024 words when full.
class Output {
 public:
  // The cell belongs to the context: this class resizes and locks it, and its destructor only
  // unlocks it.
  explicit Output(DecisionContext* ctx)
      : io_(dec_io(ctx)), cell_(reinterpret_cast<MemCell*>(ctx->state->output_stream)) {}
  ~Output() {
    if (words_) io_->cell_unlock2(cell_);
  }
  bool open(int32_t capacity) {
    if (!cell_ || !resize(capacity)) return false;
    words_[0] = 0;
    words_[1] = static_cast<uint16_t>(capacity);
    return true;
  }
  // A full stream of 1000 words grows to 2024. Growth past 0xFFFF is refused, because the capacity
  // has to fit its 16-bit header word.
  bool put(uint16_t w) {
    if (words_[0] >= words_[1]) {
      const int32_t grown = words_[1] + kGrowWords;
      if (grown > 0xFFFF || !resize(grown)) return false;
      words_[1] = static_cast<uint16_t>(grown);
    }
    words_[2 + words_[0]++] = w;
    return true;
  }
  bool put_span(const uint16_t* items, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
      if (!put(items[i])) return false;
    return true;
  }

 private:
  // Unlocks first, since resizing may move the cell and leave the old pointer stale. The pointer
  // is cleared so that the destructor does not unlock again after a failure. The size covers the
  // two header words and 4 spare bytes: 1024 words take 2056 bytes.
  bool resize(int32_t capacity) {
    if (words_) io_->cell_unlock2(cell_);
    words_ = nullptr;
    const int32_t bytes = 2 * capacity + 8;
    if (io_->cell_realloc2(cell_, bytes) != bytes) return false;
    words_ = static_cast<uint16_t*>(io_->cell_lock2(cell_));
    return words_ != nullptr;
  }
  const DecisionIo* io_;
  MemCell* cell_;
  uint16_t* words_ = nullptr;
};

// Inserts the clone's reading of its zone i: the zone's leading tags skipped, then tags copied
// and each character made a new character record of the engine, up to the zone's end or its
// first line end.
bool insert_zone(EngineInstance* engine, EngineInstance* clone, const uint16_t* clone_items, int32_t clone_n,
                 const std::vector<StreamZone>& zones, int32_t i, int32_t asian_type, Output* out) {
  // Zone i of the clone answers run i, so a reading with fewer zones than runs fails here.
  if (i < 0) return dec_err(0xA3BC), false;
  if (i >= static_cast<int32_t>(zones.size())) return dec_err(0xA3BB), false;
  const StreamZone& z = zones[static_cast<size_t>(i)];
  int32_t p = z.start;
  while (p < z.end && is_tag(clone_items[p])) p += item_length(clone_items, p, clone_n);
  // A run is expected to be one line, so anything the clone read after its first line end is not
  // copied.
  while (p < z.end && clone_items[p] != kLineEndTag) {
    const uint16_t w = clone_items[p];
    if (is_tag(w)) {
      const int32_t len = item_length(clone_items, p, clone_n);
      if (!out->put_span(clone_items, p, p + len)) return false;
      p += len;
      continue;
    }
    int16_t n = -1;
    UCOD text[kCharTextSize] = {};
    int16_t value = 0, box[4];
    // The text and box are copied into a record of the engine, because the clone's lists are freed
    // once the merge is over.
    if (res_char_add(engine, &n) != 0 || !out->put(static_cast<uint16_t>(n))) return false;
    if (res_char_text_value(clone, static_cast<int16_t>(w), text, &value) < 0) return dec_err(0xA3BD), false;
    // For types 1 to 4 the text is widened to match the full-width run it replaces; other types
    // keep it as read.
    if (asian_type >= 1 && asian_type <= 4)
      for (int32_t k = 0; k < kCharTextSize && text[k]; ++k) text[k] = dec_to_fullwidth(text[k]);
    if (res_char_set_text_value(engine, n, text, value) < 0) return dec_err(0xA3BE), false;
    // The box is copied without conversion, as the zones were given to the clone in the engine's
    // own coordinates.
    if (res_char_box(clone, static_cast<int16_t>(w), box) < 0) return dec_err(0xA3BF), false;
    if (res_char_set_box(engine, n, box) < 0) return dec_err(0xA3C0), false;
    ++p;
  }
  return true;
}

// What the nested decision run of the clone overwrites in this context.
struct OuterRun {
  // A field added here must be both saved in the constructor and written back in restore. The
  // pointers are plain copies and own nothing.
  intptr_t input_stream, output_stream, engine_instance, classifier_data;
  int32_t progress_step, active, asian_language_type, cand_pass_counter, cand_pass_value, undo_depth;
  uint16_t progress_total, page_word_count;
  uint16_t* stream_words;
  int16_t field_mode, field_mode_by_engine;
  LearnCallback learn;
  ProgressCallback progress;

  explicit OuterRun(const DecisionContext* ctx) {
    const DecisionState* s = ctx->state;
    input_stream = s->input_stream, output_stream = s->output_stream, engine_instance = s->engine_instance;
    classifier_data = s->classifier_data;
    progress_step = s->progress_step, active = s->active, asian_language_type = s->asian_language_type;
    cand_pass_counter = s->cand_pass_counter, cand_pass_value = s->cand_pass_value, undo_depth = s->undo_depth;
    progress_total = s->progress_total, page_word_count = s->page_word_count;
    stream_words = s->stream_words;
    field_mode = s->field_mode, field_mode_by_engine = s->field_mode_by_engine;
    learn = ctx->store->learn;
    progress = ctx->store->progress;
  }
  void restore(DecisionContext* ctx) const {
    DecisionState* s = ctx->state;
    s->input_stream = input_stream, s->output_stream = output_stream, s->engine_instance = engine_instance;
    s->classifier_data = classifier_data;
    s->progress_step = progress_step, s->active = active, s->asian_language_type = asian_language_type;
    s->cand_pass_counter = cand_pass_counter, s->cand_pass_value = cand_pass_value, s->undo_depth = undo_depth;
    s->progress_total = progress_total, s->page_word_count = page_word_count;
    s->stream_words = stream_words;
    s->field_mode = field_mode, s->field_mode_by_engine = field_mode_by_engine;
    ctx->store->learn = learn;
    ctx->store->progress = progress;
  }
};

// Recognises one zone per run on the clone and merges its readings into the output.
int32_t recognize_runs(EngineInstance* engine, EngineInstance* clone, DecisionContext* ctx, const uint16_t* words,
                       const std::vector<RunEntry>& runs, int32_t asian_type) {
  // The clone gets the address of this local and fills it during recognition, so it must stay in
  // scope until eng_recognize returns.
  void* clone_stream = nullptr;
  if (set_param(clone, kZelParamResultLocation, &clone_stream, kZelParamEnd) != 0) return dec_fail(0xA311);
  for (size_t b = 0; b < runs.size(); ++b) {
    const RunEntry& r = runs[b];
    int16_t z = -1;
    // Zones are added in run order with the run's index, which is what lets insert_zone find a
    // reading by number.
    if (set_param(clone, kZelParamAddZone, 0, static_cast<int32_t>(b), &z, kZelParamEnd) != 0) return dec_fail(0xA312);
    // The edges form a box with exclusive right and bottom sides. For x 10 to 49 and y 20 to 59,
    // the top edge runs at 20 from 10 to 50 and the bottom edge at 60 from 50 back to 10.
    if (set_param(clone, kZelParamAddEdge, z, r.y0, r.x0, r.x1 + 1, kZelParamAddEdge, z, r.y1 + 1, r.x1 + 1, r.x0,
                  kZelParamEnd) != 0)
      return dec_fail(0xA313);
  }
  const OuterRun outer(ctx);
  const int32_t rc = eng_recognize(clone);
  // Restored before the result is checked, so a failed run also leaves the outer values in place.
  // Output below depends on it, as it takes its cell from the context's output_stream.
  outer.restore(ctx);
  if (rc != 0 || !clone_stream) return dec_fail(0xA314);

  const auto* cs = static_cast<const uint16_t*>(clone_stream);
  const uint16_t* clone_items = cs + 2;
  const int32_t clone_n = cs[0];
  const std::vector<StreamZone> clone_zones = stream_zones(clone_items, clone_n);
  int32_t result = -1;
  if (eng_attach_result_lists(clone)) {
    Output out(ctx);
    const uint16_t* items = words + 2;
    const int32_t n = words[0];
    // Room for both streams together, so growth is rarely needed; the sum is limited to what the
    // 16-bit capacity can hold.
    bool ok = out.open(std::min(cs[1] + words[1], 0xFFFF));
    if (!ok) dec_err(0xA320);
    int32_t at = 0;
    // Copies the items between runs and puts the clone's reading in place of each run. With one
    // run from 5 to 9 in 20 items, items 0 to 4 are copied, zone 0 is inserted, and items 9 to 19
    // follow. This relies on the runs being in ascending order without overlap, as find_runs
    // yields them.
    for (size_t i = 0; ok && i < runs.size(); ++i) {
      ok = out.put_span(items, at, runs[i].start) &&
           insert_zone(engine, clone, clone_items, clone_n, clone_zones, static_cast<int32_t>(i), asian_type, &out);
      at = runs[i].end;
    }
    if (ok) ok = out.put_span(items, at, n);
    result = ok ? 0 : -1;
  }
  // Reached after a failed merge too, so the clone's lists and output cell are released either
  // way.
  eng_free_run_lists(clone);
  if (clone->output_cell != kEmptyCell) {
    clone->alloc.unlock(&clone->output_cell);
    clone->alloc.free(&clone->output_cell);
    clone->output_cell = kEmptyCell;
  }
  return result;
}

// The input unchanged, with its capacity.
int32_t copy_plain(DecisionContext* ctx, const uint16_t* words) {
  Output out(ctx);
  // Takes the larger of capacity and count, so the copy fits without growing.
  if (!out.open(std::max(words[1], words[0])) || !out.put_span(words + 2, 0, words[0])) return dec_fail(0xA320);
  return 0;
}

}  // namespace

// Accepts full-width letters and digits by range and signs by list. A code outside both, such as
// 12289, ends a run.
bool dec_is_fullwidth_code(UCOD c) {
  if ((c >= 65313 && c <= 65338) || (c >= 65345 && c <= 65370) || (c >= 65296 && c <= 65305)) return true;
  static const UCOD kSigns[] = {8451,  12290, 12296, 12297, 12298, 12299, 12300, 12301, 12302, 12303, 12308,
                                12309, 12310, 12311, 65073, 65281, 65284, 65285, 65286, 65288, 65289, 65292,
                                65293, 65294, 65295, 65306, 65307, 65308, 65309, 65310, 65311, 65312, 65339,
                                65341, 65372, 65504, 65505};
  return std::find(std::begin(kSigns), std::end(kSigns), c) != std::end(kSigns);
}

// Codes 33 to 126 move up by 65248, so 65 becomes 65313. A space, 32, is below the range and stays
// unchanged, as do codes without a case.
UCOD dec_to_fullwidth(UCOD c) {
  if (c >= 33 && c <= 126) return static_cast<UCOD>(c + 65248);
  switch (c) {
    case 163: return 65505;
    case 165: return 65509;
    case 171: return 12298;
    case 187: return 12299;
    default: return c;
  }
}

// Returns 0 once the output stream is written and a failure value otherwise. The clone is made
// before the runs are known, so it is also freed when there are none and the input is merely
// copied.
int32_t dec_rerecognize(EngineInstance* engine, DecisionContext* ctx, const uint16_t* words, int32_t asian_type) {
  EngineInstance* clone = eng_clone(engine);
  if (!clone) return dec_fail(0xA3AA);
  clone->learn = nullptr;  // the clone's reading is not learnt from
  std::vector<RunEntry> runs;
  int32_t r = -1;
  if (find_runs(engine, words + 2, words[0], &runs))
    r = runs.empty() ? copy_plain(ctx, words) : recognize_runs(engine, clone, ctx, words, runs, asian_type);
  eng_free_clone(clone);
  return r;
}
