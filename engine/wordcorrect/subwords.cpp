// Sub-word lists: a proposed split becomes a list of part records attached to the word
// record (a 1-based index into the state's growable table of entries {part count, part
// records, part measures}). Each part is cut from the word's codes at the proposed
// boundaries, looked up in the current lexicon (an unknown part is re-segmented in turn),
// and measured: scores for its start and end (capitals, quotes, brackets, digits) and the
// moments of the gap histogram over it and its successor. A split whose parts are all found
// is kept at once (except for gap splits); otherwise it is kept when enough parts are good
// and the gaps do not argue against it, and freed when not. Each depth of parts of parts
// checks its parts in a word buffer of its own, and table entries are always found again by
// index, since a nested split may grow the table.
#include <cstring>
#include <vector>

#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/wordcorrect/resegment.h"
#include "engine/wordcorrect/word_joins.h"

namespace {

constexpr int32_t kMaxEntries = 0x7FFF;
constexpr int32_t kEntryGrowth = 32;
constexpr int32_t kFullScore = 255, kHalfScore = 127;
constexpr int32_t kPartBins = 512;
constexpr int32_t kPartGapCap = 510;
constexpr UCOD kApostrophe = 39, kQuote = 34, kReject = 31;
constexpr int32_t kLookupMask = 0xD000;
constexpr int32_t kRecheckMask = 0xE000;

struct SubwordEntry {
  int32_t count;
  MemCell records;
  MemCell measures;
};
static_assert(sizeof(SubwordEntry) == 12, "the page run sizes the table by 12-byte entries");

struct PartInfo {
  int32_t left, right, left_sq, right_sq;
  int16_t lookup, lookup_copy;
  int16_t ratio;
  int16_t length;
  uint8_t start_score, end_score;
};

SubwordEntry* entry(DecisionContext* ctx, int32_t index) {
  DecisionState* s = ctx->state;
  if (index < 1 || index > s->subword_count || !s->subword_lists.ptr) return nullptr;
  return static_cast<SubwordEntry*>(s->subword_lists.ptr) + (index - 1);
}

const DecisionIo* io(DecisionContext* ctx) { return dec_io(ctx); }

// Room for one more entry: the table made or grown by kEntryGrowth entries.
bool table_room(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  if (s->subword_count < s->subword_capacity && s->subword_lists.ptr) return true;
  if (!s->subword_lists.ptr) {
    if (dec_block_alloc(ctx, &s->subword_lists, kEntryGrowth * static_cast<int32_t>(sizeof(SubwordEntry))) != 0)
      return false;
    s->subword_capacity = kEntryGrowth;
    s->subword_count = 0;
    return true;
  }
  const int32_t capacity = s->subword_capacity + kEntryGrowth;
  const int32_t bytes = capacity * static_cast<int32_t>(sizeof(SubwordEntry));
  io(ctx)->cell_unlock(&s->subword_lists.cell);
  const bool grown = io(ctx)->cell_realloc(&s->subword_lists.cell, bytes) == bytes;
  s->subword_lists.ptr = io(ctx)->cell_lock(&s->subword_lists.cell);
  if (!grown) return false;
  std::memset(static_cast<SubwordEntry*>(s->subword_lists.ptr) + s->subword_capacity, 0,
              kEntryGrowth * sizeof(SubwordEntry));
  s->subword_capacity = capacity;
  return true;
}

// A zero-filled block of n bytes in cell (left unlocked); false when it cannot be had.
bool new_block(DecisionContext* ctx, MemCell* cell, int32_t n) {
  *cell = kEmptyCell;
  if (io(ctx)->cell_alloc(cell, n) != n) {
    if (*cell != kEmptyCell) io(ctx)->cell_free(cell);
    *cell = kEmptyCell;
    return false;
  }
  std::memset(io(ctx)->cell_lock(cell), 0, static_cast<size_t>(n));
  io(ctx)->cell_unlock(cell);
  return true;
}

void free_block(DecisionContext* ctx, MemCell* cell) {
  if (*cell != kEmptyCell) io(ctx)->cell_free(cell);
  *cell = kEmptyCell;
}

// A locked block of an entry's measures.
class Measures {
 public:
  Measures(DecisionContext* ctx, int32_t index) : ctx_(ctx) {
    if (SubwordEntry* e = entry(ctx, index); e && e->measures != kEmptyCell) {
      cell_ = e->measures;
      info_ = static_cast<PartInfo*>(io(ctx)->cell_lock(&cell_));
    }
  }
  ~Measures() {
    if (info_) io(ctx_)->cell_unlock(&cell_);
  }
  Measures(const Measures&) = delete;
  Measures& operator=(const Measures&) = delete;
  PartInfo* info() const { return info_; }

