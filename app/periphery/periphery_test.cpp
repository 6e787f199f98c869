// The colour-table sizes of core and info headers as a table, the About box's info-line cut,
// and the wizard's page order for both sources.
#include <gtest/gtest.h>

#include <vector>

#include "app/periphery/about_text.h"
#include "app/periphery/dib_header.h"
#include "app/periphery/printer_rules.h"
#include "app/periphery/wizard_steps.h"

namespace {

// Only the low byte of the bit count is stored, which is enough for depths up to 255.
std::vector<uint8_t> core_header(uint16_t bits) {
  std::vector<uint8_t> h(12, 0);
  h[0] = 12;
  h[10] = uint8_t(bits);
  return h;
}

// The used count is spread over bytes 32 to 35, lowest byte first, to match the order the reader
// assembles them in.
std::vector<uint8_t> info_header(uint16_t bits, uint32_t used) {
  std::vector<uint8_t> h(40, 0);
  h[0] = 40;
  h[14] = uint8_t(bits);
  for (int i = 0; i < 4; ++i) h[32 + i] = uint8_t(used >> (8 * i));
  return h;
}

// The last three rows set a used count that differs from what the depth implies, so they show
// which of the two decides: 24 bits with 5 used gives 5 entries and 5 * 4 = 20 bytes.
TEST(DibHeader, ColourCountAndPaletteSizeTable) {
  struct Case {
    bool core;
    uint16_t bits;
    uint32_t used, entries, bytes;
  } cases[] = {
      {true, 1, 0, 2, 6},       {true, 4, 0, 16, 48},     {true, 8, 0, 256, 768},   {true, 24, 0, 0, 0},
      {false, 1, 0, 2, 8},      {false, 4, 0, 16, 64},    {false, 8, 0, 256, 1024}, {false, 24, 0, 0, 0},
      {false, 8, 17, 17, 68},   {false, 24, 5, 5, 20},    {false, 4, 3, 3, 12},
  };
  for (const Case& c : cases) {
    // The core header has no used-colours field, so that column is dropped for core rows.
    const std::vector<uint8_t> h = c.core ? core_header(c.bits) : info_header(c.bits, c.used);
    SCOPED_TRACE(testing::Message() << (c.core ? "core " : "info ") << c.bits << " bits, used " << c.used);
    EXPECT_EQ(dib_colour_count(h.data(), h.size()), c.entries);
    EXPECT_EQ(dib_palette_size(h.data(), h.size()), c.bytes);
  }
}

TEST(DibHeader, ShortOrUnknownHeadersHaveNoTable) {
  std::vector<uint8_t> h = info_header(8, 0);
  // The size field still says 40, so the header passes as an info header and is refused for its 20
  // bytes alone.
  EXPECT_EQ(dib_colour_count(h.data(), 20), 0u);  // cut before the used-colours field
  EXPECT_EQ(dib_colour_count(nullptr, 40), 0u);
  // 16 lies between the two known sizes, so it is neither equal to 12 nor at least 40.
  h[0] = 16;  // neither header
  EXPECT_EQ(dib_colour_count(h.data(), h.size()), 0u);
}

// One bit per pixel implies two entries, which makes 40 + 8 = 48 bytes in all. The fourth byte of
// each entry is padding and must not show in the result.
TEST(DibHeader, TableEntriesReadBlueGreenRed) {
  std::vector<uint8_t> h = info_header(1, 0);
  const uint8_t table[] = {0x10, 0x20, 0x30, 0, 0xAA, 0xBB, 0xCC, 0};
  h.insert(h.end(), table, table + 8);
  EXPECT_EQ(dib_table_rgb(h.data(), h.size(), 0), 0x302010u);
  EXPECT_EQ(dib_table_rgb(h.data(), h.size(), 1), 0xCCBBAAu);
  EXPECT_EQ(dib_table_rgb(h.data(), h.size(), 2), 0u);      // past the table
  // With 44 bytes given, entry 1 passes the count check but starts at 44, so the byte check has to
  // stop it.
  EXPECT_EQ(dib_table_rgb(h.data(), h.size() - 4, 1), 0u);  // past the bytes given
}

TEST(AboutText, InfoLineCutAtTheFirstBlankFromThe33rdCharacter) {
  using V = std::vector<std::string>;
  const std::string thirty_two(32, 'a');
  // Exactly 32 characters do not exceed the limit, so no blank is looked for.
  EXPECT_EQ(about_info_lines(thirty_two), V{thirty_two});
  EXPECT_EQ(about_info_lines(thirty_two + " b"), (V{thirty_two, "b"}));      // blank is the 33rd
  // The blank at index 3 comes before the search start at 32 and stays in the line; the cut falls
  // at index 39.
  EXPECT_EQ(about_info_lines("aaa bbb" + thirty_two + " c"), (V{"aaa bbb" + thirty_two, "c"}));
  EXPECT_EQ(about_info_lines(thirty_two + "longword"), V{thirty_two + "longword"});  // no blank: one long line
  // Index 32 is the last letter of "and", so the blank at 33 is the cut. The 29 characters left
  // are within the limit and keep their trailing blank.
  EXPECT_EQ(about_info_lines("For more info on new products and upgrades, visit our web site "),
            (V{"For more info on new products and", "upgrades, visit our web site "}));
}

TEST(AboutText, ColumnCentringAndBuild) {
  EXPECT_EQ(about_column_width(480), 280);
  EXPECT_EQ(about_centred_x(480, 100), 4 + 90);
  // An odd width checks the rounding: 65 / 12 is 5, the column is 8, and (8 - 2) / 2 gives x = 7.
  EXPECT_EQ(about_centred_x(13, 2), 4 + (13 - 65 / 12 - 2) / 2);
  EXPECT_EQ(build_number(), 2397);
}

// Back from page 1 stays on page 1, hence the repeated 1 that ends each backward list.
TEST(WizardSteps, PageOrderForEachSource) {
  struct Case {
    int32_t source;
    std::vector<int32_t> forward, backward;
  } cases[] = {
      {kWizSourceScanner, {1, 2, 3, 4, 5, 6, 0}, {6, 5, 4, 3, 2, 1, 1}},
      {kWizSourceFile, {1, 2, 4, 5, 6, 0}, {6, 5, 4, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    // The forward walk stops at the 0 that ends the wizard. The backward walk never reaches 0, so
    // it is bounded by the expected length instead.
    std::vector<int32_t> f{1}, b{6};
    while (f.back() != 0) f.push_back(wiz_next_page(f.back(), c.source));
    while (b.size() < c.backward.size()) b.push_back(wiz_back_page(b.back(), c.source));
    EXPECT_EQ(f, c.forward) << c.source;
    EXPECT_EQ(b, c.backward) << c.source;
  }
}

// The last three rows have no comma or an empty name before it, and both count as not configured.
// A missing port is still configured, with an empty port text.
TEST(PrinterRules, DeviceValueSplits) {
  struct Case {
    const char* value;
    bool configured;
    const char *name, *driver, *port;
  } cases[] = {
      {"Glyphora Test,wineps.drv,C:\\out.ps", true, "Glyphora Test", "wineps.drv", "C:\\out.ps"},
      {"Laser,winspool,LPT1:", true, "Laser", "winspool", "LPT1:"},
      {"Laser,winspool LPT1:", true, "Laser", "winspool", "LPT1:"},  // a blank after the driver
      {"Laser,winspool", true, "Laser", "winspool", ""},
      {"windows", false, "", "", ""},
      {"", false, "", "", ""},
      {",winspool,LPT1:", false, "", "", ""},
  };
  for (const Case& c : cases) {
    PrnDevice d;
    EXPECT_EQ(prn_split_device(c.value, &d), c.configured) << c.value;
    // A refused value leaves the output unwritten, so there are no parts to compare.
    if (!c.configured) continue;
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.driver, c.driver);
    EXPECT_EQ(d.port, c.port);
  }
}

// Banding without bitblt is refused just like no capability at all. 0x2A19 has bit 0 set and bit 1
// clear, so it takes the page whole.
TEST(PrinterRules, RoadByRasterCapabilities) {
  struct Case {
    int32_t caps;
    PrnRoad road;
    int32_t message;
  } cases[] = {
      {kRcBitblt | kRcBanding, PrnRoad::kBands, 0},
      {kRcBitblt, PrnRoad::kOnePage, 0},
      {0x2A19, PrnRoad::kOnePage, 0},  // what the PostScript driver of the test printer reports
      {kRcBanding, PrnRoad::kRefused, 3},
      {0, PrnRoad::kRefused, 3},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the message is also written, as 0, when printing is allowed.
    int32_t message = -1;
    EXPECT_EQ(prn_road(c.caps, &message), c.road) << c.caps;
    EXPECT_EQ(message, c.message) << c.caps;
  }
}

}  // namespace
