// The page letters of glyph classes the classifier could not read, classes sure of their
// reading by the page's words, rejected glyphs filled from the lexicon, strokes spelt by the
// lexicon, and French elisions, over small lexicons
// made by the lexicon writer and pages of the word-correction fixture kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/decision/dec_page.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/pagerun/el_letter_twins.h"
#include "engine/pagerun/el_page_letter.h"
#include "engine/pagerun/el_page_respell.h"
#include "engine/pagerun/el_page_sure.h"
#include "engine/records/result_records.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

using wctest::codes;

using lexsearchtest::kEnglish;
using lexsearchtest::lexicon;

// The words of a page text, parted at its spaces.
std::vector<std::string> words_of(const char* page) {
  std::vector<std::string> words(1);
  for (const char* k = page; *k; ++k) {
    if (*k == ' ') words.emplace_back();
    else words.back().push_back(*k);
  }
  return words;
}

// A page, the readings of its glyph Q (the first its own), and the first word holding Q
// after the page spellings.
struct SpeltCase {
  const char* page;
  const char* q;
  const char* text;
};

class PageLetters : public ::testing::Test {
 protected:
  void attach(const std::vector<uint8_t>& file) { ASSERT_EQ(lexsearchtest::attach(f, file), 0); }

  // The entry of the class Q (defined by `q`) after `pass` over `page`, whose first word holds
  // Q at cell `at`.
  const uint8_t* after(void (*pass)(DecisionContext*, const uint16_t*, const uint16_t*), const char* page,
                       const char* q, int32_t at) {
    f.define("Q", q);
    f.page(page);
    const int16_t id = f.element_of(f.word_chars()[0][at]);
    const uint16_t* s = f.state()->stream_words;
    pass(f.ctx(), s + 2, s + 2 + s[0]);
    return f.entry(id);
  }

  // The reading of the class Q after the page letters of `page`, whose first word starts "?Q".
  std::u16string page_letter(const char* page, const char* q) {
    const uint8_t* e = after(el_settle_page_letters, page, q, 1);
    return wctest::str(el_alt_text(f.ctx(), e, el_cur_alt(e)));
  }

  // The sure reading of the class Q after the pass over `page`, whose first word starts with
  // Q; empty when it is not sure.
  std::u16string sure_of(const char* page, const char* q) {
    const uint8_t* e = after(el_mark_page_sure, page, q, 0);
    const int32_t alt = el_page_sure_alt(f.ctx(), e);
    return alt < 0 ? u"" : wctest::str(el_alt_text(f.ctx(), e, alt));
  }

  // The first word holding Q after the page spellings of `page`, Q read as the first code of
  // its readings `q`.
  std::u16string spelt(const char* page, const char* q) {
    f.define("Q", q);
    f.page(page);
    const std::vector<std::string> layout = words_of(page);
    EXPECT_EQ(layout.size(), f.word_chars().size()) << page;
    size_t with_q = layout.size();
    for (size_t w = 0; w < layout.size() && w < f.word_chars().size(); ++w)
      for (size_t i = 0; i < layout[w].size(); ++i) {
        const bool is_q = layout[w][i] == 'Q';
        if (is_q && with_q == layout.size()) with_q = w;
        f.set_text(f.word_chars()[w][i], std::string(1, is_q ? q[0] : layout[w][i]), 0);
      }
    const uint16_t* s = f.state()->stream_words;
    el_settle_page_spellings(f.ctx(), s + 2, s + 2 + s[0]);
    std::u16string text;
    if (with_q < f.word_chars().size())
      for (int16_t ch : f.word_chars()[with_q]) text += f.text_of(ch);
    return text;
  }

  wctest::WordFixture f;
  void SetUp() override { ASSERT_EQ(lex_candidates_create(f.ctx()), 0); }
  ~PageLetters() override {
    if (f.ctx() && f.state()) lex_candidates_free(f.ctx());
  }
};

