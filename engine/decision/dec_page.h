// The page records of the decision run: the engine's ResultStream cut into word records
// (PageWordRecord) grouped by zone (PageZoneRecord), which the word passes walk and the page
// run (engine/pagerun/page_run.h, control operation 3) makes, corrects and writes back.
// Stream items are read with dec_stream_item (one word, or a counted block 0x9FFF-0xAFFE of
// (tag & 0xFF) words after the tag), and every pass reports progress (and polls Stop)
// through dec_report_progress.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

constexpr int32_t kDecWordGrowth = 2048;     // PageWordRecords per growth step
constexpr int32_t kDecMaxWordCodes = 54;     // stream words of one word record
constexpr int32_t kDecSubwordInitial = 32;   // sub-word list entries at first

// Flags A of a PageWordRecord (the bits of the page run; the word passes own the rest).
constexpr uint32_t kWordEndsLine = 0x1000000, kWordStartsLine = 0x2000000, kWordFirstInZone = 0x4000000,
                   kWordLastInZone = 0x8000000;
// Flags C.
constexpr uint32_t kWordOdd8001 = 0x02, kWordOdd8009 = 0x04;

// Character output flags (the value word kept with each character record).
constexpr uint16_t kCharDetail = 0x0010, kCharGeometry = 0x0020, kCharRemoved = 0x0040,
                   kCharBreakAfter = 0x0100, kCharAttrA = 0x0200, kCharElementText = 0x0003;

struct PageWordRecord {
  uint32_t number;
  int16_t mean_tall;
  int16_t mean_x;
  uint16_t code_offset;  // first stream word, counted after the two header words
  uint16_t code_count;   // stream words spanned (<= 54)
  int32_t word_value;
  int16_t choice_marker;
  uint32_t flags_a;
  uint32_t flags_b;
  uint32_t flags_c;
  int16_t summed_value;
  int16_t word_value16;
  int16_t sublist_marker;  // -1 when made
  uint8_t word_bytes[3];
  uint8_t group_count;
  uint16_t last_char;
  int16_t subword_list;
  uint8_t word_class;
  MemCell stored_forms;
  int16_t stored_form_count;
};

struct PageZoneRecord {
  uint16_t start;
  uint16_t kind;
  uint16_t lexicon;  // 1 when kDecOptLexicon was set
  uint16_t end;
  uint16_t box[4];
  uint16_t first_word;
  uint16_t word_count;
  int32_t value_mean;    // mean and spread of its words' class values
  int32_t value_spread;
  MemCell next_cell;
  PageZoneRecord* next;
};

struct EngineInstance;
// The engine instance of the run (control operations 8 and 18).
inline EngineInstance* dec_engine(const DecisionContext* ctx) {
  return reinterpret_cast<EngineInstance*>(ctx->state->engine_instance);
}

// The word records of the page (locked during the run), or null.
inline PageWordRecord* dec_words(DecisionContext* ctx) { return static_cast<PageWordRecord*>(ctx->state->words.ptr); }

// A counted block: a tag 0x9FFF-0xAFFE followed by (tag & 0xFF) words.
inline bool dec_counted_block(uint16_t w) { return w >= 0x9FFF && w <= 0xAFFE; }
// The length of the stream item at p within [p, end), cut at the end of the stream.
int32_t dec_stream_item_length(const uint16_t* p, const uint16_t* end);
// Reads the stream item at *cursor: returns its first word and sets *length; unless peek,
// moves the cursor one item forward (direction 1) or back by that length (-1).
uint16_t dec_stream_item(const uint16_t** cursor, int32_t direction, int32_t peek, int32_t* length);
// 0, or -2 when the host's progress callback asked to stop.
int32_t dec_report_progress(DecisionContext* ctx);
// Maps the internal codes of a text to standard codes in place (3 -> 1074 ... 1018 -> 967, and
// the number sign 1024 -> 8470).
void dec_map_special_codes(UCOD* s);
// Allowed-code list of the page (only when bit 0x01 of the search options is set).
int32_t dec_build_allowed_list(DecisionContext* ctx);
// Cuts the locked input stream (stream_words) into word and zone records (the word array
// allocated by the caller); the zone records stay until dec_free_zone_records.
void dec_build_word_records(DecisionContext* ctx);
void dec_free_zone_records(DecisionContext* ctx);
// Option changes at the start of a page run.
void dec_page_options(DecisionContext* ctx);
