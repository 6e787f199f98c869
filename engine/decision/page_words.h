// How the word passes walk a page word record's span of the page code stream: the
// stream's words and count, the tags met inside words, and a walker that gives every
// single-word item of a record's span (characters and tags) until the record's code count
// of positions is reached, never past the stream's count.
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

// Tags the word passes read.
constexpr uint16_t kTagToggle1 = 0x8001;
constexpr uint16_t kTagToggle9 = 0x8009;
constexpr uint16_t kTagPitchMark = 0x800C;
constexpr uint16_t kTagAttrToggle = 0x800D;
constexpr uint16_t kTagWordBreak = 0x81FE;
constexpr uint16_t kTagLineEndItem = 0x8100;

inline bool wa_is_char(uint16_t w) { return w < 0x8000; }
inline bool wa_is_block(uint16_t w) { return w >= 0x9FFF && w <= 0xAFFE; }
// A stream word that occupies a position of a word record.
inline bool wa_in_word(uint16_t w) {
  return wa_is_char(w) || w == kTagToggle1 || w == kTagToggle9 || w == kTagPitchMark || w == kTagAttrToggle;
}

// The words of the page code stream after its two header words, and their count; null and
// 0 when no stream is locked.
inline const uint16_t* wa_page_stream(const DecisionContext* ctx, int32_t* count) {
  *count = 0;
  if (!ctx || !ctx->state || !ctx->state->stream_words) return nullptr;
  const uint16_t* s = ctx->state->stream_words;
  *count = s[0];
  return s + 2;
}

// Calls f(word) for every single-word item of the record's span (counted blocks inside it
// are skipped) until its code count of positions has been given; the number given.
template <typename F>
int32_t wa_record_items(const DecisionContext* ctx, const PageWordRecord* rec, F f) {
  int32_t count = 0;
  const uint16_t* words = wa_page_stream(ctx, &count);
  if (!words || !rec) return 0;
  int32_t cursor = rec->code_offset, given = 0;
  while (given < rec->code_count && cursor < count) {
    const uint16_t w = words[cursor];
    cursor += wa_is_block(w) ? 1 + (w & 0xFF) : 1;
    if (wa_is_block(w)) continue;
    if (wa_in_word(w)) ++given;
    f(w);
  }
  return given;
}