// A glyph class read as no letter (a bold a read "I1") takes the one small letter that makes
// most of its words lexicon words, where its own reading makes none and no other letter comes
// near; the capital in words of capitals.
TEST_F(PageLetters, PageLetterForAClassReadAsNoLetter) {
  attach(lexicon(1, kEnglish));
  const struct {
    const char* page;
    const char* q;         // the readings of Q
    const char16_t* text;  // Q's reading after the page pass
  } cases[] = {
      {"dQg rQd bQQk", "I1:154 i1:160", u"o"},
      {"dQg rQd bQQk", "0:24", u"o"},     // a digit among letters
      {"dQg rQd bQQk", "x:150", u"o"},    // a letter read far off
      {"DQG RQD BQQK", "I1:154", u"O"},
      {"dQg rQd bQQk", "x:20", u"x"},     // a letter read well
      {"dQg rQd bQQk", "e:150", u"e"},    // its own reading makes "red"
      {"dQg rQd bQQk", "I1:154 o:170", u"I1"},  // offered: the lexicon choices weigh it
      {"dQg rQd bQQk", "<<:0", u"<<"},    // signs only
      {"dQg the", "I1:154", u"I1"},       // one word
      {"cQt rQd", "I1:154", u"I1"},       // cot rod, but cat cut red
      {"1QQQ dQg bQQk 2Q 3Q", "9:0", u"9"},  // most of its words are numbers
      // A letter fused with a sign: offered or not, and its other words misread as well.
      {"dQg rQd bQQk", "I':54 o:79", u"o"},
      {"dQg rQd bQQk zQx zQx zQx zQx", "I':54", u"o"},
      {"dQg rQd bQQk zQx zQx zQx zQx", "I1:154", u"I1"},  // most of its words make none
  };
  for (const auto& c : cases) EXPECT_EQ(page_letter(c.page, c.q), c.text) << c.page << " " << c.q;
}

// A class read as joined letters ("tt" for an "ff" the classifier never saw) takes the joined
// letters that alone make every one of its words a lexicon word.
TEST_F(PageLetters, JoinedLettersThatMakeEveryWordOfTheClass) {
  attach(lexicon(1, {"offer", "otter", "effect", "often", "after", "ill"}));
  const struct {
    const char* page;
    const char* q;         // the readings of Q
    const char16_t* text;  // Q's reading after the page pass
  } cases[] = {
      {"oQer oQer eQect", "II:0 tt:6", u"ff"},   // tt makes otter twice, not effect
      {"oQer eQect", "tt:0", u"ff"},
      {"oQer oQer", "tt:0", u"tt"},              // otter: its own reading makes them all
      {"oQer eQect xQz", "tt:0", u"tt"},         // not every word
      {"oQer", "tt:0", u"tt"},                   // one word
      {"oQer eQect", "tt:0 ff:40", u"tt"},       // offered: the lexicon choices weigh it
      {"oQer eQect", "oo:0", u"oo"},             // no joined letters among its readings
      {"oQer eQect", "rt:0 tt:60", u"rt"},       // joined letters only far behind its best
      {"oQen aQer", "tt:0", u"ft"},              // often, after
  };
  for (const auto& c : cases) EXPECT_EQ(page_letter(c.page, c.q), c.text) << c.page << " " << c.q;
}

// A t the classifier also offers as l and I, read t in the page's lexicon words, is sure of
// its t; not when the words are too few or mostly unknown, when another letter among its
// readings makes as many words, or when the t itself is read badly. Its capital is no rival.
// An 8 also offered as B is sure of its digit in numbers.
TEST_F(PageLetters, APageSureReadingIsOneTheWordsConfirmAndNoOtherReadingDoes) {
  attach(lexicon(1, {"the", "that", "with", "toll", "tall", "loll", "lall", "this"}));
  const struct {
    const char* page;
    const char* q;         // the readings of Q, the first current
    const char16_t* sure;  // Q's sure reading after the pass, empty for none
  } cases[] = {
      {"Qhe wiQh Qhat", "t:0 l:0 I:0", u"t"},
      {"Qhe wiQh Qhat", "t:0 T:0 l:4", u"t"},      // the other case makes the same words
      {"Qhe", "t:0 l:0", u""},                     // one word
      {"Qhe wiQh zzQz xxQx yyQy", "t:0 l:0", u""},  // two of five words
      {"Qoll Qall Qhe", "t:0 l:0", u""},           // l makes two words of t's three
      {"Qoll Qhe Qhat Qhis", "t:0 l:0", u"t"},     // l makes one of t's four
      {"Qhe wiQh Qhat", "t:120 l:130", u""},       // read badly
      {"Qhe wiQh Qhat", "l:0 t:0", u""},           // its reading makes no word
      {"Q12 3Q4 5Q", "8:0 B:0 6:0", u"8"},         // numbers; the words cannot tell digits apart
      {"Q (Q) Q%", "8:0 B:0", u"8"},               // a digit in words without letters
      {"Qa xQ Q12", "8:0 B:0", u""},               // a letter beside it
  };
  for (const auto& c : cases) EXPECT_EQ(sure_of(c.page, c.q), c.sure) << c.page << " " << c.q;
}