 private:
  DecisionContext* ctx_;
  MemCell cell_ = kEmptyCell;
  PartInfo* info_ = nullptr;
};

// The word buffer of the split checks at the current depth, made on first use; null past
// the deepest level or without memory.
WordBuffer* depth_buffer(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  if (s->split_depth < 0 || s->split_depth >= kSplitDepth) return nullptr;
  DecBlock& b = s->split_buffers[s->split_depth];
  if (!b.ptr && dec_block_alloc(ctx, &b, static_cast<int32_t>(sizeof(WordBuffer))) != 0) return nullptr;
  return static_cast<WordBuffer*>(b.ptr);
}

// The cells of each part in the word buffer: first cell and count, from the boundaries.
void part_cells(const WordBuffer* buf, int32_t n, int32_t* first, int32_t* length) {
  int32_t j = 0, start = 0;
  for (int32_t p = 0; p < buf->length && j < n; ++p) {
    const bool end = p + 1 == buf->length || (buf->cells[p].mark_word & mark_word::kSlashClass) == kPartEnd;
    if (!end || j == n - 1) continue;
    first[j] = start;
    length[j++] = p + 1 - start;
    start = p + 1;
  }
  for (; j < n; ++j) {
    first[j] = start;
    length[j] = buf->length - start;
    start = buf->length;
  }
}

// The first two codes of cells [first, first + n) and the last two.
void edge_codes(const WordBuffer* buf, int32_t first, int32_t n, UCOD* head, UCOD* tail) {
  head[0] = head[1] = tail[0] = tail[1] = 0;
  if (n <= 0) return;
  const UCOD* a = buf->cells[first].text;
  head[0] = a[0];
  head[1] = a[0] && a[1] ? a[1] : (n > 1 ? buf->cells[first + 1].text[0] : 0);
  const UCOD* z = buf->cells[first + n - 1].text;
  const int32_t len = ustr_len(z);
  if (len >= 2) {
    tail[0] = z[len - 2];
    tail[1] = z[len - 1];
  } else {
    tail[1] = len ? z[0] : 0;
    if (n > 1) {
      const UCOD* y = buf->cells[first + n - 2].text;
      const int32_t ly = ustr_len(y);
      tail[0] = ly ? y[ly - 1] : 0;
    }
  }
}

int32_t start_score(DecisionContext* ctx, const UCOD* head) {
  const UCOD a = head[0], b = head[1];
  const uint16_t ca = dec_char_class(ctx, a), cb = dec_char_class(ctx, b);
  const bool german = ctx->state->language_index == 2;
  if (a == kQuote || (a == kApostrophe && b == kApostrophe) || ucod_in(a, {'(', '<', '[', '{'}) || (german && a == '>'))
    return kFullScore;
  if (ca & kCcUpper) {
    if (cb & kCcLower) return kFullScore;
    if (!b) return kHalfScore;
  }
  if ((ca & kCcDigit) && (!b || (cb & kCcDigit))) return kFullScore;
  return 0;
}

int32_t end_score(DecisionContext* ctx, const UCOD* tail) {
  const UCOD a = tail[0], b = tail[1];
  const bool german = ctx->state->language_index == 2;
  if (b == kQuote || b == kApostrophe || ucod_in(b, {')', '>', ']', '}'}) || (german && b == '<')) return kFullScore;
  if ((dec_char_class(ctx, b) & kCcDigit) && (!a || (dec_char_class(ctx, a) & kCcDigit))) return kFullScore;
  return 0;
}

// Moments of the gap histogram over the characters of parts j and j + 1.
void part_moments(const WordBuffer* buf, int32_t from, int32_t cells, PartInfo* info) {
  uint16_t h[kPartBins] = {};
  int32_t largest = 0;
  for (int32_t p = from; p < from + cells; ++p) {
    const WordCell& c = buf->cells[p];
    const int32_t len = ustr_len(c.text);
    if (len > 1) h[0] = static_cast<uint16_t>(h[0] + len - 1);
    if (p + 1 >= from + cells) break;
    int32_t g = buf->cells[p + 1].box[0] - c.box[2];
    if (g < 0) g = 0;
    if (g > kPartGapCap) continue;
    ++h[g];
    if (g > largest) largest = g;
  }
  const WrsMoments m = wrs_moments(h, largest + 1);
  info->left = m.left;
  info->right = m.right;
  info->left_sq = m.left_sq;
  info->right_sq = m.right_sq;
  info->ratio = static_cast<int16_t>(m.ratio);
}

// The largest inner gap g against the word's spaces: 0 when the split is doubtful.
int32_t inner_vs_outer(DecisionContext* ctx, const PageWordRecord* rec, const WordBuffer* buf, int32_t g) {
  const int32_t l = buf->left_gap, r = buf->right_gap;
  const int32_t d = l == 0 ? r : (r == 0 ? l : (l < r ? l : r));
  if (d == 0) return g;
  const int32_t w = wjoin_word_gaps(ctx, rec).widest;
  return d > g + 2 * w || g > d / 2 ? g : 0;
}

int32_t count_good_parts(const PartInfo* info, int32_t n, bool doubt, int32_t mode) {
  int32_t ones = 0, found = 0, good = 0, uneven = 0;
  for (int32_t j = 0; j < n; ++j) {
    const PartInfo& p = info[j];
    const int32_t l = p.length;
    if (l <= 1) ++ones;
    bool uneven_part = false;
    if (mode == 1 && p.left >= p.right) {
      if (doubt || l <= 1) return 0;
      ++uneven;
      uneven_part = true;
    }
    if (p.lookup > 0) {
      ++found;
      ++good;
    } else if (!uneven_part) {
      if (l > 3) {
        if ((j != 0 && p.start_score == kFullScore) || (j != n - 1 && p.end_score == kFullScore)) ++good;
      } else if (doubt) {
        return 0;
      }
    }
  }
  if (doubt && found < 3) return 0;
  if (ones > found) return 0;
  return uneven == 0 || (found > 1 && uneven < found) ? good : 0;
}

// The word's cells written back into their character records.
void restore_texts(DecisionContext* ctx, const WordBuffer* buf) {
  EngineInstance* ins = wa_engine(ctx);
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    const int16_t ch = static_cast<int16_t>(c.char_record);
    UCOD old[kCharTextSize] = {};
    int16_t value = 0;
    if (res_char_text_value(ins, ch, old, &value) < 0) continue;
    UCOD text[kCharTextSize] = {};
    ustr_copy_n(text, c.text, kCharTextSize - 1);
    text[kCharTextSize - 1] = 0;
    if (!text[0]) {
      text[0] = kReject;
      text[1] = 0;
    }
    res_char_set_text_value(ins, ch, text, static_cast<int16_t>(value & ~char_status::kBreakAfter));
  }
}

