// Zone field values: padding, dates and computed positions as tables; the start and end mark-up
// composed for each value kind with a scripted dialog; cancel, mandatory prompts, a date asked
// again, the continuation question, bad references and appends bounded by the buffers.
#include "app/zones/zone_fields.h"

#include <deque>

#include "app/zones/zone_fields_fixture.h"
#include "app/zones/zone_test_util.h"

namespace {

using namespace ztest;

// Checks zone field values at two levels. The first tests call the padding, date and geometry
// functions directly with tables of inputs and results. The rest run on a fixture whose host
// dialog is scripted: a test installs definition records, then a type 3 that refers to them,
// queues answers, adds a zone and compares the mark-up stored with it. The queue of answers and
// the logs of prompts and shown values are shared by the dialog and the test body, so the answers
// must be queued in the order in which the fields are asked.
TEST(FieldValues, ZeroPad) {
  // Short texts are filled with zeros on the left and long ones keep their last digits, so
  // "123456" in width 4 becomes "3456"; width 0 leaves nothing.
  const struct {
    const char* text;
    int32_t width;
    const char* want;
  } cases[] = {{"7", 4, "0007"}, {"1234", 4, "1234"}, {"123456", 4, "3456"}, {"", 2, "00"}, {"5", 0, ""}};
  for (const auto& c : cases) EXPECT_EQ(zt_zero_pad(c.text, c.width), c.want) << c.text << " in " << c.width;
}

TEST(FieldValues, Dates) {
  // The February rows pin the century rule: 1900 is no leap year, 2000 is. The others step just
  // outside the month and day ranges, zero included.
  const struct {
    int32_t y, m, d;
    bool invalid;
  } cases[] = {{1900, 2, 29, true}, {2000, 2, 29, false}, {2004, 2, 29, false}, {2003, 2, 29, true},
               {2000, 2, 30, true}, {2001, 4, 31, true},  {2001, 5, 31, false}, {2001, 1, 0, true},
               {2001, 13, 1, true}, {2001, 0, 1, true},   {2001, 12, 32, true}, {2001, 11, 30, false}};
  for (const auto& c : cases)
    EXPECT_EQ(zt_date_invalid(c.y, c.m, c.d), c.invalid) << c.y << "-" << c.m << "-" << c.d;
}

TEST(FieldValues, ComputedFromTheBoundingBox) {
  // The box runs from 300 to 600 across and 150 to 450 down. At 300 dpi its width is one inch,
  // 25.4 mm, cut to "025"; the positions are in tenths of a millimetre, so x = 300 gives "0254".
  // At 600 dpi the height is 12.7 mm, cut and not rounded to "012". A resolution of 0 gives the
  // same result as 300.
  const int16_t outline[] = {300, 150, 600, 150, 600, 450, 300, 450};
  const struct {
    const char* name;
    int32_t dpi;
    const char* want;
  } cases[] = {{"WIDTH", 300, "025"}, {"WI", 300, "025"}, {"HEIGHT", 300, "025"}, {"LOCX", 300, "0254"},
               {"LX", 150, "0508"},   {"LOCY", 300, "0127"}, {"HE", 600, "012"},   {"LOCX", 0, "0254"}};
  for (const auto& c : cases) {
    std::string v;
    ASSERT_TRUE(zt_field_geometry(outline, 8, c.name, c.dpi, &v)) << c.name;
    EXPECT_EQ(v, c.want) << c.name << " at " << c.dpi;
  }
  // An unknown name must answer false and leave the caller's string untouched.
  std::string v = "kept";
  EXPECT_FALSE(zt_field_geometry(outline, 8, "DEPTH", 300, &v));
  EXPECT_EQ(v, "kept");
}

struct Answer {
  int32_t ok;
  std::vector<std::string> values;  // empty: the buffers as given
};

class Fields : public ZoneFixture {
 protected:
  void SetUp() override {
    ZoneFixture::SetUp();
    zfix::layout_texts();
    // Starts from the host already installed and replaces only the dialog, so the other callbacks
    // keep working.
    ZoneHost h = zone_host();
    h.field_dialog = [this](void*, FieldPrompt& p) {
      prompts.push_back(p);
      // The texts are copied before the answer overwrites the buffers, so `shown` holds what the
      // dialog was opened with.
      std::vector<std::string> given;
      for (int32_t i = 0; i < p.count; ++i) given.push_back(p.values[i]);
      shown.push_back(given);
      // With no answer queued the dialog behaves as cancelled.
      if (answers.empty()) return 0;
      const Answer a = answers.front();
      answers.pop_front();
      for (size_t i = 0; i < a.values.size() && int32_t(i) < p.count; ++i) {
        // strncpy writes no terminator when the text fills the width, so the next line sets one at
        // index width; each buffer therefore needs width + 1 characters.
        std::strncpy(p.values[i], a.values[i].c_str(), size_t(p.widths[i]));
        p.values[i][p.widths[i]] = 0;
      }
      return a.ok;
    };
    zone_set_host(h);
    g_view_page_dpi = 300;
  }
  // Adds a zone of type 3 and answers its start and end mark-up.
  std::pair<std::string, std::string> add(uint16_t* flags = nullptr) {
    const Coords c = {300, 150, 600, 450};
    const int32_t i = zt_add_zone(nullptr, c.data(), 4, 3, 1, -1, 1);
    EXPECT_GE(i, 0);
    // EXPECT_GE does not stop the function, so a refused zone must leave here before its negative
    // index is used.
    if (i < 0) return {};
    if (flags) *flags = ze_flags(g_zone_table, i);
    check();
    return {ze_start_markup(g_zone_table, i), ze_end_markup(g_zone_table, i)};
  }
  std::deque<Answer> answers;
  std::vector<FieldPrompt> prompts;
  std::vector<std::vector<std::string>> shown;
};

TEST_F(Fields, DefaultTypesGiveEmptyMarkupAndNoDialog) {
  const Coords c = {10, 10, 100, 100};
  const int32_t i = zt_add_zone(nullptr, c.data(), 4, 0, 1, -1, 1);
  ASSERT_EQ(i, 0);
  EXPECT_STREQ(ze_start_markup(g_zone_table, i), "");
  EXPECT_STREQ(ze_end_markup(g_zone_table, i), "");
  EXPECT_TRUE(prompts.empty());
}

TEST_F(Fields, ComposedStringPerValueKind) {
  const uint32_t n4 = zfix::number_format(0, {4, 2});
  const uint32_t s55 = zfix::number_format(1, {5, 5});
  const uint32_t dmy = zfix::date_format(0, "DMY", 4);
  const uint32_t sub2 = zfix::number_format(2, {2});
  // Choice B carries a sub-field of its own, one number of width 2. The records it refers to must
  // be made first, because their references are stored in the list.
  const uint32_t abc = zfix::choice_list(0, {{"A", "0"}, {"B", "0", 3, 1, sub2}, {"C", "1"}});
  const uint32_t xy = zfix::choice_list(1, {{"X", "0"}, {"Y", "0"}});
  const uint32_t inner = zfix::choice_list(2, {{"P", "0", 2, 2, xy}, {"Q", "0"}});
  // Date answers come as year, month, day whatever the format; "DMY" only reorders the output, so
  // 2000, 2, 9 becomes "09.02.2000". Ticking B opens a second prompt whose "5" is padded and
  // joined to the label as "B05". Ticking P and Q, then X and Y under P, gives "P/X/Y,Q".
  const struct {
    const char* what;
    uint8_t kind, parts;
    uint32_t format;
    uint8_t computed;
    std::vector<Answer> answers;
    const char* value;  // after the key prefix, the key and the value prefix; null: key only
  } cases[] = {
      {"numbers", 3, 2, n4, 0, {{1, {"7", "23"}}}, "0007-23"},
      {"strings", 5, 2, s55, 0, {{1, {"ab", "cd"}}}, "ab;'cd'"},
      {"date", 7, 3, dmy, 0, {{1, {"2000", "2", "9"}}}, "09.02.2000"},
      {"computed", 3, 0, 0, 1, {}, "025"},
      {"nothing asked", 0, 0, 0, 0, {}, nullptr},
      {"unknown kind", 9, 0, 0, 0, {}, ""},
      {"one choice", 1, 3, abc, 0, {{1, {"0", "0", "1"}}}, "C"},
      {"choices", 2, 3, abc, 0, {{1, {"1", "0", "1"}}}, "A,C"},
      {"choice with a number", 1, 3, abc, 0, {{1, {"0", "1", "0"}}, {1, {"5"}}}, "B05"},
      {"choice with choices", 2, 2, inner, 0, {{1, {"1", "1"}}, {1, {"1", "1"}}}, "P/X/Y,Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case so that the count below is that case's own; after the loop the log
    // still holds the last case's two prompts, which the closing checks use.
    prompts.clear();
    answers.assign(c.answers.begin(), c.answers.end());
    const uint32_t f = zfix::field(0, "K", c.computed ? "WIDTH" : "F", c.kind, c.parts, c.format, 0, c.computed);
    // The type has one start field and no end field, yet the end mark-up is expected to repeat the
    // same key and value.
    zfix::type(3, "Form", 0x0003, 0xFF, 1, 0, {f});
    const auto [start, end] = add();
    const std::string kv = c.value ? std::string(" K=") + c.value : std::string(" K");
    EXPECT_EQ(start, "<s" + kv + ">");
    EXPECT_EQ(end, "</e" + kv + ">");
    EXPECT_EQ(prompts.size(), c.answers.size());
    // An empty queue shows that every scripted answer was asked for.
    EXPECT_TRUE(answers.empty());
    zt_delete_zone(nullptr, 0);
  }
  // The sub-field's title names the choice; a sub-field is mandatory.
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].caption, "Window Form - Parameter F");
  EXPECT_EQ(prompts[1].caption, "Window Form - Parameter F/P");
  EXPECT_EQ(prompts[1].no_cancel, 1);
  EXPECT_EQ(prompts[1].separator, "/");
}

