// Tests of interactive learning: a scripted host (a fake learn callback that keeps the log
// as a string and answers each question from a script through the accessors, as the Learn
// dialog does) drives the real page word loop over small pages.
#include "engine/wordcorrect/learn.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/decision/el_access.h"
#include "engine/wordcorrect/page_loop.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

using wctest::codes;
using wctest::str;
using wctest::WordFixture;

struct Answer {
  int32_t decision;
  std::string text;  // the corrected reading; empty: the text as shown
};

// The host: the log, its selection, the script and what it was asked.
struct Host {
  std::u16string log;
  uint16_t selection[2] = {0, 0};
  std::deque<Answer> script;
  int32_t refuse = 0;                   // a command answered negatively
  std::vector<int32_t> commands;
  std::vector<std::u16string> asked;    // the shown text of each question's cell
  std::vector<std::u16string> words;    // the word text at each question
  std::vector<int32_t> depths;          // the undo depth at each question
  std::vector<int32_t> records;         // the word record of each question
} g_host;

int32_t ZEL_CALL fake_host(void* word, int32_t command, intptr_t argument) {
  auto* ctx = static_cast<DecisionContext*>(word);
  Host& h = g_host;
  h.commands.push_back(command);
  if (command == h.refuse) return -1;
  auto* range = reinterpret_cast<uint16_t*>(argument);
  switch (command) {
    case kLearnWait: {
      const int32_t pos = learn_cur_position(ctx);
      h.asked.push_back(str(learn_cell_text(ctx, pos)));
      std::u16string w;
      for (int32_t i = 0; i < learn_word_len(ctx); ++i) w += str(learn_cell_text(ctx, i)) + u"|";
      h.words.push_back(w);
      h.depths.push_back(learn_undo_depth(ctx));
      h.records.push_back(ctx->state->learn_buffer->record_number);
      const Answer a = h.script.empty() ? Answer{kAnswerKeep, ""} : h.script.front();
      if (!h.script.empty()) h.script.pop_front();
      const std::u16string t = a.text.empty() ? h.asked.back() : codes(a.text);
      learn_set_cell_text(ctx, pos, reinterpret_cast<const UCOD*>(t.c_str()), 0, a.decision);
      return 1;
    }
    case kLearnLogDelete: {
      const size_t a = std::min<size_t>(range[0], h.log.size()), b = std::min<size_t>(range[1], h.log.size());
      if (a < b) h.log.erase(a, b - a);
      h.selection[0] = h.selection[1] = static_cast<uint16_t>(a);
      return 0;
    }
    case kLearnLogSelection:
      range[0] = h.selection[0], range[1] = h.selection[1];
      return 0;
    case kLearnLogSelect:
      h.selection[0] = range[0], h.selection[1] = range[1];
      return 0;
    case kLearnLogAppend:
      h.log += str(*reinterpret_cast<const UCOD* const*>(argument));
      h.selection[0] = h.selection[1] = static_cast<uint16_t>(h.log.size());
      return 0;
    default:
      return command >= 1 && command <= 5 ? 0 : -100;
  }
}

// A fixture page with learning on and the fake host answering `script`.
struct LearnPage {
  explicit LearnPage(const std::string& layout, std::deque<Answer> script = {}, const char* stroke = nullptr) {
    g_host = Host{};
    g_host.script = std::move(script);
    if (stroke) f.define("#", stroke);
    recs = &f.page(layout);
    f.state()->learning = 1;
    f.ctx()->store->learn = fake_host;
  }
  ~LearnPage() { f.ctx()->store->learn = nullptr; }
  int32_t run() { return pw_run_page(f.ctx(), recs->data(), static_cast<int32_t>(recs->size()), f.buffer()); }
  std::u16string word(size_t w) {
    std::u16string t;
    for (int16_t ch : f.word_chars()[w]) t += f.text_of(ch);
    return t;
  }
  uint8_t* element(size_t w, size_t i) { return f.entry(f.element_of(f.word_chars()[w][i])); }
  WordFixture f;
  std::vector<PageWordRecord>* recs;
};

std::string narrow(const std::u16string& s) {
  std::string r;
  for (char16_t c : s) r += c < 32 ? '#' : static_cast<char>(c);
  return r;
}
std::string joined(const std::vector<std::u16string>& v) {
  std::string r;
  for (const auto& s : v) r += (r.empty() ? "" : " ") + narrow(s);
  return r;
}

