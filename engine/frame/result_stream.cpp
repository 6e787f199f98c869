/*
 * Flattens the linked records of a run into one block of 16-bit words, and later replaces split
 * characters in such a block by their parts. res_stream_write sizes the block from the pool
 * counts, then follows the zone chain down through edges, cells, lines, words and characters,
 * sending each word through Writer. Toggles carries the open formatting from line to line so that
 * tags appear where a state changes. Used tallies the records met, and the tallies must equal the
 * pool counts at the end. Growing can move the block, so pointers into it must be taken afresh
 * afterwards.
 */
#include "engine/frame/result_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/frame/seams.h"

namespace {

// Ends every link chain here and marks an absent child, line or split list.
constexpr int16_t kNone = -1;
constexpr int32_t kRoomStep = 128;

// Gives null for an index that is not in use, so a broken link makes the caller stop instead of
// reading a stale record.
template <typename T>
T* rec(RecordPool* p, int16_t n) {
  return zl_pool_in_use(p, n) ? static_cast<T*>(pool_item(p, n)) : nullptr;
}

// Keeps 15 bits and sets bit 15, so a data word cannot be taken for a character index: 5 becomes
// 0x8005 and -1 becomes 0xFFFF. Values 32768 apart give the same word.
uint16_t data_word(int32_t v) { return static_cast<uint16_t>((v & 0x7FFF) | 0x8000); }

// Writes words into the stream block, growing it in steps of 128 words.
class Writer {
 public:
  Writer(const AllocatorTable* at, MemCell* cell) : at_(at), cell_(cell) {}

  // Leaves the block locked until close() or fail(). For 100 expected words the capacity is 228
  // and the block 462 bytes; the two header words are provisional and close() rewrites them.
  bool open(int32_t expected) {
    expected_ = expected;
    capacity_ = expected + kRoomStep;
    const int32_t bytes = 2 * capacity_ + 6;
    if (at_->alloc(cell_, bytes) != bytes) {
      if (*cell_ != kEmptyCell) at_->free(cell_);
      return false;
    }
    words_ = static_cast<uint16_t*>(at_->lock(cell_));
    if (!words_) {
      at_->free(cell_);
      return false;
    }
    words_[0] = words_[1] = static_cast<uint16_t>(expected);
    return true;
  }
  // A word counted in the expected length.
  bool put(uint16_t w) { return ensure() && (words_[2 + pos_++] = w, true); }
  // A word outside the expected length.
  bool extra(uint16_t w) {
    // Raising expected_ together with the write keeps the test in close() meaningful: the words
    // announced to open() and reserve() must still come out to the exact number.
    ++expected_;
    // Counts down the 128 spare words. The 128th extra word finds it at 0 and grows the block by
    // another 128, before the spare room is used up.
    if (--room_ == 0 && !grow(kRoomStep)) return false;
    return put(w);
  }
  // Room for n more counted words (table blocks).
  bool reserve(int32_t n) {
    expected_ += n;
    return grow(n);
  }
  uint16_t last() const { return pos_ ? words_[2 + pos_ - 1] : 0; }
  // Needs a word already written. Callers first see a separator in last(), which returns 0 on an
  // empty stream, so this holds.
  void set_last(uint16_t w) { words_[2 + pos_ - 1] = w; }
  // The pointer is good until the next write that may grow the block. write_table uses it to fill
  // in positions it has already put as zero.
  uint16_t* at(int32_t i) { return &words_[2 + i]; }
  int32_t pos() const { return pos_; }
  // False means the count of words does not match what was announced; the block then stays
  // allocated in the cell.
  bool close() {
    words_[0] = static_cast<uint16_t>(expected_);
    words_[1] = static_cast<uint16_t>(capacity_);
    at_->unlock(cell_);
    words_ = nullptr;
    return pos_ == expected_;
  }
  // Unlocks before freeing. It is also right after a refused grow, because res_stream_grow returns
  // from its size check or a failed realloc with the block still locked.
  void fail() {
    if (words_) at_->unlock(cell_);
    words_ = nullptr;
    if (*cell_ != kEmptyCell) at_->free(cell_);
  }
  // Both numbers go into 16-bit header words. Growth is bounded by res_stream_grow, but open()
  // accepts a larger first size, so the check is needed here.
  bool fits_16_bits() const { return expected_ <= 65535 && capacity_ <= 65535; }

