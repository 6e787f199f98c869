// The fixture kit of the word-correction tests: one language loaded from test decision
// data through the real loader and activated with a character set, a glyph bank set whose
// elements are built from one-line descriptions, an engine instance whose character
// records carry boxes, texts and values, a page code stream laid out from a line of text
// by a small font model, and the page's word records.
//
// Element descriptions, space-separated tokens:
//   TEXT:SCORE     an alternative (in order); TEXT may hold \1 \2 (stroke codes) or \N;
//                  (decimal code N); a bare TEXT gets scores 10, 20, ...
//   kind=N cur=N h=N w=N shift=N use=N flags=N   header fields (kind 2, cur 0, h 20, w 10,
//                  use 1, flags 0 by default)
//   ext=a,b,..  delta=a,b,..  obs=a,b,..  short=a,b,..  (per alternative / shortlist)
// Example: "I:0 l:12 \1:30 kind=2 h=30 short=0,1".
//
// Page layouts: words separated by blanks, "/" ends a line, "|" starts a new zone; "_"
// separates two words by a narrow space (narrow_gap pixels instead of the word gap). Every
// character gets its own character record with a box from the font model (line base 100 +
// 60 per line, cap and ascender height 30, x-height 20, descender 8, advance 12, word gap
// 10) and an element: the one defined for that character with define(), else a kind-2
// element with the character as its only alternative (one element per distinct character).
// Each character's gap value is its distance from the previous character of its line (0
// for a line's first), and every line's line gap value is line_gap.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/decision/dec_state.h"
#include "engine/testing/error_capture.h"
#include "engine/wordcorrect/testing/decision_data.h"
#include "engine/wordcorrect/word_ops.h"

struct EngineInstance;
struct GlyphBankSet;
struct RecordPool;

namespace wctest {

// Codes of a fixture text: UTF-8 letters and the escapes \1, \2 and \N;.
std::u16string codes(const std::string& text);
// A zero-terminated text as a string, for comparisons.
std::u16string str(const UCOD* text);

// One cell of a hand-made word: its element's description ("" for a cell without
// element), its reading and its type.
struct CellSpec {
  std::string element;
  std::string text;
  uint32_t type = cell_type::kAnew1;
};
// The cells' texts, each followed by '|'.
std::u16string cell_texts(const WordBuffer* buf);

// Class word of a reading for the decision data's own size group: top and bottom classes
// and the case bits (ambiguous when a code has a counting twin, else evident).
uint32_t class_word(DecisionContext* ctx, const UCOD* text);

class WordFixture {
 public:
  // Loads language `language` from `data`; the character set allows every code the data
  // has a class for (and nothing else).
  explicit WordFixture(int32_t language = 1, const DecisionData& data = DecisionData::latin());
  // The same from a whole decision data file (e.g. the generated one).
  WordFixture(int32_t language, std::vector<uint8_t> file);
  ~WordFixture();
  WordFixture(const WordFixture&) = delete;
  WordFixture& operator=(const WordFixture&) = delete;

  // Every report of the fixture's life is captured here (none reaches a message box).
  zeltest::ErrorCapture errors;

  DecisionContext* ctx() { return ctx_; }
  DecisionState* state() { return ctx_->state; }
  EngineInstance* engine() { return engine_; }
  void allow(UCOD c, bool on);

  // A new element from a description; its handle.
  int16_t element(const std::string& description);
  uint8_t* entry(int16_t handle);
  // The element used for character ch of later layouts (a new one from the next layout on).
  void define(const std::string& ch, const std::string& description);

  // A character record; its number.
  int16_t character(int16_t element, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
  int16_t element_of(int16_t ch);
  void set_text(int16_t ch, const std::string& text, int16_t value);
  std::u16string text_of(int16_t ch);
  // Moves character ch and the characters after it on its line dx pixels to the right (ch's
  // gap value grows by dx).
  void shift(int16_t ch, int16_t dx);
  int16_t value_of(int16_t ch);
  // Makes character ch's box w pixels wide (its left edge stays).
  void set_width(int16_t ch, int16_t w);
  // Makes character ch's box h pixels high (its bottom edge stays).
  void set_height(int16_t ch, int16_t h);

  // Spacing of the next layouts: the extra pixels of a "_" space, the line gap value.
  int16_t narrow_gap = 1;
  int16_t line_gap = 12;
  // Height of the capitals of the next layouts (ascenders stay 30 pixels tall).
  int16_t capital_height = 30;
  // Lays out a page and builds its word records; the records.
  std::vector<PageWordRecord>& page(const std::string& layout);
  // The stream as laid out (after the two header words), for hand-made records.
  void set_stream(const std::vector<uint16_t>& words);
  std::vector<PageWordRecord>& records() { return records_; }
  // Character records of each word of the last page, in order.
  const std::vector<std::vector<int16_t>>& word_chars() const { return word_chars_; }

  // A zeroed word buffer (kept in a movable block of the state's allocator).
  WordBuffer* buffer();
  // Clears the buffer and fills it with one cell per entry; rebuilds the word text.
  void fill(WordBuffer* buf, const std::vector<CellSpec>& cells);
  // Clears the buffer and builds the record's word into it (the page loop's mode).
  int32_t build(WordBuffer* buf, PageWordRecord& rec);

 private:
  void lay_out_line(const std::u16string& line, int32_t line_no, bool last_line);

  std::vector<uint8_t> data_;
  DecisionIo io_{};
  DecisionContext* ctx_ = nullptr;
  uint8_t filter_[1280] = {};
  GlyphBankSet* banks_ = nullptr;
  EngineInstance* engine_ = nullptr;
  RecordPool* chars_ = nullptr;
  RecordPool* words_ = nullptr;  // one word record per layout word, one line record per line
  RecordPool* lines_ = nullptr;
  std::vector<uint16_t> stream_;
  std::vector<PageWordRecord> records_;
  std::vector<std::vector<int16_t>> word_chars_;
  std::map<std::u16string, std::string> defined_;
  std::map<std::u16string, int16_t> made_;
  DecBlock buffer_{};
  int32_t rows_ = 0;
};

}  // namespace wctest
