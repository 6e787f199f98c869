// The decision stage's shared state: the store of loaded languages, the context that names
// one language (first argument of nearly every routine of the lexicon and word-correction
// subsystems), and the DecisionState block that holds the language's decision data, its
// options, the run settings of the control operations and the page run's work members.
//
// One header settles the names the engine frame and the decision stage use for the same
// things: the host service table is `DecisionIo` (also spelled `DecisionIoTable`);
// `dec_control` (engine/pagerun/dec_control.h) takes (context, op, value, 0); the learn
// callback and the learning accessors receive the context; a language is named by its index
// in the decision data's language table (the "language number" of the engine, 0-511).
//
// Memory: the store and its slot table stay locked for the store's life, so the contexts
// the engine keeps are stable addresses. The DecisionState is a movable block: a routine
// that gets a context locks it (dec_state_lock), works through ctx->state and unlocks.
// The state's tables are locked between control operations 1 and 2 (and by the loader
// and dec_tables_lock while they work); the table pointers are valid only then.
#pragma once
#include <cstdint>

#include "engine/base/err.h"
#include "engine/decision/decision_store.h"
#include "engine/lexformat/lex_slots.h"

typedef DecisionIo DecisionIoTable;

// ---- option word `options` ----
constexpr uint16_t kDecOptElementTexts = 0x0001;  // write element texts only, no word correction
constexpr uint16_t kDecOptPairTable = 0x0002;     // lexicon pair table present
constexpr uint16_t kDecOptNgrams = 0x0004;        // letter-pair and triple statistics present
constexpr uint16_t kDecOptRecheck = 0x0010;       // line pass runs the word re-check
constexpr uint16_t kDecOpt0020 = 0x0020;          // read by word analysis
constexpr uint16_t kDecOptWordClass = 0x0100;     // word class values, page word loop
constexpr uint16_t kDecOptCase = 0x0200;          // case and script decisions
constexpr uint16_t kDecOptWordRules = 0x0400;     // word correction rules run
constexpr uint16_t kDecOptNoOwnLexicon = 0x2000;  // only the fallback lexicon (checking off)
constexpr uint16_t kDecOptLexicon = 0x8000;       // a word lexicon is attached
constexpr uint16_t kDecOptionsAtLoad = 0x0332;

// ---- sizes ----
constexpr int32_t kDecSlots = 8;
constexpr int32_t kDecCodes = 1280;          // codes of every per-code table
constexpr int32_t kDecLanguages = 512;       // entries of the language tables
constexpr int32_t kDecParams = 32;           // entries of a parameter block
constexpr int32_t kDecAltRows = 10;          // rows of the alternative-set table
constexpr int32_t kDecAltListCodes = 6;      // codes of one alternative-set list
constexpr int32_t kDecMaxLexicons = 7;
constexpr int32_t kDecAllowedListMax = 32;   // codes of the AllowedCodeList
constexpr int32_t kDecAllowedListRoom = 256;
constexpr int32_t kDecSizeRow = 1280;        // bytes of one size-table row
constexpr int32_t kDecSizeGroup = 2560;      // H and W rows of one classifier group

// Error reports of the decision stage (module 0x1000): errors and warnings.
inline int32_t dec_err(int32_t code) { return err_report(kModDecision, kSevError, code); }
inline int32_t dec_warn(int32_t code) { return err_report(kModDecision, 0, code); }
// Reports the error and gives -1.
inline int32_t dec_fail(int32_t code) {
  dec_err(code);
  return -1;
}

// ---- the character tables of the decision data (one block) ----
struct CharTables {
  UCOD lower[2 * kDecCodes];      // lower-case partner (self when none); 0-1279 filled
  UCOD upper[2 * kDecCodes];      // upper-case partner (self when none)
  uint16_t cls[2 * kDecCodes];    // class flags kCc*
  uint8_t byte_code[kDecCodes];   // 8-bit code per code, 255 none (not read here)
  uint8_t pair_a[kDecCodes];      // pair (height) class A, low 4 bits
  uint8_t pair_b[kDecCodes];      // pair (height) class B, low 4 bits
  UCOD twin[kDecCodes];           // same-shape twin, 0 none
  UCOD base[kDecCodes];           // base letter, 0 none
  UCOD from_byte[256];            // UCOD per 8-bit code (not read here)
  uint8_t pair_test[kDecCodes];   // bit 0x01: fails the pair test
};