// The part looked up in the current lexicon in the check buffer; unknown, it is
// re-segmented. 1 found, else the re-segmentation's answer; negative a lookup error.
int32_t check_part(DecisionContext* ctx, PageWordRecord* part, WordBuffer* check) {
  wa_word_clear(check);
  part->sublist_marker = -1;
  part->choice_marker = 0;
  part->flags_a = (part->flags_a & ~word_a::kFormTextMask) | word_a::kPrepared;
  if (!wrs_has_lexicon(ctx)) return 0;
  lex_reset_candidates(ctx);
  if (wa_word_unpack(ctx, part, check) < 0) return 0;
  wa_word_refresh_geometry(ctx, check);
  lex_load_readings(ctx, check);
  const int32_t length = check->length;
  const int32_t r = lex_lookup_current(ctx, part, check, 0, kLookupMask, 0, 0);
  check->length = length;
  if (r < 0) return r;
  if (r == 0) return wrs_try_word(ctx, part, check);
  part->flags_b |= word_b::kKeptPart;
  return 1;
}

// Checks, measures and scores the parts of the record's list; the answer of a kept split
// (positive), 0 refused, negative a lookup error.
int32_t evaluate_split(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t mode, int32_t g,
                       PageWordRecord* work) {
  DecisionState* s = ctx->state;
  const int32_t index = rec->subword_list;
  WrsParts parts(ctx, index);
  Measures measures(ctx, index);
  const int32_t n = parts.count();
  PartInfo* info = measures.info();
  if (n < 2 || !info) return 0;
  int32_t first[kWordCells + 1], length[kWordCells + 1];
  part_cells(buf, n, first, length);
  WordBuffer* check = depth_buffer(ctx);
  if (!check) return 0;
  ++s->split_depth;
  int32_t found = 0, last = 0;
  for (int32_t j = 0; j < n; ++j) {
    PageWordRecord* part = parts.records() + j;
    part->last_char = rec->last_char;
    last = check_part(ctx, part, check);
    if (last < 0) {
      --s->split_depth;
      return last;
    }
    if (last > 0) ++found;
    PartInfo& p = info[j];
    p.lookup = p.lookup_copy = static_cast<int16_t>(last > 0x7FFF ? 0x7FFF : last);
    p.length = static_cast<int16_t>(length[j]);
    UCOD head[2], tail[2];
    edge_codes(buf, first[j], length[j], head, tail);
    p.start_score = static_cast<uint8_t>(j == 0 ? kFullScore : start_score(ctx, head));
    p.end_score = static_cast<uint8_t>(j == n - 1 ? kFullScore : end_score(ctx, tail));
  }
  --s->split_depth;
  for (int32_t j = 0; j + 1 < n; ++j) part_moments(buf, first[j], length[j] + length[j + 1], &info[j]);
  std::memcpy(&info[n - 1], &info[n - 2], 4 * sizeof(int32_t));
  info[n - 1].ratio = info[n - 2].ratio;
  if (mode != 1 && found == n) return last;
  const bool doubt = inner_vs_outer(ctx, rec, buf, g) == 0;
  if (work) work->word_value = found;
  const int32_t k = count_good_parts(info, n, doubt, mode);
  if (k == n || (n >= 3 && 2 * k >= n)) return 1;
  restore_texts(ctx, buf);
  return 0;
}

