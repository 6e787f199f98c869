// The trie search of a word: a depth-first enumeration over the positions' readings (in
// try order) and each reading's variants (spelled by the slot's decoder), walking the
// trie of the first letter and then one position after another. The modes differ in the
// walk (plain, to a line-end break, marking compound boundaries, splitting at marks, with
// linking letters), in the leading skip of opening punctuation, and in the emission; the
// language-group members add the hyphen, slash and apostrophe joints.
#include "engine/lexicon/lex_search.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/decision/word_buffer.h"

namespace {

// kBreak is the code at which lex_walk_to_break stops; the other three are the joint codes that
// the member rules look for.
constexpr UCOD kApostrophe = 39, kHyphen = '-', kSlash = '/', kBreak = 27;
constexpr int32_t kCodes = kElReadingCodes + 2;  // a decoded variant and its terminator
constexpr uint16_t kEnds = lexfmt::kEnd | lexfmt::kEndCapital;
constexpr int32_t kMaskBits = 16;

// True when either of the top two bits is set, so an ordinary end and a capital-only end both
// count; callers that must tell them apart mask with kEnds.
bool ends(uint16_t w) { return w > 0x3FFF; }
UCOD code_of(uint16_t w) { return static_cast<UCOD>(w & lexfmt::kCodeMask); }
uint16_t word_at(const LexiconTrie* t, int32_t n) { return t->nodes[n]; }
int32_t slen(const UCOD* s) {
  int32_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Writes a virtual node (a code with a word end and no children) into the spare node.
int32_t virtual_node(LexiconTrie* t, UCOD c) {
  // Each trie has a single spare node, so a later call on the same trie overwrites this one. The
  // returned index is then used like a real node: its word end lets the next position emit or
  // start a new word.
  t->nodes[t->spare_index] = static_cast<uint16_t>((c & lexfmt::kCodeMask) | lexfmt::kEnd);
  t->nodes[t->spare_index + 1] = 0;
  return t->spare_index;
}

// Indexes past 15 are dropped without a sign, so a place that far into a reading cannot be marked.
void set_bit(uint16_t* m, int32_t i) {
  if (i >= 0 && i < kMaskBits) *m = static_cast<uint16_t>(*m | (1u << i));
}

// Null when no slot is attached or the code lies outside the first-code table. A trie can also
// come back without nodes, so callers test both before walking.
LexiconTrie* trie_of(DecisionContext* ctx, UCOD c) {
  LexiconSlot* s = lex_current_slot(ctx);
  return s && c < lexfmt::kFirstCodes ? s->tries[c] : nullptr;
}

// try_index selects a slot of try_list, which names the reading; the mask keeps that name within 0
// to 7.
ChoiceReading& chosen(ElementChoices& ch) { return ch.readings[ch.try_list[ch.try_index] & 7]; }

// Member rules of the language groups.
enum class Handler { kNone, kApostrophe, kElision, kSlash, kHyphen, kBreak };
// Chooses the joints that member_start may try inside the first reading of a word: none, the
// hyphen flags, or slash, line hyphen and apostrophe.
enum class FirstSegment { kNone, kDefault, kRomance };
struct Member {
  bool apostrophe_joint;  // the apostrophe is a joint code at a word end
  bool possessive;
  Handler own;            // apostrophe / elision handler (tried for flag 0x20)
  // With full set, new_word_after may go on inside the same reading; without it the joint must be
  // the reading's last code.
  bool full_slash, full_hyphen;
  FirstSegment first;
  bool refused_counts;    // a word the emission refuses still counts as found
};
// The values follow the field order of Member; the rows differ mainly in how the apostrophe is
// treated and whether a joint may be followed by more codes in the same reading.
constexpr Member kDefault = {false, false, Handler::kNone, true, true, FirstSegment::kDefault, false};
constexpr Member kGrm = {true, true, Handler::kNone, false, false, FirstSegment::kDefault, true};
constexpr Member kSpn = {true, true, Handler::kNone, false, false, FirstSegment::kNone, true};
constexpr Member kPrt = {true, true, Handler::kNone, false, false, FirstSegment::kDefault, false};
constexpr Member kEng = {true, true, Handler::kApostrophe, true, true, FirstSegment::kDefault, false};
constexpr Member kItl = {true, false, Handler::kElision, false, false, FirstSegment::kDefault, false};
constexpr Member kFrn = {true, false, Handler::kElision, true, true, FirstSegment::kRomance, false};

bool in_types(int32_t t, std::initializer_list<int32_t> list) {
  for (int32_t v : list)
    if (t == v) return true;
  return false;
}

// Types not listed fall back to kDefault, including -1 when no lexicon is attached. The result
// refers to a constant, so Search can keep the reference.
const Member& member_of(int32_t type) {
  if (type == 1 || type == 6) return kEng;
  if (in_types(type, {2, 7, 8, 10, 15, 19, 20, 29, 30, 31, 32, 33, 34, 36, 38, 41, 68})) return kGrm;
  if (in_types(type, {3, 43, 44})) return kFrn;
  if (type == 4) return kSpn;
  if (type == 5 || type == 48) return kItl;
  if (type == 11 || type == 12) return kPrt;
  return kDefault;
}

// kExact and kPattern take the same plain walk and emission; they differ in whether run lets
// opening punctuation be skipped.
enum class Mode { kExact, kPattern, kChecked, kEnds, kSplit, kMember };

// Where a walk of a variant leads.
struct Reach {
  // The trie is carried along with the node because a joint or a compound split can move the walk
  // into the trie of another first letter.
  LexiconTrie* trie;
  int32_t node;
};

// One depth-first search over a word buffer. top picks a first reading, start or member_start
// finds a node for it, and step or member_step recurses one position at a time until an empty
// reading marks the end. The path taken is not passed along: it lives in each cell's try_index and
// each reading's variant_counter, which lex_compact_codes reads at emission. Code that changes
// these during a descent changes the word that is stored.
class Search {
 public:
  // The member rules are fixed here from the current lexicon type, so the current slot must stay
  // the same for the whole search.
  Search(DecisionContext* c, WordBuffer* b, Mode m, int32_t extra, bool skip)
      : ctx_(c), s_(c->state), b_(b), mode_(m), extra_(extra), skip_(skip),
        member_(member_of(lex_current_type(c))) {}

  int32_t top(int32_t p);

 private:
  bool start(ChoiceReading& r, int32_t p, Reach* out);
  bool cont(ChoiceReading& r, LexiconTrie* t, int32_t n, int32_t q, Reach* out);
  // Here w is just handed on; in member_step it counts the words begun after a joint, which
  // member_restart limits.
  int32_t step(int32_t q, LexiconTrie* t, int32_t n, int32_t w);
  int32_t emit(LexiconTrie* t, uint16_t ends_word);

  // members
  int32_t member_step(int32_t q, LexiconTrie* t, int32_t n, int32_t w);
  int32_t member_restart(int32_t q, ChoiceReading& r, LexiconTrie* t, int32_t n, int32_t w);
  bool member_cont(ChoiceReading& r, LexiconTrie* t, int32_t n, Reach* out);
  bool member_start(ChoiceReading& r, Reach* out);
  int32_t member_walk(const LexiconTrie* t, int32_t n, const UCOD* s);
  bool handler(Handler h, bool full, ChoiceReading& r, LexiconTrie* t, int32_t n, const UCOD* v, int32_t v_index,
               Reach* out);
  bool new_word_after(ChoiceReading& r, int32_t k, const UCOD* v, int32_t v_index, Reach* out);
  int32_t possessive_end(int32_t q, ChoiceReading& r, LexiconTrie* t, uint16_t word);

  // compound modes
  int32_t walk_marking(LexiconTrie* t, int32_t n, const UCOD* s, int32_t base);
  int32_t split_at_mark(ChoiceReading& r, LexiconTrie* t, int32_t n, const UCOD* v, Reach* out);

  // Returns the variant number it spelled and leaves the counter one past it. That lets start and
  // cont resume with the next variant when called again, and is why lex_compact_codes subtracts
  // one.
  int32_t decode_next(ChoiceReading& r, UCOD* out) {
    const int32_t v = r.variant_counter;
    lex_decode(ctx_, out, &r, v);
    r.variant_counter = static_cast<uint16_t>(v + 1);
    return v;
  }
  bool more(const ChoiceReading& r) const { return r.variant_counter < r.variant_count; }
  ElementChoices& at(int32_t p) { return b_->cells[p].choices; }
  // The hyphen at position p follows another hyphen (the chosen readings).
  bool doubled_hyphen(int32_t p) {
    // Position p itself is not examined; the test is whether the reading chosen just before it is
    // a lone hyphen.
    if (p < 1) return false;
    ElementChoices& ch = at(p - 1);
    const ChoiceReading& r = ch.readings[ch.try_list[ch.try_index & 7] & 7];
    return r.code_count == 1 && r.text[0] == kHyphen;
  }
  // Marks the cell before q, whose last code completed a lexicon word even though the text may go
  // on. The flag is added, not cleared, here.
  void word_end_after(int32_t q) {
    if (q >= 1) b_->cells[q - 1].case_values_word |= case_values::kWordEndAfter;
  }

  DecisionContext* ctx_;
  DecisionState* s_;
  WordBuffer* b_;
  Mode mode_;
  int32_t extra_;
  bool skip_;
  const Member& member_;
};

// Returns how many branches led to a word, not how many candidates were stored. A negative result
// from below is a failure and ends the whole search at once.
int32_t Search::top(int32_t p) {
  if (p > b_->length) return 0;
  b_->position = static_cast<int16_t>(p);
  ElementChoices& ch = at(p);
  int32_t count = 0;
  for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts; ++ti) {
    ch.try_index = static_cast<uint16_t>(ti);
    ChoiceReading& r = chosen(ch);
    r.variant_counter = 0;
    // Each first reading begins with a fresh joint budget, so joints spent under the previous
    // reading do not limit it.
    if (mode_ == Mode::kMember) s_->joint_used = s_->joint_count = 0;
    // Skipping stops after position 3, so from position 0 up to four opening marks can be passed
    // and the word may begin at position 4 at the latest.
    if (skip_ && p <= 3 && (r.flags & rflag::kOpening) && r.lower[0]) {
      // A counter of 1 makes lex_compact_codes record variant 0, the mark as read, for the skipped
      // cell.
      r.variant_counter = 1;
      const int32_t res = top(p + 1);
      b_->position = static_cast<int16_t>(p);
      if (res < 0) return res;
      if (res > 0) ++count;
      continue;
    }
    Reach reach{};
    // The start call continues from variant_counter, so the loop runs through the variants of this
    // reading that reach a node, exploring the rest of the word below each.
    while (mode_ == Mode::kMember ? member_start(r, &reach) : start(r, p, &reach)) {
      // joint_used is cleared so the next position may take a joint; joint_count stays, since it
      // limits the whole word.
      if (mode_ == Mode::kMember) s_->joint_used = 0;
      b_->position = static_cast<int16_t>(p + 1);
      const int32_t res = mode_ == Mode::kMember ? member_step(p + 1, reach.trie, reach.node, 0)
                                                 : step(p + 1, reach.trie, reach.node, 0);
      if (res < 0) return res;
      if (res > 0) ++count;
    }
    b_->position = static_cast<int16_t>(p);
  }
  return count;
}

// Finds the next variant of a first reading that leads into the lexicon. False means the variants
// are used up or the requested inner start is not allowed.
bool Search::start(ChoiceReading& r, int32_t p, Reach* out) {
  UCOD v[kCodes];
  while (more(r)) {
    decode_next(r, v);
    // The index comes from the reading's text, not from the variant, and codes before it are
    // passed over. For "(ab" it is 1, so the walk enters the trie of a and follows b.
    int32_t i = lex_first_letter_index(ctx_, r.text);
    // A non-negative extra_ starts the word inside the reading. It needs a mark at that index
    // already in split_masks, left by an earlier search over the same reading.
    if (mode_ == Mode::kEnds && extra_ >= 0) {
      if (extra_ >= kMaskBits || !(r.split_masks[0] & (1u << extra_)) || extra_ >= slen(v)) return false;
      i = extra_;
    }
    if (i >= slen(v)) continue;
    LexiconTrie* t = trie_of(ctx_, v[i]);
    if (!t || !t->nodes) continue;
    // Both spellings of the first letter are kept on the trie because lex_emit_word needs them
    // later to decide whether a capital-only word may stand.
    t->search_word1 = static_cast<int16_t>(r.text[i]);
    t->search_word2 = static_cast<int16_t>(v[i]);
    int32_t n;
    if (mode_ == Mode::kEnds) {
      // Masks and last_node belong to the trie and outlive a walk, so stale values must go before
      // a new word is marked.
      t->masks[0] = t->masks[1] = 0;
      t->last_node = -1;
      // The node of the first letter is already node 0, so the walk begins one code later and i +
      // 1 keeps the mark bits equal to indexes in the whole reading.
      n = walk_marking(t, 0, v + i + 1, i + 1);
      // The reading keeps the marks even when the walk fails, since a failed walk is just the case
      // that a later split needs. The cell takes them only on success.
      r.split_masks[0] |= t->masks[0];
      r.split_masks[1] |= t->masks[1];
      if (n >= 0) {
        WordCell& c = b_->cells[p];
        c.split_mask_first |= t->masks[0];
        c.split_mask_second |= t->masks[1];
        t->masks[0] = t->masks[1] = 0;
      }
    } else if (mode_ == Mode::kSplit) {
      n = lex_walk_linking(ctx_, t, 0, v + i + 1);
    } else {
      n = lex_walk(t, 0, v + i + 1);
    }
    if (n >= 0) {
      *out = {t, n};
      return true;
    }
  }
  return false;
}

// The counterpart of start for later positions: it continues from node n and returns the next
// variant that reaches a node, possibly in another trie.
bool Search::cont(ChoiceReading& r, LexiconTrie* t, int32_t n, int32_t q, Reach* out) {
  UCOD v[kCodes];
  // walk_marking overwrites last_node, so the value is saved here and put back before each
  // variant; otherwise one variant would be marked from where another ended.
  const int32_t last = t->last_node;
  while (more(r)) {
    decode_next(r, v);
    int32_t reached;
    if (mode_ == Mode::kEnds) {
      t->last_node = last;
      reached = (r.flags & rflag::kLineHyphen) ? lex_walk_to_break(t, n, v) : walk_marking(t, n, v, 0);
      r.split_masks[0] |= t->masks[0];
      r.split_masks[1] |= t->masks[1];
      WordCell& c = b_->cells[q];
      c.split_mask_first |= t->masks[0];
      c.split_mask_second |= t->masks[1];
      t->masks[0] = t->masks[1] = 0;
      // A value above 1 means a bit other than bit 0 is set, so a mark lies inside the reading and
      // not just at its start.
      if (reached >= 0 && c.split_mask_first > 1) word_end_after(q);
    } else if (mode_ == Mode::kSplit) {
      // A reading that carries marks is either split or given up for this variant; there is no
      // fall back to the unsplit walk.
      if (r.split_masks[0]) {
        Reach rr{};
        if (split_at_mark(r, t, n, v, &rr) >= 0) {
          *out = rr;
          return true;
        }
        continue;
      }
      reached = (r.flags & rflag::kLineHyphen) ? lex_walk_to_break(t, n, v) : lex_walk_linking(ctx_, t, n, v);
    } else {
      reached = lex_walk(t, n, v);
    }
    if (reached >= 0) {
      *out = {t, reached};
      return true;
    }
  }
  return false;
}

int32_t Search::emit(LexiconTrie* t, uint16_t ends_word) {
  if (mode_ != Mode::kChecked) return lex_emit_word(ctx_, b_, t, ends_word);
  // Checked numbers: the candidate's readings are loaded into the cells and the text
  // must carry a valid mod-97 key.
  const int16_t position = b_->position;
  // The path is packed and then unpacked into reading_index (low three bits) and variant_number
  // (upper five), so the cells describe this candidate before its text is built.
  lex_compact_codes(b_, b_->lookup_start);
  for (int32_t p = 0; p < b_->length; ++p) {
    b_->cells[p].reading_index = static_cast<int16_t>(b_->compact_codes[p] & 7);
    b_->cells[p].variant_number = static_cast<int16_t>(b_->compact_codes[p] >> 3);
  }
  int32_t res = 0;
  // Without the option the candidate is added with no key test; with it, the text is built and
  // must pass lex_checked_number_ok first.
  if (!(s_->search_options & lexfmt::kOptChecked1)) {
    res = lex_add_candidate(ctx_, b_->compact_codes, b_->length, s_->current_lexicon | 0x80);
    // Any non-negative result becomes 1, so step counts the branch as found whatever
    // lex_add_candidate reports beyond success.
    res = res < 0 ? res : 1;
  } else {
    lex_load_variant_texts(ctx_, b_);
    wa_word_text(b_);
    if (lex_checked_number_ok(b_->word_text)) {
      res = lex_add_candidate(ctx_, b_->compact_codes, b_->length, s_->current_lexicon | 0x80);
      res = res < 0 ? res : 1;
    }
  }
  b_->position = position;
  return res;
}

// Extends a walk that has reached node n by the readings of position q. Position length is still
// valid: its empty reading is where the word can end and be emitted.
int32_t Search::step(int32_t q, LexiconTrie* t, int32_t n, int32_t w) {
  if (q > b_->length) return 0;
  // The node word is read before any deeper call, which may rewrite the trie's spare node.
  const uint16_t word = word_at(t, n);
  b_->position = static_cast<int16_t>(q + 1);
  ElementChoices& ch = at(q);
  int32_t count = 0;
  for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts; ++ti) {
    ch.try_index = static_cast<uint16_t>(ti);
    ChoiceReading& r = chosen(ch);
    if (!r.lower[0]) {
      if (ends(word)) {
        const int32_t res = emit(t, word & kEnds);
        if (res < 0) return res;
        if (res == 1) ++count;
      }
      continue;
    }
    // The word could end here although more text follows, so the cell before is marked whether or
    // not the continuation succeeds.
    if (ends(word)) word_end_after(q);
    r.variant_counter = 0;
    int32_t found = 0;
    Reach reach{};
    while (cont(r, t, n, q, &reach)) {
      const int32_t res = step(q + 1, reach.trie, reach.node, w);
      b_->position = static_cast<int16_t>(q + 1);
      if (res < 0) return res;
      if (res > 0) ++found;
    }
    // Closing punctuation is tried only when no variant of this reading continued to a word, so a
    // lexicon word that contains the mark wins. Checked numbers take no trailing marks.
    if (!found && mode_ != Mode::kChecked) {
      int32_t k = 0;
      const int32_t res = lex_trailing_punct_rule(ctx_, b_, &r, word, t, &k);
      if (res < 0) return res;
      found += k;
    }
    count += found;
  }
  return count;
}

