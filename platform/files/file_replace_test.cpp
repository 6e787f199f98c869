// File replacement: the new content takes the target's place whole; an uncommitted or failed
// replacement leaves the target as it was and no temporary file beside it.
#include "platform/files/file_replace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files/file_test_util.h"

namespace {

using filetest::read_all;
using filetest::temporary_left;
std::string folder() { return filetest::temp_folder(); }
void write_all(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FileReplacement, TheTargetIsReplacedWholeOrNotAtAll) {
  const std::string target = folder() + "glyphora_replace_" + std::to_string(std::rand()) + ".txt";
  write_all(target, "old content");
  {
    FileReplacement r(target);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.temp_path().substr(0, folder().size()), folder()) << "beside the target";
    r.text("new ");
    EXPECT_EQ(read_all(target), "old content") << "untouched until the commit";
    r.text("content");
    EXPECT_TRUE(r.commit());
  }
  EXPECT_EQ(read_all(target), "new content");
  EXPECT_FALSE(temporary_left(target));

  {  // a replacement given up, and one whose writer failed
    FileReplacement dropped(target);
    dropped.text("dropped");
    FileReplacement failed(target);
    failed.text("failed");
    failed.fail();
    EXPECT_FALSE(failed.commit());
  }
  EXPECT_EQ(read_all(target), "new content");
  EXPECT_FALSE(temporary_left(target));

  EXPECT_TRUE(file_replace_bytes(target, "bytes", 5));
  EXPECT_EQ(read_all(target), "bytes");
  const std::string copy = target + ".copy";
  EXPECT_TRUE(file_replace_copy(target, copy));
  EXPECT_EQ(read_all(copy), "bytes");
  EXPECT_FALSE(file_replace_copy(folder() + "glyphora_no_such_file", copy));
  EXPECT_EQ(read_all(copy), "bytes");

  // A folder that is not there: nothing is made, and the answer says so.
  const std::string nowhere = folder() + "glyphora_no_such_folder/x.txt";
  EXPECT_FALSE(file_replace_bytes(nowhere, "x", 1));
  EXPECT_EQ(read_all(nowhere), "(missing)");
  std::remove(target.c_str());
  std::remove(copy.c_str());
}

}  // namespace
