// The page decision run: reads the engine's ResultStream into word and zone records,
// prepares the per-page element tables, runs the line driver, and writes the corrected
// stream and every character's final text. Both output writers run twice over the input:
// once counting the words they will write and once writing them into a cell sized for
// that count, so no character text or attribute pattern can overrun the output.
#include <cstring>

#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/wordcorrect/category_sequence.h"
#include "engine/wordcorrect/resegment.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/pagerun/page_run.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/pagerun/el_bank_reread.h"
#include "engine/pagerun/el_letter_twins.h"
#include "engine/pagerun/el_page_respell.h"
#include "engine/pagerun/el_page_sure.h"
#include "engine/pagerun/el_page_letter.h"
#include "engine/pagerun/el_twin_case.h"
#include "engine/banks/bank_set.h"

namespace {

constexpr int32_t kPageBuffers = 8;
constexpr int32_t kPageBufferBytes = 256;   // zero-filled work areas of the word passes
constexpr int32_t kPageBufferLast = 15000;  // second word of the eighth buffer
constexpr int32_t kSubwordEntryBytes = 12;  // part count and two cells
constexpr int32_t kFieldTextRoom = 64;      // output words per character in field mode
// Highest index in a character's text, kept for the terminating zero: 15 codes fit at 0 to 14, and
// the buffers here are cut at this index before they are walked.
constexpr int32_t kCharCodes = 15;

MemCell* in_cell(const DecisionContext* ctx) { return reinterpret_cast<MemCell*>(ctx->state->input_stream); }
MemCell* out_cell(const DecisionContext* ctx) { return reinterpret_cast<MemCell*>(ctx->state->output_stream); }

// Resizes the output cell to `capacity` stream words; its locked words, or null.
uint16_t* resize_output(DecisionContext* ctx, int32_t capacity) {
  // The two header words (count, capacity) take 4 of the 8 extra bytes. Null comes back when the
  // cell is missing, its size is not exactly the one asked for, or the lock gives nothing. After
  // any other result the caller must unlock with cell_unlock2.
  const DecisionIo* io = dec_io(ctx);
  MemCell* out = out_cell(ctx);
  const int32_t bytes = 2 * capacity + 8;
  if (!out || io->cell_realloc2(out, bytes) != bytes) return nullptr;
  return static_cast<uint16_t*>(io->cell_lock2(out));
}

// Passes the page through unchanged when there are no glyph classes to decide with. The output's
// capacity is the larger of the input's count and capacity, so a header whose capacity is below
// its count still gives room for all items.
int32_t copy_stream(DecisionContext* ctx) {
  const DecisionIo* io = dec_io(ctx);
  MemCell* in = in_cell(ctx);
  if (!in || !out_cell(ctx)) return dec_fail(0xA704);
  const auto* src = static_cast<const uint16_t*>(io->cell_lock(in));
  const int32_t count = src[0], capacity = src[1] > src[0] ? src[1] : src[0];
  io->cell_unlock(in);
  uint16_t* dst = resize_output(ctx, capacity);
  if (!dst) return dec_fail(0xA704);
  // The input was unlocked while the output was resized, so its address is fetched again rather
  // than kept. The copy takes the items and both header words: 100 items make 204 bytes. The
  // capacity word is then overwritten with the output's own.
  src = static_cast<const uint16_t*>(io->cell_lock(in));
  std::memcpy(dst, src, static_cast<size_t>(2 * count + 4));
  dst[1] = static_cast<uint16_t>(capacity);
  io->cell_unlock(in);
  io->cell_unlock2(out_cell(ctx));
  return 0;
}

// ---- page buffers ----

int32_t alloc_page_buffers(DecisionContext* ctx) {
  // A failed allocation returns at once and leaves the earlier blocks in place; dec_run_page's
  // failure path releases them through free_page_buffers.
  DecisionState* s = ctx->state;
  s->word_capacity = kDecWordGrowth;
  s->word_count = 0;
  if (dec_block_alloc(ctx, &s->words, kDecWordGrowth * static_cast<int32_t>(sizeof(PageWordRecord))) != 0) return -1;
  if (dec_block_alloc(ctx, &s->allowed_list_buffer, 2 * kDecAllowedListRoom) != 0) return -1;
  // The work areas exist only without the lexicon option, yet free_page_buffers walks all of them
  // either way. Code reading them must check the same option.
  if (!(s->options & kDecOptLexicon)) {
    for (DecBlock& b : s->page_buffers)
      if (dec_block_alloc(ctx, &b, kPageBufferBytes) != 0) return -1;
    static_cast<int32_t*>(s->page_buffers[kPageBuffers - 1].ptr)[1] = kPageBufferLast;
  }
  s->pass_pair[0] = s->pass_pair[1] = 0;
  s->pass_triple[0] = s->pass_triple[1] = s->pass_triple[2] = 0;
  return 0;
}

void free_page_buffers(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  dec_block_free(ctx, &s->words);
  dec_block_free(ctx, &s->allowed_list_buffer);
  for (DecBlock& b : s->page_buffers) dec_block_free(ctx, &b);
  s->word_capacity = 0;
}

int32_t alloc_word_buffers(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  // One buffer fewer with the lexicon option; code that takes the fourth must test that option
  // first. free_word_buffers goes over the whole array and the spare buffers as well.
  const int32_t n = (s->options & kDecOptLexicon) ? 3 : 4;
  for (int32_t i = 0; i < n; ++i)
    if (dec_block_alloc(ctx, &s->word_buffers[i], wa_word_buffer_bytes()) != 0) return -1;
  s->current_word_buffer = 0;
  return 0;
}

void free_word_buffers(DecisionContext* ctx) {
  for (DecBlock& b : ctx->state->word_buffers) dec_block_free(ctx, &b);
  for (DecBlock& b : ctx->state->spare_word_buffers) dec_block_free(ctx, &b);
}

// ---- element tables ----

int32_t alloc_element_tables(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  uint16_t n = 0;
  if (bank_class_count(&n) < 0) return -1;
  // An empty bank still gets one row, so no table is asked for with size zero; element_rows keeps
  // the true count.
  const int32_t rows = n > 0 ? n : 1;
  if (dec_block_alloc(ctx, &s->element_stats, rows * static_cast<int32_t>(sizeof(ElementStats))) != 0 ||
      dec_block_alloc(ctx, &s->element_counts, rows * static_cast<int32_t>(sizeof(ElementCounts))) != 0 ||
      dec_block_alloc(ctx, &s->subword_lists, kDecSubwordInitial * kSubwordEntryBytes) != 0 ||
      dec_block_alloc(ctx, &s->element_choices, rows * static_cast<int32_t>(sizeof(ElementChoices))) != 0)
    return -1;
  s->subword_capacity = kDecSubwordInitial;
  s->subword_count = 0;
  s->element_rows = n;
  // Word buffers must be allocated before the element tables, because each element is entered in
  // the first one here.
  auto* buffer = static_cast<WordBuffer*>(s->word_buffers[0].ptr);
  for (int32_t i = 0; i < n; ++i) {
    int16_t id = 0;
    bank_class_id_at(i, &id);
    uint8_t* e = el_get(id);
    if (!e) return -1;
    if (buffer) wa_buffer_set_element(buffer, id);
    // The element's id is stored low byte first: 0x0123 becomes 0x23, 0x01. Readers of kElRow must
    // join the bytes in that order.
    e[kElRow] = static_cast<uint8_t>(id & 0xFF);
    e[kElRow + 1] = static_cast<uint8_t>((id >> 8) & 0xFF);
    el_save_cur_alt(ctx, e);
    el_index_texts(ctx, e);
    el_fill_empty(e);
    // The choices row is handed to the lexicon step first and then to the candidate classifier, so
    // both work on the same row of the table allocated above.
    lex_element_choices(ctx, e, el_choices(ctx, e));
    alt_classify_candidates(ctx, e, el_choices(ctx, e));
    el_init_bracket_mark(ctx, e);
  }
  return 0;
}

void free_element_tables(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  wrs_free_page(ctx);
  dec_block_free(ctx, &s->element_stats);
  dec_block_free(ctx, &s->element_counts);
  dec_block_free(ctx, &s->element_choices);
  dec_block_free(ctx, &s->subword_lists);
  s->subword_capacity = s->subword_count = 0;
  s->element_rows = 0;
}

// ---- reading the stream ----

void fill_extents(int32_t classes) {
  // Alternatives with extent 0 take the largest extent found among the element's alternatives: 0,
  // 12, 9 becomes 12, 12, 9. If all are 0 they stay 0. Elements without alternatives are passed
  // over.
  for (int32_t i = 0; i < classes; ++i) {
    int16_t id = 0;
    bank_class_id_at(i, &id);
    uint8_t* e = el_get(id);
    if (!e || el_alt_count(e) == 0) continue;
    int32_t most = 0;
    for (int32_t a = 0; a < el_alt_count(e); ++a)
      if (e[kElExtents + a] > most) most = e[kElExtents + a];
    for (int32_t a = 0; a < el_alt_count(e); ++a)
      if (e[kElExtents + a] == 0) el_set_alt_extent(e, most, a);
  }
}

// Writes the element's current text (31 when empty) into the character's record.
void write_element_text(DecisionContext* ctx, int16_t n, uint8_t* e) {
  // The buffer starts zeroed and at most 15 codes are copied, so it ends in a zero however long
  // the reading is. A failed store is only reported; the page goes on.
  UCOD text[kCharCodes + 1] = {};
  const UCOD* t = el_cur_text(ctx, e);
  for (int32_t i = 0; i < kCharCodes && t && t[i]; ++i) text[i] = t[i];
  if (text[0] == 0) text[0] = kElSubstitute;
  if (res_char_set_text_value(dec_engine(ctx), n, text, kCharElementText) < 0) dec_err(0xA218);
}

// Counts use per element and words per page. A word is a run of characters between tags, so char,
// char, tag, char gives two words and three characters. Returns the character count, or -1 as soon
// as a character has no element, with the counts so far left in place.
int32_t read_stream(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  DecisionState* s = ctx->state;
  uint16_t classes = 0;
  bank_class_count(&classes);
  fill_extents(classes);
  s->page_word_count = 0;
  bool open = false;
  int32_t chars = 0;
  while (p < end) {
    const uint16_t w = *p;
    // Steps over the whole item, so the inner words of a counted block are not taken for
    // characters.
    p += dec_stream_item_length(p, end);
    if (w & 0x8000) {
      open = false;
      continue;
    }
    if (!open) ++s->page_word_count;
    open = true;
    const int32_t handle = res_char_element(dec_engine(ctx), static_cast<int16_t>(w));
    uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
    if (!e) return -1;
    if (s->options & kDecOptElementTexts) write_element_text(ctx, static_cast<int16_t>(w), e);
    el_upd_use_count(e, kElAdd, 1);
    ++chars;
  }
  return chars;
}

}  // namespace