// ---- language-group members ----

int32_t Search::member_walk(const LexiconTrie* t, int32_t n, const UCOD* s) {
  for (; *s; ++s) {
    const uint16_t w = word_at(t, n);
    // A hyphen in the string, or going on from a word that ends in an apostrophe, is refused even
    // if the trie has a matching child. Those places are left to the joint handlers.
    if ((ends(w) && code_of(w) == kApostrophe) || *s == kHyphen) return -1;
    n = lex_trie_child(t, n, *s);
    if (n < 0) return -1;
  }
  return n;
}

// The codes after index k start a new lexicon word in the trie of code k.
bool Search::new_word_after(ChoiceReading& r, int32_t k, const UCOD* v, int32_t, Reach* out) {
  // The flag blocks a second joint until the branch that set it has returned and member_restart or
  // top clears it.
  if (s_->joint_used) return false;
  LexiconTrie* nt = trie_of(ctx_, v[k]);
  if (!nt || !nt->nodes) return false;
  const int32_t m = member_walk(nt, 0, v + k + 1);
  if (m < 0) return false;
  // A variant can be longer than the text it stands for; past the end of the text the variant's
  // own code serves for both.
  nt->search_word1 = static_cast<int16_t>(k < r.code_count ? r.text[k] : v[k]);
  nt->search_word2 = static_cast<int16_t>(v[k]);
  s_->joint_used = 1;
  ++s_->joint_count;
  *out = {nt, m};
  return true;
}

