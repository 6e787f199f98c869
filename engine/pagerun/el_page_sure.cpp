// Learning a page's face from its sure glyphs. The glyph banks give every shape of the page a
// class, and the classifier offers each class several readings; the candidate decision then
// picks one reading a class from page-wide votes of size, pairs and observations. Those votes
// can lose a class that the page's own words settle: in a face whose t stands as tall as its
// ascenders, the t class read "t" in sixty words the lexicon knows, and "l" or "I" in none,
// went to "l" on size ("wilh", "Ihe", "Ihal"). Before the line driver, every class of one
// letter is put to its words: read as it is, and read as each other letter among its
// readings. A class that makes most of its words lexicon words, and at least two, while no
// other letter makes half as many, is sure of its reading; the decision keeps that letter
// first and leaves its case to the case rules. The words are the page's words as the zone
// reader read them, each looked up once a reading; the test is bounded by the page's cells
// times the eight readings of a class.
#include "engine/pagerun/el_page_sure.h"

#include <vector>

#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/pagerun/el_page_letter.h"
#include "engine/pagerun/el_page_words.h"

namespace {

// The class's reading when it is one letter read well; null otherwise.
const UCOD* letter_reading(DecisionContext* ctx, const uint8_t* e) {
  if (!e || el_alt_count(e) == 0 || el_cur_score(e) >= kPageLetterDoubtScore) return nullptr;
  const UCOD* t = el_alt_text(ctx, e, el_cur_alt(e));
  if (!t || !t[0] || t[1] || !(dec_char_class(ctx, t[0]) & (kCcLower | kCcUpper))) return nullptr;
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
    const UCOD* reading = letter_reading(ctx, e);
    if (!reading) continue;
    const int32_t own = el_words_made(ctx, words, where[id], id, nullptr);
    if (own < kPageSureWords || 2 * own < static_cast<int32_t>(where[id].size())) continue;
    const int32_t cur = el_cur_alt(e);
    bool sure = true;
    for (int32_t a = 0; a < el_alt_count(e) && sure; ++a) {
      const UCOD* t = el_alt_text(ctx, e, a);
      if (a == cur || !t || !t[0] || (!t[1] && dec_lower(ctx, t[0]) == dec_lower(ctx, reading[0]))) continue;
      sure = 2 * el_words_made(ctx, words, where[id], id, t) <= own;
    }
    if (sure) el_set_page_sure_alt(ctx, e, cur);
  }
}