 private:
  bool grow(int32_t n) {
    uint16_t* w = res_stream_grow(at_, cell_, capacity_ + n);
    if (!w) return false;
    words_ = w;
    capacity_ += n;
    // Starts again at 128 even after reserve(), when less may really be left: after 100 extra
    // words and reserve(10) the spare room is still 28. ensure() covers that case by comparing
    // pos_ with the capacity.
    room_ = kRoomStep;
    return true;
  }
  // Never writes past the block, whatever the lists hold.
  bool ensure() { return pos_ < capacity_ || grow(kRoomStep); }

  const AllocatorTable* at_;
  MemCell* cell_;
  uint16_t* words_ = nullptr;
  int32_t capacity_ = 0;
  int32_t expected_ = 0;
  int32_t pos_ = 0;
  int32_t room_ = kRoomStep;
};

// True means the opening tag has been written and its closing one has not. style0 is closed at the
// end of each word and underline at the end of each line; the other three stay open across lines,
// cells and zones.
struct Toggles {
  bool line2 = false, line1 = false, pitch = false, underline = false, style0 = false;
};

struct Used {
  int32_t edges = 0, cells = 0, lines = 0, words = 0, chars = 0;
};

// One line: its toggles, words and characters, and the line ends. false on failure.
bool write_line(Writer& w, Toggles& t, Used& used, RecordPool* lines, RecordPool* words, RecordPool* chars,
                int16_t l, bool table) {
  LineRecord* line = rec<LineRecord>(lines, l);
  if (!line) return false;
  ++used.lines;
  // The same tag opens and closes. For kinds 2, 2, 0 it is written before the first and the third
  // line. Kind 1 leaves an open line2 as it is, since only kind 0 closes it.
  if ((!t.line2 && line->kind == 2) || (t.line2 && line->kind == 0)) {
    if (!w.extra(kTagLine2)) return false;
    t.line2 = !t.line2;
  }
  if ((!t.line1 && line->kind == 1) || (t.line1 && line->kind == 0)) {
    if (!w.extra(kTagLine1)) return false;
    t.line1 = !t.line1;
  }
  // Marks the change between a pitch of 0 and a positive one; the pitch value itself is not
  // written.
  if ((!t.pitch && line->pitch > 0) || (t.pitch && line->pitch == 0)) {
    if (!w.extra(kTagPitch)) return false;
    t.pitch = !t.pitch;
  }
  const int16_t word_count = line->count;
  int32_t n_words = 0;
  for (int16_t wi = line->first; wi != kNone; ++n_words) {
    WordRecord* word = rec<WordRecord>(words, wi);
    // Stops a chain that loops or is longer than its stored count. The comparison after the loop
    // catches one that is too short.
    if (!word || n_words >= word_count) return false;
    ++used.words;
    int32_t n_chars = 0;
    for (int16_t ci = word->first_char; ci != kNone; ++n_chars) {
      CharRecord* ch = rec<CharRecord>(chars, ci);
      if (!ch || n_chars >= word->char_count) return false;
      ++used.chars;
      const bool first = n_chars == 0;
      const struct {
        bool* state;
        bool bit;
        uint16_t tag;
      } styles[] = {{&t.underline, (ch->style & 2) != 0, kTagUnderline}, {&t.style0, (ch->style & 1) != 0, kTagStyle0}};
      for (const auto& s : styles) {
        if (*s.state == s.bit) continue;
        // At a first character only underline can still be open, as style0 was closed with the
        // previous word. An underlined word before a plain one gives: last character, underline
        // tag, separator, next character.
        if (first && *s.state && w.last() == kTagSeparator) {
          // a toggle that closes at a word's start goes before the separator
          w.set_last(s.tag);
          if (!w.extra(kTagSeparator)) return false;
        } else if (!w.extra(s.tag)) {
          return false;
        }
        *s.state = s.bit;
      }
      // At a word start the break takes the separator's place, so the word count does not change.
      // If a style tag has just been written after the separator, the break is added as an extra
      // word.
      if (ch->brk) {
        if (first && w.last() == kTagSeparator)
          w.set_last(kTagBreak);
        else if (!w.extra(kTagBreak))
          return false;
      }
      if (!w.put(static_cast<uint16_t>(ci))) return false;
      ci = ch->next_char;
    }
    if (n_chars != word->char_count) return false;
    if (t.style0) {
      if (!w.extra(kTagStyle0)) return false;
      t.style0 = false;
    }
    wi = word->next_word;
    // A line of W words takes W - 1 separators, and its first line end makes up the W words that
    // open() was told to expect.
    if (wi != kNone && !w.put(kTagSeparator)) return false;
  }
  if (n_words != word_count) return false;
  if (t.underline) {
    if (!w.extra(kTagUnderline)) return false;
    t.underline = false;
  }
  // The next line may lie several breaks away. For k = 3 one line end is counted and two are
  // extra.
  const int32_t k = run_seams().zr_line_breaks_to_next(lines, l);
  if (k < 1) return false;
  const uint16_t end = table ? kTagCellLineEnd : kTagLineEnd;
  if (!w.put(end)) return false;
  for (int32_t i = 1; i < k; ++i)
    if (!w.extra(end)) return false;
  return true;
}

// Indices are 16-bit, so more than 32768 steps can only mean a chain that loops.
bool write_line_chain(Writer& w, Toggles& t, Used& used, RecordPool* lines, RecordPool* words, RecordPool* chars,
                      int16_t first, bool table) {
  for (int32_t guard = 0; first != kNone; ++guard) {
    LineRecord* line = rec<LineRecord>(lines, first);
    if (!line || guard > 32767) return false;
    const int16_t next = line->next_line;
    if (!write_line(w, t, used, lines, words, chars, first, table)) return false;
    first = next;
  }
  return true;
}

// Column or row positions of a table: c entries cleared to 0 (with bit 15), then every cell
// writes its two positions.
bool write_table(Writer& w, Toggles& t, Used& used, int32_t scale, const ZoneRecord& z, RecordPool* cells,
                 RecordPool* lines, RecordPool* words, RecordPool* chars) {
  int32_t c = 0, r = 0;
  // Checks every cell and finds the table size before anything is written. The later passes follow
  // the same chain without null checks because of this.
  for (int16_t ci = z.first_child, g = 0; ci != kNone; ++g) {
    CellRecord* cell = g < 32767 ? rec<CellRecord>(cells, ci) : nullptr;
    if (!cell) return false;
    if (cell->first_col < 0 || cell->first_col > cell->last_col || cell->first_row < 0 ||
        cell->first_row > cell->last_row)
      return false;
    c = std::max<int32_t>(c, cell->last_col + 1);
    r = std::max<int32_t>(r, cell->last_row + 1);
    ci = cell->next_cell;
  }
  // n + 1 goes into the low byte of the column and row tags, so the size must be limited before
  // they are built.
  if (c > kStreamMaxColumns || r > kStreamMaxColumns) return false;
  // Each pass writes a tag, a count and n positions. For 3 columns and 2 rows that is 3 + 2 + 4 =
  // 9 words.
  if (!w.reserve(c + r + 4)) return false;
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t n = pass == 0 ? c : r;
    if (!w.put(static_cast<uint16_t>((pass == 0 ? kTagColumns : kTagRows) | (n + 1))) || !w.put(data_word(n)))
      return false;
    const int32_t base = w.pos();
    for (int32_t i = 0; i < n; ++i)
      if (!w.put(0x8000)) return false;
    // For a cell within one column both writes hit the same entry and the far edge stays: with
    // z.x0 = 100, a cell from 100 to 300 and scale 2, the entry goes to 0 and then to 100. Nothing
    // is put in this loop, so the block cannot move.
    for (int16_t ci = z.first_child; ci != kNone;) {
      CellRecord* cell = rec<CellRecord>(cells, ci);
      if (pass == 0) {
        *w.at(base + cell->first_col) = data_word((cell->x0 - z.x0) / scale);
        *w.at(base + cell->last_col) = data_word((cell->x1 - z.x0) / scale);
      } else {
        *w.at(base + cell->first_row) = data_word((cell->y0 - z.y0) / scale);
        *w.at(base + cell->last_row) = data_word((cell->y1 - z.y0) / scale);
      }
      ci = cell->next_cell;
    }
  }
  for (int16_t ci = z.first_child; ci != kNone;) {
    CellRecord* cell = rec<CellRecord>(cells, ci);
    ++used.cells;
    const int16_t head[] = {cell->first_col, cell->last_col, cell->first_row, cell->last_row, cell->value};
    if (!w.put(kTagCell)) return false;
    for (int16_t v : head)
      if (!w.put(data_word(v))) return false;
    const int16_t next = cell->next_cell, first_line = cell->first_line, row_end = cell->row_end;
    // An empty cell still gets one line end. It is extra, because the 7 words counted per cell are
    // the tag, five values and the closing word.
    if (first_line == kNone) {
      if (!w.extra(kTagCellLineEnd)) return false;
    } else if (!write_line_chain(w, t, used, lines, words, chars, first_line, true)) {
      return false;
    }
    if (!w.put(row_end ? kTagLineEnd : kTagSeparator)) return false;
    ci = next;
  }
  return true;
}