// A glyph the classifier rejected, inside a word, takes the fill of up to three letters that
// makes the word a lexicon word and fits the glyph's box: the fill's letters as wide as the
// glyph (as the page prints them, joined letters narrower), a letter reaching over the
// x-height where the glyph has ink there and only then, a descender where it has ink below;
// of several, one much nearer the glyph's width, else the one of letters print joins, else none.
TEST_F(PageLetters, RejectedGlyphFilledFromTheLexicon) {
  attach(lexicon(1, {"office", "darts", "dares", "darks", "coats", "croats", "cat", "cot", "carts", "drape",
                     "drake", "blue", "clue", "crate", "affiche", "abouche"}));
  const struct {
    const char* page;
    int32_t at;             // the rejected glyph; its box is the font model's for the letter there
    int16_t width;          // its box's width (letters are 10 wide)
    const char16_t* text;   // its text after the pass
  } cases[] = {
      {"oflce", 2, 16, u"fi"},       // joined letters (l: a box with ink above, n with none)
      {"darns", 3, 10, u"e"},        // no ink above: neither t nor k
      {"darls", 3, 10, u"\x1f"},     // ink above: t or k
      {"cnats", 1, 10, u"o"},        // "ro" (croats) too wide
      {"cnats", 1, 20, u"ro"},       // "o" (coats) too narrow
      {"cnats", 1, 14, u"ro"},       // both fit, "ro" much nearer as joined letters
      {"draye", 3, 10, u"p"},        // ink below: p, and k wants ink above
      {"drane", 3, 10, u"\x1f"},     // no ink below for p
      {"cnt", 1, 10, u"\x1f"},       // too few letters around
      {"nlue", 0, 10, u"\x1f"},      // no letter before it
      {"cr.te", 2, 10, u"\x1f"},     // short of the x-height (a low speck): no "a"
      {"alche", 1, 24, u"ffi"},      // ffi and bou fit as well: the letters print joins
  };
  for (const auto& c : cases) {
    f.page(c.page);
    const std::vector<int16_t>& chars = f.word_chars()[0];
    for (size_t i = 0; i < chars.size(); ++i) f.set_text(chars[i], std::string(1, c.page[i]), 0);
    f.set_text(chars[c.at], "\\31;", 0);
    f.set_width(chars[c.at], c.width);
    const uint16_t* s = f.state()->stream_words;
    el_fill_unreadable(f.ctx(), s + 2, s + 2 + s[0]);
    EXPECT_EQ(f.text_of(chars[c.at]), c.text) << c.page << " " << c.width;
  }
  // A second rejected glyph in the word leaves both ("carts" would take the t).
  f.page("xcarxs");
  const std::vector<int16_t>& two = f.word_chars()[0];
  const char* texts[] = {"\\31;", "c", "a", "r", "\\31;", "s"};
  for (size_t i = 0; i < two.size(); ++i) f.set_text(two[i], texts[i], 0);
  const uint16_t* s = f.state()->stream_words;
  el_fill_unreadable(f.ctx(), s + 2, s + 2 + s[0]);
  EXPECT_EQ(f.text_of(two[4]), u"\x1f");
}