namespace {

// ---- output ----

// A stream writer that either counts the words it would write or writes them.
struct Out {
  // The count goes up in both modes, while a write lands two words further on, past the header.
  // The writers must therefore put the same words whether or not this is null, or the cell sized
  // from the count would not fit.
  uint16_t* words = nullptr;  // null: count only
  int32_t n = 0;
  void put(uint16_t w) {
    if (words) words[2 + n] = w;
    ++n;
  }
};

// Puts the final text into the character's record: special codes mapped, an empty text replaced by
// the substitute code. The flags in value go back as they were read, so the writer's tag decisions
// do not change.
int32_t finish_char_text(DecisionContext* ctx, int16_t n) {
  UCOD text[kCharTextSize] = {};
  int16_t value = 0;
  if (res_char_text_value(dec_engine(ctx), n, text, &value) < 0) return dec_fail(0xA219);
  text[kCharCodes] = 0;
  dec_map_special_codes(text);
  if (text[0] == 0) text[0] = kElSubstitute;
  if (res_char_set_text_value(dec_engine(ctx), n, text, value) < 0) return dec_fail(0xA218);
  return 0;
}

// Writes (or counts) the output of the normal writer; -1 on a failed character.
int32_t write_codes(DecisionContext* ctx, const uint16_t* in, int32_t count, Out* out) {
  // The low bit of a tells whether attribute A is on, since each 0x800A toggles it. open5 and
  // open4 do the same for the detail and geometry tags, and after_tag is true until the first kept
  // character after a tag.
  DecisionState* s = ctx->state;
  bool after_tag = true, open5 = false, open4 = false;
  int32_t a = 0;
  for (int32_t p = 0; p < count;) {
    const uint16_t t = in[p];
    const int32_t len = dec_stream_item_length(in + p, in + count);
    if (!(t & 0x8000)) {
      UCOD text[kCharTextSize];
      int16_t value = 0;
      if (res_char_text_value(dec_engine(ctx), static_cast<int16_t>(t), text, &value) < 0) return dec_fail(0xA705);
      const auto f = static_cast<uint16_t>(value);
      // A removed character writes nothing and leaves after_tag set, so the next kept character of
      // the word still gets the attribute check.
      if (!(f & kCharRemoved)) {
        // Attribute A changes only at the first kept character after a tag, not inside a word.
        // Plain, attributed, plain words give one 0x800A before the second word and one before the
        // third, leaving a at 2.
        if (after_tag && ((f & kCharAttrA) != 0) != ((a & 1) != 0)) {
          out->put(0x800A);
          ++a;
        }
        // With output_detail set, the input's own 0x8005 tags are passed on below, so only the
        // state is tracked here. Without it those are dropped and the tag is made from the
        // characters' flags. Geometry works alike with 0x8004.
        if (((f & kCharDetail) != 0) != open5) {
          if (!s->output_detail) out->put(0x8005);
          open5 = !open5;
        }
        if (((f & kCharGeometry) != 0) != open4) {
          if (!s->output_geometry) out->put(0x8004);
          open4 = !open4;
        }
        // Only the writing pass changes the records. Each character takes one output word whatever
        // its text, so this cannot make the two passes differ in length.
        if (out->words && finish_char_text(ctx, static_cast<int16_t>(t)) != 0) return -1;
        out->put(t);
        after_tag = false;
        // No break is added where the stream already has 0x81FE, 0x8100 or a 0x95xx tag next. At
        // the end of the stream next is 0, so a last character with the flag still gets its break.
        const uint16_t next = p + 1 < count ? in[p + 1] : 0;
        if ((f & kCharBreakAfter) && next != 0x81FE && next != 0x8100 && (next & 0xFF00) != 0x9500) out->put(0x81FE);
      }
      p += len;
      continue;
    }
    after_tag = true;
    if (t == 0x8004 || t == 0x8005) {
      if (t == 0x8004 ? s->output_geometry : s->output_detail) out->put(t);
      (t == 0x8004 ? open4 : open5) = false;
    } else if ((t & 0xFF00) == 0x9600) {
      // Detail and geometry runs made from flags are closed ahead of a 0x96xx tag, so they do not
      // reach across it.
      if (open5 && !s->output_detail) out->put(0x8005);
      if (open4 && !s->output_geometry) out->put(0x8004);
      open5 = open4 = false;
      out->put(t);
    } else if (dec_counted_block(t)) {
      // Copied word for word: the words inside a block are data and must not go through the tag
      // tests.
      for (int32_t k = 0; k < len; ++k) out->put(in[p + k]);
    } else if (t == 0x800A) {
      out->put(t);
      ++a;
    } else if (t == 0x8009 || t == 0x8010 || t >= 0xAFFF || (t == 0x800C && s->cyrillic_lexicon)) {
      // dropped
    } else {
      out->put(t);
    }
    p += len;
  }
  // An odd count means attribute A is still on, so it is closed at the end of the stream.
  if (a & 1) out->put(0x800A);
  return 0;
}

// Writes (or counts) the output of the field-mode writer: tags escaped, texts inline.
int32_t write_texts(DecisionContext* ctx, const uint16_t* in, int32_t count, Out* out) {
  DecisionState* s = ctx->state;
  bool after_tag = true;
  int32_t a = 0;
  for (int32_t p = 0; p < count;) {
    const uint16_t t = in[p];
    const int32_t len = dec_stream_item_length(in + p, in + count);
    // Advanced before the item is handled, so every continue below is safe; the item itself now
    // starts at p - len.
    p += len;
    if (!(t & 0x8000)) {
      UCOD text[kCharTextSize];
      int16_t value = 0;
      if (res_char_text_value(dec_engine(ctx), static_cast<int16_t>(t), text, &value) < 0) return dec_fail(0xA705);
      const auto f = static_cast<uint16_t>(value);
      if (f & kCharRemoved) continue;
      if (after_tag && ((f & kCharAttrA) != 0) != ((a & 1) != 0)) {
        out->put(0xF001);
        out->put(0x800A);
        ++a;
      }
      text[kCharCodes] = 0;
      dec_map_special_codes(text);
      // The codes go straight into the stream and the character's record stays as it is. An empty
      // text adds nothing here, unlike in write_codes, where the substitute code is stored.
      for (int32_t k = 0; text[k]; ++k) out->put(text[k]);
      if (f & kCharBreakAfter) out->put(0x81FE);
      after_tag = false;
      continue;
    }
    after_tag = true;
    if (dec_counted_block(t)) {
      out->put(static_cast<uint16_t>(0xF000 | (len - 1)));
      for (int32_t k = 0; k < len; ++k) out->put(in[p - len + k]);
      continue;
    }
    if ((t == 0x8004 && !s->output_geometry) || (t == 0x8005 && !s->output_detail) || t == 0x8009 || t == 0x8010 ||
        t >= 0xAFFF)
      continue;
    if (t == 0x800A) ++a;
    out->put(0xF001);
    out->put(t);
  }
  if (a & 1) {
    out->put(0xF001);
    out->put(0x800A);
  }
  return 0;
}

// Writes the page's final stream. Both passes go over the locked input with the same writer and
// state, and stream_words must still point at it, so dec_run_page unlocks the input only
// afterwards.
int32_t write_output(DecisionContext* ctx, int32_t records) {
  DecisionState* s = ctx->state;
  const bool field = s->field_mode && !s->field_mode_by_engine;
  const uint16_t* in = s->stream_words;
  const int32_t count = in[0], in_capacity = in[1];
  auto writer = field ? write_texts : write_codes;
  Out counting;
  if (writer(ctx, in + 2, count, &counting) != 0) return -1;
  // The budget leaves spare room and the counted length is the floor. In the normal mode, an input
  // capacity of 1200 with 150 records and no marked or inserted codes gives 1200 + 600 + 4 = 1804,
  // used unless the count is larger.
  const int32_t budget = field ? count + kFieldTextRoom * records + in_capacity + 2 * s->marked_code_count + 4
                               : in_capacity + 4 * records + 2 * s->marked_code_count + s->inserted_code_count + 4;
  int32_t capacity = budget > counting.n ? budget : counting.n;
  // Past 0x7FFF the spare room is given up and the capacity is exactly the counted length. A count
  // above 0xFFFF cannot be held by the 16-bit header word, so the page fails before the output is
  // touched.
  if (capacity > 0x7FFF) capacity = counting.n;
  if (counting.n > 0xFFFF) return dec_fail(0xA704);
  // The input stays locked: the output is a different cell.
  uint16_t* out = resize_output(ctx, capacity);
  if (!out) return dec_fail(0xA704);
  Out writing;
  writing.words = out;
  const int32_t r = writer(ctx, in + 2, count, &writing);
  // The header is filled and the cell unlocked even when the writer failed, so it describes the
  // words written up to that point.
  out[0] = static_cast<uint16_t>(writing.n);
  out[1] = static_cast<uint16_t>(capacity);
  dec_io(ctx)->cell_unlock2(out_cell(ctx));
  return r;
}

// ---- page main ----

int32_t normalise_kinds(DecisionContext* ctx) {
  uint16_t n = 0;
  bank_class_count(&n);
  for (int32_t i = 0; i < n; ++i) {
    int16_t id = 0;
    bank_class_id_at(i, &id);
    uint8_t* e = el_get(id);
    if (!e) return dec_fail(0xAA39);
    e[kElKind] = static_cast<uint8_t>(el_folded_kind(e));
  }
  return 0;
}

// Turns any negative progress answer into -2, which dec_run_page passes on as a stop without
// reporting 0xAAAA.
int32_t progress_or_stop(DecisionContext* ctx) { return dec_report_progress(ctx) < 0 ? -2 : 0; }

int32_t page_main(DecisionContext* ctx, int32_t* out_count) {
  DecisionState* s = ctx->state;
  dec_page_options(ctx);
  *out_count = 0;
  // Word 0 of the stream is the item word count, word 1 the capacity; the items start at word 2.
  const uint16_t* cursor = s->stream_words + 2;
  const uint16_t* end = cursor + s->stream_words[0];
  s->zone_head = nullptr;
  s->zone_head_cell = kEmptyCell;
  s->progress_total = 0;
  if (progress_or_stop(ctx) != 0) return -2;
  dec_build_allowed_list(ctx);
  if (alloc_element_tables(ctx) != 0) return dec_fail(0xAA19);
  // Must follow the table setup and come before read_stream, which may write each element's
  // current text into the character records and should find the settled case there.
  el_settle_twin_case(ctx, cursor, end);
  if (read_stream(ctx, cursor, end) < 0) return dec_fail(0xAA09);
  // The total is taken from this page's word count, so every step of it is reported.
  const int32_t w = s->page_word_count;
  // With 45 words, 45 / 20 is 2, which gives 3 steps when learning is 1 and 6 otherwise. The added
  // steps keep the total above zero on a page of few words.
  s->progress_total = static_cast<uint16_t>(s->learning == 1 ? w / 20 + 1 : (w / 20) * 2 + 2);
  // Element texts are already in the records, so the word stage is skipped. The result 1 is not
  // negative, so dec_run_page still writes the output, and the word count stays 0.
  if (s->options & kDecOptElementTexts) return 1;
  el_settle_page_letters(ctx, cursor, end);
  el_respell_joined_classes(ctx, cursor, end);
  el_reread_by_page_glyphs(ctx, cursor, end);
  el_mark_page_sure(ctx, cursor, end);
  el_keep_letter_twins(ctx, cursor, end);
  el_prefer_page_letters(ctx, cursor, end);
  if (progress_or_stop(ctx) != 0) return -2;
  dec_build_word_records(ctx);
  const int32_t r = dec_line_driver(ctx);
  if (r < 0) {
    // -2 and -7 are not reported as errors here; dec_run_page returns -2 for both.
    if (r != -2 && r != -7) dec_err(0xAA12);
    return r;
  }
  *out_count = s->word_count;
  // The line driver leaves the lexicons unlocked.
  lex_lock_all(ctx);
  el_fill_unreadable(ctx, cursor, end);
  el_settle_stroke_words(ctx, cursor, end);
  el_settle_page_spellings(ctx, cursor, end);
  lex_unlock_all(ctx);
  if (progress_or_stop(ctx) != 0) return -2;
  if (normalise_kinds(ctx) != 0) return -1;
  return progress_or_stop(ctx);
}

void learn_page_end(DecisionContext* ctx) {
  if (ctx->state->learning && ctx->store->learn) ctx->store->learn(ctx, 2, 0);
}

}  // namespace

