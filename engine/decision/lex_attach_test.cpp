// Lexicons attached through the decision store: a language loads its lexicon file into
// slot 0 (options, type, scripts), the slots are locked between control operations 1 and
// 2, and closing the language frees every lexicon block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/decision/dec_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

// Builds a lexicon file image in memory. Language and lexicon type get the same number, which is
// why the test can expect slot type 1 for language 1.
std::vector<uint8_t> lexicon(uint16_t language, bool cyrillic, const std::vector<std::u16string>& words) {
  std::vector<std::vector<UCOD>> w;
  for (const auto& s : words) w.emplace_back(s.begin(), s.end());
  lexwriter::Options opt;
  opt.language = opt.lexicon_type = language;
  opt.cyrillic = cyrillic;
  return lexwriter::build(w, opt, {}, nullptr);
}

TEST(LexAttach, ALanguageLoadsLocksAndFreesItsLexicon) {
  zeltest::ErrorCapture errors;
  dectest::Store st(dectest::generated_data());
  // The files must be registered with the host before the loads below, which look them up by name.
  dectest::host().files["eng.ytr"] =
      lexicon(1, false, {u"alpha", u"beta", u"gamma", u"delta", u"echo", u"foxtrot", u"golf", u"hotel", u"india",
                         u"juliet", u"kilo", u"lima"});
  dectest::host().files["rus.ytr"] = lexicon(32, true, {u"\u0434\u043e\u043c", u"\u043a\u043e\u0442"});
  // Taken after the store and files exist but before any language loads, so the final comparison
  // covers just what loading and closing the two languages allocate.
  const int32_t base = zeltest::MovingAllocator::live_blocks();
  DecisionContext* eng = st.load(1);
  DecisionContext* rus = st.load(32);
  ASSERT_NE(eng, nullptr);
  ASSERT_NE(rus, nullptr);
  EXPECT_TRUE(errors.reports().empty());

  DecisionState* s = dec_state_lock(eng);
  // The mask holds four bits but only two are expected, so this also checks that the element text
  // and no-own-lexicon options are off.
  EXPECT_EQ(s->options & (kDecOptLexicon | kDecOptWordRules | kDecOptElementTexts | kDecOptNoOwnLexicon),
            kDecOptLexicon | kDecOptWordRules);
  EXPECT_EQ(s->options & kDecOptPairTable, kDecOptPairTable);
  EXPECT_EQ(s->lexicon_count, 1);
  EXPECT_EQ(s->cyrillic_lexicon, 0);
  dec_state_unlock(eng);
  EXPECT_EQ(lex_slot_type(eng, 0), 1);
  // Only one lexicon was loaded, so slot 1 lies past lexicon_count and reports -1.
  EXPECT_EQ(lex_slot_type(eng, 1), -1);

  ASSERT_EQ(dec_store_control(eng, 1, 0), 0);
  s = dec_state_lock(eng);
  // Stops the test on a null trie, since the next line dereferences it. The 'k' trie exists
  // because of "kilo".
  ASSERT_NE(s->lexicons.slots[0].tries['k'], nullptr);
  EXPECT_EQ(s->lexicons.slots[0].tries['k']->nodes[0] & lexfmt::kCodeMask, 'k');
  dec_state_unlock(eng);
  ASSERT_EQ(dec_store_control(eng, 2, 0), 0);
  s = dec_state_lock(eng);
  // After operation 2 the pointer must be null again, so a trie pointer may not be kept beyond the
  // locked span.
  EXPECT_EQ(s->lexicons.slots[0].tries['k'], nullptr);
  dec_state_unlock(eng);

  int32_t cyrillic = 0, greek = 0;
  lex_slot_scripts(rus, 0, &cyrillic, &greek);
  EXPECT_EQ(cyrillic, 1);
  s = dec_state_lock(rus);
  EXPECT_EQ(s->cyrillic_lexicon, 1);
  EXPECT_EQ(s->lexicons.slots[0].decoder, kDecodeCyrillic);
  dec_state_unlock(rus);

  dec_close(eng);
  dec_close(rus);
  // Equal counts show that closing both languages gave back every block they had taken.
  EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), base);
}

}  // namespace
