// Lexicon files served to a word-correction fixture, and words made of its elements.
#include "engine/wordcorrect/testing/lex_search_testing.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "data/lexicon/lex_writer.h"
#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/lex_verify.h"

namespace lexsearchtest {

// Serves a lexicon held in memory to the decision context through replaced file callbacks, and
// builds words and pages whose elements can be looked up in it. A test makes the bytes with
// lexicon() or read_file(), and attach() loads them; LexPage does both for a laid-out page and
// also creates the candidate store. found() then reads the candidates back as text. The bytes and
// read position are shared by the whole program, so one lexicon is served at a time.
const std::vector<std::string> kEnglish = {"cat",  "cot",   "cut",  "dog",  "dogs", "house", "the",
                                           "well", "known", "and",  "word", "book", "Paris", "it",
                                           "is",   "read",  "red",  "rod",  "in",   "on"};

namespace {

std::vector<uint8_t> g_file;
size_t g_pos = 0;
// Accepts only channel 25 and refuses when no bytes are set. The name must be non-null but is not
// compared, and opening rewinds to the start.
int32_t ZEL_CALL open_file(int32_t channel, int32_t, const char* name) {
  if (channel != 25 || !name || g_file.empty()) return 0;
  g_pos = 0;
  return 1;
}
int32_t ZEL_CALL close_file(int32_t) { return 0; }
// Near the end it returns fewer bytes than asked for, and 0 at the end. The subtraction cannot
// wrap, because seeking also keeps the position within the file.
int32_t ZEL_CALL read_bytes(int32_t, void* buf, int32_t n) {
  const size_t k = std::min(static_cast<size_t>(n), g_file.size() - g_pos);
  std::memcpy(buf, g_file.data() + g_pos, k);
  g_pos += k;
  return static_cast<int32_t>(k);
}
// The offset is taken from the start of the file whatever the last argument says, and is cut to
// the file size.
int32_t ZEL_CALL seek_file(int32_t, int32_t offset, int32_t) {
  g_pos = std::min(static_cast<size_t>(offset), g_file.size());
  return 0;
}

}  // namespace

// The callbacks and bytes must be in place before loading, since the loader reads through them. On
// failure it returns -1 with the lexicon count and options unchanged, but the old lexicons are
// already freed and the callbacks stay installed.
int32_t attach(wctest::WordFixture& f, const std::vector<uint8_t>& file) {
  DecisionContext* ctx = f.ctx();
  DecisionIo& io = ctx->store->io;
  io.open = open_file;
  io.close = close_file;
  io.read = read_bytes;
  io.seek = seek_file;
  g_file = file;
  lex_free_all(ctx);  // the fixture's language found no lexicon file of its own
  if (lex_load_file(ctx, 0, "t.ytr") != 0) return -1;
  DecisionState* s = f.state();
  s->lexicon_count = 1;
  s->options = static_cast<uint16_t>((s->options | kDecOptLexicon) & ~(kDecOptElementTexts | kDecOptNoOwnLexicon));
  lex_lock_all(ctx);
  return 0;
}

// Makes one cell per string. The full string goes to the fixture to make the element, while the
// cell text is only the part before the first colon or space: "a:x" gives the text "a".
WordBuffer* word(wctest::WordFixture& f, const std::vector<std::string>& positions) {
  WordBuffer* b = f.buffer();
  b->length = static_cast<int32_t>(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const int16_t h = f.element(positions[i]);
    uint8_t* e = f.entry(h);
    lex_element_choices(f.ctx(), e, el_choices(f.ctx(), e));
    b->cells[i].element = static_cast<uint16_t>(h);
    b->cells[i].char_record = static_cast<uint16_t>(i);
    const std::u16string t = wctest::codes(positions[i].substr(0, positions[i].find_first_of(": ")));
    for (size_t k = 0; k < t.size() && k < kCellTextSize - 1; ++k) b->cells[i].text[k] = t[k];
  }
  return b;
}

std::vector<uint8_t> lexicon(uint16_t type, const std::vector<std::string>& words, uint8_t options,
                             uint8_t compound) {
  std::vector<std::vector<UCOD>> w;
  for (const auto& s : words) {
    const std::u16string c = wctest::codes(s);
    w.emplace_back(c.begin(), c.end());
  }
  lexwriter::Options opt;
  // The one type value fills both fields, so callers cannot give a lexicon whose language and type
  // differ.
  opt.language = opt.lexicon_type = type;
  opt.search_options = options;
  opt.compound = compound;
  opt.triples = false;
  return lexwriter::build(w, opt, {}, nullptr);
}

LexPage::LexPage(wctest::WordFixture& f, const std::string& layout, const std::vector<std::string>& words,
                 uint16_t type)
    : f_(f) {
  DecisionContext* ctx = f.ctx();
  if (!words.empty()) {
    const uint16_t t = type ? type : static_cast<uint16_t>(f.state()->language_index);
    // The flag is true only if both steps succeed; the destructor relies on it to free candidates
    // only when they were created.
    lexicon_ = attach(f, lexicon(t, words)) == 0 && lex_candidates_create(ctx) == 0;
  }
  f.define("%", "/");
  f.page(layout);
  for (const auto& chars : f.word_chars())
    for (int16_t ch : chars) {
      uint8_t* e = f.entry(f.element_of(ch));
      lex_element_choices(ctx, e, el_choices(ctx, e));
      const UCOD* text = el_alt_text(ctx, e, 0);
      res_char_set_text_value(f.engine(), ch, text, 0);
      int16_t box[4];
      res_char_box(f.engine(), ch, box);
      if (text[0] == '\'' || text[0] == ',') {
        // The old bottom edge is saved first because box[3] is overwritten below. With a bottom of
        // 100, a comma spans 96 to 106 and an apostrophe 70 to 78, which sets the two marks apart
        // by height.
        const int16_t base = box[3];
        box[1] = static_cast<int16_t>(text[0] == ',' ? base - 4 : base - 30);
        box[3] = static_cast<int16_t>(text[0] == ',' ? base + 6 : base - 22);
        res_char_set_box(f.engine(), ch, box);
      }
    }
}

LexPage::~LexPage() {
  // The context and state are checked again because the fixture may have dropped them earlier. The
  // page keeps a reference, so the fixture object itself must outlive it.
  if (lexicon_ && f_.ctx() && f_.state()) lex_candidates_free(f_.ctx());
}

// The steps build on one another in the same buffer: cells first, then geometry and readings, and
// the text last.
WordBuffer* LexPage::unpack(PageWordRecord& rec) {
  WordBuffer* buf = f_.buffer();
  wa_word_unpack(f_.ctx(), &rec, buf);
  wa_word_refresh_geometry(f_.ctx(), buf);
  lex_load_readings(f_.ctx(), buf);
  wa_word_text(f_.ctx(), buf);
  return buf;
}

// Records with a code count of zero are skipped, and items that are not characters add nothing to
// the word.
std::vector<std::u16string> LexPage::words() {
  std::vector<std::u16string> out;
  for (const auto& r : f_.records()) {
    if (r.code_count == 0) continue;
    std::u16string w;
    wa_record_items(f_.ctx(), &r, [&](uint16_t item) {
      if (wa_is_char(item)) w += f_.text_of(static_cast<int16_t>(item));
    });
    out.push_back(w);
  }
  return out;
}

// Returns an empty set when there is no candidate block. The buffer must be the word the
// candidates were made for, since position k is resolved through its cell k. Duplicates and the
// stored order are lost in the set.
std::set<std::u16string> found(wctest::WordFixture& f, WordBuffer* b) {
  std::set<std::u16string> out;
  DecisionState* s = f.state();
  const uint8_t* p = static_cast<const uint8_t*>(s->candidates.ptr);
  // An entry is a length byte, a byte not used here, and one byte per position, so a
  // three-position candidate advances by 5.
  for (int32_t at = 0; p && at < s->candidate_length; at += p[at] + 2) {
    std::u16string w;
    for (int32_t k = 0; k < p[at]; ++k) {
      const ElementChoices* ch = el_choices_at(f.ctx(), b->cells[k].element);
      // The low three bits pick the reading and the upper five go to the decoder: 0x0A means
      // reading 2 with value 1.
      const ChoiceReading& r = ch->readings[p[at + 2 + k] & 7];
      UCOD v[kElReadingCodes + 2];
      lex_decode(f.ctx(), v, &r, p[at + 2 + k] >> 3);
      for (int32_t j = 0; v[j]; ++j) w.push_back(static_cast<char16_t>(v[j]));
    }
    out.insert(w);
  }
  return out;
}

// A file that cannot be opened gives an empty vector, which open_file then refuses, so the failure
// shows up in attach().
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lexsearchtest