int32_t count_of(RecordPool* p) { return p ? pool_count(p) : 0; }

}  // namespace

// Limits c to what the 16-bit capacity word can hold, and leaves that word for the caller to
// update. After a failed realloc the block is locked again, so the caller's own unlock still
// matches.
uint16_t* res_stream_grow(const AllocatorTable* at, MemCell* cell, int32_t c) {
  if (!at || !cell || c < 0 || c > 65535) return nullptr;
  at->unlock(cell);
  const int32_t bytes = 2 * c + 6;
  if (at->realloc(cell, bytes) != bytes) {
    at->lock(cell);
    return nullptr;
  }
  return static_cast<uint16_t*>(at->lock(cell));
}

int32_t res_stream_write(const AllocatorTable* at, int32_t scale, int32_t first_zone, RecordPool* zones,
                         RecordPool* edges, RecordPool* cells, RecordPool* lines, RecordPool* words,
                         RecordPool* chars, MemCell* out) {
  if (!at || !out || !zones || !edges) return -1;
  if (scale < 1) scale = 1;
  const int32_t Z = count_of(zones), E = count_of(edges), C = count_of(cells), W = count_of(words),
                K = count_of(chars), N = count_of(lines);
  Writer w(at, out);
  // Per zone 8 head words and 3 for the slope, 3 per edge, 7 per cell, and one per word and
  // character. One zone with 2 edges and a line of two words with 3 and 4 characters needs 11 + 6
  // + 2 + 7 = 26.
  if (!w.open(11 * Z + 3 * E + 7 * C + W + K)) return -1;
  Toggles t;
  Used used;
  bool ok = true;
  int32_t zones_written = 0;
  for (int32_t zi = first_zone; ok && zi != kNone; ++zones_written) {
    const ZoneRecord* zp = zones_written < 32768 ? zl_zone(zones, static_cast<int16_t>(zi)) : nullptr;
    if (!zp || zp->order > kStreamMaxOrder || zp->edge_count > kStreamMaxEdges || zp->edge_count < 0) {
      ok = false;
      break;
    }
    const ZoneRecord z = *zp;  // the zone pool does not grow while writing
    const uint16_t head[] = {static_cast<uint16_t>(kTagZone | z.order),
                             static_cast<uint16_t>(kTagZoneType | (z.type & 0xFF)),
                             kTagBox,
                             data_word(z.x0 / scale),
                             data_word(z.y0 / scale),
                             data_word(z.x1 / scale),
                             data_word(z.y1 / scale),
                             static_cast<uint16_t>(kTagEdges | (3 * z.edge_count))};
    for (uint16_t h : head) ok = ok && w.put(h);
    int32_t k = 0;
    // Reads at most edge_count edges. A shorter chain fails just below, and edges left over on a
    // longer one show up in the final comparison with E.
    for (int16_t e = z.first_sorted; ok && e != kNone && k < z.edge_count; ++k) {
      ZoneEdge* ed = rec<ZoneEdge>(edges, e);
      if (!ed) {
        ok = false;
        break;
      }
      ok = w.put(data_word(ed->x0 / scale)) && w.put(data_word(ed->x1 / scale)) && w.put(data_word(ed->y / scale));
      e = ed->next_sorted;
    }
    ok = ok && k == z.edge_count;
    used.edges += k;
    ok = ok && w.put(kTagSlope) && w.put(data_word(z.layout2)) && w.put(kTagSlopeEnd);
    if (ok && z.stream_mark == 1) ok = w.extra(kTagVertical);
    // Type 2 holds cells, type 1 writes no content, and other types hold a chain of lines.
    if (ok && z.type == 2)
      ok = write_table(w, t, used, scale, z, cells, lines, words, chars);
    else if (ok && z.type != 1)
      ok = write_line_chain(w, t, used, lines, words, chars, z.first_child, false);
    zi = z.order_link;
  }
  if (!ok || !w.fits_16_bits()) {
    w.fail();
    return -1;
  }
  const bool exact = w.close();
  // Catches records that no zone reaches or that are reached twice, which the word count alone
  // could miss.
  if (!exact || zones_written != Z || used.edges != E || used.cells != C || used.lines != N || used.words != W ||
      used.chars != K)
    return -1;
  return 0;
}