// Class flags (CharTables::cls).
constexpr uint16_t kCcOther = 0x01, kCcPunct = 0x02, kCcLower = 0x04, kCcUpper = 0x08, kCcStroke = 0x10,
                   kCcDigit = 0x20, kCcConsonant = 0x40, kCcVowel = 0x80;
constexpr uint16_t kCcLetter = kCcLower | kCcUpper | kCcStroke;

// Shape-class word (code_flags).
constexpr uint16_t kShapeMark = 0x0001, kShapeTallSign = 0x0002, kShapeMiddleSign = 0x0004,
                   kShapeFullHeight = 0x0008, kShapeXHeight = 0x0010, kShapeCapLike = 0x0020,
                   kShapeAscender = 0x0040, kShapeCapDescender = 0x0080, kShapeDescender = 0x0100,
                   kShapeBelow = 0x0200, kShapeQuote = 0x0400, kShapePeriod = 0x0800, kShapeHasBase = 0x1000;

// The alternative-set table, converted: rows of look-alike groups and which lists of each
// row the run's character set allows (recomputed by control operation 7).
struct AltSetTable {
  uint16_t row_count;                 // R
  uint16_t active_count;              // rows with bit 15 in their head
  uint16_t heads[kDecAltRows];        // bit 15 active, low 4 bits kind
  UCOD lists[3][kDecAltRows][kDecAltListCodes];
  uint8_t list_flags[3][kDecAltRows];  // 1 when that list of the row is allowed
};

// One letter-pair record of the language's lexicon file.
struct LexiconPair {
  UCOD first;
  UCOD second;
  uint8_t score1;
  uint8_t score2;
};

struct PageWordRecord;
struct PageZoneRecord;
struct ElementStats;
struct ElementCounts;
struct ElementChoices;
struct WordBuffer;

// A page buffer: a cell and its pointer while locked.
struct DecBlock {
  MemCell cell;
  void* ptr;
};

// One language's state. Members are grouped by who sets them; other subsystems add
// theirs in the marked sections.
struct DecisionState {
  // -- page records and page run (dec_page.cpp, engine/pagerun/page_run.cpp) --
  uint16_t word_capacity;             // PageWordRecord capacity (2048 steps)
  uint16_t word_count;                // PageWordRecords of the page
  int32_t slot_number;
  int32_t active;                     // 1 between operations 1 and 2
  DecBlock words;                     // PageWordRecord array
  DecBlock page_buffers[8];           // only while kDecOptLexicon is clear
  DecBlock word_buffers[4];           // WordBuffers; the fourth only while kDecOptLexicon is clear
  int32_t pass_pair[2];               // zero-filled per page, for the word passes
  int32_t pass_triple[3];
  DecBlock allowed_list_buffer;       // AllowedCodeList: 256 u16
  int32_t allowed_list_count;
  DecBlock element_stats;             // ElementStats per element
  DecBlock element_counts;            // ElementCounts per element
  DecBlock element_choices;           // ElementChoices per element
  int32_t element_rows;               // rows of the three tables
  DecBlock subword_lists;             // sub-word list table
  int32_t subword_capacity;
  int32_t subword_count;
  MemCell zone_head_cell;             // first PageZoneRecord
  PageZoneRecord* zone_head;
  int32_t progress_step;
  uint16_t progress_total;
  uint16_t page_word_count;           // words read from the stream (kept to the next page)
  uint16_t* stream_words;             // input ResultStream while locked
  int32_t marked_code_count;          // codes marked by the page passes
  int32_t inserted_code_count;        // codes inserted by word analysis
  int32_t flag10_pass_count;          // page-pass counter of words with flags C 0x10
  int32_t all_letters_switch;         // el_cur_text rebuilds letters only (word re-check)
  int32_t current_word_buffer;        // index into word_buffers

