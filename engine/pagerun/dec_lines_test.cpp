// Tests of the line driver's page passes over word records: the period or comma by the next
// word, and the doubtful-character pass (a letter that makes a lexicon word, list marks,
// strokes among figures, class readings, specks read as marks, capital twins mid-sentence).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/decision/dec_page.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/el_access.h"
#include "engine/pagerun/page_run.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

using wctest::codes;
using wctest::WordFixture;
// German sentences start with a capital: a period before a small lexicon word is a comma
// read as a period, unless an abbreviation stands before it or it ends a paragraph (a
// line short of the zone's edge, or a next line that starts elsewhere: a tag). The other
// way, a comma whose glyph class reads better as a period (a thinned period that matched an
// apostrophe best, a round period) is a period before a capital, at a paragraph's end and
// at the zone's; that way holds in English and French too. There a small word follows a
// period more often (a term, an abbreviation), so the first way asks also for a glyph
// taller than wide (a thinned comma keeps a stub of its tail; a period is round), and then
// takes a one-letter word after it too.
TEST(PageLoop, PeriodOrCommaByTheNextWord) {
  constexpr const char* kPeriodFirst = "':4 .:20 ,:88";
  const struct {
    const char* page;
    int32_t word;     // the record that ends in the period or comma
    int16_t indent;   // pixels the next line starts further right
    const char* expected;
    const char* comma = kPeriodFirst;  // the element of the commas
    int32_t language = 2;
    int16_t width = 0;  // pixels of the period glyph's box (0: the font model's, wider than tall)
  } cases[] = {
      {"wir gehen. die", 1, 0, "gehen,"},
      {"wir gehen. Die", 1, 0, "gehen."},
      {"wir gehen. dpkg", 1, 0, "gehen."},  // no lexicon word
      {"wir usw. die", 1, 0, "usw."},
      {"wir bzw. die", 1, 0, "bzw."},
      {"wir gehen heute./die wir gehen", 2, 0, "heute,"},
      {"wir gehen heute./die wir gehen", 2, 36, "heute."},
      {"heute./die wir gehen heute wir", 0, 0, "heute."},
      {"wir gehen, Die", 1, 0, "gehen."},
      {"wir gehen, die", 1, 0, "gehen,"},
      {"wir gehen, Die", 1, 0, "gehen,", ",:0 .:20"},  // the class reads a comma best
      {"wir gehen heute,/die wir gehen", 2, 0, "heute,"},
      {"wir gehen heute,/die wir gehen", 2, 36, "heute."},
      {"wir gehen,", 1, 0, "gehen."},  // the zone ends
      {"wir gehen, Die", 1, 0, "gehen.", kPeriodFirst, 1},
      {"wir gehen, Die", 1, 0, "gehen.", kPeriodFirst, 3},
      {"wir gehen, Die", 1, 0, "gehen,", ",:0 .:20", 1},
      {"wir gehen, die", 1, 0, "gehen,", kPeriodFirst, 3},
      {"wir gehen. die", 1, 0, "gehen.", kPeriodFirst, 1},
      {"wir gehen. die", 1, 0, "gehen.", kPeriodFirst, 3},
      {"wir gehen, Die", 1, 0, "gehen,", kPeriodFirst, 4},  // not a language of these rules
      {"wir gehen. die", 1, 0, "gehen,", kPeriodFirst, 1, 3},
      {"wir gehen. die", 1, 0, "gehen,", kPeriodFirst, 3, 3},
      {"wir gehen. a", 1, 0, "gehen,", kPeriodFirst, 1, 3},
      {"wir gehen. a", 1, 0, "gehen.", kPeriodFirst, 2},
      {"wir gehen. Die", 1, 0, "gehen.", kPeriodFirst, 1, 3},
      {"wir etc. die", 1, 0, "etc.", kPeriodFirst, 1, 3},
      {"wir env. die", 1, 0, "env.", kPeriodFirst, 3, 3},
      {"wir gehen heute./die wir gehen", 2, 36, "heute.", kPeriodFirst, 1, 3},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    f.define(".", ". ,");
    f.define(",", c.comma);
    lexsearchtest::LexPage page(f, c.page, {"wir", "gehen", "heute", "die", "usw", "bzw", "etc", "env", "a"});
    auto& recs = f.records();
    for (const auto& word : f.word_chars())  // the commas read as such
      for (int16_t ch : word)
        if (f.text_of(ch) == codes("'")) f.set_text(ch, ",", f.value_of(ch));
    if (c.indent) f.shift(f.word_chars()[static_cast<size_t>(c.word) + 1][0], c.indent);
    if (c.width) f.set_width(f.word_chars()[static_cast<size_t>(c.word)].back(), c.width);
    ASSERT_GE(dec_sentence_commas(f.ctx(), recs.data(), static_cast<int32_t>(recs.size())), 0);
    EXPECT_EQ(page.words()[static_cast<size_t>(c.word)], codes(c.expected))
        << c.page << " " << c.indent << " language " << c.language << " width " << c.width;
  }
}