// A word that is no lexicon word takes the one spelling of its strokes (joined letters), among
// the stroke letters (joined letters) their glyphs read nearly as well, that makes it one.
TEST_F(PageLetters, StrokeLettersSpeltByTheLexicon) {
  attach(lexicon(1, {"algorithm", "la", "ill", "ial", "lal", "aia", "link", "often"}));
  const struct {
    const char* page;   // Q is the stroke; X a glyph read "xy"
    const char* q;      // Q's readings, the first its text
    const char16_t* text;
  } cases[] = {
      {"AQgorithm", "I:0 l:0", u"Algorithm"},
      {"Qa", "I:0 l:0", u"la"},
      {"aQgorithm", "1:0 l:10", u"algorithm"},   // a one
      {"AQgorithm", "I:0 l:60", u"AIgorithm"},   // l read far behind
      {"QaQ", "I:0 l:0", u"IaI"},                // two spellings: ial, lal
      {"Qll", "I:0 l:0", u"Ill"},                // a word as it stands
      {"QaX", "I:0 l:0", u"Iaxy"},               // not the whole word
      {"aQa", "l:0 I:0", u"ala"},                // no capital I inside a word of small letters (aia)
      {"LQnk", "l:0 I:0", u"Llnk"},              // nor after a capital before small ones (link)
      {"oQen", "fi:0 ft:20", u"often"},          // joined letters
      {"oQen", "fi:0 ft:60", u"ofien"},
  };
  for (const auto& c : cases) {
    f.define("Q", c.q);
    f.page(c.page);
    const std::vector<int16_t>& chars = f.word_chars()[0];
    std::u16string text;
    for (size_t i = 0; i < chars.size(); ++i) {
      const char k = c.page[i];
      const std::string q(c.q, static_cast<size_t>(std::strchr(c.q, ':') - c.q));
      f.set_text(chars[i], k == 'Q' ? q : k == 'X' ? "xy" : std::string(1, k), 0);
    }
    const uint16_t* s = f.state()->stream_words;
    el_settle_stroke_words(f.ctx(), s + 2, s + 2 + s[0]);
    for (int16_t ch : chars) text += f.text_of(ch);
    EXPECT_EQ(text, c.text) << c.page << " " << c.q;
  }
}

// Strokes read as letters that their place tells apart: a stroke reaching well below the base
// line as well as over the x-height is the bar; one between capitals, in a word of capitals, is
// the capital I; a small l alone (bracketed or with a period) is the digit one, unless its
// neighbours are single letters or digits (a list) or, where l elides, a vowel follows. A
// square bracket between letters, as narrow and reaching as far as a bar, unpaired, is the bar.
// A capital I opening a word inside a sentence is l where that makes a lexicon word.
TEST_F(PageLetters, StrokesSettledByTheirPlace) {
  attach(lexicon(1, {"section", "above", "yes", "no", "lo", "io", "lad"}));
  f.allow('|', true);
  const struct {
    const char* page;   // Q is a stroke read l (or q); the case's word is the one with Q
    int16_t below;      // pixels Q reaches under the base line (x-height 20, ascender 30)
    const char* text;   // that word after the pass
    const char* q = "l";
    int16_t width = 0;  // Q's width when set
  } cases[] = {
      {"yesQno", 8, "yes|no"},
      {"yesQno", 4, "yeslno"},            // a speck under an l
      {"yesQno", 0, "yeslno"},
      {"xaQbx", 8, "xa|bx", "[", 4},      // a bracket as narrow as a bar, unpaired
      {"xaQbx", 8, "xa[bx", "[", 10},     // as wide as a bracket
      {"xaQbx]", 8, "xa[bx]", "[", 4},    // paired
      {"GQD", 0, "GID"},
      {"GQd", 0, "Gld"},                  // a small letter in the word
      {"QAD", 0, "IAD"},                  // opening capitals, though "lad" is a word
      {"QAd", 0, "lAd"},
      {"QA", 0, "lA"},                    // one capital tells no word of capitals
      {"Section Q above", 0, "1"},
      {"two (Q) steps", 0, "(1)"},
      {"two (Q) steps", 0, "(1)", "]"},   // a bracket alone in parentheses
      {"Q. You", 0, "1."},
      {"n Q 8", 0, "l"},                  // a list of single codes
      {"dpkg -Q", 0, "-l"},               // an option
      {"con Qo", 0, "lo", "I"},           // a capital I inside a sentence
      {"fine. Qo", 0, "Io", "I"},         // opening one
  };
  for (const auto& c : cases) {
    f.define("Q", std::string(c.q) + (std::strcmp(c.q, "l") ? ":0 l:0" : ":0"));
    f.page(c.page);
    const std::vector<std::string> layout = words_of(c.page);
    ASSERT_EQ(layout.size(), f.word_chars().size()) << c.page;
    size_t with_q = 0;
    for (size_t w = 0; w < layout.size(); ++w)
      for (size_t i = 0; i < layout[w].size(); ++i) {
        const int16_t ch = f.word_chars()[w][i];
        if (layout[w][i] != 'Q') {
          f.set_text(ch, std::string(1, layout[w][i]), 0);
          continue;
        }
        f.set_text(ch, c.q, 0);
        int16_t box[4];
        res_char_box(f.engine(), ch, box);
        box[1] = static_cast<int16_t>(box[3] - 30);
        box[3] = static_cast<int16_t>(box[3] + c.below);
        res_char_set_box(f.engine(), ch, box);
        if (c.width) f.set_width(ch, c.width);
        with_q = w;
      }
    const uint16_t* s = f.state()->stream_words;
    el_settle_stroke_words(f.ctx(), s + 2, s + 2 + s[0]);
    std::u16string text;
    for (int16_t ch : f.word_chars()[with_q]) text += f.text_of(ch);
    EXPECT_EQ(text, codes(c.text)) << c.page << " " << c.below;
  }
}