  // -- decision data (dec_data.cpp) --
  uint16_t param_block_b[kDecParams];
  uint16_t param_block_a[kDecParams];
  uint16_t language_numbers[kDecLanguages];
  char language_codes[kDecLanguages][4];
  MemCell code_flags_cell;
  uint16_t* code_flags;
  MemCell tables_cell;
  CharTables* tables;
  MemCell alt_sets_cell;
  AltSetTable* alt_sets;
  MemCell variant_index2_cell;
  uint16_t* variant_index2;
  MemCell variant_index_cell;
  uint16_t* variant_index;
  MemCell variant_items_cell;
  uint16_t* variant_items;
  int32_t variant_item_count;         // N
  UCOD stroke_variant_codes[2];
  MemCell allowed_cell;
  uint8_t* allowed;                   // 1280 bytes, non-zero allowed
  int32_t tables_locked;              // lock depth of the tables

  // -- control operations (dec_store.cpp) --
  uint16_t options;
  int16_t learning;
  int16_t language_index;
  int16_t language_number;            // language_numbers[language_index]
  int16_t restrict_options;
  int16_t stored_value_9;
  int16_t stored_value_11;            // 319 at load
  intptr_t input_stream;              // MemCell* of the input ResultStream
  intptr_t output_stream;             // MemCell* of the output ResultStream
  intptr_t classifier_data;
  intptr_t engine_instance;
  int16_t field_mode;
  int16_t output_detail;
  int16_t output_geometry;
  int16_t field_mode_by_engine;
  int32_t asian_language_type;
  MemCell pair_cell;                  // lexicon pair table
  LexiconPair* pairs;
  int32_t pair_count;
  int32_t size_group_count;           // classifier language groups, 0 none
  DecBlock size_tables[2];            // n x 2560 bytes each
  int32_t candidate_limits[7][2];     // (0, 255) at load, read by the candidate choice
  int32_t cand_pass_counter;          // -1 per page
  int32_t cand_pass_value;            // -1 per page
  int32_t undo_depth;                 // learning
  int32_t match_weight_high;          // lexicon match weights of the zone reader (255, 0)
  int32_t match_weight_low;

  // -- lexicons (set by the lexicon loader) --
  int32_t lexicon_count;
  int32_t current_lexicon;
  int32_t greek_lexicon;
  int32_t cyrillic_lexicon;
  uint16_t search_options;            // of the attached lexicon; 0x01 builds the AllowedCodeList
  LexiconSet lexicons;                // slots, triple tables, word scores, decipher state
  // CandidateWordList: entries [n][lexicon byte][n compact codes] (lex_verify.cpp)
  DecBlock candidates;
  int32_t candidate_capacity;
  int32_t candidate_length;
  uint16_t candidate_count;
  int16_t candidate_overflow;
  int16_t candidate_unlimited;
  uint16_t largest_form_count;        // most stored forms of one word record of the page
  // Joints of the language-group search: one taken inside the current reading's walk, and
  // the number taken on the current path (lex_search.cpp).
  int16_t joint_used;
  int16_t joint_count;
  int32_t lookup_length;              // word length of the lookup (trailing-punctuation rule)
  // Collected stored forms of one word (10-byte CollectedForm records, lex_forms.cpp).
  DecBlock form_list;
  int32_t form_capacity;
  int32_t form_count;
  int32_t form_run_count;             // run count of the form applied last (lex_pick_form)

  // -- word correction --
  DecBlock spare_word_buffers[2];     // spare copies of a WordBuffer (wa_buffer_save)
  uint16_t page_class_threshold;      // word class histogram: threshold kept from page to page
  uint16_t page_class_off;            // 255: no class marking
  int32_t page_value_mean;            // mean and spread of the page's word class values
  int32_t page_value_spread;
  int32_t resegment_tries;            // split tries of the current word (all its parts)
  DecBlock split_buffers[8];          // word buffers of the split checks, one per depth
  int32_t split_depth;                // split checks under way (the buffer in use)

  // -- interactive learning (learn.cpp) --
  uint16_t learn_range[2];            // log range of the current word: start, end
  DecBlock learn_work;                // work area held while learning is open
  WordBuffer* learn_buffer;           // the word the host is shown (the page loop's buffer)
};

