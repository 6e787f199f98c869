// The formatter's Windows side under Wine: the switches read from the current user's
// registry (missing, 2 and 1), the log file created anew in the temporary folder, saves that
// Windows refuses (the target held open without sharing, a folder in its place) reported
// with the code their error maps to and their log lines and leaving no file, and the
// temporary page images deleted or kept as SaveTempFiles says.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Folian/TQPDF/formatter_io.h"
#include "Folian/TQPDF/pdf_builder.h"
#include "platform/imaging/imaging.h"

namespace {

// Deletes the key first, so that no value of an earlier case survives. An empty list stops there
// and leaves the key missing, which is itself one of the tested states.
void set_flags(const std::vector<std::pair<const char*, DWORD>>& values) {
  RegDeleteKeyA(HKEY_CURRENT_USER, kFormatterFlagsKey);
  if (values.empty()) return;
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kFormatterFlagsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  for (const auto& v : values) {
    RegSetValueExA(h, v.first, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.second), sizeof v.second);
  }
  RegCloseKey(h);
}

// Gives bare names, so callers put the folder in front again before deleting. The pattern "*" also
// brings "." and "..", and no match gives an empty list.
std::vector<std::string> matching(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

std::string read_text(const std::string& path) {
  std::vector<uint8_t> bytes;
  // The code is ignored: a file that cannot be opened reads as "", just like an empty one, and the
  // text checks have to tell the difference.
  fio_read_file(path, &bytes);
  return std::string(bytes.begin(), bytes.end());
}

class Formatter : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = fio_temp_folder();
    out_ = temp_ + "tqpdf-out\\";
    CreateDirectoryA(out_.c_str(), nullptr);
    builder_.SetVersionText("Glyphora PDF formatter 1.0");
    builder_.settings.text_layer = true;
  }
  void TearDown() override {
    log_.Close();
    // Removes the test's registry key, so that no switch stays on for the next test or for the
    // user.
    set_flags({});
    for (const std::string& f : matching(out_ + "*")) {
      if (f != "." && f != "..") {
        // Each name is tried as a file and then as a folder, since the call of the wrong kind
        // merely fails. The output folder itself can be removed only once it is empty.
        DeleteFileA((out_ + f).c_str());
        RemoveDirectoryA((out_ + f).c_str());
      }
    }
    RemoveDirectoryA(out_.c_str());
    // Clears temporary images left by runs with SaveTempFiles on; the count of .g4 files in a
    // later test relies on starting from none.
    for (const std::string& f : matching(temp_ + "~tqrg*")) DeleteFileA((temp_ + f).c_str());
  }

  // A small bilevel page image in the temporary folder, as the main program writes them.
  std::string page_image(const char* name) {
    KitBitmap bm{};
    EXPECT_EQ(kit_create(&bm, 300, 200, 1, kKitTopDown), kKitOk);
    // Sets byte 10 of rows 50 to 79, which at one bit per pixel is a bar over columns 80 to 87.
    for (int32_t y = 50; y < 80; ++y) kit_row(&bm, y)[10] = 0xFF;
    bm.x_res = bm.y_res = 300;
    const std::string path = temp_ + name;
    EXPECT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
    kit_free(&bm);
    return path;
  }

  // Takes one page through the builder's whole sequence. The result is the set-up's code if that
  // fails, -1 if an element fails, and otherwise what Finish reports for the save.
  int32_t one_page(const std::string& image, const std::string& output) {
    builder_.SetOutputFilename(output);
    // Starts a new document and notes the temporary folder, against which the builder later checks
    // whether the page image may be deleted.
    builder_.Initialize();
    PdfPageAttributes a;
    a.w = 300;
    a.h = 200;
    // At 300 dpi the page scale is 300 / 72 = 4.167 pixels per point, so 300 by 200 pixels make a
    // page of 72 by 48 points.
    a.resolution = 300;
    a.imagefile = image;
    int32_t r = builder_.SetupCurrentPDFPage(a);
    if (r != 0) return r;
    PdfWord w;
    w.text = u"word";
    w.point_size = 10;
    w.box = {50, 10, 100, 30};
    w.line = {50, 0, 300, 30};
    if (builder_.CreateTextElement(w) != 0 || builder_.CreateImageElement() != 0) return -1;
    return builder_.Finish(true);
  }

  // The order matters: the log keeps a reference to the flags, and the builder is given both, so
  // they must be constructed before it and destroyed after it.
  CFormatterFlags flags_;
  CFormatterLog log_{flags_};
  CPDFLWrapper builder_{flags_, log_};
  std::string temp_, out_;
};

// The rows cover a missing key, every switch at 2, every switch at 1, and one switch alone, which
// shows that the others do not follow it.
TEST_F(Formatter, SwitchesAreOnOnlyAtOne) {
  struct Case {
    std::vector<std::pair<const char*, DWORD>> values;
    bool text_over_image, log, keep;
  } cases[] = {
      {{}, false, false, false},
      {{{"TextOverImage", 2}, {"GenerateLogFile", 2}, {"SaveTempFiles", 2}}, false, false, false},
      {{{"TextOverImage", 1}, {"GenerateLogFile", 1}, {"SaveTempFiles", 1}}, true, true, true},
      {{{"GenerateLogFile", 1}}, false, true, false},
  };
  for (const Case& c : cases) {
    set_flags(c.values);
    // A fresh object for each case, so that a value read earlier cannot pass for a missing one.
    CFormatterFlags f;
    f.Read();
    EXPECT_EQ(f.text_over_image(), c.text_over_image);
    EXPECT_EQ(f.generate_log_file(), c.log);
    EXPECT_EQ(f.save_temp_files(), c.keep);
    EXPECT_STREQ(f.key, kFormatterFlagsKey);
  }
}