void drop_list(DecisionContext* ctx, PageWordRecord* rec) {
  wrs_free_sublist(ctx, rec->subword_list);
  rec->subword_list = 0;
}

}  // namespace

WrsParts::WrsParts(DecisionContext* ctx, int32_t index) : ctx_(ctx) {
  SubwordEntry* e = entry(ctx, index);
  if (!e || e->count <= 0 || e->records == kEmptyCell) return;
  cell_ = e->records;
  count_ = e->count;
  records_ = static_cast<PageWordRecord*>(io(ctx)->cell_lock(&cell_));
  if (!records_) count_ = 0;
}

WrsParts::~WrsParts() {
  if (records_) io(ctx_)->cell_unlock(&cell_);
}

int32_t wrs_new_sublist(DecisionContext* ctx, PageWordRecord* rec, int32_t n) {
  DecisionState* s = ctx->state;
  if (n <= 1 || s->subword_count >= kMaxEntries || !table_room(ctx)) return 0;
  MemCell records = kEmptyCell, measures = kEmptyCell;
  if (!new_block(ctx, &records, n * static_cast<int32_t>(sizeof(PageWordRecord))) ||
      !new_block(ctx, &measures, n * static_cast<int32_t>(sizeof(PartInfo)))) {
    free_block(ctx, &records);
    return 0;
  }
  const int32_t index = ++s->subword_count;
  SubwordEntry* e = entry(ctx, index);
  e->count = n;
  e->records = records;
  e->measures = measures;
  rec->subword_list = static_cast<int16_t>(index);
  WrsParts parts(ctx, index);
  parts.records()[0].flags_a = word_a::kZoneFirst;
  parts.records()[n - 1].flags_a = word_a::kZoneLast;
  return 1;
}