struct DecisionContext {
  DecisionStore* store;  // null: the slot is free
  DecisionState* state;  // valid between dec_state_lock and dec_state_unlock
  MemCell state_cell;
  int32_t lock_depth;
};

struct DecisionSlotTable {
  int32_t active_slot;  // -1 until a language is activated
  int32_t search;       // position while a free slot is sought
  DecisionContext slots[kDecSlots];
};

struct DecisionStore {
  MemCell cell;                  // this block (locked for the store's life)
  DecisionIo io;                 // the instance's services
  ProgressCallback progress;     // control operation 14
  LearnCallback learn;           // control operation 13
  MemCell slot_cell;             // the slot table (locked for the store's life)
  DecisionSlotTable* slot_table;
};

// Locks the context's state (nested locks count) and sets ctx->state; null when the context
// is null or free.
DecisionState* dec_state_lock(DecisionContext* ctx);
void dec_state_unlock(DecisionContext* ctx);
// Locks / unlocks the state's tables (nested; control operation 1 holds one lock).
int32_t dec_tables_lock(DecisionContext* ctx);
void dec_tables_unlock(DecisionContext* ctx);

// Scoped lock of the state and its tables, for routines reached from outside a run.
class DecStateScope {
 public:
  explicit DecStateScope(DecisionContext* ctx) : ctx_(ctx), s_(dec_state_lock(ctx)) {
    if (s_ && dec_tables_lock(ctx_) != 0) {
      dec_state_unlock(ctx_);
      s_ = nullptr;
    }
  }
  ~DecStateScope() {
    if (s_) {
      dec_tables_unlock(ctx_);
      dec_state_unlock(ctx_);
    }
  }
  DecStateScope(const DecStateScope&) = delete;
  DecStateScope& operator=(const DecStateScope&) = delete;
  DecisionState* state() const { return s_; }

 private:
  DecisionContext* ctx_;
  DecisionState* s_;
};

// The store's services of a context (allocation, files, callbacks).
inline const DecisionIo* dec_io(const DecisionContext* ctx) { return &ctx->store->io; }
// Allocates a zero-filled block into b and locks it; 0 or -1 (nothing kept).
int32_t dec_block_alloc(const DecisionContext* ctx, DecBlock* b, int32_t bytes);
// Unlocks and frees a block made by dec_block_alloc; nothing for an empty one.
void dec_block_free(const DecisionContext* ctx, DecBlock* b);

// ---- the entry operations beyond decision_store.h ----
// The control operations of dec_control and dec_store_control and the value each takes.
enum DecControlOp : int32_t {
  kDecActivate = 1,         // locks the state and its tables for a page (value 0)
  kDecDeactivate = 2,       // unlocks them (value 0)
  kDecRunPage = 3,          // the page run (value 0)
  kDecInputStream = 4,      // the cell of the input result stream
  kDecOutputStream = 5,     // the cell of the output stream
  kDecClassifierData = 6,   // the run's classifier data; builds the size tables
  kDecAllowedChars = 7,     // the character filter (null: every character)
  kDecEngine = 8,           // the engine instance
  kDecDecisionValue = 9,    // the instance's decision value
  kDecLearning = 10,        // the learning switch
  kDecValue11 = 11,         // kept in the state
  kDecRestrictOptions = 12, // non-zero: no case correction
  kDecLearnCallback = 13,   // the learn callback
  kDecProgress = 14,        // the progress callback
  kDecFieldMode = 15,       // the field mode
  kDecOutputDetail = 16,
  kDecOutputGeometry = 17,
  kDecEngineAgain = 18,     // the engine instance, as operation 8
  kDecEngineFieldMode = 19, // the field mode set by the engine
  kDecAsianType = 20,       // the Asian language type (0 alphabetic)
  kDecControlLast = 20,
};
// The store's control operations (DecControlOp), every one but the page run: 0, or -1
// (reported) for an unknown operation, kDecRunPage, a missing context or a failed lock.
int32_t dec_store_control(DecisionContext* ctx, int32_t op, intptr_t value);
// Locks (lock) or unlocks the size tables that control operation 6 built.
void dec_lock_size_tables(DecisionContext* ctx, bool lock);
// The state's language_number.
int32_t dec_language_number(DecisionContext* ctx);