// Each answer reaches the element and the character records: an accepted correction
// replaces the element's readings (kind 5: the later words that use the glyph read it and do
// not ask again), an accepted reading settles the element (kind 3), "I" accepted for an
// unread stroke whose variants stand for it fixes it as a stroke (kind 6), a deleted character is written as removed (code 31),
// abandon ends the page, finish ends the questions.
TEST(Learn, AnswersThroughThePageLoop) {
  const struct {
    const char* name;
    const char* layout;
    const char* stroke;  // the element of '#', when the layout has one
    std::deque<Answer> script;
    int32_t result;
    const char* asked;   // the shown readings of the questions' cells
    const char* words;   // the words' character texts, '|' between words, # for code 31
    int32_t kinds[2];    // the kinds of the first word's two elements afterwards
  } cases[] = {
      {"correct, accept", "ab cd ab", nullptr, {{kAnswerAccept, "e"}, {kAnswerAccept, ""}}, 1, "a b c d", "eb|cd|eb",
       {5, 3}},
      {"plain replacement", "ab", nullptr, {{kAnswerTake, "x"}, {kAnswerAccept, ""}}, 0, "a b", "xb", {5, 3}},
      {"stroke as I", "#b", "\\1:0 l:10 kind=2", {{kAnswerAccept, "I"}, {kAnswerAccept, ""}}, 0, nullptr, "Ib", {6, 3}},
      {"delete", "ab", nullptr, {{kAnswerAccept, ""}, {kAnswerDelete, ""}}, 0, "a b", "a#", {3, 2}},
      {"abandon", "ab cd", nullptr, {{kAnswerAbandon, ""}}, -7, "a", nullptr, {2, 2}},
      {"finish", "ab cd", nullptr, {{kAnswerFinish, ""}}, 1, "a", nullptr, {2, 2}},
  };
  for (const auto& c : cases) {
    LearnPage p(c.layout, c.script, c.stroke);
    EXPECT_EQ(p.run(), c.result) << c.name;
    // (the stroke's reading before the question is the word rules' choice: only counted)
    if (c.asked)
      EXPECT_EQ(joined(g_host.asked), c.asked) << c.name;
    else
      EXPECT_EQ(g_host.asked.size(), 2u) << c.name;
    EXPECT_EQ(el_kind(p.element(0, 0)), c.kinds[0]) << c.name;
    EXPECT_EQ(el_kind(p.element(0, 1)), c.kinds[1]) << c.name;
    if (!c.words) continue;
    std::string words;
    for (size_t w = 0; w < p.f.word_chars().size(); ++w) words += (w ? "|" : "") + narrow(p.word(w));
    EXPECT_EQ(words, c.words) << c.name;
  }
  // The corrected element holds the user's text alone, fixed.
  LearnPage p("ab", {{kAnswerAccept, "e"}});
  p.run();
  uint8_t* e = p.element(0, 0);
  EXPECT_EQ(el_alt_count(e), 1);
  EXPECT_EQ(str(el_alt_text(p.f.ctx(), e, 0)), u"e");
  EXPECT_EQ(el_fixed(e), 1);
  EXPECT_EQ(narrow(g_host.log), "eb ");
}

