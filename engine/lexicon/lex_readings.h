// Readings of an element for the lexicon search: one ChoiceReading per alternative, with
// its text, lower-case, folded and lexicon-script forms, per-code variant counts and test
// flags, and the order in which the search tries them. A reading stands for several
// spellings: each code may have variants (look-alikes of the decision data, accented or
// case forms that the lexicon type adds), and a variant number is a mixed-radix number over
// the per-code counts that the slot's decoder spells back as a code string.
//
// Variant counts are capped at 32 per reading: the compact candidate code keeps a
// variant in five bits, and the product of the per-code counts would otherwise wrap at 16
// bits (German umlaut readings grow as 5^n). Variant 0 is always the reading itself, so
// the cap only leaves out the rarest spellings.
#pragma once
#include <cstdint>

#include "engine/decision/el_access.h"
#include "engine/lexformat/lex_slots.h"

constexpr int32_t kLexMaxVariants = 32;  // variants tried per reading (five bits of a compact code)

// Reading flags.
namespace rflag {
constexpr uint32_t kOpening = 0x0004;       // every code is opening punctuation
constexpr uint32_t kClosing = 0x0008;       // every code is closing punctuation
constexpr uint32_t kClosingUsed = 0x0010;   // closing punctuation taken by the trailing rule
constexpr uint32_t kApostrophe = 0x0020;    // exactly one apostrophe
constexpr uint32_t kSlash = 0x0040;         // exactly one '/'
constexpr uint32_t kHyphen = 0x0080;        // exactly one '-'
constexpr uint32_t kLineHyphen = 0x0100;    // two or more codes ending in '-'
constexpr uint32_t kJoints = 0x01C0;
constexpr uint32_t kPlainSign = 0x0200;     // passes the plain-sign test with variants
constexpr uint32_t kSignsOnly = 0x0400;
constexpr uint32_t kRoman = 0x0800;
constexpr uint32_t kEndsHyphen = 0x1000;
constexpr uint32_t kEndsPunct = 0x2000;
constexpr uint32_t kStroke = 0x4000;
constexpr uint32_t kPairsPlausible = 0x8000;
constexpr uint32_t kLexVote = 0x10000;
constexpr uint32_t kLexVoteBlock = 0x20000;
constexpr uint32_t kHasStroke = 0x40000;
constexpr uint32_t kSignVote = 0x80000;
constexpr uint32_t kSignVoteBlock = 0x100000;
constexpr uint32_t kNoScript = 0x200000;
constexpr uint32_t kAtSign = 0x2000000;
constexpr uint32_t kVoteMarks = 0x1B0000;
}  // namespace rflag

// Record flags of an ElementChoices.
constexpr uint32_t kChoicesEndHyphen = 0x01, kChoicesCaseTwin = 0x02, kChoicesCut = 0x04;

struct DecisionContext;
struct LexiconTrie;

// The current lexicon slot of the state (null when none is attached).
LexiconSlot* lex_current_slot(DecisionContext* ctx);
// Lexicon type of the current slot (-1 when none).
int32_t lex_current_type(DecisionContext* ctx);

// Fills the element's record at page start / for one prepared position.
void lex_element_choices(DecisionContext* ctx, uint8_t* element, ElementChoices* record);
void lex_position_from_element(DecisionContext* ctx, uint8_t* element, ElementChoices* record);
// Fills reading `index` of the record from a text (at most 15 codes are taken).
void lex_fill_reading(DecisionContext* ctx, const UCOD* text, ElementChoices* record, int32_t index);

// Variants the current lexicon tries for a code (at least 1); the counter (may be null) is
// incremented when there are more than one.
int32_t lex_variant_count(DecisionContext* ctx, UCOD c, int32_t* counter);
UCOD lex_variant_code(DecisionContext* ctx, UCOD c, int32_t k);
// As lex_variant_code with the rules of the state's language number (7, 18, 20 only).
UCOD lex_variant_code_by_language(DecisionContext* ctx, UCOD c, int32_t k);
// Variant k of the code's decision-data entry, without lexicon-type rules.
UCOD lex_nth_variant(DecisionContext* ctx, UCOD c, int32_t k);
// Variant k of a code as a found word spells it on the page: where the current lexicon's
// type gives the code a marked letter of its own base (the German umlaut variant ä of a),
// that letter in the code's case; otherwise lex_nth_variant.
UCOD lex_form_variant(DecisionContext* ctx, UCOD c, int32_t k);

// Slot decoders: the spelling of the reading's variant number `v` (its counter when -1).
void lex_decode_plain(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t v = -1);
void lex_decode_greek(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t v = -1);
void lex_decode_cyrillic(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t v = -1);
// The current slot's decoder.
void lex_decode(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t v);
// The spelling for callers outside the search: mode 1 by lex_nth_variant; other modes with
// bit 0 or 1 through Cyrillic look-alikes; any other mode writes nothing (0 returned).
int32_t lex_decode_candidate(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t mode);

// The child of `node` whose code is `code`, or -1; code 0 gives the node itself.
int32_t lex_trie_child(const LexiconTrie* trie, int32_t node, UCOD code);
// Index of the first letter; 0 when a digit comes first, no letter is found, or the
// string has one code.
int32_t lex_first_letter_index(DecisionContext* ctx, const UCOD* s);
// The string's length when none of its codes is a letter or digit, else 0.
int32_t lex_nonalnum_length(DecisionContext* ctx, const UCOD* s);
// The plain-sign test of a string (digits, signs, brackets, 'O'/'o' when '0' is allowed);
// with variants a code passes when one of its first six listed variants passes.
int32_t lex_plain_sign(DecisionContext* ctx, const UCOD* s, int32_t with_variants);
// 1 when the attached lexicon reads umlauts as vowel variants.
int32_t lex_umlaut_variants(DecisionContext* ctx);