void wrs_fill_parts(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  WrsParts parts(ctx, rec->subword_list);
  const int32_t n = parts.count();
  if (n <= 0) return;
  PageWordRecord* r = parts.records();
  int32_t item = 0, cell = 0, start = 0, j = 0;
  auto close = [&](int32_t end) {
    PageWordRecord& p = r[j++];
    p.number = rec->number;
    p.code_offset = static_cast<uint16_t>(rec->code_offset + start);
    p.code_count = static_cast<uint16_t>(end - start);
    p.last_char = rec->last_char;
    p.group_count = rec->group_count;
    p.sublist_marker = -1;
    start = end;
  };
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (!wa_in_word(w)) return;
    ++item;
    if (!wa_is_char(w)) return;
    const bool end = cell < buf->length && (buf->cells[cell].mark_word & mark_word::kSlashClass) == kPartEnd;
    ++cell;
    if (end && j < n - 1) close(item);
  });
  while (j < n) close(rec->code_count > start ? rec->code_count : start);
  r[0].flags_a |= rec->flags_a & word_a::kLineStart;
  r[n - 1].flags_a |= rec->flags_a & word_a::kLineEnd;
}

void wrs_free_sublist(DecisionContext* ctx, int32_t index) {
  SubwordEntry* e = entry(ctx, index);
  if (!e) return;
  if (e->records != kEmptyCell) {
    // Stored forms of the parts and the parts' own lists go with them.
    std::vector<int32_t> nested;
    {
      WrsParts parts(ctx, index);
      for (int32_t j = 0; j < parts.count(); ++j) {
        lex_free_forms(ctx, parts.records() + j);
        if (parts.records()[j].subword_list > 0) nested.push_back(parts.records()[j].subword_list);
      }
    }
    for (int32_t k : nested) wrs_free_sublist(ctx, k);
    e = entry(ctx, index);
  }
  free_block(ctx, &e->records);
  free_block(ctx, &e->measures);
  e->count = 0;
}

void wrs_free_page(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  for (int32_t i = 1; i <= s->subword_count; ++i) wrs_free_sublist(ctx, i);
  dec_block_free(ctx, &s->subword_lists);
  s->subword_capacity = s->subword_count = 0;
  for (DecBlock& b : s->split_buffers) dec_block_free(ctx, &b);
  s->split_depth = 0;
}

int32_t wrs_try_split(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t largest_gap,
                      int32_t threshold, PageWordRecord* work, int32_t mode) {
  int32_t n = 0;
  if (mode == 0) {
    n = static_cast<int16_t>(wrs_split_by_pairs(ctx, buf));
    if (n == 0) return 0;
  } else if (mode == 1) {
    n = wrs_split_by_threshold(ctx, buf, threshold);
  } else {
    n = wrs_split_by_lexicon(ctx, rec, buf);
    if (n <= 0) return n;
  }
  if (wrs_new_sublist(ctx, rec, n)) {
    wrs_fill_parts(ctx, rec, buf);
    const int32_t r = evaluate_split(ctx, rec, buf, mode, largest_gap, work);
    if (r > 0) return r;
    drop_list(ctx, rec);
    return r;
  }
  rec->subword_list = 0;
  if (wrs_has_lexicon(ctx)) wrs_prepare_word(ctx, rec, buf);
  return 0;
}

int32_t wrs_recheck_subwords(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (rec->subword_list <= 0) return 0;
  WrsParts parts(ctx, rec->subword_list);
  for (int32_t j = 0; j < parts.count(); ++j) {
    PageWordRecord* part = parts.records() + j;
    if (part->code_count == 0) continue;
    if (part->subword_list > 0) {
      const int32_t r = wrs_recheck_subwords(ctx, part, buf);
      if (r < 0) return r;
      continue;
    }
    if (wa_word_unpack(ctx, part, buf) < 0) continue;
    part->flags_b |= word_b::kKeptPart;
    if (!wrs_has_lexicon(ctx)) continue;
    lex_reset_candidates(ctx);
    const int32_t length = buf->length;
    const int32_t r = lex_lookup_current(ctx, part, buf, 0, kRecheckMask, 0, 1);
    buf->length = length;
    if (r < 0) return r;
  }
  return 1;
}