// Tries one kind of joint from node n and puts the place to go on from in out. A joint that closes
// the reading gives a virtual node; one followed by more codes needs full and a new word in the
// same reading.
bool Search::handler(Handler h, bool full, ChoiceReading& r, LexiconTrie* t, int32_t n, const UCOD* v, int32_t vi,
                     Reach* out) {
  const int32_t len = slen(v);
  if (h == Handler::kBreak) {
    const int32_t m = lex_walk_to_break(t, n, v);
    if (m < 0) return false;
    *out = {t, m};
    return true;
  }
  // Walk until a code has no child (or, for the hyphen and elision, to their stops).
  int32_t k = 0, node = n;
  bool ok = false;
  if (h == Handler::kElision) {
    // Stops at the first place where the lexicon has a word ending in an apostrophe. From the node
    // of l, "'homme" stops at k = 1 if "l'" is a word, and "omme" is then walked in the trie of h.
    for (; k < len; ++k) {
      const uint16_t w = word_at(t, node);
      if (ends(w) && code_of(w) == kApostrophe) {
        ok = true;
        break;
      }
      node = lex_trie_child(t, node, v[k]);
      if (node < 0) return false;
    }
    // Reaching the end of the string means nothing follows the apostrophe, so there is no second
    // word to start.
    if (!ok || k >= len) return false;
    return new_word_after(r, k, v, vi, out);
  }
  for (; k < len; ++k) {
    // The hyphen stops the walk even where the trie has a hyphen child, so the joint takes
    // precedence over a longer entry.
    if (h == Handler::kHyphen && v[k] == kHyphen) break;
    const int32_t c = lex_trie_child(t, node, v[k]);
    if (c < 0) break;
    node = c;
  }
  // When all codes were walked there was no joint to handle.
  if (k >= len) return false;
  const uint16_t w = word_at(t, node);
  // Before a hyphen any word end will do; at other stops the word must also end in a letter, so a
  // word end on a digit or sign does not open a joint.
  if (h == Handler::kHyphen && v[k] == kHyphen) ok = ends(w);
  else ok = ends(w) && (dec_char_class(ctx_, code_of(w)) & kCcLetter);
  if (!ok) return false;
  const UCOD b = v[k];
  const bool last = k == len - 1;
  if (h == Handler::kSlash) {
    // The virtual node ends in the slash itself, which member_step recognises as a joint and may
    // follow with a new word at the next position. joint_used and joint_count are left alone.
    if (b == kSlash && last) {
      *out = {t, virtual_node(t, kSlash)};
      return true;
    }
    return full && new_word_after(r, k, v, vi, out);
  }
  const UCOD joint = h == Handler::kHyphen ? kHyphen : kApostrophe;
  if (b == joint && last) {
    // A closing hyphen or apostrophe uses up the joint of this branch and counts towards the limit
    // of two that member_step checks.
    if (s_->joint_used) return false;
    s_->joint_used = 1;
    ++s_->joint_count;
    *out = {t, virtual_node(t, joint)};
    return true;
  }
  return full && new_word_after(r, k, v, vi, out);
}

