// The PDF formatter's three switches, read once from the current user's registry at start:
// drawing the words over the page image, writing the log file, keeping the temporary files.
// A switch is on only when its DWORD value is exactly 1; a missing key or value means 0.
#pragma once
#include <cstdint>

struct CFormatterFlags {
  char key[1025] = {};
  uint32_t TextOverImage = 0;
  uint32_t GenerateLogFile = 0;
  uint32_t SaveTempFiles = 0;

  bool text_over_image() const { return TextOverImage == 1; }
  bool generate_log_file() const { return GenerateLogFile == 1; }
  bool save_temp_files() const { return SaveTempFiles == 1; }

#ifdef _WIN32
  // Reads the three values under HKEY_CURRENT_USER\<kFormatterFlagsKey>.
  void Read();
#endif
};

constexpr const char* kFormatterFlagsKey = "SOFTWARE\\Tarvel-Quist\\Pictavo\\Folian\\TQPDFFlags\\";