// A word the page spells otherwise in one letter, three times or more and twice as often, takes
// that spelling where the glyph's class offers the letter nearly as well (Q: read b, offering h).
TEST_F(PageLetters, WordsSpeltByTheirPage) {
  const SpeltCase cases[] = {
      {"PQarma Pharma Pharma Pharma", "b:0 h:1", "Pharma"},
      {"PQarma Pharma Pharma", "b:0 h:1", "Pbarma"},                      // twice is no vote
      {"PQarma PQarma Pharma Pharma Pharma", "b:0 h:1", "Pbarma"},        // not twice as often
      {"PQarma Pharma Pharma Pharma", "b:0 h:40", "Pbarma"},              // h offered far behind
      {"PQarma Pharma Pharma Pharma", "b:0", "Pbarma"},                   // h not offered
      {"PQarma Pharma Pharma Pharma Pkarma Pkarma Pkarma", "b:0 h:1 k:1", "Pbarma"},  // two votes
      {"tQen than than than", "b:0 h:1", "tben"},                         // differs in two letters
  };
  for (const auto& c : cases) EXPECT_EQ(spelt(c.page, c.q), codes(c.text)) << c.page << " " << c.q;
}

// A word no lexicon knows that one letter its glyph's class offers nearly as well makes a
// lexicon word takes that letter, in the case of the letter before it; not with two such
// letters, nor for the rest of a word hyphenated at the line's end.
TEST_F(PageLetters, WordSpeltByTheLexiconWithAnOfferedLetter) {
  attach(lexicon(1, {"working", "cheap", "noted", "send", "sand"}));
  const SpeltCase cases[] = {
      {"WorkQng", "l:0 i:3", "Working"},
      {"WorkQng", "l:0 i:40", "Worklng"},           // i far behind
      {"WorkQng", "l:0 I:3", "Worklng"},            // a capital after a small letter
      {"CHQAP", "C:0 e:3", "CHCAP"},                // a small letter among capitals
      {"sQnds", "o:0 e:3 a:3", "sonds"},            // neither is a word
      {"sQnd", "o:0 e:3 a:3", "sond"},              // two words
      {"desig- nQted", "a:0 o:3", "nated"},         // the rest of a hyphenated word
  };
  for (const auto& c : cases) EXPECT_EQ(spelt(c.page, c.q), codes(c.text)) << c.page << " " << c.q;
}

// Slashes of a path read as strokes: in a word with a glyph read '/', a stroke of that glyph's
// class is the slash too, and a glyph read as a letter and a stroke whose class reads the letter
// and the slash nearly as well is those two, and a capital I touching a slash after a small
// letter is the t or l its class reads with the slash nearly as well.
TEST_F(PageLetters, PathSlashesReadAsStrokes) {
  attach(lexicon(1, {"var", "state"}));
  f.allow('/', true);
  const struct {
    const char* page;   // Q: glyphs of one class reading '/' and l alike; X a glyph of two codes
    const char* q;      // the texts of the Q glyphs in order
    const char* x;      // X's readings, the first its text
    const char* text;
  } cases[] = {
      {"(QvarQstate", "l/", "x:0", "(/var/state"},
      {"(QvarQstate", "ll", "x:0", "(lvarlstate"},   // no slash read in the word
      {"QusrQlib", "//", "x:0", "/usr/lib"},         // an l of its own class
      {"QapXlists", "/", "tI:21 t/:8", "/apt/lists"},
      {"QapXlists", "/", "tI:0 t/:40", "/aptIlists"},   // the slash read far behind
      {"apXlists", "", "tI:21 t/:8", "aptIlists"},      // no slash in the word
      {"QapXpref", "/", "I/:1 t/:24", "/apt/pref"},     // a capital I touching the slash
      {"QapXpref", "/", "I/:0 t/:40", "/apI/pref"},
      {"QAXpref", "/", "I/:1 t/:24", "/AI/pref"},       // after a capital
  };
  for (const auto& c : cases) {
    f.define("Q", "/:0 l:0");
    f.define("X", c.x);
    f.page(c.page);
    const std::vector<int16_t>& chars = f.word_chars()[0];
    const char* q = c.q;
    for (size_t i = 0; i < chars.size(); ++i) {
      const char k = c.page[i];
      const std::string x(c.x, static_cast<size_t>(std::strchr(c.x, ':') - c.x));
      f.set_text(chars[i], k == 'Q' ? std::string(1, *q++) : k == 'X' ? x : std::string(1, k), 0);
    }
    const uint16_t* s = f.state()->stream_words;
    el_settle_stroke_words(f.ctx(), s + 2, s + 2 + s[0]);
    std::u16string text;
    for (int16_t ch : chars) text += f.text_of(ch);
    EXPECT_EQ(text, codes(c.text)) << c.page << " " << c.q << " " << c.x;
  }
}

