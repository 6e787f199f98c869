// Small readers of the legacy document formats for the tests, written from the formats' byte
// tables alone: each walks the document's structure (field chain, block chain and index, page
// and block tables, high-bit marks, 7F sequences), checks it as it goes and gives back the
// text of every page in ASCII, lines ended by '\n'. A structure fault gives an error text.
// With paragraphs, a soft line end (inside a paragraph) is a space, so that every '\n' ends a
// paragraph.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/output/wp_legacy.h"

namespace outtest {

struct ReadBack {
  std::vector<std::string> pages;
  std::string error;  // empty when the structure is sound
};

ReadBack read_dca(const std::vector<uint8_t>& file, bool paragraphs = false);
ReadBack read_displaywrite(const std::vector<uint8_t>& file, bool paragraphs = false);
ReadBack read_multimate(const std::vector<uint8_t>& file, bool paragraphs = false);
ReadBack read_wordstar(const std::vector<uint8_t>& file, bool paragraphs = false);
ReadBack read_wordstar2000(const std::vector<uint8_t>& file, bool paragraphs = false);

// The words of a text, in order (runs of letters and digits).
std::vector<std::string> words(const std::string& text);

// A document file of a writer test: a fresh path in the test folder (the process id before
// the extension, so that concurrent runs keep apart), removed at the end.
using BodyWriter = void (*)(WP_BODY_ARGS);
using HeaderWriter = std::function<int32_t(FILE*)>;
class LegacyDoc {
 public:
  explicit LegacyDoc(const std::string& name);
  ~LegacyDoc();
  // Runs the header writer (when given) and the body writer on one page of formatted text,
  // with the OEM code table and the replacement '~', as the export does.
  void page(BodyWriter body, const std::vector<uint8_t>& formatted,
            const HeaderWriter& header = nullptr) const;
  std::vector<uint8_t> bytes() const;
  void set(const std::vector<uint8_t>& bytes) const;
  const std::string path;
};

// The formats the readers above take, with their writers: a document is started by the
// header writer (when the format has one), pages are added by the body writer, and WordStar's
// file is padded to whole 128-byte records after each page.
using Reader = ReadBack (*)(const std::vector<uint8_t>&, bool);
struct ReaderFormat {
  const char* name;
  BodyWriter body;
  HeaderWriter header;
  Reader reader;
  bool pad;
};
const std::vector<ReaderFormat>& reader_formats();

// Whether seq occurs in bytes (at from or later); and bytes as hex for messages.
bool contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& seq, size_t from = 0);
std::string hex(const std::vector<uint8_t>& bytes);
// The output of a command (its standard output); empty when it fails.
std::string command_output(const std::string& command);

}  // namespace outtest
