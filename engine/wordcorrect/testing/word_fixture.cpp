// The word-correction fixture kit: real decision data loader, real glyph bank set and
// real character records, filled from short descriptions.
#include "engine/wordcorrect/testing/word_fixture.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "engine/records/engine_instance.h"
#include "engine/records/result_records.h"
#include "engine/records/zones.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/resegment.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/testing/moving_allocator.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"

namespace wctest {

namespace {

using zeltest::MovingAllocator;

// Caps the class numbers element() accepts: each number is also stored as the element's row, and
// the per-element tables made in the constructor have this many rows.
constexpr int32_t kElementRoom = 512;   // elements a fixture can make
constexpr int32_t kDataChannel = 7;
// The font model in pixels. The first character of a line spans x 10 to 20 and the second 22 to
// 32, so the gap inside a word is 2. After one blank the next word starts at 44, a gap of 12.
constexpr int16_t kBase = 100, kLineStep = 60, kTall = 30, kSmall = 20, kDescent = 8, kAdvance = 12, kWordGap = 10;

// The read callback gets no context argument, so the data reaches it through this pointer into the
// fixture's data_. The destructor of any fixture clears it, so fixtures have to live one after
// another, not side by side.
const std::vector<uint8_t>* g_data = nullptr;

// Copies the whole range or nothing: a range past the end gives -1, not a short read. The negative
// checks come first because the sum is formed in size_t.
int32_t ZEL_CALL read_data(void* buf, int32_t offset, int32_t length, int32_t flag) {
  if (flag != 0 || !buf || !g_data || offset < 0 || length < 0 ||
      static_cast<size_t>(offset) + static_cast<size_t>(length) > g_data->size())
    return -1;
  std::memcpy(buf, g_data->data() + offset, static_cast<size_t>(length));
  return length;
}
// Open and close report 0 while plain reads and seeks return -1, so of the callbacks installed
// here only read_data delivers bytes.
int32_t ZEL_CALL open_none(int32_t, int32_t, const char*) { return 0; }
int32_t ZEL_CALL close_none(int32_t) { return 0; }
int32_t ZEL_CALL read_none(int32_t, void*, int32_t) { return -1; }
int32_t ZEL_CALL seek_none(int32_t, int32_t, int32_t) { return -1; }

void fail(const std::string& what) { throw std::runtime_error("word fixture: " + what); }

// Splits at commas: "30,20" gives {30, 20} and an empty list gives no numbers. An item that is not
// a number makes std::stoi throw.
std::vector<int32_t> numbers(const std::string& list) {
  std::vector<int32_t> v;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) v.push_back(std::stoi(item));
  return v;
}

// Stores the low 16 bits with the low byte first, one byte at a time, so the offset needs no
// alignment: 300 becomes 0x2C, 0x01.
void put16(uint8_t* e, int32_t at, int32_t v) {
  e[at] = static_cast<uint8_t>(v);
  e[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// Walks the bytes once and adds one code per escape, ASCII byte or multi-byte letter. A backslash
// at the very end of the text has nothing to escape and stands for itself.
std::u16string codes(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 1 < text.size()) {
      size_t j = i + 1;
      uint32_t v = 0;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') v = v * 10 + static_cast<uint32_t>(text[j++] - '0');
      // The optional semicolon ends the number, which matters when a digit follows: "\1;5" is code
      // 1 and then '5', while "\15" is code 15.
      if (j < text.size() && text[j] == ';') ++j;
      if (j == i + 1) fail("bad escape in " + text);
      out.push_back(static_cast<char16_t>(v));
      i = j;
    } else if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
    } else {
      // The lead byte tells the length and its low bits start the value; each following byte adds
      // six bits. The bytes C3 A9 give (3 << 6) | 0x29 = 233.
      const int32_t n = c >= 0xE0 ? 3 : 2;
      uint32_t v = c & (n == 3 ? 0x0F : 0x1F);
      for (int32_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      out.push_back(static_cast<char16_t>(v));
      i += n;
    }
  }
  return out;
}

// A null pointer gives an empty string, as does a text that starts with 0.
std::u16string str(const UCOD* text) {
  std::u16string s;
  for (; text && *text; ++text) s.push_back(static_cast<char16_t>(*text));
  return s;
}

WordFixture::WordFixture(int32_t language, const DecisionData& data) : WordFixture(language, data.bytes()) {}

// Order matters: the bytes are published in g_data before dec_load needs them, the language is
// activated before the character set is stored, and the state is locked before state() is first
// used. Any step that fails throws.
WordFixture::WordFixture(int32_t language, std::vector<uint8_t> file) : data_(std::move(file)) {
  MovingAllocator::reset();
  g_data = &data_;
  const AllocatorTable* at = MovingAllocator::table();
  io_.open = open_none;
  io_.close = close_none;
  // The three assignments after this one replace the realloc slots, so of the four named here only
  // cell_alloc keeps the plain alloc function.
  io_.cell_alloc = io_.cell_realloc = io_.cell_realloc2 = io_.cell_realloc3 = at->alloc;
  io_.cell_realloc = at->realloc;
  io_.cell_realloc2 = at->realloc;
  io_.cell_realloc3 = at->realloc;
  io_.cell_lock = io_.cell_lock2 = at->lock;
  io_.cell_unlock = io_.cell_unlock2 = at->unlock;
  io_.cell_free = io_.cell_free2 = at->free;
  io_.read_decision_ctl = read_data;
  io_.read = read_none;
  io_.seek = seek_none;
  (void)kDataChannel;
  io_.store = dec_store_new(&io_);
  if (!io_.store) fail("no store");
  ctx_ = dec_load(&io_, language);
  if (!ctx_) fail("the decision data did not load");
  // Allow every code the data classes.
  for (int32_t c = 1; c < 1280; ++c) {
    // Each table holds two bytes per code: for 'A' (65) the bytes at 3334 and 11014 are the first
    // of each pair. One nonzero byte of the four allows the code. The last code, 1279, reads up to
    // byte 13443, so the file must be at least 13444 bytes long.
    const size_t at_flags = 3204 + 2 * static_cast<size_t>(c), at_cls = 10884 + 2 * static_cast<size_t>(c);
    filter_[c] = (data_[at_flags] | data_[at_flags + 1] | data_[at_cls] | data_[at_cls + 1]) ? 1 : 0;
  }
  if (dec_store_control(ctx_, kDecActivate, 0) != 0 || dec_store_control(ctx_, kDecAllowedChars, reinterpret_cast<intptr_t>(filter_)) != 0)
    fail("activation failed");
  // The lock is held for the fixture's whole life; the destructor releases it before it
  // deactivates the language.
  if (!dec_state_lock(ctx_)) fail("no state");
  // Character records of an engine instance.
  engine_ = new EngineInstance{};
  engine_->scale = 1;
  chars_ = pool_create(at, 256, static_cast<int16_t>(sizeof(CharRecord)));
  if (!chars_) fail("no character list");
  engine_->lists[kListChars] = chars_;
  engine_->list_states[kListChars] = kListAttached;
  words_ = pool_create(at, 64, static_cast<int16_t>(sizeof(WordRecord)));
  lines_ = pool_create(at, 16, static_cast<int16_t>(sizeof(LineRecord)));
  if (!words_ || !lines_) fail("no word or line list");
  engine_->lists[kListWords] = words_;
  engine_->list_states[kListWords] = kListAttached;
  engine_->lists[kListLines] = lines_;
  engine_->list_states[kListLines] = kListAttached;
  state()->engine_instance = reinterpret_cast<intptr_t>(engine_);
  // A glyph bank set with one placeholder entry, its page opened.
  banktest::start(at);
  banks_ = bank_set_create(at);
  if (!banks_ || banktest::add_entry(banks_->banks, 0, 24, 10, {u"?"}, 1) < 0 || bank_open_page(banks_) != 0)
    fail("no glyph bank");
  // entry() looks elements up by handle alone, without naming a bank set, so this set has to be
  // the current one before the first element is made. The destructor clears the setting before it
  // destroys the set.
  bank_set_current(banks_);
  // Per-page element rows.
  if (dec_block_alloc(ctx_, &state()->element_stats, kElementRoom * static_cast<int32_t>(sizeof(ElementStats))) != 0 ||
      dec_block_alloc(ctx_, &state()->element_counts, kElementRoom * static_cast<int32_t>(sizeof(ElementCounts))) != 0 ||
      dec_block_alloc(ctx_, &state()->element_choices, kElementRoom * static_cast<int32_t>(sizeof(ElementChoices))) != 0)
    fail("no element rows");
  state()->element_rows = kElementRoom;
  // Starts as an empty stream, just the two count words. The state borrows the vector's storage,
  // so whatever resizes stream_ must hand over the new address, as set_stream() does.
  stream_ = {0, 0};
  state()->stream_words = stream_.data();
}

// Takes things down in dependency order: the state's borrowed pointers are cleared, its blocks are
// freed while it is still locked, then come unlock, deactivation and the store. The record pools
// go after the state has let go of the engine instance that lists them.
WordFixture::~WordFixture() {
  bank_set_current(nullptr);
  if (banks_) bank_set_destroy(MovingAllocator::table(), banks_);
  if (ctx_ && ctx_->state) {
    state()->stream_words = nullptr;
    state()->engine_instance = 0;
    dec_block_free(ctx_, &buffer_);
    wrs_free_page(ctx_);
    dec_block_free(ctx_, &state()->element_stats);
    dec_block_free(ctx_, &state()->element_counts);
    dec_block_free(ctx_, &state()->element_choices);
    state()->element_rows = 0;
    wa_spares_free(ctx_);
    dec_state_unlock(ctx_);
    dec_store_control(ctx_, kDecDeactivate, 0);
  }
  if (io_.store) dec_store_free(&io_);
  if (chars_) pool_destroy(chars_);
  if (words_) pool_destroy(words_);
  if (lines_) pool_destroy(lines_);
  delete engine_;
  g_data = nullptr;
}

// c indexes filter_ directly and must be below 1280. The table is stored again after the change.
void WordFixture::allow(UCOD c, bool on) {
  filter_[c] = on ? 1 : 0;
  dec_store_control(ctx_, kDecAllowedChars, reinterpret_cast<intptr_t>(filter_));
}

// Collects all tokens first, so fields and alternatives may be mixed in any order. It then adds a
// glyph entry with the texts, registers it as a class, and writes the header and per-alternative
// bytes into that entry. A field name that nothing below asks for is ignored.
int16_t WordFixture::element(const std::string& description) {
  std::vector<std::u16string> alts;
  std::vector<int32_t> scores;
  std::map<std::string, std::string> fields;
  std::stringstream ss(description);
  std::string token;
  while (ss >> token) {
    const size_t eq = token.find('=');
    // A token counts as a field only when '=' is not its first character and it has no colon. So
    // "h=30" is a field, while "=" and "=:5" are alternatives whose text is the equals sign.
    if (eq != std::string::npos && eq > 0 && token.find(':') == std::string::npos) {
      fields[token.substr(0, eq)] = token.substr(eq + 1);
      continue;
    }
    // Splitting at the last colon lets the text hold one: "::5" is the text ":" with score 5. A
    // colon at the start or the end splits nothing, so a lone ":" is a bare text.
    const size_t colon = token.rfind(':');
    if (colon != std::string::npos && colon > 0 && colon + 1 < token.size()) {
      alts.push_back(codes(token.substr(0, colon)));
      scores.push_back(std::stoi(token.substr(colon + 1)));
    } else {
      alts.push_back(codes(token));
      // The score follows the position among all alternatives, scored ones included: in "a:5 b"
      // the bare b is second and gets 20.
      scores.push_back(10 * static_cast<int32_t>(alts.size()));
    }
  }
  auto field = [&](const char* name, int32_t def) { return fields.count(name) ? std::stoi(fields[name]) : def; };
  const int32_t h = field("h", 20), w = field("w", 10);
  // The entry is made four pixels higher than h, while the extents below use h itself. The last
  // argument grows with rows_, so it differs from element to element: 7, then 8.
  const int32_t k = banktest::add_entry(banks_->banks, 0, h + 4, w, alts, static_cast<uint32_t>(rows_ + 7));
  if (k < 0) fail("no entry for " + description);
  const int16_t id = static_cast<int16_t>(bank_classes_add(banks_, 0, static_cast<int16_t>(k)));
  if (id < 0 || id >= kElementRoom) fail("no class for " + description);
  ++rows_;
  uint8_t* e = entry(id);
  e[kElKind] = static_cast<uint8_t>(field("kind", 2));
  e[kElCurAlt] = static_cast<uint8_t>(field("cur", 0));
  e[kElSizeShift] = static_cast<uint8_t>(field("shift", 0));
  e[kElFlags] = static_cast<uint8_t>(field("flags", 0));
  put16(e, kElUseCount, field("use", 1));
  put16(e, kElRow, id);
  // Scores and extents are stored as single bytes, so values belong in 0 to 255. Every alternative
  // starts with the height h as its extent.
  for (size_t a = 0; a < scores.size(); ++a) {
    e[kElScores + a] = static_cast<uint8_t>(scores[a]);
    e[kElExtents + a] = static_cast<uint8_t>(h);
  }
  // Replaces only as many extents as are listed: with two alternatives, "h=20 ext=30" leaves 30
  // and 20.
  if (fields.count("ext")) {
    const auto v = numbers(fields["ext"]);
    for (size_t a = 0; a < v.size() && a < 8; ++a) e[kElExtents + a] = static_cast<uint8_t>(v[a]);
  }
  if (fields.count("delta")) {
    const auto v = numbers(fields["delta"]);
    for (size_t a = 0; a < v.size() && a < 8; ++a) e[kElDeltas + a] = static_cast<uint8_t>(v[a]);
  }
  // Counts take two bytes each, hence the doubled index and put16 instead of a plain byte store.
  if (fields.count("obs")) {
    const auto v = numbers(fields["obs"]);
    for (size_t a = 0; a < v.size() && a < 8; ++a) put16(e, kElObsCounts + 2 * static_cast<int32_t>(a), v[a]);
  }
  if (fields.count("short")) {
    const auto v = numbers(fields["short"]);
    e[kElShortlistLen] = static_cast<uint8_t>(v.size());
    for (size_t a = 0; a < v.size() && a < 4; ++a) e[kElShortlist + a] = static_cast<uint8_t>(v[a]);
  }
  // These calls take the finished entry, so they stay after all the field and list writes above.
  el_save_cur_alt(ctx_, e);
  el_index_texts(ctx_, e);
  el_fill_empty(e);
  return id;
}

// Throws instead of returning null, so callers write through the pointer without a check.
uint8_t* WordFixture::entry(int16_t handle) {
  uint8_t* e = el_get(handle);
  if (!e) fail("no element " + std::to_string(handle));
  return e;
}

// Forgetting the cached handle makes the next page() build a new element; characters already laid
// out keep the old one. page() looks up single codes, so a ch of several codes is never matched.
void WordFixture::define(const std::string& ch, const std::string& description) {
  defined_[codes(ch)] = description;
  made_.erase(codes(ch));
}

// Sets only the element and the box. page() adds the gap and the word afterwards; a record made by
// hand gets neither from here.
int16_t WordFixture::character(int16_t element, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  int16_t n = -1;
  if (res_char_add(engine_, &n) != 0) fail("no character record");
  CharRecord* c = static_cast<CharRecord*>(pool_item(chars_, n));
  c->element = element;
  c->x0 = x0;
  c->y0 = y0;
  c->x1 = x1;
  c->y1 = y1;
  return n;
}

// Clears the old text first, so a shorter one leaves no tail behind. At most 15 codes are kept,
// the same limit text_of() reads to.
void WordFixture::set_text(int16_t ch, const std::string& text, int16_t value) {
  const std::u16string t = codes(text);
  CharRecord* c = static_cast<CharRecord*>(pool_item(chars_, ch));
  std::memset(c->text, 0, sizeof c->text);
  for (size_t i = 0; i < t.size() && i < 15; ++i) c->text[i] = t[i];
  c->value = value;
}

int16_t WordFixture::element_of(int16_t ch) {
  return static_cast<const CharRecord*>(pool_item(chars_, ch))->element;
}

std::u16string WordFixture::text_of(int16_t ch) {
  const CharRecord* c = static_cast<const CharRecord*>(pool_item(chars_, ch));
  std::u16string t;
  for (int32_t i = 0; i < 15 && c->text[i]; ++i) t.push_back(static_cast<char16_t>(c->text[i]));
  return t;
}

// Scans upward from ch and relies on record numbers following layout order. A character's line is
// found through its word; characters without a word count together as line -1. The later
// characters move along with ch, so their own gaps stay right.
void WordFixture::shift(int16_t ch, int16_t dx) {
  auto line_of = [&](int16_t n) {
    const CharRecord* c = static_cast<const CharRecord*>(pool_item(chars_, n));
    return c->word < 0 ? -1 : static_cast<const WordRecord*>(pool_item(words_, c->word))->line;
  };
  const int16_t line = line_of(ch);
  for (int16_t n = ch; n < pool_high_water(chars_); ++n) {
    if (line_of(n) != line) continue;
    CharRecord* c = static_cast<CharRecord*>(pool_item(chars_, n));
    c->x0 = static_cast<int16_t>(c->x0 + dx);
    c->x1 = static_cast<int16_t>(c->x1 + dx);
    if (n == ch) c->gap = static_cast<int16_t>(c->gap + dx);
  }
}

// Only this box changes: the next character's position and its stored gap value stay as they were.
void WordFixture::set_width(int16_t ch, int16_t w) {
  CharRecord* c = static_cast<CharRecord*>(pool_item(chars_, ch));
  c->x1 = static_cast<int16_t>(c->x0 + w);
}

void WordFixture::set_height(int16_t ch, int16_t h) {
  CharRecord* c = static_cast<CharRecord*>(pool_item(chars_, ch));
  c->y0 = static_cast<int16_t>(c->y1 - h);
}

int16_t WordFixture::value_of(int16_t ch) { return static_cast<const CharRecord*>(pool_item(chars_, ch))->value; }

// Puts the word count in front twice: three words give {3, 3, ...}. Rebuilding the vector may move
// its storage, so the pointer in the state is renewed. The count has to fit in 16 bits.
void WordFixture::set_stream(const std::vector<uint16_t>& words) {
  stream_.assign(2, 0);
  stream_.insert(stream_.end(), words.begin(), words.end());
  stream_[0] = stream_[1] = static_cast<uint16_t>(words.size());
  state()->stream_words = stream_.data();
}

// One pass over the layout writes stream words, word records and character boxes together. In a
// new fixture "ab" gives the stream 0x9600, 0, 1, kTagLineEndItem and a record with offset 1 and
// count 2. Records are cleared on each call, but the character, word and line pools and the
// element cache carry on from earlier pages. The returned reference shows the next page once that
// is laid out.
std::vector<PageWordRecord>& WordFixture::page(const std::string& layout) {
  std::vector<uint16_t> words;
  records_.clear();
  word_chars_.clear();
  const std::u16string all = codes(layout);
  int32_t line_no = 0;
  int16_t x = 10, prev_right = -1;
  int16_t line_record = -1, word_record = -1;
  // The line record of the current line (made at its first character).
  auto open_line = [&]() {
    line_record = pool_insert(lines_, kPoolAppend);
    if (line_record < 0) fail("no line record");
    LineRecord* l = static_cast<LineRecord*>(pool_item(lines_, line_record));
    l->word_gap = line_gap;
  };
  bool zone_open = false, word_open = false, line_start = true, zone_first = true;
  auto close_word = [&](uint16_t tag) {
    if (word_open) {
      PageWordRecord& r = records_.back();
      // The count is taken before the tag is pushed, which keeps the closing tag out of the word's
      // codes.
      r.code_count = static_cast<uint16_t>(words.size() - r.code_offset);
      if (tag == kTagLineEndItem) r.flags_a |= word_a::kLineEnd;
      word_open = false;
    }
    words.push_back(tag);
  };
  for (size_t i = 0; i <= all.size(); ++i) {
    // A '|' is supplied past the end, so the last word and zone are closed by the same code as all
    // the others.
    const char16_t c = i < all.size() ? all[i] : u'|';
    // The zone marker waits for something other than a blank or '|', so an empty zone leaves
    // nothing in the stream.
    if (!zone_open && c != u'|' && c != u' ') {
      words.push_back(0x9600);
      zone_open = true;
      zone_first = true;
    }
    if (c == u' ' || c == u'_' || c == u'/' || c == u'|') {
      // Only an open word writes a tag. Two blanks in a row therefore give one tag, yet x moves
      // twice and the gap becomes 22 instead of 12.
      if (word_open) close_word(c == u' ' || c == u'_' ? 0x9501 : kTagLineEndItem);
      if (c == u' ') x = static_cast<int16_t>(x + kWordGap);
      if (c == u'_') x = static_cast<int16_t>(x + narrow_gap);
      if (c == u'/' || c == u'|') {
        // The line number is not reset at '|', so the next zone lies below this one. An empty line
        // takes up its height but gets no line record, since that is made with the line's first
        // word.
        ++line_no;
        x = 10;
        prev_right = -1;
        line_record = -1;
        line_start = true;
      }
      if (c == u'|' && zone_open) {
        if (!records_.empty()) records_.back().flags_a |= word_a::kZoneLast | word_a::kLineEnd;
        zone_open = false;
      }
      continue;
    }
    if (!word_open) {
      PageWordRecord r{};
      r.number = static_cast<uint32_t>(records_.size());
      // Offsets count from the first word after the two count words, which set_stream() adds only
      // at the end.
      r.code_offset = static_cast<uint16_t>(words.size());
      r.sublist_marker = -1;
      r.group_count = static_cast<uint8_t>(state()->size_group_count);
      if (line_start) r.flags_a |= word_a::kLineStart;
      if (zone_first) r.flags_a |= word_a::kZoneFirst | word_a::kLineStart;
      records_.push_back(r);
      word_chars_.emplace_back();
      if (line_record < 0) open_line();
      word_record = pool_insert(words_, kPoolAppend);
      if (word_record < 0) fail("no word record");
      static_cast<WordRecord*>(pool_item(words_, word_record))->line = line_record;
      word_open = true;
      line_start = zone_first = false;
    }
    // One character: its element and its box from the font model.
    const std::u16string key(1, c);
    // Equal characters share one element, across pages too, until define() drops it from the
    // cache.
    auto made = made_.find(key);
    int16_t el;
    if (made != made_.end()) {
      el = made->second;
    } else {
      const auto def = defined_.find(key);
      std::string d;
      if (def != defined_.end()) {
        d = def->second;
      } else {
        // element() decodes its text through codes(), so a code beyond ASCII is passed as an
        // escape: 233 becomes "\233;".
        d = c < 0x80 ? std::string(1, static_cast<char>(c)) : "\\" + std::to_string(static_cast<int32_t>(c)) + ";";
      }
      el = element(d);
      made_[key] = el;
    }
    const int16_t base = static_cast<int16_t>(kBase + kLineStep * line_no);
    const uint16_t shape = dec_code_flags(ctx_, c), cls = dec_char_class(ctx_, c);
    // The tests run in order and a later one overrides an earlier one. On the first line (base
    // 100, default heights) a capital spans y 70 to 100 and an x-height letter 80 to 100. Shape
    // bit 0x0100 gives 80 to 108, and bit 0x0800 alone gives 96 to 100. Bit 0x0020 lowers the top
    // only for lower-case codes, so the capital of such a pair stays tall.
    int16_t top = static_cast<int16_t>(base - ((cls & kCcUpper) ? capital_height : kTall)), bottom = base;
    if ((shape & 0x0010) || ((shape & 0x0020) && (cls & kCcLower))) top = static_cast<int16_t>(base - kSmall);
    if (shape & 0x0100) {
      top = static_cast<int16_t>(base - kSmall);
      bottom = static_cast<int16_t>(base + kDescent);
    }
    if (shape & 0x0800) top = static_cast<int16_t>(base - 4);
    const int16_t right = static_cast<int16_t>(x + kAdvance - 2);
    const int16_t ch = character(el, x, top, right, bottom);
    CharRecord* rec = static_cast<CharRecord*>(pool_item(chars_, ch));
    // prev_right is -1 only before the first character of a line, whose gap is 0 by definition.
    rec->gap = static_cast<int16_t>(prev_right < 0 ? 0 : x - prev_right);
    rec->word = word_record;
    prev_right = right;
    x = static_cast<int16_t>(x + kAdvance);
    words.push_back(static_cast<uint16_t>(ch));
    word_chars_.back().push_back(ch);
    records_.back().last_char = static_cast<uint16_t>(ch);
  }
  set_stream(words);
  return records_;
}

// Every call returns the same block, allocated once and cleared again, so a word obtained earlier
// is wiped by the next call.
WordBuffer* WordFixture::buffer() {
  if (!buffer_.ptr && dec_block_alloc(ctx_, &buffer_, static_cast<int32_t>(sizeof(WordBuffer))) != 0)
    fail("no word buffer");
  WordBuffer* b = static_cast<WordBuffer*>(buffer_.ptr);
  wa_word_clear(b);
  return b;
}

// Each cell with a description gets a new element, even when two descriptions are equal. The word
// text is rebuilt last because it depends on the finished cells.
void WordFixture::fill(WordBuffer* buf, const std::vector<CellSpec>& cells) {
  wa_word_clear(buf);
  buf->length = static_cast<int32_t>(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    WordCell& c = buf->cells[i];
    c.element = cells[i].element.empty() ? kNoElement : static_cast<uint16_t>(element(cells[i].element));
    const std::u16string t = codes(cells[i].text);
    // Runs one step past the text to write the closing 0, so a reading must be shorter than
    // kCellTextSize for that to fit.
    for (size_t k = 0; k <= t.size() && k < kCellTextSize; ++k) c.text[k] = k < t.size() ? t[k] : 0;
    wa_set_cell_type(c, cells[i].type);
  }
  wa_word_text(buf);
}

// Packs the two classes at bits 9 and 17. Classes 2 and 3 without a twin give 0x400 | 0x60000 |
// 0x08 = 0x60408. A single code with a counting twin is enough to switch the low bit from 0x08 to
// 0x10.
uint32_t class_word(DecisionContext* ctx, const UCOD* text) {
  const int32_t own = ctx->state->size_group_count;
  uint32_t w = (static_cast<uint32_t>(case_text_class(ctx, text, 0, own)) << 9) |
               (static_cast<uint32_t>(case_text_class(ctx, text, 1, own)) << 17);
  bool twin = false;
  for (const UCOD* p = text; *p; ++p) twin = twin || case_twin_counts(ctx, *p);
  return w | (twin ? 0x10u : 0x08u);
}

// An empty cell still adds its '|', so "a||" shows two cells, the second without text.
std::u16string cell_texts(const WordBuffer* buf) {
  std::u16string s;
  for (int32_t p = 0; p < buf->length; ++p) s += str(buf->cells[p].text) + u"|";
  return s;
}

// Clears first because the buffer is reused from record to record; the result is that of
// wa_word_build().
int32_t WordFixture::build(WordBuffer* buf, PageWordRecord& rec) {
  wa_word_clear(buf);
  return wa_word_build(ctx_, buf, &rec, 17);
}

}  // namespace wctest