// A capital I read l opening a word: no lexicon word opens with l and the next letter, words
// open with i and the next two, and the glyph's class reads I nearly as well.
TEST_F(PageLetters, InitialStrokeByTheWordsThatOpenSo) {
  attach(lexicon(1, {"installed", "long", "lot"}));
  const struct {
    const char* page;   // Q: the stroke
    const char* q;      // its readings, the first its text
    const char* text;
  } cases[] = {
      {"Qnstaled", "l:0 I:0", "Instaled"},
      {"Qnstaled", "l:0 I:60", "lnstaled"},  // I read far behind
      {"Qongue", "l:0 I:0", "longue"},       // words open with lo
      {"Qnxtaled", "l:0 I:0", "lnxtaled"},   // none with inx
      {"aQnstaled", "l:0 I:0", "alnstaled"}, // not opening the word
  };
  for (const auto& c : cases) {
    f.define("Q", c.q);
    f.page(c.page);
    const std::vector<int16_t>& chars = f.word_chars()[0];
    const std::string q(c.q, static_cast<size_t>(std::strchr(c.q, ':') - c.q));
    for (size_t i = 0; i < chars.size(); ++i) f.set_text(chars[i], c.page[i] == 'Q' ? q : std::string(1, c.page[i]), 0);
    const uint16_t* s = f.state()->stream_words;
    el_settle_stroke_words(f.ctx(), s + 2, s + 2 + s[0]);
    std::u16string text;
    for (int16_t ch : chars) text += f.text_of(ch);
    EXPECT_EQ(text, codes(c.text)) << c.page << " " << c.q;
  }
}

// A class read as a joined pair with one letter wrong ("xe" for a touching "ve", "1h" for a
// "Th" whose arm runs into the h) takes the reading that makes its words lexicon words: one
// the classifier offered, else its reading with one letter or digit changed, when that makes
// two different words and no rival change comes near.
TEST_F(PageLetters, JoinedPairRespeltByThePageWords) {
  attach(lexicon(1, {"have", "respective", "hare", "axe", "the", "third", "she", "then", "shed", "sept", "prints"}));
  const struct {
    const char* page;
    const char* q;         // the readings of Q, the first current
    int32_t at;            // Q's cell in the first word
    const char16_t* text;  // Q's reading after the pass
  } cases[] = {
      {"haQ respectiQ", "xe:20", 2, u"ve"},       // hare makes one word, have and respective two
      {"haQ haQ haQ", "xe:20", 2, u"xe"},         // one word repeated
      {"aQ haQ respectiQ", "xe:20", 1, u"xe"},    // its own reading makes axe
      {"haQ respectiQ Qyy Qzz Qww", "xe:20", 2, u"xe"},  // two of five words
      {"Qe Qe Qird", "1h:30 Th:118", 0, u"Th"},   // offered: the, the, third
      {"Qe Qen Qed", "1h:30", 0, u"1h"},          // the, then against she, shed
      {"SeQ12 SeQ11", "p-:0", 2, u"p-"},          // a sign is no letter misread
      {"dQg rQd bQQk", "x:20", 1, u"x"},          // one code: the page letters' business
  };
  for (const auto& c : cases) {
    const uint8_t* e = after(el_respell_joined_classes, c.page, c.q, c.at);
    EXPECT_EQ(wctest::str(el_alt_text(f.ctx(), e, el_cur_alt(e))), c.text) << c.page << " " << c.q;
  }
}

