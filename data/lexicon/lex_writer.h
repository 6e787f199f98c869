// Writer of binary lexicon files (".ytr"): a word list, in order of preference, becomes
// per first character (lower-case) one suffix-minimised trie graph within the index limit
// of a node array; words known only with a capital initial end with the capital word-end
// bit. The letter-pair table and the letter-triple section are counted from the list, and
// word scores are written when the caller has them. Tries and word scores are enciphered
// with the engine's cipher.
//
// When a first character's words do not fit one trie, the least preferred words of that
// character are left out (the largest prefix of the preference order that fits is kept,
// found by bisection) and counted in the report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_types.h"

namespace lexwriter {

struct Options {
  uint16_t language = 0;      // language index (first u16 of the file)
  uint16_t lexicon_type = 0;  // = the language index the lexicon is for
  uint8_t search_options = 0;
  uint8_t compound = 0;
  uint8_t cyrillic = 0;
  uint8_t greek = 0;
  bool pairs = true;
  bool triples = true;
  int32_t max_word = 40;  // codes; longer words are left out
};

struct WordScore {
  std::vector<UCOD> word;  // at most 9 codes
  uint16_t score;
};

struct Report {
  int32_t words_in = 0;      // distinct usable words offered
  int32_t words_kept = 0;    // words in the tries
  int32_t words_pruned = 0;  // left out to fit a trie
  int32_t tries = 0;
  int32_t largest_trie = 0;  // node words
  int32_t pairs = 0;
  int32_t triples = 0;
  int32_t bytes = 0;
  std::vector<UCOD> pruned_initials;  // first characters whose tries left words out
};

// Lower-case partner of a code (Latin, Greek and Cyrillic below 1280); itself when none.
UCOD fold_lower(UCOD c);
// True for a letter code below 1280 (cased letters, and the uncased letters of the
// Latin, Greek and Cyrillic blocks).
bool is_letter(UCOD c);

// The file for `words` (most preferred first; each a code string as written, any case).
// Words holding a code that is not a letter, apostrophe or inner hyphen are skipped.
std::vector<uint8_t> build(const std::vector<std::vector<UCOD>>& words, const Options& opt,
                           const std::vector<WordScore>& scores, Report* report);

// A file with no tries (the fallback lexicon "nop").
std::vector<uint8_t> build_empty(const Options& opt);

// The node array (without the two zero words) of one trie holding `keys` (lower-case,
// all starting with the same code), each with its end bits.
std::vector<uint16_t> trie_words(std::vector<std::pair<std::vector<UCOD>, uint16_t>> keys);

// Which forms of a stream too large to hold are offered to the writer: per first character
// (lower-case) the `budget` most preferred by the writer's order, shorter forms first and
// then the order they come in. count() sees each distinct form once, settle() follows;
// keep() then takes the forms in the order they come, each distinct form once (admits()
// tells without taking, to leave out a repeated form before it is looked up).
class FormBudget {
 public:
  explicit FormBudget(size_t budget) : budget_(budget) {}
  void count(UCOD initial, size_t length);
  void settle();
  bool admits(const std::vector<UCOD>& form) const;
  bool keep(const std::vector<UCOD>& form);
  size_t counted() const { return counted_; }

 private:
  struct Letter {
    std::vector<size_t> per_length;
    size_t whole = 0;  // forms up to this length are all kept ...
    size_t rest = 0;   // ... and this many of the next length, the first that come
  };
  size_t budget_;
  size_t counted_ = 0;
  std::vector<Letter> letters_ = std::vector<Letter>(kUcodRange);
};

}  // namespace lexwriter
