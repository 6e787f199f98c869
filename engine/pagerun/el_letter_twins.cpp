// Letters with a digit twin kept as letters by their place among letters. In a sans face B and
// 8 can be one shape, and the classifier offers both readings at the same score; the candidate
// decision weighs them word by word on sizes and pairs, and in a word of capitals, or beside a
// stroke, the digit can win ("8luebird", "(8GNE.O)", "D8V"). The glyph banks give the page's
// letters and digits their own classes where the shapes differ at all, so a class read as a
// letter whose cells stand beside letters and never beside digits, in most of its words and in
// two different words at least, is that letter: its digit readings near the letter are scored
// as read badly, and the word decision keeps its letters, the other case and other letters it
// was offered ("l" or "i", "O" or "D") still free. One word repeated is no evidence: a code
// such as "CC0" stands among capitals with its digit. A class that also stands beside digits
// is left to the word decision.
#include "engine/pagerun/el_letter_twins.h"

#include <algorithm>
#include <vector>

#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/pagerun/el_page_letter.h"
#include "engine/pagerun/el_page_words.h"

namespace {

constexpr int32_t kMinWords = 2;    // words a class must stand in
constexpr int32_t kTwinNear = 8;    // classifier score units a digit may trail the letter by

bool is_letter(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & (kCcLower | kCcUpper)) != 0; }
bool is_digit(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcDigit) != 0; }

// Whether the class is read well as one letter with a digit among its readings near it.
bool letter_with_digit_twin(DecisionContext* ctx, const uint8_t* e) {
  if (!e || el_alt_count(e) == 0 || el_page_sure_alt(ctx, e) >= 0) return false;
  const int32_t cur = el_cur_alt(e), score = el_alt_score(e, cur);
  const UCOD* t = el_alt_text(ctx, e, cur);
  if (score >= kPageLetterDoubtScore || !t || !t[0] || t[1] || !is_letter(ctx, t[0])) return false;
  for (int32_t a = 0; a < el_alt_count(e); ++a) {
    const UCOD* d = el_alt_text(ctx, e, a);
    if (a != cur && d && d[0] && !d[1] && is_digit(ctx, d[0]) && el_alt_score(e, a) <= score + kTwinNear) return true;
  }
  return false;
}

}  // namespace

void el_keep_letter_twins(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  std::vector<int16_t> ids;
  const int32_t top_id = el_class_ids(&ids);
  if (top_id < 0) return;
  std::vector<int16_t> twins;
  for (int16_t id : ids)
    if (id >= 0 && id <= top_id && letter_with_digit_twin(ctx, el_get(id))) twins.push_back(id);
  if (twins.empty()) return;
  std::vector<std::vector<int32_t>> where;
  const std::vector<PageWord> words = el_page_words(ctx, p, end, top_id, &where);
  UCOD text[kPageWordText];
  for (int16_t id : twins) {
    const int32_t n = static_cast<int32_t>(where[id].size());
    if (n < kMinWords) continue;
    int32_t among_letters = 0;
    bool beside_digit = false;
    std::vector<std::vector<UCOD>> seen;  // the different words among letters
    for (int32_t wi : where[id]) {
      const PageWord& w = words[static_cast<size_t>(wi)];
      bool letter_here = false;
      int32_t len = 0;
      for (int32_t at = 0; at < static_cast<int32_t>(w.ids.size()); ++at) {
        if (w.ids[static_cast<size_t>(at)] != id) continue;
        int32_t from = -1, to = -1;
        len = el_word_text(ctx, w, at, id, nullptr, text, &from, &to);
        if (from < 0 || to <= from) continue;
        const UCOD before = from > 0 ? text[from - 1] : 0, after = to < len ? text[to] : 0;
        if ((before && is_digit(ctx, before)) || (after && is_digit(ctx, after))) beside_digit = true;
        if ((before && is_letter(ctx, before)) || (after && is_letter(ctx, after))) letter_here = true;
      }
      if (!letter_here) continue;
      ++among_letters;
      std::vector<UCOD> t(text, text + len);
      if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(std::move(t));
    }
    if (beside_digit || static_cast<int32_t>(seen.size()) < kMinWords || 3 * among_letters < 2 * n) continue;
    uint8_t* e = el_get(id);
    const int32_t score = el_alt_score(e, el_cur_alt(e));
    for (int32_t a = 0; a < el_alt_count(e); ++a) {
      const UCOD* d = el_alt_text(ctx, e, a);
      if (d && d[0] && !d[1] && is_digit(ctx, d[0]) && el_alt_score(e, a) <= score + kTwinNear)
        el_set_alt_score(e, std::max(el_alt_score(e, a), kPageLetterDoubtScore), a);
    }
  }
}
