// Word spaces found as channels of white down a zone's lines: a table column's short lines
// ("O (08/13/2015)") part at the white that runs through them all, not at the aligned white
// beside strokes or between figures, nor where a line reaches over the place without a gap.
#include "engine/zonereader/zr_space_channel.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Lines from descriptions of items "text@x0-x1" (gap: to the item before on the line).
class Zone {
 public:
  void line(const std::vector<std::string>& items) {
    lines_.emplace_back();
    int32_t last = -1;
    for (const std::string& item : items) {
      CharRecord c{};
      const size_t at = item.find('@'), dash = item.find('-', at);
      for (size_t k = 0; k < at && k + 1 < kCharTextSize; ++k) c.text[k] = static_cast<UCOD>(item[k]);
      c.x0 = static_cast<int16_t>(std::stoi(item.substr(at + 1, dash - at - 1)));
      c.x1 = static_cast<int16_t>(std::stoi(item.substr(dash + 1)));
      c.gap = static_cast<int16_t>(last < 0 ? 0 : c.x0 - last);
      last = c.x1;
      records_.push_back(c);
      lines_.back().push_back(&records_.back());
    }
  }
  // The texts of the items the channels part from the item before, one line's after another.
  std::string parted() const {
    std::string out;
    for (const CharRecord* c : zr_space_channels(lines_)) out += static_cast<char>(c->text[0]);
    return out;
  }

 private:
  std::deque<CharRecord> records_;
  std::vector<std::vector<const CharRecord*>> lines_;
};

// A rating and a date in a column: letter gaps of 3 and figure gaps up to 7, one space of 8.
void date_line(Zone* z, const char* rating, int32_t end) {
  z->line({std::string(rating) + "@0-" + std::to_string(end), "(@34-42", "0@45-61", "8@64-80", "/@82-90", "1@97-105",
           "3@112-128", "/@130-138"});
}

// Three such lines: O, E and U end 8, 9 and 12 pixels before their brackets.
void date_column(Zone* z) {
  date_line(z, "O", 26);
  date_line(z, "E", 25);
  date_line(z, "U", 22);
}

TEST(SpaceChannels, TheWhiteDownATableColumnPartsItsLines) {
  Zone column;
  date_column(&column);
  EXPECT_EQ(column.parted(), "(((");

  Zone two;  // two lines are no column
  date_line(&two, "O", 26);
  date_line(&two, "E", 25);
  EXPECT_EQ(two.parted(), "");

  Zone crossed;  // a line reaching over the place without a gap there
  date_column(&crossed);
  crossed.line({"W@0-30", "o@33-50", "r@53-70", "d@73-90"});
  EXPECT_EQ(crossed.parted(), "");

  Zone shorter;  // a line that ends before the place does not break the channel
  date_column(&shorter);
  shorter.line({"A@0-12"});
  EXPECT_EQ(shorter.parted(), "(((");

  Zone narrow;  // white narrower than twice the letter gap
  for (int32_t i = 0; i < 3; ++i) narrow.line({"a@0-10", "b@13-23", "c@26-36", "d@41-51", "e@54-64"});
  EXPECT_EQ(narrow.parted(), "");
}

TEST(SpaceChannels, FiguresStrokesAndMarksMakeNoChannel) {
  Zone figures;  // a 1 wide set over every line of a column of numbers
  for (int32_t i = 0; i < 3; ++i) figures.line({"1@0-6", "5@20-36", "x@39-55", "y@58-74", "z@77-93"});
  EXPECT_EQ(figures.parted(), "");
  Zone strokes;  // "l." numbering read with a stroke
  for (int32_t i = 0; i < 3; ++i) strokes.line({"l@0-6", ".@20-24", "a@27-43", "b@46-62", "c@65-81"});
  EXPECT_EQ(strokes.parted(), "");
  Zone letters;  // the same white between letters is a channel
  for (int32_t i = 0; i < 3; ++i) letters.line({"k@0-16", "m@30-46", "a@49-65", "b@68-84", "c@87-103"});
  EXPECT_EQ(letters.parted(), "mmm");
}

}  // namespace