// Next variant of a later reading under the member rules. A null trie means that the position
// before ended in a joint, so the reading's first code opens a new word.
bool Search::member_cont(ChoiceReading& r, LexiconTrie* t, int32_t n, Reach* out) {
  UCOD v[kCodes];
  while (more(r)) {
    const int32_t vi = decode_next(r, v);
    if (!t) {
      LexiconTrie* nt = trie_of(ctx_, v[0]);
      if (!v[0] || !nt || !nt->nodes) continue;
      nt->search_word1 = static_cast<int16_t>(r.text[0]);
      nt->search_word2 = static_cast<int16_t>(v[0]);
      const int32_t m = member_walk(nt, 0, v + 1);
      if (m >= 0) {
        *out = {nt, m};
        return true;
      }
      continue;
    }
    // Readings flagged with a hyphen go straight to the handlers; member_walk would refuse the
    // hyphen anyway.
    if (!(r.flags & (rflag::kHyphen | rflag::kLineHyphen))) {
      const int32_t m = member_walk(t, n, v);
      if (m >= 0) {
        *out = {t, m};
        return true;
      }
    }
    Handler h = Handler::kNone;
    bool full = false;
    // The apostrophe comes first, but a member without a handler of its own passes on to the slash
    // and hyphen tests.
    if ((r.flags & rflag::kApostrophe) && member_.own != Handler::kNone) {
      h = member_.own;
      full = true;
    } else if (r.flags & rflag::kSlash) {
      h = Handler::kSlash;
      full = member_.full_slash;
    } else if (r.flags & rflag::kHyphen) {
      h = Handler::kHyphen;
      full = member_.full_hyphen;
    } else if (r.flags & rflag::kLineHyphen) {
      h = Handler::kBreak;
    }
    if (h != Handler::kNone && handler(h, full, r, t, n, v, vi, out)) return true;
  }
  return false;
}