// A class read as a letter with its digit twin offered as well (B and 8) keeps the letter
// first when it stands beside letters, never beside digits, in most of its words and two
// different ones: the digit's score falls to that of a reading in doubt.
TEST_F(PageLetters, LetterTwinAmongLettersKeepsItsLetter) {
  attach(lexicon(1, kEnglish));
  const struct {
    const char* page;
    const char* q;      // the readings of Q: a letter, then its digit
    int32_t at;         // Q's cell in the first word
    int32_t digit;      // the digit's score after the pass
  } cases[] = {
      {"Qlue Qlood QGNE", "B:0 8:0", 0, kPageLetterDoubtScore},
      {"Qlue Qlood", "B:0 8:6", 0, kPageLetterDoubtScore},
      {"Qlue Qlood", "B:0 8:20", 0, 20},    // the digit far behind already
      {"CCQ CCQ CCQ", "O:0 0:0", 2, 0},     // one word repeated
      {"Qlue Q12", "B:0 8:0", 0, 0},        // beside a digit too
      {"Qlue Qlood Q Q Q Q", "B:0 8:0", 0, 0},  // alone in most of its words
      {"Qlue Qlood", "B:120 8:120", 0, 120},  // read badly
  };
  for (const auto& c : cases) {
    const uint8_t* e = after(el_keep_letter_twins, c.page, c.q, c.at);
    EXPECT_EQ(el_alt_score(e, 1), c.digit) << c.page << " " << c.q;
    EXPECT_EQ(el_cur_alt(e), 0) << c.page << " " << c.q;
  }
}

// A class read well as one letter whose other reading, offered nearly as well, makes most of
// its words lexicon words (two different ones or more) and more than twice as many as its own
// reading ("b" for an "h": "tbe", "whicb") is sure of that reading.
TEST_F(PageLetters, OfferedLetterThePageWordsPreferIsSure) {
  attach(lexicon(1, {"the", "which", "how", "bow", "then"}));
  const struct {
    const char* page;
    const char* q;         // the readings of Q, the first current
    int32_t at;            // Q's cell in the first word
    const char16_t* sure;  // Q's sure reading after the pass, empty for none
  } cases[] = {
      {"tQe wQicQ Qow", "b:0 h:1", 1, u"h"},   // bow is a word, the, which and how three
      {"tQe tQe tQe", "b:0 h:1", 1, u""},      // one word repeated
      {"tQe wQicQ", "b:0 h:40", 1, u""},       // h offered far behind
      {"tQe wQicQ", "h:0 b:1", 1, u""},        // its own reading makes them
      {"tQe wQicQ xQz yQz zQz", "b:0 h:1", 1, u""},  // two of five words
      {"tQe tQen", "b:0 h:1 H:1", 1, u"h"},    // the other case makes the same words
  };
  for (const auto& c : cases) {
    const uint8_t* e = after(el_prefer_page_letters, c.page, c.q, c.at);
    const int32_t alt = el_page_sure_alt(f.ctx(), e);
    EXPECT_EQ(alt < 0 ? u"" : wctest::str(el_alt_text(f.ctx(), e, alt)), c.sure) << c.page << " " << c.q;
  }
}

}  // namespace