TEST_F(Formatter, LogIsCreatedAnewAtEachStart) {
  set_flags({{"GenerateLogFile", 1}});
  // Open returns at once unless GenerateLogFile is 1 in the flags, so they are read before the log
  // is opened.
  flags_.Read();
  const std::string path = temp_ + kFormatterLogName;
  log_.Open(path, "first run");
  log_.Write("<<<< Closing log file >>>>");
  log_.Close();
  log_.Open(path, "second run");
  log_.Close();
  // The log must be closed by now: fio_read_file does not share writing and would be refused while
  // the log is open.
  const std::string text = read_text(path);
  EXPECT_NE(text.find("by second run\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("first run"), std::string::npos);
  DeleteFileA(path.c_str());
}

TEST_F(Formatter, SavesWindowsRefusesLeaveNoFile) {
  // The switches are set in memory here, without the registry.
  flags_.GenerateLogFile = 1;
  flags_.SaveTempFiles = 1;  // one page image serves every case
  const std::string image = page_image("refused.cmp");
  struct Case {
    const char* name;
    bool folder;  // a folder in the output's place, else the output held open without sharing
    // Both obstacles are met only at the final rename, after the temporary file was written in
    // full, and both are expected as code 5, even the held file, where a sharing violation might
    // be looked for.
    uint32_t error;
  } cases[] = {{"held open", false, kFioAccessDenied}, {"folder", true, kFioAccessDenied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = out_ + "refused.pdf", log_path = temp_ + "refused.log";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryA(output.c_str(), nullptr));
    } else {
      // Share mode 0 makes the later rename over this path fail. CREATE_ALWAYS leaves the file
      // empty, which the check for "" below depends on.
      held = CreateFileA(output.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    log_.Open(log_path, "1.0");
    const char* line = nullptr;
    // Gives the expected return code together with the format of the log line; for code 5 these
    // are kTqpdfAccessDenied and the "Access denied!" line.
    const int32_t code = tqpdf_save_error(c.error, &line);
    EXPECT_EQ(one_page(image, output), code);
    log_.Close();
    const std::string log = read_text(log_path);
    char expected[160];
    std::snprintf(expected, sizeof expected, line, long(c.error));
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // Stops before the message itself, whose wording comes from the system.
    EXPECT_NE(log.find("CPDFLWrapper::Finish    Error code: " + std::to_string(c.error) + ", Error Message: "),
              std::string::npos);
    // Nothing was left: only what was there before (the held file, or the folder).
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // Finish writes under a .tmp name beside the output and must delete that file when the rename
    // fails.
    EXPECT_EQ(matching(out_ + "*.tmp").size(), 0u);
    // A missing path would give INVALID_FILE_ATTRIBUTES, which has the folder bit set, so the held
    // file case also fails if the file has vanished.
    EXPECT_EQ(GetFileAttributesA(output.c_str()) & FILE_ATTRIBUTE_DIRECTORY, c.folder ? FILE_ATTRIBUTE_DIRECTORY : 0u);
    if (!c.folder) {
      EXPECT_EQ(read_text(output), "");  // the held file was not written to
    }
    // One of the two calls fits whatever stands there. The path has to be free again, or the next
    // case could not create its folder.
    DeleteFileA(output.c_str());
    RemoveDirectoryA(output.c_str());
    DeleteFileA(log_path.c_str());
  }
  DeleteFileA(image.c_str());
}

TEST_F(Formatter, TemporaryFilesGoOrStayAsSaveTempFilesSays) {
  for (uint32_t keep : {0u, 1u}) {
    SCOPED_TRACE(keep);
    flags_.SaveTempFiles = keep;
    const std::string image = page_image("tempcase.cmp"), output = out_ + "temp.pdf";
    ASSERT_EQ(one_page(image, output), 0);
    // The page image lies in the temporary folder, so the builder deletes it after converting it,
    // unless SaveTempFiles is 1.
    EXPECT_EQ(GetFileAttributesA(image.c_str()) != INVALID_FILE_ATTRIBUTES, keep == 1);
    // A one-bit page is never embedded as it stands but goes through a Group 4 file. With the
    // switch at 0 that file is deleted once its bytes are in the document; at 1 exactly one
    // remains.
    EXPECT_EQ(matching(temp_ + "~tqrg*.g4").size(), keep == 1 ? 1u : 0u);
    EXPECT_EQ(read_text(output).compare(0, 5, "%PDF-"), 0);
    DeleteFileA(image.c_str());
    DeleteFileA(output.c_str());
    for (const std::string& f : matching(temp_ + "~tqrg*")) DeleteFileA((temp_ + f).c_str());
  }
}

}  // namespace