// Like start, but when the plain walk fails the joints allowed by the member's FirstSegment are
// tried on the same variant before moving to the next.
bool Search::member_start(ChoiceReading& r, Reach* out) {
  UCOD v[kCodes];
  while (more(r)) {
    const int32_t vi = decode_next(r, v);
    const int32_t i = lex_first_letter_index(ctx_, r.text);
    if (i >= slen(v)) continue;
    LexiconTrie* t = trie_of(ctx_, v[i]);
    if (!t || !t->nodes) continue;
    t->search_word1 = static_cast<int16_t>(r.text[i]);
    t->search_word2 = static_cast<int16_t>(v[i]);
    const int32_t m = member_walk(t, 0, v + i + 1);
    if (m >= 0) {
      *out = {t, m};
      return true;
    }
    // First-segment joints, walked from the first letter's node.
    const uint32_t f = r.flags;
    // The first letter is node 0 of its trie, so the handlers receive only the codes behind it.
    const UCOD* rest = v + i + 1;
    bool taken = false;
    if (member_.first == FirstSegment::kDefault && (f & (rflag::kHyphen | rflag::kLineHyphen))) {
      taken = handler(Handler::kSlash, member_.full_slash, r, t, 0, rest, vi, out);
      if (!taken && (f & rflag::kLineHyphen)) taken = handler(Handler::kBreak, false, r, t, 0, rest, vi, out);
    } else if (member_.first == FirstSegment::kRomance) {
      if (f & rflag::kSlash) taken = handler(Handler::kSlash, true, r, t, 0, rest, vi, out);
      else if (f & rflag::kLineHyphen) taken = handler(Handler::kBreak, false, r, t, 0, rest, vi, out);
      else if (f & rflag::kApostrophe) taken = handler(Handler::kElision, true, r, t, 0, rest, vi, out);
    }
    if (taken) return true;
  }
  return false;
}

// Accepts an apostrophe word followed by s or S, optionally with a second apostrophe before it,
// then trailing punctuation alone. The word is emitted from the apostrophe's node, so the s needs
// no entry in the lexicon.
int32_t Search::possessive_end(int32_t q, ChoiceReading& r, LexiconTrie* t, uint16_t word) {
  if (!r.lower[0] || !ends(word)) return 0;
  const UCOD* x = r.text;
  if (*x == kApostrophe) ++x;
  if (*x != 's' && *x != 'S') return 0;
  for (++x; *x; ++x)
    if (!wfix_is_trailing_punct(ctx_, *x)) return 0;
  b_->position = static_cast<int16_t>(q + 1);
  // Must run before the emission: it also selects the closing readings of the remaining cells,
  // which become part of the stored candidate.
  if (!lex_rest_closing(ctx_, b_)) return 0;
  r.variant_counter = 1;
  const int32_t res = lex_emit_word(ctx_, b_, t, word & kEnds);
  if (res < 0) return res;
  // A result of 0 means the capital test refused the word; members with refused_counts still
  // report it as found.
  return res == 1 || (res == 0 && member_.refused_counts) ? 1 : 0;
}

int32_t Search::member_restart(int32_t q, ChoiceReading& r, LexiconTrie* t, int32_t n, int32_t w) {
  // member_step may call twice for one reading, first with the trie and then with null, and the
  // second pass must see the variants from the beginning.
  r.variant_counter = 0;
  if (w > 2) return 0;
  // Only a start after a joint raises w. Once it reaches 3, no further codes are walked, and the
  // word can just end or close.
  const int32_t w2 = t ? w : w + 1;
  int32_t count = 0;
  Reach reach{};
  while (member_cont(r, t, n, &reach)) {
    const int32_t res = member_step(q + 1, reach.trie, reach.node, w2);
    // The joint taken by this variant is released so that the next one may use one too.
    s_->joint_used = 0;
    b_->position = static_cast<int16_t>(q + 1);
    if (res < 0) return res;
    if (res > 0) ++count;
  }
  return count;
}

// The member version of step. Besides continuing the word it can start a new one after a joint,
// take a possessive ending, or pass over the second of two hyphens.
int32_t Search::member_step(int32_t q, LexiconTrie* t, int32_t n, int32_t w) {
  // More than two counted joints end the branch.
  if (q > b_->length || s_->joint_count > 2) return 0;
  const uint16_t word = word_at(t, n);
  const UCOD jc = code_of(word);
  // Non-zero when the node reached is a word end spelled by a joint code; a new word may then
  // begin at this position. The apostrophe counts only for members that allow it.
  const UCOD j = ends(word) && (jc == kHyphen || jc == kSlash || (jc == kApostrophe && member_.apostrophe_joint)) ? jc : 0;
  // Handlers raise the count during the descent, so it is put back before each reading and again
  // on leaving; otherwise failed branches would use up the budget of their neighbours.
  const int16_t joints = s_->joint_count;
  b_->position = static_cast<int16_t>(q + 1);
  ElementChoices& ch = at(q);
  int32_t count = 0;
  for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts; ++ti) {
    s_->joint_count = joints;
    ch.try_index = static_cast<uint16_t>(ti);
    ChoiceReading& r = chosen(ch);
    b_->position = static_cast<int16_t>(q + 1);
    if (!r.lower[0]) {
      if (ends(word)) {
        const int32_t res = lex_emit_word(ctx_, b_, t, word & kEnds);
        if (res < 0) return res;
        if (res == 1 || (res == 0 && member_.refused_counts)) ++count;
      }
      continue;
    }
    if (ends(word)) word_end_after(q);
    // After an apostrophe these members accept a possessive ending only, so neither a new word nor
    // the trailing rule is tried.
    if (j == kApostrophe && member_.possessive) {
      const int32_t res = possessive_end(q, r, t, word);
      if (res < 0) return res;
      count += res;
      continue;
    }
    // A dash typed as two hyphens between words ("software--to"): the second hyphen stays
    // on the first's joint, and a word must follow.
    if (j == kHyphen && r.code_count == 1 && r.text[0] == kHyphen && q >= 1 && q + 1 < b_->length &&
        !doubled_hyphen(q - 1)) {
      // The recursion keeps the same trie and node, so the second hyphen moves the position
      // without moving the walk. A third hyphen is refused, because doubled_hyphen then finds one
      // two cells back.
      r.variant_counter = 1;
      const int32_t res = member_step(q + 1, t, n, w);
      if (res < 0) return res;
      count += res;
      continue;
    }
    // Continuing the present word comes first, so an entry that itself contains the joint wins; a
    // new word is tried only when that finds nothing.
    int32_t res = member_restart(q, r, t, n, w);
    if (res == 0 && j) res = member_restart(q, r, nullptr, n, w);
    if (res == 0) {
      int32_t k = 0;
      b_->position = static_cast<int16_t>(q + 1);
      res = lex_trailing_punct_rule(ctx_, b_, &r, word, t, &k);
      if (res >= 0) res = k;
    }
    if (res < 0) return res;
    count += res;
  }
  s_->joint_count = joints;
  return count;
}