TEST_F(Fields, PromptsCarryKindWidthsAndInitialStates) {
  const uint32_t abc = zfix::choice_list(0, {{"A", "0"}, {"B", "1"}});
  const uint32_t dmy = zfix::date_format(0, "YMD", 2);
  // With these flags and options the mark-up holds just the fields, without the start text and its
  // brackets, and the end mark-up stays empty.
  zfix::type(3, "Form", 0x0001, 0x04, 2, 0,
             {zfix::field(0, "C", "Pick", 1, 2, abc, 1), zfix::field(1, "D", "When", 7, 3, dmy)});
  // The first answer brings no values, so the initial states "0" and "1" stand and B is chosen.
  answers = {{1, {}}, {1, {"99", "12", "31"}}};
  const auto [start, end] = add();
  EXPECT_EQ(start, " C=B D=99.12.31");
  EXPECT_EQ(end, "");
  ASSERT_EQ(prompts.size(), 2u);
  // The prompt numbers its kinds differently from the field: field kind 1 arrives as 0 here, and
  // field kind 7 as 4 below.
  EXPECT_EQ(prompts[0].kind, 0);
  EXPECT_EQ(prompts[0].no_cancel, 1);
  EXPECT_EQ(prompts[0].prompt, "Choose exactly one item:");
  EXPECT_EQ(shown[0], (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(prompts[1].kind, 4);
  EXPECT_EQ(prompts[1].no_cancel, 0);
  EXPECT_EQ(prompts[1].prompt, "fill date:");
  EXPECT_EQ(std::vector<int32_t>(prompts[1].widths, prompts[1].widths + 3), (std::vector<int32_t>{2, 2, 2}));
}

TEST_F(Fields, CancelLeavesTheFieldOutAndAnInvalidDateIsAskedAgain) {
  const uint32_t n = zfix::number_format(0, {3});
  const uint32_t ymd = zfix::date_format(0, "YMD", 4);
  zfix::type(3, "Form", 0x0001, 0x04, 2, 0, {zfix::field(0, "N", "Num", 3, 1, n), zfix::field(1, "D", "Day", 7, 3, ymd)});
  // The scripted dialog writes "5" before it answers 0, so the first entry shows that a cancelled
  // field drops its typed value and its key too. 29 February 1900 is refused and asked again,
  // which makes three prompts for two fields.
  answers = {{0, {"5"}}, {1, {"1900", "2", "29"}}, {1, {"1900", "2", "28"}}};
  EXPECT_EQ(add().first, " D=1900.02.28");
  EXPECT_EQ(prompts.size(), 3u);
  // The date dialog shows again what was typed.
  EXPECT_EQ(shown[2], (std::vector<std::string>{"1900", "2", "29"}));
}

TEST_F(Fields, ContinuationQuestionSetsTheFlag) {
  zfix::type(3, "Form", 0x0004, 0, 0, 0, {});
  uint16_t flags = 0;
  add(&flags);
  EXPECT_TRUE(flags & kZfContinues);
  ASSERT_FALSE(rec().messages.empty());
  EXPECT_EQ(rec().messages.back(), kFieldContinuation);
  EXPECT_EQ(rec().message_args.back(), (std::vector<std::string>{"Form"}));
  // The same question answered with 0 must leave the flag clear on the next zone.
  ZoneHost h = zone_host();
  h.message = [](int32_t, int32_t, const std::vector<std::string>&, const std::string&) { return 0; };
  zone_set_host(h);
  add(&flags);
  EXPECT_FALSE(flags & kZfContinues);
}

TEST_F(Fields, BadReferencesAskNothing) {
  // References are byte offsets from the zone table: 1 falls inside the table itself, the second
  // leaves only four bytes before the block ends, and the last would wrap to a small offset if a
  // record size were added in 32 bits.
  const uint32_t outside[] = {1, uint32_t(kZoneBlockBytes - 4), 0xFFFFFFF0u};
  for (uint32_t ref : outside) {
    // Each bad value is used twice, as the reference to a field and as the format of a sound
    // field.
    zfix::type(3, "Form", 0x0001, 0x04, 2, 0, {ref, zfix::field(0, "N", "Num", 3, 1, ref)});
    EXPECT_EQ(add().first, "");
    EXPECT_TRUE(prompts.empty()) << ref;
  }
}

TEST_F(Fields, AppendsStopAtTheBufferEnd) {
  // Eight fields of eight 255-character strings go far past the 4096-byte mark-up buffers.
  const uint32_t wide = zfix::number_format(0, std::vector<uint8_t>(8, 255));
  std::vector<uint32_t> fields;
  for (int k = 0; k < 8; ++k) fields.push_back(zfix::field(k, "S", "Str", 5, 8, wide));
  zfix::type(3, "Form", 0x0003, 0xFF, 4, 4, fields);
  for (int k = 0; k < 8; ++k) answers.push_back({1, std::vector<std::string>(8, std::string(255, 'x'))});
  const Coords c = {0, 0, 10, 10};
  EXPECT_EQ(zt_ask_fields(nullptr, c.data(), 4, 3), 0);
  const std::string start = g_zone_work->start, end = g_zone_work->end;
  // The limit is 4096 bytes less the terminator. The prompt count below shows that the remaining
  // fields are still asked once the text is full.
  EXPECT_EQ(start.size(), 4095u);
  EXPECT_EQ(end.size(), 4095u);
  EXPECT_EQ(start.substr(0, 6), "<s S=x");
  EXPECT_EQ(prompts.size(), 8u);
}

}  // namespace