// French elided words whose apostrophe the page lost or misread. Lost: l, d or qu alone before
// a lexicon word opening with a vowel (a one whose class reads l as well for the l) takes the
// apostrophe and the space goes; a name ("M est") or another letter stays. Misread: a sign or a
// short stroke reaching over the x-height between the elided letter and such a word is the
// apostrophe; a bracket before the apostrophe that its class reads l is l; an unread glyph
// there is the apostrophe and the one vowel that makes the rest a word; a rest read with strokes
// or an exclamation mark is spelt by the lexicon ("qu'!1"); a capital L and its apostrophe read
// as one U opens the word. Language 1 has no elision: nothing moves.
TEST(LexElision, ApostrophesOfElidedWords) {
  const struct {
    const char* page;   // Q is the glyph of the case
    const char* q;      // Q's readings, the first its text ("" none: unread)
    const char* text;   // the page after the pass (separators shown as spaces)
    int16_t top = 0;    // pixels Q's top stands over the x-height line (set when not 0)
    int16_t height = 0;
    int32_t language = 3;
  } cases[] = {
      {"la d un", "x:0", "la d'un"},
      {"la qu un", "x:0", "la qu'un"},
      {"la Q arbre", "1:0 l:0", "la l'arbre"},
      {"la Q arbre", "1:0 l:40", "la 1 arbre"},    // a one
      {"la Q un", "1:0 l:0", "la 1 un"},           // the word after a one: three letters at least
      {"la d \" un", "x:0", "la d'\" un"},        // a quotation mark opening the word
      {"la d rue", "x:0", "la d rue"},             // no vowel
      {"la d zzz", "x:0", "la d zzz"},             // no lexicon word
      {"et M est", "x:0", "et M est"},             // a name
      {"et n est", "x:0", "et n est"},             // a letter that elides less often
      {"la d/un", "x:0", "la d un"},               // across a line end
      {"la dQerreur", "]:0", "la d'erreur", 12, 24},
      {"la dQerreur", "]:0", "la d]erreur", 2, 24},  // not reaching up as an apostrophe
      {"la dQerreur", "l:0", "la d'erreur", 12, 10},
      {"la dQerreur", "l:0", "la dlerreur", 12, 24},  // a long stroke
      {"la Q'etat", "[:0 l:0", "la l'etat"},
      {"la Q'etat", "[:0", "la ['etat"},           // no l in its class
      {"la dQxecuter", "", "la d'executer"},
      {"qu'QX", "!:0", "qu'il"},                  // the rest read with signs and strokes
      {"qu'QX", "!:0", "qu'!1", 0, 0, 1},
      {"la Qalgorithme", "U:0", "la L'algorithme"},
      {"la Qalgorithme", "IL:0", "la L'algorithme"},
      {"la Qalgorithme", "D:0", "la Dalgorithme"},
      {"la d un", "x:0", "la d un", 0, 0, 1},
      {"la dQerreur", "]:0", "la d]erreur", 12, 24, 1},
  };
  for (const auto& c : cases) {
    wctest::WordFixture f(c.language);
    ASSERT_EQ(lexsearchtest::attach(f, lexicon(static_cast<uint16_t>(c.language),
                                               {"la", "un", "arbre", "erreur", "etat", "executer", "algorithme",
                                                "est", "et", "rue", "il"})),
              0);
    f.allow('\'', true);
    f.define("Q", *c.q ? std::string(c.q) : "x:0");
    f.define("X", "1:0 l:0");
    f.page(c.page);
    std::string flat(c.page);
    flat.erase(std::remove_if(flat.begin(), flat.end(), [](char k) { return k == ' ' || k == '/'; }), flat.end());
    size_t at = 0;
    for (const auto& word : f.word_chars())
      for (int16_t ch : word) {
        int16_t first[4];  // the word's first letter stands on the base line
        res_char_box(f.engine(), word[0], first);
        const char k = flat[at++];
        if (k != 'Q') {
          f.set_text(ch, k == 'X' ? "1" : std::string(1, k), 0);
          continue;
        }
        const std::string q(c.q, static_cast<size_t>(std::strcspn(c.q, ":")));
        f.set_text(ch, q, 0);
        if (c.top) {
          int16_t box[4];
          res_char_box(f.engine(), ch, box);
          box[1] = static_cast<int16_t>(first[3] - 20 - c.top);  // x-height 20
          box[3] = static_cast<int16_t>(box[1] + c.height);
          res_char_set_box(f.engine(), ch, box);
        }
      }
    const uint16_t* s = f.state()->stream_words;
    el_settle_stroke_words(f.ctx(), s + 2, s + 2 + s[0]);
    // The page as written: characters' texts, a space for each tag the output keeps.
    std::u16string text;
    for (const uint16_t* p = s + 2; p < s + 2 + s[0];) {
      int32_t length = 1;
      const uint16_t w = dec_stream_item(&p, 0, 1, &length);
      p += length;
      if (!(w & 0x8000)) text += f.text_of(static_cast<int16_t>(w));
      else if (w != 0x8010 && !text.empty() && text.back() != u' ') text += u' ';
    }
    while (!text.empty() && text.back() == u' ') text.pop_back();
    EXPECT_EQ(text, codes(c.text)) << c.page << " " << c.q << " " << c.language;
  }
}
