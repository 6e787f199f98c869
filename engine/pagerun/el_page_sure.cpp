// Learning a page's face from its sure glyphs. The glyph banks give every shape of the page a
// class, and the classifier offers each class several readings; the candidate decision then
// picks one reading a class from page-wide votes of size, pairs and observations. Those votes
// can lose a class that the page's own words settle: in a face whose t stands as tall as its
// ascenders, the t class read "t" in sixty words the lexicon knows, and "l" or "I" in none,
// went to "l" on size ("wilh", "Ihe", "Ihal"); an 8 read in the page's numbers went to "B".
// Before the line driver, every class of one letter or digit is put to its words: read as it
// is, and read as each of its other readings. A class that makes most of its words lexicon
// words or numbers, and at least two, while no other reading makes half as many, is sure of its
// reading; the decision keeps it first, leaving free what the words cannot tell (a letter's
// case, a digit's value). The words are the page's words as the zone reader read them, each
// looked up once a reading; the test is bounded by the page's cells times the eight readings
// of a class.
#include "engine/pagerun/el_page_sure.h"

#include <vector>

#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/pagerun/el_page_letter.h"
#include "engine/pagerun/el_page_words.h"

namespace {

// The class's reading when it is one letter or digit read well; null otherwise.
const UCOD* one_code_reading(DecisionContext* ctx, const uint8_t* e) {
  if (!e || el_alt_count(e) == 0 || el_cur_score(e) >= kPageLetterDoubtScore) return nullptr;
  const UCOD* t = el_alt_text(ctx, e, el_cur_alt(e));
  if (!t || !t[0] || t[1] || !(dec_char_class(ctx, t[0]) & (kCcLower | kCcUpper | kCcDigit))) return nullptr;
  return t;
}

}  // namespace

void el_mark_page_sure(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  if (!ctx->state->lexicon_count) return;
  std::vector<int16_t> ids;
  const int32_t top_id = el_class_ids(&ids);
  if (top_id < 0) return;
  std::vector<std::vector<int32_t>> where;
  const std::vector<PageWord> words = el_page_words(ctx, p, end, top_id, &where);
  for (int16_t id : ids) {
    if (id < 0 || id > top_id || static_cast<int32_t>(where[id].size()) < kPageSureWords) continue;
    uint8_t* e = el_get(id);
    const UCOD* reading = one_code_reading(ctx, e);
    if (!reading) continue;
    const int32_t own = el_words_made(ctx, words, where[id], id, nullptr, true);
    if (own < kPageSureWords || 2 * own < static_cast<int32_t>(where[id].size())) continue;
    const int32_t cur = el_cur_alt(e);
    bool sure = true;
    for (int32_t a = 0; a < el_alt_count(e) && sure; ++a) {
      const UCOD* t = el_alt_text(ctx, e, a);
      if (a == cur || !t || !t[0] || el_word_twins(ctx, reading, t)) continue;
      sure = 2 * el_words_made(ctx, words, where[id], id, t, true) <= own;
    }
    if (sure) el_set_page_sure_alt(ctx, e, cur);
  }
}
