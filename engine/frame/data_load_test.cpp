/*
 * Exercises the load and unload exports and the control data reader against a real temporary
 * folder and the fixture's simulated host. Lexicons named by file come from the folder, while
 * classifier and control data come from the host, whose log shows what was looked up. The unload
 * tests compare the handles kept in the instance with the process-wide ones, since an unload has
 * to clear both when they match. Expected failures are told apart by the captured error codes,
 * which are cleared between steps.
 */
#include "engine/frame/data_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/frame/language_testing.h"
#include "engine/decision/decision_store.h"
#include "engine/zelcore.h"

namespace fs = std::filesystem;
using zeltest::ErrorReport;

namespace {

// The engine fixture with a data folder holding a lexicon, and a lexicon just outside it.
class DataLoadTest : public langtest::EngineFixture {
 protected:
  // The folder is named after the running test, so tests run side by side do not share files. The
  // empty last path part makes the data folder end in a separator.
  void SetUp() override {
    EngineFixture::SetUp();
    root_ = fs::temp_directory_path() /
            ("zel_data_load_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    // A lexicon file opens with its language number (big-endian): 1, English.
    std::ofstream(root_ / "data" / "eng.ytr", std::ios::binary) << std::string("\0\1lexicon", 9);
    // These files really exist one level above the data folder, so "../outside" is refused for its
    // name and not because nothing is there.
    std::ofstream(root_ / "outside.ytr", std::ios::binary) << "lexicon";
    std::ofstream(root_ / "outside.ocr", std::ios::binary) << "not classifier data";
    ASSERT_EQ(eng_set_data_folder((root_ / "data" / "").string().c_str()), 0);
  }
  // The data folder setting belongs to no instance and would outlast the test, so it is cleared
  // before the folder is deleted. The error code form keeps a failed deletion from throwing.
  void TearDown() override {
    EngineFixture::TearDown();
    eng_set_data_folder("");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

}  // namespace

TEST_F(DataLoadTest, NullInstance) {
  EXPECT_EQ(zel_load_ocr(nullptr, "latin"), nullptr);
  EXPECT_EQ(zel_load_decision(nullptr, 9), nullptr);
  EXPECT_EQ(zel_load_decision_s(nullptr, "eng.ytr"), nullptr);
  EXPECT_EQ(zel_unload_ocr(nullptr, nullptr), -1);
  EXPECT_EQ(zel_unload_decision(nullptr, nullptr), -1);
  EXPECT_TRUE(host().log.empty());
}

TEST_F(DataLoadTest, NamesThatWouldLeaveTheDataFolderAreRefusedBeforeOpening) {
  const std::string names[] = {"../outside", "..\\outside", "c:outside", "/etc/passwd", "sub/latin",
                               (root_ / "outside").string(), "..", ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    errors_.clear();
    host().log.clear();
    EXPECT_EQ(zel_load_ocr(ins_, name.c_str()), nullptr);
    EXPECT_TRUE(host().log.empty()) << "nothing looked up";
    // ".." and "" stay as they are: with the suffix, ".." would become "...ytr", which no longer
    // names a parent folder.
    const std::string lexicon = name.size() > 2 ? name + ".ytr" : name;
    EXPECT_EQ(zel_load_decision_s(ins_, lexicon.c_str()), nullptr);
    // The full list is compared: one name report per call, and no kErrDecisionLoad, because
    // zel_load_decision_s returns before it tries to load.
    EXPECT_EQ(errors_.reports(), (std::vector<ErrorReport>{{kModFrame, kSevError, kErrDataName},
                                                           {kModFrame, kSevError, kErrDataName}}));
  }
  errors_.clear();
  EXPECT_EQ(zel_load_ocr(ins_, nullptr), nullptr);
  EXPECT_EQ(zel_load_decision_s(ins_, nullptr), nullptr);
  EXPECT_EQ(errors_.reports().size(), 2u);
}

TEST_F(DataLoadTest, LexiconByName) {
  DecisionContext* ctx = zel_load_decision_s(ins_, "eng.ytr");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(zel_unload_decision(ins_, ctx), 0);
  errors_.clear();
  // A plain name passes the name check, so this failure comes from the load itself and carries the
  // other code.
  EXPECT_EQ(zel_load_decision_s(ins_, "fra.ytr"), nullptr);
  EXPECT_TRUE(errors_.has_code(kErrDecisionLoad));
}

TEST_F(DataLoadTest, UnloadingTheCurrentHandlesLeavesNothingDangling) {
  // Unloaded by the host, then the language switched or reset: each handle is freed once.
  for (bool then_reset : {false, true}) {
    SCOPED_TRACE(then_reset);
    ASSERT_EQ(set_zel_language(nullptr, 9), 0);
    // Both handles are copied first, because the unload calls set these globals to null.
    ClassifierData* ocr = g_eng.current_ocr;
    DecisionContext* dec = g_eng.current_decision;
    EXPECT_EQ(zel_unload_ocr(ins_, ocr), 0);
    EXPECT_EQ(ins_->classifier_data, nullptr);
    EXPECT_EQ(g_eng.current_ocr, nullptr);
    EXPECT_EQ(zel_unload_decision(ins_, dec), 0);
    EXPECT_EQ(ins_->decision_data, nullptr);
    EXPECT_EQ(g_eng.current_decision, nullptr);
    if (then_reset) {
      EXPECT_EQ(zel_reset_language(), 0);
    } else {
      EXPECT_EQ(set_zel_language(nullptr, 17), 0);
      EXPECT_EQ(zel_reset_language(), 0);
    }
  }
  // eng_cell_live_count() and the absence of report 262 are checked when the test ends.
}

// The unload calls clear a stored handle only if it equals the one passed in. The extra handles
// are second loads, so the installed pair must survive their release.
TEST_F(DataLoadTest, UnloadingAHandleNotInstalledLeavesTheInstance) {
  ASSERT_EQ(set_zel_language(nullptr, 9), 0);
  ClassifierData* extra = zel_load_ocr(ins_, "latin");
  DecisionContext* extra_dec = zel_load_decision(ins_, 3);
  ASSERT_NE(extra, nullptr);
  ASSERT_NE(extra_dec, nullptr);
  EXPECT_EQ(dec_language(extra_dec), 3);
  EXPECT_EQ(zel_unload_ocr(ins_, extra), 0);
  EXPECT_EQ(zel_unload_decision(ins_, extra_dec), 0);
  EXPECT_EQ(ins_->classifier_data, g_eng.current_ocr);
  EXPECT_EQ(ins_->decision_data, g_eng.current_decision);
  EXPECT_NE(g_eng.current_ocr, nullptr);
  EXPECT_NE(g_eng.current_decision, nullptr);
}

TEST_F(DataLoadTest, DecisionControlBlocks) {
  const std::vector<uint8_t>& data = host().decision;
  const auto whole = static_cast<int32_t>(data.size());
  std::vector<uint8_t> buf(data.size() + 8, 0xEE);
  EXPECT_EQ(eng_read_decision_ctl(buf.data(), 0, whole, 0), whole);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
  // Offset 10 and length 20 cover bytes 10 to 29 of the control data.
  EXPECT_EQ(eng_read_decision_ctl(buf.data(), 10, 20, 0), 20);
  EXPECT_TRUE(std::equal(data.begin() + 10, data.begin() + 30, buf.begin()));
  EXPECT_TRUE(errors_.reports().empty());

  // The opens column says whether the check comes after the file is opened. Flag and buffer are
  // tested before that. The last case asks for 8 bytes with 4 left, so the read comes up short and
  // gives -1, not a partial count.
  const struct {
    void* buffer;
    int32_t offset, length, flag;
    bool opens;
    int32_t code;
  } cases[] = {
      {buf.data(), 0, 8, 1, false, kErrCtlFlag},
      {nullptr, 0, 8, 0, false, kErrCtlNullBuffer},
      {buf.data(), whole - 4, 8, 0, true, kErrCtlRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    errors_.clear();
    host().log.clear();
    EXPECT_EQ(eng_read_decision_ctl(c.buffer, c.offset, c.length, c.flag), -1);
    EXPECT_EQ(host().count("ctl"), c.opens ? 1 : 0);
    EXPECT_TRUE(errors_.has_code(c.code));
  }
  host().missing = {"decision"};
  errors_.clear();
  EXPECT_EQ(eng_read_decision_ctl(buf.data(), 0, 8, 0), -1);
  EXPECT_TRUE(errors_.has_code(kErrCtlOpen));
  // The channel was closed after every failure: it opens again.
  host().missing.clear();
  EXPECT_EQ(eng_read_decision_ctl(buf.data(), 0, 8, 0), 8);
}