// ---- compound modes ----

int32_t Search::walk_marking(LexiconTrie* t, int32_t n, const UCOD* s, int32_t base) {
  // Set only for a linking letter that is the last code, where a missing child may be replaced by
  // a virtual node.
  bool linking = false;
  const int32_t len = slen(s);
  for (int32_t k = 0; k < len; ++k) {
    const int32_t i = base + k;
    const UCOD c = s[k];
    const uint16_t w = word_at(t, n);
    if (ends(w)) {
      // With type 7, "Arbeitsamt" and the word "Arbeit", the end before s sets bit 6 of the first
      // mask. As s can link after t, bit 7 is set in both masks, so "amt" may start at 7.
      set_bit(&t->masks[0], i);
      if (lex_is_linking_letter(ctx_, t->lexicon_type, code_of(w), c)) {
        // The spare node already stands for a linking letter, and a second one may not follow it.
        if (n == t->spare_index) return -1;
        if (k + 1 < len) {
          set_bit(&t->masks[0], i + 1);
          set_bit(&t->masks[1], i + 1);
        } else {
          linking = true;
        }
      }
    } else if (n == t->last_node) {
      // split_at_mark accepts a place without a word end only if both masks carry its bit, so both
      // are set here.
      set_bit(&t->masks[0], i);
      set_bit(&t->masks[1], i);
    }
    t->last_node = -1;
    const int32_t child = lex_trie_child(t, n, c);
    if (child < 0) return linking ? virtual_node(t, c) : -1;
    t->last_node = n = child;
  }
  return n;
}

// Walks v to the first usable mark and goes on in the trie of the code there. Returns 0 with the
// place in out, or -1; if the part behind that mark fails, later marks are not tried.
int32_t Search::split_at_mark(ChoiceReading& r, LexiconTrie* t, int32_t n, const UCOD* v, Reach* out) {
  const uint16_t a = r.split_masks[0], bm = r.split_masks[1];
  const int32_t len = slen(v);
  int32_t k = 0;
  for (;; ++k) {
    if (k >= len) return -1;
    const uint16_t w = word_at(t, n);
    const bool bit_a = k < kMaskBits && (a & (1u << k));
    const bool bit_b = k < kMaskBits && (bm & (1u << k));
    // A word end needs the first mask alone. Elsewhere both masks must agree, as happens behind a
    // linking letter that the trie does not continue with.
    if ((ends(w) && bit_a) || (!ends(w) && bm && bit_a && bit_b)) break;
    n = lex_trie_child(t, n, v[k]);
    if (n < 0) return -1;
  }
  LexiconTrie* nt = trie_of(ctx_, v[k]);
  if (!nt || !nt->nodes) return -1;
  nt->search_word1 = static_cast<int16_t>(k < r.code_count ? r.text[k] : v[k]);
  nt->search_word2 = static_cast<int16_t>(v[k]);
  // When the mark is at the last code, the new word has just its first letter so far, which is
  // node 0.
  if (k == len - 1) {
    *out = {nt, 0};
    return 0;
  }
  const int32_t m = lex_walk_linking(ctx_, nt, 0, v + k + 1);
  if (m < 0) return -1;
  *out = {nt, m};
  return 0;
}

int32_t run(DecisionContext* ctx, WordBuffer* b, int32_t start, Mode m, int32_t extra, bool skip) {
  // A missing context, state, buffer or lexicon, or a start outside 0 to length, gives 0, the same
  // as finding nothing.
  if (!ctx || !ctx->state || !b || !lex_current_slot(ctx) || start < 0 || start > b->length) return 0;
  Search s(ctx, b, m, extra, skip);
  const int16_t position = b->position;
  const int32_t r = s.top(start);
  // Only the position is restored. try_index, the variant counters and the split masks keep what
  // the search left in them.
  b->position = position;
  return r;
}

}  // namespace

int32_t lex_walk(const LexiconTrie* t, int32_t n, const UCOD* s) {
  // An empty string returns n unchanged, and a negative n passes straight through, so calls can be
  // chained without a test between them.
  for (; n >= 0 && *s; ++s) n = lex_trie_child(t, n, *s);
  return n;
}

// 1 when the string exactly as spelled is a word, capital-only ends included. No variants, case
// changes or linking letters are tried.
int32_t lex_exact_word(DecisionContext* ctx, const UCOD* s) {
  if (!ctx || !ctx->state || !s || !s[0]) return 0;
  const LexiconTrie* t = trie_of(ctx, s[0]);
  if (!t || !t->nodes) return 0;
  const int32_t n = lex_walk(t, 0, s + 1);
  return n >= 0 && ends(word_at(t, n)) ? 1 : 0;
}

bool lex_known_word(DecisionContext* ctx, const UCOD* s) {
  if (!ctx || !ctx->state) return false;
  DecisionState* st = ctx->state;
  // The lookups go through the current lexicon, so it is switched for each try and must be put
  // back; the loop also steps it once more after a hit.
  const int32_t saved = st->current_lexicon;
  bool known = false;
  for (st->current_lexicon = 0; !known && st->current_lexicon < st->lexicon_count; ++st->current_lexicon)
    known = lex_exact_word(ctx, s) == 1;
  st->current_lexicon = saved;
  return known;
}

