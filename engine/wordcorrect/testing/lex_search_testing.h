// Test and benchmark support of the lexicon search: makes lexicon files from word lists,
// attaches one (bytes) to the language of a word-correction fixture as its only slot, with
// lexicon checking on, builds words whose positions are elements made from descriptions,
// and lays out pages whose characters read as the lexicon search sees them.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/wordcorrect/testing/word_fixture.h"

namespace lexsearchtest {

// Twenty English words, the lexicon of the search tests.
extern const std::vector<std::string> kEnglish;

// 0, or -1 when the file does not load. The file stays served on channel 25 until the
// next attach.
int32_t attach(wctest::WordFixture& f, const std::vector<uint8_t>& file);
// A word of positions, each an element description of the fixture kit ("a:10 o:20");
// the fixture's buffer, its elements' readings filled.
WordBuffer* word(wctest::WordFixture& f, const std::vector<std::string>& positions);
// The words of the candidate list, spelled through the current slot's decoder.
std::set<std::u16string> found(wctest::WordFixture& f, WordBuffer* b);
// A lexicon file of the words (fixture-kit texts) of language and lexicon type `type`.
std::vector<uint8_t> lexicon(uint16_t type, const std::vector<std::string>& words, uint8_t options = 0,
                             uint8_t compound = 0);

// A page laid out by the fixture ("%" stands for a slash, which layouts read as a line
// end), every character's text its element's first alternative and every element's
// readings filled; an apostrophe stands in the upper third of its line, a comma on and
// below the base line. With words, a lexicon of them (of the language's own type, or
// `type`) is attached and the candidate list made (freed with the page).
class LexPage {
 public:
  LexPage(wctest::WordFixture& f, const std::string& layout, const std::vector<std::string>& words = {},
          uint16_t type = 0);
  ~LexPage();
  LexPage(const LexPage&) = delete;
  LexPage& operator=(const LexPage&) = delete;
  // The record's word unpacked into the fixture's buffer, as the page word loop has it.
  WordBuffer* unpack(PageWordRecord& rec);
  // The text of each record with codes, read from the stream's characters.
  std::vector<std::u16string> words();

 private:
  wctest::WordFixture& f_;
  bool lexicon_ = false;
};

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace lexsearchtest