int32_t res_stream_expand_splits(const AllocatorTable* at, int32_t e, RecordPool* chars, MemCell* cell) {
  if (!at || !cell || e < 0) return -1;
  uint16_t* s = static_cast<uint16_t*>(at->lock(cell));
  if (!s) return -1;
  const int32_t n = s[0];
  // e is the growth in words, so a character split into 3 parts accounts for 2 of it.
  if (s[1] < n + e) {
    s = res_stream_grow(at, cell, n + e);
    if (!s) {
      at->unlock(cell);
      return -1;
    }
    s[1] = static_cast<uint16_t>(n + e);
  }
  uint16_t* words = s + 2;
  // Moves the words to the end of the enlarged area so they can be rewritten from the front. With
  // n = 5 and e = 2 reading starts at index 2 and writing at 0; a 3-part character in second place
  // is read at 3 and fills 1 to 3.
  std::memmove(words + e, words, static_cast<size_t>(n) * 2);
  int32_t out = 0;
  // The write position never passes the read position: each split index is replaced by
  // its parts only while extra room (counted in e) remains.
  for (int32_t in = e; in < n + e; ++in) {
    const uint16_t v = words[in];
    CharRecord* ch = (v & 0x8000) ? nullptr : rec<CharRecord>(chars, static_cast<int16_t>(v));
    if (!ch || ch->split_head == kNone) {
      words[out++] = v;
      continue;
    }
    int32_t parts = 0;
    for (int16_t p = ch->split_head; p != kNone && parts < kCharTextSize; ++parts) {
      CharRecord* part = rec<CharRecord>(chars, p);
      if (!part) break;
      p = part->next_char;
    }
    if (out + parts > in + 1) {  // more parts than the room counted: keep the item whole
      words[out++] = v;
      continue;
    }
    // Needs no null check, since the loop above has already resolved these same records.
    for (int16_t p = ch->split_head, i = 0; i < parts; ++i) {
      words[out++] = static_cast<uint16_t>(p);
      p = rec<CharRecord>(chars, p)->next_char;
    }
  }
  s[0] = static_cast<uint16_t>(out);  // the words actually written
  at->unlock(cell);
  return 0;
}

