// The two bindings of the writer callback set: the memory buffer (growth, the refused read,
// tell, a failed allocation that keeps what was written) and the job's output file (update
// without truncation, text and binary modes, a missing file).
#include "app/output/converter_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/output/output_host.h"

namespace {

// Runs both bindings through their slots, as a writer would, and then looks at the module's
// buffer, the file on disk and the reports in the default output record. The buffer, the path and
// the record are global, so TearDown releases the buffer, resets the record and removes the file
// temp_file made. Allocation failures are forced through fail_alloc_after in that record.
class Bindings : public ::testing::Test {
 protected:
  void SetUp() override { out_reset_default(); }
  void TearDown() override {
    exp_memory_release();
    out_reset_default();
    if (!path_.empty()) std::remove(path_.c_str());
  }
  // Also points g_export_path at the file, because the open slots take their path from there and
  // not from an argument.
  std::string temp_file(const std::string& content) {
    path_ = testing::TempDir() + "glyph_output_io.txt";
    std::ofstream(path_, std::ios::binary) << content;
    g_export_path = path_;
    return path_;
  }
  // Reads in binary mode so that a CR LF written in text mode stays visible.
  std::string read_back() {
    std::ifstream f(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string path_;
};

TEST_F(Bindings, MemoryGrowsBy200AndKeepsTenBytesFree) {
  const ConverterIo io = exp_memory_io();
  void* s = io.open(0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(exp_memory_buffer().capacity, 200u);
  const std::string chunk(189, 'a');  // 189 < 200 - 0 - 10: no growth
  EXPECT_EQ(io.write(s, chunk.data(), 189), 189);
  EXPECT_EQ(exp_memory_buffer().capacity, 200u);
  EXPECT_EQ(io.write(s, "b", 1), 1);  // 1 is not below 200 - 189 - 10: one step
  EXPECT_EQ(exp_memory_buffer().capacity, 400u);
  // 650 and the slack make 660. The room left at 400, 600 and 800 is 210, 410 and 610, too little
  // each time; at 1000 it is 810.
  const std::string big(650, 'c');
  EXPECT_EQ(io.write(s, big.data(), 650), 650);  // steps until 650 < capacity - 190 - 10
  EXPECT_EQ(exp_memory_buffer().capacity, 1000u);
  EXPECT_EQ(exp_memory_buffer().length, 840u);
  EXPECT_EQ(io.tell(s), 1);
  EXPECT_EQ(io.seek(s, 0, 0), 0);
  EXPECT_EQ(io.close(s), 0);
  uint32_t n = 0;
  uint8_t* data = exp_memory_take(&n);
  ASSERT_EQ(n, 840u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), n), chunk + "b" + big);
  // After the take the buffer belongs to the caller, and TearDown no longer frees it.
  mem_free(data);
  EXPECT_EQ(exp_memory_buffer().data, nullptr);
  EXPECT_TRUE(out_default_record().reports.empty());
}

TEST_F(Bindings, MemoryReadIsRefusedAndReported) {
  const ConverterIo io = exp_memory_io();
  void* s = io.open(0, 0);
  char b[4];
  EXPECT_EQ(io.read(s, b, 4), -1);
  EXPECT_EQ(out_default_record().reports, (std::vector<OutputReport>{{0x1500, 192, 0x3003}}));
}

TEST_F(Bindings, MemoryOpenFreesThePreviousBufferAndFailsWithoutMemory) {
  const ConverterIo io = exp_memory_io();
  void* s = io.open(0, 0);
  io.write(s, "old", 3);
  s = io.open(0, 0);
  EXPECT_EQ(exp_memory_buffer().length, 0u);
  // From here on an allocation fails, yet the old buffer is gone as well, since open frees it
  // before asking for the new one.
  out_default_record().fail_alloc_after = 0;
  EXPECT_EQ(io.open(0, 0), nullptr);
  EXPECT_EQ(exp_memory_buffer().data, nullptr);
}

// With 4 bytes held, 196 are left, so each write of 500 has to grow and fails. The second failure
// adds no second report.
TEST_F(Bindings, FailedGrowthKeepsWhatWasWrittenAndMarksTheBuffer) {
  const ConverterIo io = exp_memory_io();
  void* s = io.open(0, 0);
  ASSERT_EQ(io.write(s, "kept", 4), 4);
  out_default_record().fail_alloc_after = 0;
  const std::string big(500, 'x');
  EXPECT_EQ(io.write(s, big.data(), 500), -1);
  EXPECT_EQ(io.write(s, big.data(), 500), -1);
  EXPECT_TRUE(exp_memory_buffer().failed);
  EXPECT_EQ(exp_memory_buffer().length, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(exp_memory_buffer().data), 4), "kept");
  EXPECT_EQ(out_default_record().reports, (std::vector<OutputReport>{{0x1500, 192, 0x3005}}));  // once
}

TEST_F(Bindings, FileIsUpdatedInPlaceNotTruncated) {
  temp_file("first page\n");
#if defined(_WIN32)
  const std::string text_line_end = "\r\n";  // text mode
#else
  const std::string text_line_end = "\n";
#endif
  for (bool binary : {false, true}) {
    const ConverterIo io = exp_file_io(binary);
    // The odd arguments show that open ignores them.
    void* s = io.open(7, 9);
    ASSERT_NE(s, nullptr);
    // The file opens at its beginning, so without this seek the write would replace "first".
    EXPECT_EQ(io.seek(s, 0, 2), 0);
    const int32_t end = io.tell(s);
    EXPECT_EQ(io.write(s, "more\n", 5), 5);
    // The position advances by the bytes in the file, not by the 5 handed over: in text mode on
    // Windows the line feed takes two, which makes 6.
    EXPECT_EQ(io.tell(s), end + 4 + static_cast<int32_t>(binary ? 1 : text_line_end.size()));
    EXPECT_EQ(io.close(s), 0);
  }
  EXPECT_EQ(read_back(), "first page\nmore" + text_line_end + "more\n");
  const ConverterIo io = exp_file_io(true);
  void* s = io.open(0, 0);
  char b[5] = {};
  EXPECT_EQ(io.read(s, b, 5), 5);
  EXPECT_EQ(std::string(b, 5), "first");
  io.close(s);
}

TEST_F(Bindings, MissingFileIsNotCreated) {
  g_export_path = testing::TempDir() + "glyph_output_missing.txt";
  std::remove(g_export_path.c_str());
  EXPECT_EQ(exp_file_io(false).open(0, 0), nullptr);
  EXPECT_EQ(exp_file_io(true).open(0, 0), nullptr);
  // Opening for reading must fail too, which proves that neither attempt created the file.
  EXPECT_EQ(std::fopen(g_export_path.c_str(), "rb"), nullptr);
}

}  // namespace