// An undo takes the last learnt step back (its element becomes undecided again), cuts the
// log back to its word and moves the loop to that word.
TEST(Learn, UndoMovesTheLoopBack) {
  LearnPage p("ab cd", {{kAnswerAccept, ""}, {kAnswerAccept, ""}, {kAnswerUndo, ""}});
  EXPECT_EQ(p.run(), 0);
  EXPECT_EQ(joined(g_host.asked), "a b c b c d");
  EXPECT_EQ(g_host.records, (std::vector<int32_t>{0, 0, 1, 0, 1, 1}));
  EXPECT_EQ(g_host.depths, (std::vector<int32_t>{0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(el_kind(p.element(0, 0)), 3);
  EXPECT_EQ(el_kind(p.element(0, 1)), 64);
  EXPECT_EQ(narrow(g_host.log), "ab cd ");
}

// The ring keeps the last 31 of 33 steps: 31 undos go back to the third step's word, the
// undo depth then reads 0, and one more undo only asks that word again.
TEST(Learn, UndoRingDropsTheOldestSteps) {
  std::deque<Answer> script(33, Answer{kAnswerKeep, ""});
  script.insert(script.end(), 32, Answer{kAnswerUndo, ""});
  script.push_back({kAnswerFinish, ""});
  std::string layout = "ab";
  for (int i = 1; i < 17; ++i) layout += " ab";
  LearnPage p(layout, script);
  EXPECT_EQ(p.run(), 1);
  ASSERT_EQ(g_host.asked.size(), 66u);
  EXPECT_EQ(g_host.records[33], 16);  // the 34th question: the first undo
  EXPECT_EQ(g_host.records[63], 1);
  EXPECT_EQ(g_host.depths[63], 1);    // one step left: the second word's second cell
  EXPECT_EQ(g_host.records[64], 1);
  EXPECT_EQ(g_host.depths[64], 0);
  EXPECT_EQ(g_host.records[65], 1);
  EXPECT_EQ(g_host.depths[65], 0);
  std::string log;
  for (int i = 0; i < 17; ++i) log += "ab ";
  EXPECT_EQ(narrow(g_host.log), log);
}

// Opening learning: a refused dialog only switches learning off; without a callback, or when
// the host refuses the log selection, the loop does not run. A refused question ends the
// page with the learner's error; with learning off the host hears nothing.
TEST(Learn, OpenAndRefusals) {
  const struct {
    const char* name;
    bool callback;
    int16_t learning;
    int32_t refuse;
    int32_t result;
    int32_t error;
    int16_t learning_after;
    size_t commands;
  } cases[] = {
      {"dialog refused", true, 1, kLearnOpen, 1, 0, 0, 1},
      {"no callback", false, 1, 0, -1, 0xDEAD, 1, 0},
      {"selection refused", true, 1, kLearnLogSelect, -1, 0xDEAF, 1, 2},
      {"question refused", true, 1, kLearnWait, -4, 0, 1, 8},
      {"learning off", true, 0, 0, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    LearnPage p("ab cd");
    g_host.refuse = c.refuse;
    p.f.state()->learning = c.learning;
    if (!c.callback) p.f.ctx()->store->learn = nullptr;
    p.f.errors.clear();
    EXPECT_EQ(p.run(), c.result) << c.name;
    EXPECT_EQ(p.f.errors.has_code(c.error), c.error != 0) << c.name;
    EXPECT_EQ(p.f.state()->learning, c.learning_after) << c.name;
    EXPECT_EQ(g_host.commands.size(), c.commands) << c.name;
    EXPECT_EQ(p.f.state()->learn_work.cell, kEmptyCell) << c.name;  // nothing held after the loop
  }
}

// The host's accessors read the word being learnt; a null context, a cell index outside
// 0-127 or a text over 15 codes is reported and changes nothing.
TEST(Learn, Accessors) {
  LearnPage p("ab");
  DecisionContext* ctx = p.f.ctx();
  WordBuffer* buf = p.f.buffer();
  ASSERT_GE(p.f.build(buf, (*p.recs)[0]), 0);
  p.f.state()->learn_buffer = buf;
  buf->position = 1;
  buf->word_box[3] = 21;
  buf->cells[1].learn_box[1] = 12;
  int32_t w = 0, h = 0;
  EXPECT_EQ(learn_word_len(ctx), 2);
  EXPECT_EQ(learn_cur_position(ctx), 1);
  EXPECT_EQ(learn_word_box(ctx)[3], 21);
  EXPECT_EQ(learn_cell(ctx, 1)[1], 12);
  EXPECT_NE(learn_cell_bitmap(ctx, &w, &h, 0), nullptr);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 20);
  const std::u16string ok = u"xy", longer = u"abcdefghijklmnop";
  EXPECT_EQ(learn_set_cell_text(ctx, 1, reinterpret_cast<const UCOD*>(ok.c_str()), 1, kAnswerAccept), 2);
  EXPECT_EQ(str(learn_cell_text(ctx, 1)), u"xy");
  EXPECT_EQ(buf->cells[1].decision, kAnswerAccept);
  EXPECT_EQ(buf->cells[1].user_mark, 1);

  const struct {
    const char* name;
    int32_t code;
    bool failed;
  } cases[] = {
      {"depth", 0xAD88, learn_undo_depth(nullptr) == -1},
      {"position", 0xAD89, learn_cur_position(nullptr) == -1},
      {"length", 0xAD8A, learn_word_len(nullptr) == -1},
      {"bitmap context", 0xAD8B, learn_cell_bitmap(nullptr, &w, &h, 0) == nullptr},
      {"bitmap index", 0xAD8C, learn_cell_bitmap(ctx, &w, &h, 128) == nullptr},
      {"cell context", 0xAD8D, learn_cell(nullptr, 0) == nullptr},
      {"cell index", 0xAD8E, learn_cell(ctx, -1) == nullptr},
      {"text context", 0xAD8F, learn_cell_text(nullptr, 0) == nullptr},
      {"text index", 0xAD90, learn_set_cell_text(ctx, 128, nullptr, 0, kAnswerKeep) == -1},
      {"text too long", 0xAD91,
       learn_set_cell_text(ctx, 1, reinterpret_cast<const UCOD*>(longer.c_str()), 0, kAnswerKeep) == -1},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.failed) << c.name;
    EXPECT_TRUE(p.f.errors.has_code(c.code)) << c.name;
  }
  EXPECT_EQ(str(learn_cell_text(ctx, 1)), u"xy");
  EXPECT_EQ(buf->cells[1].decision, kAnswerAccept);
  // The table the run installs for the Learn dialog reads the word through the same routines.
  EXPECT_EQ(learn_decision_access().word_len(ctx), 2);
  p.f.state()->learn_buffer = nullptr;
}

}  // namespace