// A word the lexicon does not know, with one character whose reading scores badly, takes
// the one letter there that makes it a lexicon word, and so does one with an unreadable
// character, the first letter too (in the case it was read in); good readings, two doubtful characters or two possible letters leave it as
// read. Without a doubtful character, a lone glyph read i may be an l (a speck over it),
// and a lone capital twin between small letters is small: not when other words back their
// readings.
TEST(PageLoop, DoubtfulCharacterTakesTheLetterOfTheOneLexiconWord) {
  const struct {
    const char* page;
    const char* ch;       // the character of the page read through
    const char* element;  // this element
    const char* expected;
  } cases[] = {
      {"commapde", "p", "p:150", "commande"},
      {"commapde", "p", "p:20", "commapde"},
      {"cpmmapde", "p", "p:150", "cpmmapde"},
      {"concerpes", "p", "p:150", "concerpes"},  // concernes or concertes
      {"commapde.", "p", "p:150", "commande."},
      {"comma?de", "?", "kind=2", "commande"},  // a glyph that matched nothing
      {"?ommande", "?", "kind=2", "commande"},  // the first letter: read small
      {"Rommande", "R", "R:150", "Commande"},   // a doubtful capital stays a capital
      {"vaieur", "i", "i:0 use=1", "valeur"},
      {"smail", "i", "i:0 use=13", "smail"},
      {"analySera", "S", "S:0 use=1", "analysera"},  // a lone capital twin between small letters
      {"analySera", "S", "S:0 use=13", "analySera"},
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define(c.ch, c.element);
    lexsearchtest::LexPage page(f, c.page, {"commande", "concernes", "concertes", "valeur", "small", "analysera"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page << " " << c.element;
  }
}

// When several letters make a lexicon word in place of the doubtful glyph, the glyph's
// width chooses: the letter whose width on the page (its characters' median) it fits. A
// width between them, or a letter seen too seldom to know its width, leaves the word.
TEST(PageLoop, DoubtfulCharacterChosenByItsWidth) {
  const struct {
    const char* page;
    int16_t q_width;  // the doubtful glyph's width; the page's n are 16 wide, its r 8
    const char* expected;
  } cases[] = {
      {"werdeQ nnn rrr", 15, "werden"},
      {"werdeQ nnn rrr", 9, "werder"},
      {"werdeQ nnn rrr", 12, "werdeQ"},  // as near the one as the other
      {"werdeQ nnn r", 15, "werdeQ"},    // two r: their width is not known
      {"werdeQ nnn rrr", 25, "werdeQ"},  // wider than any
  };
  for (const auto& c : cases) {
    WordFixture f(2);
    f.define("Q", "Q:231");
    lexsearchtest::LexPage page(f, c.page, {"werden", "werder"});
    for (const auto& word : f.word_chars())
      for (int16_t ch : word) {
        const std::u16string t = f.text_of(ch);
        if (t == codes("n")) f.set_width(ch, 16);
        if (t == codes("r")) f.set_width(ch, 8);
        if (t == codes("Q")) f.set_width(ch, c.q_width);
      }
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page << " " << c.q_width;
  }
}

// An unreadable glyph in a list mark first on its line ("?)") takes its place in the
// sequence of the marks on the lines around it: before the next, after the previous, a new
// list's first where they differ and the next is a b; unmended where the marks disagree
// otherwise, where no mark is near or the word is not first on its line.
TEST(PageLoop, UnreadableListMarkTakesItsPlaceInTheSequence) {
  constexpr const char* kUnread = "\\31;)";  // the unreadable glyph stays
  const struct {
    const char* page;
    int32_t word;  // the record of the mark
    const char* expected;
  } cases[] = {
      {"?) one/b) two", 0, "a)"},
      {"c) one/?) two/e) three", 2, "d)"},
      {"c) one/?) two", 2, "d)"},
      {"?) one/2) two", 0, "1)"},
      {"d) one/?) two/b) three", 2, "a)"},  // a new list
      {"a) one/?) two/d) three", 2, kUnread},  // c missing or b: no choice
      {"?) one/two three", 0, kUnread},
      {"one ?) two/b) three", 1, kUnread},
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define("?", "kind=2");
    lexsearchtest::LexPage page(f, c.page, {"one", "two", "three"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[static_cast<size_t>(c.word)], codes(c.expected)) << c.page;
  }
}

// Strokes read l, I or a bar in a word of figures are ones: two digits or more and, besides
// them, only strokes and number signs. A word with a letter, or with fewer digits, keeps
// its strokes.
TEST(PageLoop, StrokesInAWordOfFiguresReadOne) {
  const struct {
    const char* page;
    const char* expected;
  } cases[] = {
      {"l99l,", "1991,"},
      {"2.l.3", "2.1.3"},
      {"I0-l5", "10-15"},
      {"l9", "l9"},        // one digit: too few to tell
      {"l99a", "l99a"},    // a letter: no number
      {"ll", "ll"},
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    lexsearchtest::LexPage page(f, c.page, {"one"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page;
  }
}

// A word the lexicon does not know whose characters of one glyph class were read other
// than the class's best reading takes the best one when that makes a lexicon word.
TEST(PageLoop, UnknownWordTakesItsClassesBestReadings) {
  const struct {
    const char* t_element;  // the glyph class of every t of "status", each read l
    const char* expected;
  } cases[] = {
      {"t:0 l:27", "status"},
      {"l:0 t:27", "slalus"},  // l is the class's best reading: nothing to take
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define("t", c.t_element);
    lexsearchtest::LexPage page(f, "status", {"status"});
    for (int16_t ch : f.word_chars()[0])
      if (f.text_of(ch) == codes("t") || f.text_of(ch) == codes("l")) f.set_text(ch, "l", 0);
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.t_element;
  }
}

// A word the lexicon does not know takes the one lexicon word its marked letters make read
// as their base letters: a mark on a glyph no other on the page looks like (a speck read
// as an accent), or one whose element scores the base letter near the marked one. A word
// known as read, a mark backed by the page or scored far above its base letter, and two
// lexicon words to choose from leave it as read; a capital's base letter is a capital.
TEST(PageLoop, UnknownWordLosesASpeckReadAsAMark) {
  const struct {
    const char* page;
    const char* element;  // the element of every é and É
    const char* expected;
  } cases[] = {
      {"tenué", "é:40 use=1", "tenue"},
      {"tenué", "é:40 use=13", "tenué"},
      {"tenué", "é:40 e:45 use=13", "tenue"},
      {"tenué", "é:2 e:32 use=13", "tenue"},  // the base letter 30 behind
      {"tenué", "é:10 e:60 use=13", "tenué"},
      {"donné", "é:40 use=1", "donné"},  // known as read
      {"Étude", "É:40 use=1", "Etude"},
      {"étudé", "é:40 use=1", "etude"},  // two marks lost
      {"été", "é:40 use=1", "été"},      // eté or éte: two words
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define("é", c.element);
    f.define("É", c.element);
    lexsearchtest::LexPage page(f, c.page, {"tenue", "donne", "donné", "etude", "eté", "éte"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page << " " << c.element;
  }
}

// The base letter of a mark below (ą, which the tables leave without one) and of a marked i
// (whose tables' base is the dotless stem) is the plain letter.
TEST(PageLoop, UnknownWordLosesAMarkBelowOrOverAnI) {
  const struct {
    const char* page;
    const char* ch;
    const char* element;
    const char* expected;
  } cases[] = {
      {"wąs", "ą", "ą:30 use=1", "was"},
      {"wąs", "ą", "ą:30 use=13", "wąs"},
      {"dírect", "í", "í:30 use=1", "direct"},
  };
  wctest::DecisionData data = wctest::DecisionData::latin();
  data.code(261) = wctest::CodeRow{0x0010, 0x04 | 0x80, 261, 260, 0, 0, 5, 4, 0};  // ą, no base in the tables
  data.code(260) = wctest::CodeRow{0x0008, 0x08 | 0x80, 261, 260, 0, 0, 3, 4, 0};
  data.code(237) = wctest::CodeRow{0x0040, 0x04 | 0x80, 237, 205, 0, 305, 3, 4, 0};  // í on the dotless stem
  for (const auto& c : cases) {
    WordFixture f(1, data);
    f.define(c.ch, c.element);
    lexsearchtest::LexPage page(f, c.page, {"was", "direct"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page << " " << c.element;
  }
}

// The page's text as written: removed characters left out, a space after a character that
// asks for a break.
std::u16string written(WordFixture& f) {
  std::u16string out;
  for (const auto& word : f.word_chars()) {
    if (!out.empty()) out += u' ';
    for (int16_t ch : word) {
      const auto value = static_cast<uint16_t>(f.value_of(ch));
      if (value & kCharRemoved) continue;
      out += f.text_of(ch);
      if (value & kCharBreakAfter) out += u' ';
    }
  }
  return out;
}

// A mark glyph no other on the page looks like that matches its mark badly, or is far
// smaller than the page's marks of its kind, is a speck: dropped at a word's ends; inside a
// word between runs of letters the word parts there when both runs are lexicon words, else
// closes when that spells one. A mark the page backs, a well-matched one of a mark's size,
// and an elision's apostrophe after one letter stay. A period opening a lexicon word of small
// letters, glued to it (2 pixels off at an x-height of 20), is dropped; one standing off by
// its bearing stays. A lone, very badly read letter ending a word, under half the size of
// its small letters, is a speck when the rest is a lexicon word.
TEST(PageLoop, SpecksReadAsMarksAreDropped) {
  const struct {
    const char* page;
    const char* element;  // the element of every mark
    const char* expected;
    int16_t small = 0;  // the page's last character's box is this many pixels square (0: the font model's)
    int16_t apart = 0;  // pixels the first word's second character stands further off
  } cases[] = {
      {"work.", ".:40 use=1", "work"},
      {"work.", ".:40 use=13", "work."},
      {"work.", ".:4 use=1", "work."},
      {"'fornite", "':40 use=1", "fornite"},
      {"caso'contrario", "':40 use=1", "caso contrario"},
      {"depen'ds", "':40 use=1", "depends"},
      {"wor'kk", "':40 use=1", "wor'kk"},  // no lexicon word either way
      {"l'absence", "':40 use=1", "l'absence"},
      {"a. b. c. d. e. work.", ".:4 use=1", "a. b. c. d. e. work", 2},
      {"a. b. c. d. e. work.", ".:4 use=1", "a. b. c. d. e. work."},
      {".work", ".:4 use=13", "work"},
      {".work", ".:4 use=13", ".work", 0, 3},
      {".wark", ".:4 use=13", ".wark"},  // no lexicon word
      {"work *", "*:40 use=1", "work "},  // a word of one speck
      {"work *", "*:4 use=1", "work *"},
      {"workS", "S:140 use=1", "work", 4},  // a tiny speck read as a letter
      {"workS", "S:140 use=1", "workS"},     // as large as a letter
      {"workS", "S:40 use=1", "workS", 4},   // read well enough
      {"work,.", ".:4 use=13", "work,"},      // no period follows a comma
      {"work,...", ".:4 use=13", "work,..."},  // an ellipsis does
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define(".", c.element);
    f.define("'", c.element);
    f.define("*", c.element);
    f.define("S", c.element);
    lexsearchtest::LexPage page(f, c.page, {"work", "fornite", "caso", "contrario", "depends", "absence"});
    if (c.small) {
      const int16_t last = f.word_chars().back().back();
      f.set_width(last, c.small);
      f.set_height(last, c.small);
    }
    if (c.apart) f.shift(f.word_chars()[0][1], c.apart);
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(written(f), codes(c.expected)) << c.page << " " << c.element;
  }
}

// A dropped speck that ended a kept part of a split passes the word space after it to the
// character before it.
TEST(PageLoop, DroppedSpeckPassesItsWordSpaceOn) {
  WordFixture f(1);
  lexsearchtest::LexPage page(f, "work,.word", {"work", "word"});
  const int16_t dot = f.word_chars()[0][5];
  f.set_text(dot, ".", static_cast<int16_t>(f.value_of(dot) | kCharBreakAfter));
  ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
  EXPECT_EQ(written(f), codes("work, word"));
}

// A capital twin opening a word after a small letter or a comma, on a lone glyph that matches
// it badly, is small when the word in small letters is a lexicon word. A capital the page
// backs or that matches well, one after a period or first in its zone, one whose word in
// small letters the lexicon does not know, and a German one keep their case.
TEST(PageLoop, LoneCapitalTwinMidSentenceIsSmall) {
  const struct {
    const char* page;
    const char* element;  // the element of every S
    const char* expected;
    int32_t language = 1;
  } cases[] = {
      {"on Sure", "S:40 use=1", "on sure"},
      {"on, Sure", "S:40 use=1", "on, sure"},
      {"on Sure", "S:4 use=1", "on Sure"},
      {"on Sure", "S:40 use=13", "on Sure"},
      {"on. Sure", "S:40 use=1", "on. Sure"},
      {"Sure on", "S:40 use=1", "Sure on"},
      {"on Surf", "S:40 use=1", "on Surf"},
      {"on Sure", "S:40 use=1", "on Sure", 2},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    f.define("S", c.element);
    lexsearchtest::LexPage page(f, c.page, {"on", "sure"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(written(f), codes(c.expected)) << c.page << " " << c.element << " " << c.language;
  }
}

}  // namespace