namespace {

// No re-recognition installed (it clones the engine, a layer above): the page fails.
int32_t no_rerecognize(EngineInstance*, DecisionContext*, const uint16_t*, int32_t) { return dec_fail(0xAA09); }

// One pointer for the whole process, shared by all contexts. It is called while the input cell is
// locked, and its result becomes the page's result.
DecRerecognize g_rerecognize = no_rerecognize;

}  // namespace

void dec_install_rerecognize(DecRerecognize rerecognize) { g_rerecognize = rerecognize; }

// Returns the number of word records, 0 for a blank page, a page without classes or one where only
// element texts were written, -2 when the run was stopped, and otherwise the failure result.
int32_t dec_run_page(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  const DecisionIo* io = dec_io(ctx);
  MemCell* in = in_cell(ctx);
  if (!in || !out_cell(ctx) || !s->engine_instance) return dec_fail(0xAA09);
  // An Asian page: runs of full-width Latin characters are read again by the engine.
  if (!s->active && s->asian_language_type != 0) {
    const auto* words = static_cast<const uint16_t*>(io->cell_lock(in));
    const int32_t r = g_rerecognize(dec_engine(ctx), ctx, words, s->asian_language_type);
    io->cell_unlock(in);
    return r;
  }
  uint16_t classes = 0;
  if (bank_class_count(&classes) < 0 || classes == 0) return copy_stream(ctx) == 0 ? 0 : -1;
  s->stream_words = static_cast<uint16_t*>(io->cell_lock(in));
  // A blank page is no error: the output stays as the engine made it.
  if (s->stream_words[0] == 0) {
    io->cell_unlock(in);
    s->stream_words = nullptr;
    return 0;
  }
  // Both counters feed the output budget in write_output, so they must start from zero for each
  // page.
  s->marked_code_count = 0;
  s->inserted_code_count = 0;
  int32_t r = 0;
  if (alloc_page_buffers(ctx) != 0) {
    r = dec_fail(0x7011);
  } else if (alloc_word_buffers(ctx) != 0) {
    r = dec_fail(0x7012);
  }
  int32_t count = 0;
  bool locked = false;
  if (r == 0) {
    // Remembered separately because the failure path may be reached before the classes were
    // locked, and must then not unlock them.
    locked = bank_lock_all_classes() == 0;
    r = locked ? page_main(ctx, &count) : -1;
  }
  if (r < 0) {
    dec_free_zone_records(ctx);
    free_word_buffers(ctx);
    learn_page_end(ctx);
    free_element_tables(ctx);
    free_page_buffers(ctx);
    if (locked) bank_unlock_all_classes();
    io->cell_unlock(in);
    s->stream_words = nullptr;
    if (r == -1) return dec_fail(0xAAAA);
    return -2;
  }
  free_element_tables(ctx);
  learn_page_end(ctx);
  free_word_buffers(ctx);
  bank_unlock_all_classes();
  // Runs after the tables and word buffers are gone: the writers need only the locked input, the
  // flags and counters in the state, and the character records.
  r = write_output(ctx, count);
  io->cell_unlock(in);
  s->stream_words = nullptr;
  dec_free_zone_records(ctx);
  free_page_buffers(ctx);
  return r < 0 ? -1 : count;
}