namespace {

// Depth-first over the letter children of `node`: at each depth from 1 to `left` the suffix
// is walked, and a word end after it adds the letters taken so far.
void gap_walk(DecisionContext* ctx, const LexiconTrie* t, int32_t node, const UCOD* suffix, int32_t left,
              std::vector<UCOD>* taken, std::vector<std::vector<UCOD>>* out, size_t limit) {
  const uint16_t* n = t->nodes;
  // A node with a child count has that many entries behind it; a count of zero means that the list
  // runs to a zero entry.
  const int32_t count = (n[node] & lexfmt::kCountMask) >> lexfmt::kCountShift;
  const int32_t top = t->spare_index + 2;
  for (int32_t k = node + 1; k < top && (count ? k <= node + count : n[k] != 0) && out->size() < limit; ++k) {
    const int32_t child = n[k];
    // An entry that points past the spare node's two cells is not followed, which keeps the walk
    // inside the node array.
    if (child >= top) continue;
    const UCOD c = code_of(n[child]);
    // Only letters may fill the gap, so joints and signs in the trie end that path.
    if (!(dec_char_class(ctx, c) & (kCcLower | kCcUpper))) continue;
    taken->push_back(c);
    // The suffix is tried at each depth before going deeper, so shorter fills on a path are
    // recorded before longer ones. Equal fills from other lexicons are dropped by the search in
    // out.
    const int32_t m = lex_walk(t, child, suffix);
    if (m >= 0 && ends(word_at(t, m)) &&
        std::find(out->begin(), out->end(), *taken) == out->end())
      out->push_back(*taken);
    if (left > 1) gap_walk(ctx, t, child, suffix, left - 1, taken, out, limit);
    taken->pop_back();
  }
}

}  // namespace

// Collects the letter strings of 1 to max_gap codes that make a word between prefix and suffix.
// The suffix may be empty, the prefix may not; limit holds over all lexicons together.
std::vector<std::vector<UCOD>> lex_gap_fills(DecisionContext* ctx, const UCOD* prefix, const UCOD* suffix,
                                              int32_t max_gap, size_t limit) {
  std::vector<std::vector<UCOD>> out;
  if (!ctx || !ctx->state || !prefix || !prefix[0] || !suffix || max_gap < 1) return out;
  DecisionState* st = ctx->state;
  const int32_t saved = st->current_lexicon;
  std::vector<UCOD> taken;
  // The compound pass runs only if no lexicon gave a fill for a whole word.
  for (int32_t pass = 0; pass < 2 && out.empty(); ++pass) {
    for (st->current_lexicon = 0; st->current_lexicon < st->lexicon_count; ++st->current_lexicon) {
      const LexiconTrie* t = trie_of(ctx, prefix[0]);
      const LexiconSlot* slot = lex_current_slot(ctx);
      if (!t || !t->nodes || !slot) continue;
      const int32_t n = lex_walk(t, 0, prefix + 1);
      if (n < 0) continue;
      if (pass == 0) {
        gap_walk(ctx, t, n, suffix, max_gap, &taken, &out, limit);
        continue;
      }
      // A compound: the fill ends a first part before a lexicon word of three letters or more,
      // or before a linking letter and such a word ("Ko?gurationsliste": -s- and "liste").
      if (!slot->compound) continue;
      const int32_t len = slen(suffix);
      // Starting at len - 3 keeps the last part at three letters or more; a shorter suffix skips
      // the loop. At k = 0 the head is empty and the fill itself ends the first part.
      for (int32_t k = len - 3; k >= 0; --k) {
        const bool whole = lex_exact_word(ctx, suffix + k) == 1;
        // For "gurationsliste", k = 8 is the s after n and "liste" starts at 9, so the head
        // becomes "guration" and the fill "nfi" completes "Konfiguration".
        const bool linked = k > 0 && k + 4 <= len &&
                            lex_is_linking_letter(ctx, lex_current_type(ctx), suffix[k - 1], suffix[k]) &&
                            lex_exact_word(ctx, suffix + k + 1) == 1;
        if (!whole && !linked) continue;
        std::vector<UCOD> head(suffix, suffix + k);
        // gap_walk reads the suffix up to a zero code, which the copied range does not have.
        head.push_back(0);
        gap_walk(ctx, t, n, head.data(), max_gap, &taken, &out, limit);
      }
    }
  }
  st->current_lexicon = saved;
  return out;
}

// Returns the node reached just before the break code and ignores what follows it. A string with
// no break gives -1, even if all its codes were walked.
int32_t lex_walk_to_break(const LexiconTrie* t, int32_t n, const UCOD* s) {
  for (; *s; ++s) {
    if (*s == kBreak) return n;
    n = lex_trie_child(t, n, *s);
    if (n < 0) return -1;
  }
  return -1;
}

// x is the code that ends the first part and c the candidate link after it. With type 7, s after t
// links but s after s does not; types not listed have no linking letters.
int32_t lex_is_linking_letter(DecisionContext* ctx, int32_t type, UCOD x, UCOD c) {
  const bool s_or_x = x == 's' || x == 'x';
  switch (type) {
    case 2: return c == 's' && x != 's';
    case 7: return (c == 's' || (dec_char_class(ctx, c) & kCcVowel)) && !s_or_x;
    case 8:
    case 9:
    case 50: return (c == 's' || c == 'e') && !s_or_x;
    case 29: return c == 'n' && !s_or_x;
    case 10:
    case 41: return c == 's';
    default: return 0;
  }
}

// As walk_marking but without recording marks. A linking letter with no child is bridged only as
// the last code; inside the string it must exist in the trie.
int32_t lex_walk_linking(DecisionContext* ctx, LexiconTrie* t, int32_t n, const UCOD* s) {
  bool linking = false;
  for (; *s; ++s) {
    const uint16_t w = word_at(t, n);
    if (ends(w) && lex_is_linking_letter(ctx, t->lexicon_type, code_of(w), *s)) {
      if (n == t->spare_index) return -1;
      if (!s[1]) linking = true;
    }
    const int32_t child = lex_trie_child(t, n, *s);
    if (child < 0) return linking ? virtual_node(t, *s) : -1;
    n = child;
  }
  return n;
}

int32_t lex_search_exact(DecisionContext* ctx, WordBuffer* b, int32_t start, int32_t extra) {
  // Opening punctuation is skipped only when extra is 0.
  return run(ctx, b, start, Mode::kExact, 0, extra == 0);
}
int32_t lex_search_pattern(DecisionContext* ctx, WordBuffer* b, int32_t start) {
  return run(ctx, b, start, Mode::kPattern, 0, false);
}
int32_t lex_search_checked(DecisionContext* ctx, WordBuffer* b, int32_t start) {
  return run(ctx, b, start, Mode::kChecked, 0, false);
}
int32_t lex_search_compound_ends(DecisionContext* ctx, WordBuffer* b, int32_t start, int32_t extra) {
  // A negative extra starts at the first letter; otherwise it is the index inside the first
  // reading at which the word begins.
  return run(ctx, b, start, Mode::kEnds, extra, true);
}
int32_t lex_search_split_rest(DecisionContext* ctx, WordBuffer* b, int32_t start) {
  // Splits where the readings' split_masks allow it, and in this search those marks are set by
  // lex_search_compound_ends, so that has to run first on the same buffer.
  return run(ctx, b, start, Mode::kSplit, 0, true);
}
int32_t lex_search_family(DecisionContext* ctx, WordBuffer* b, int32_t start) {
  return run(ctx, b, start, Mode::kMember, 0, true);
}

// The text must be 13 digits and a two-place key equal to 97 minus the number modulo 97. For
// 1000000000000 the remainder is 50, so the key is 47 and "100000000000047" passes.
int32_t lex_checked_number_ok(const UCOD* text) {
  if (!text) return 0;
  char c[16];
  int32_t n = 0;
  // Up to 16 codes are copied, one more than needed, so a longer text ends with n = 16 and is
  // refused.
  for (; text[n] && n < 16; ++n) c[n] = static_cast<char>(text[n] & 0xFF);
  if (n != 15) return 0;
  // A leading zero of the key is treated like a blank, so " 7" and "07" both read as 7.
  if (c[13] == '0') c[13] = ' ';
  int32_t i = 13, key = 0;
  while (i < 15 && c[i] == ' ') ++i;
  for (; i < 15 && c[i] >= '0' && c[i] <= '9'; ++i) key = key * 10 + (c[i] - '0');
  uint64_t number = 0;
  for (int32_t k = 0; k < 13 && c[k] >= '0' && c[k] <= '9'; ++k) number = number * 10 + static_cast<uint64_t>(c[k] - '0');
  return key == 97 - static_cast<int32_t>(number % 97) ? 1 : 0;
}

// Packs the path chosen in the cells into one byte per position. Cells before start are left as
// they are.
void lex_compact_codes(WordBuffer* b, int32_t start) {
  for (int32_t p = start < 0 ? 0 : start; p < b->length && p < kWordCells; ++p) {
    ElementChoices& ch = b->cells[p].choices;
    const int32_t ri = ch.try_list[ch.try_index & 7] & 7;
    const int32_t counter = ch.readings[ri].variant_counter;
    // The counter is one past the variant in use, and 0 means that none was decoded. Reading 2
    // with counter 6 is variant 5 and gives 2 | 5 << 3 = 42.
    b->compact_codes[p] = static_cast<uint8_t>(ri | (((counter ? counter - 1 : 0) & 0x1F) << 3));
  }
}

// Stores the current path as a candidate. Returns 1 when it was added, 0 when the capital test
// refuses it, and a negative value on failure.
int32_t lex_emit_word(DecisionContext* ctx, WordBuffer* b, const LexiconTrie* t, uint16_t marks) {
  DecisionState* s = ctx->state;
  const LexiconSlot* slot = lex_current_slot(ctx);
  // The test applies to words that end only as capitalised ones. In a compound lexicon it is
  // dropped past position 3, where the part found may stand inside a longer word.
  if ((marks & lexfmt::kEndCapital) && !(marks & lexfmt::kEnd) && (!slot || !slot->compound || b->position <= 3)) {
    const UCOD c = static_cast<UCOD>(t->search_word1), first = static_cast<UCOD>(t->search_word2);
    const uint16_t cls = dec_char_class(ctx, c);
    bool pass = false;
    if (!(cls & kCcLetter)) pass = true;
    else if (c == 1) pass = first == 'i';
    else if (cls & kCcUpper) pass = true;
    else {
      // The letter was read as lower case, so its shape decides: one flagged as like its capital
      // passes, and certain other shapes pass if the twin code exists and is allowed.
      uint16_t w = static_cast<uint16_t>(dec_code_flags(ctx, c) & ~kShapeHasBase);
      // Outside these two code ranges the capital-like flag is not relied on, so such letters have
      // to pass by their twin.
      if (!(c <= 383 || (c >= 1025 && c <= 1119))) w = static_cast<uint16_t>(w & ~kShapeCapLike);
      const UCOD twin = dec_twin(ctx, c);
      if (w == kShapeCapLike) pass = true;
      else if ((w == kShapeBelow || w == kShapeCapDescender || w == kShapeDescender) && twin && dec_allowed(ctx, twin))
        pass = true;
    }
    if (!pass) return 0;
  }
  lex_compact_codes(b, b->lookup_start);
  const int32_t r = lex_add_candidate(ctx, b->compact_codes, b->length, (s->current_lexicon & 0x7F) | 0x80);
  return r < 0 ? r : 1;
}

// 1 when each cell from the current position through the end has an empty or closing reading. It
// also selects those readings, and cells already passed stay changed if a later one fails.
int32_t lex_rest_closing(DecisionContext* ctx, WordBuffer* b) {
  for (int32_t p = b->position; p <= b->length; ++p) {
    ElementChoices& ch = b->cells[p].choices;
    bool ok = false;
    for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts && !ok; ++ti) {
      ChoiceReading& r = ch.readings[ch.try_list[ti] & 7];
      if (!r.lower[0] || (r.flags & (rflag::kClosing | rflag::kClosingUsed))) {
        ok = true;
        ch.try_index = static_cast<uint16_t>(ti);
        // Selects variant 0, the mark as read, for lex_compact_codes.
        if (r.lower[0]) r.variant_counter = 1;
      }
    }
    if (!ok) return 0;
  }
  (void)ctx;
  return 1;
}

// Ends the word in front of closing punctuation and emits it if nothing but closing marks follows.
// The counter rises only for a stored word, while a refused one returns 0.
int32_t lex_trailing_punct_rule(DecisionContext* ctx, WordBuffer* b, ChoiceReading* r, uint16_t node_word,
                                const LexiconTrie* t, int32_t* counter) {
  if (!r->lower[0] || !ends(node_word) || !(r->flags & (rflag::kClosing | rflag::kClosingUsed))) return 0;
  if (b->position > ctx->state->lookup_length) return 0;
  if (!lex_rest_closing(ctx, b)) return 0;
  r->variant_counter = 1;
  // The used flag is accepted by the same tests as the original one, so the reading can serve the
  // rule again on another path.
  if (r->flags & rflag::kClosing) r->flags = (r->flags & ~rflag::kClosing) | rflag::kClosingUsed;
  const int32_t res = lex_emit_word(ctx, b, t, node_word & kEnds);
  if (res < 0) return res;
  if (res == 1 && counter) ++*counter;
  return res;
}
