// The Word for DOS writer. The document is a row of 128-byte pages: header, text, character-
// run pages, paragraph-run pages, then the tables of the document. Text is added at the text
// end in place, so the run pages and tables behind it are first moved aside into three work
// files; the new paragraphs get run entries in the last run page of each kind (a full page
// goes to its work file), and at the end the work files are copied back behind the text and
// the header's page numbers moved on.
//
// The work files get unique names in the system's temporary folder and are removed whenever
// the writer returns.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/output/wp_legacy.h"
#include "app/output/wp_legacy_io.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using wpio::Bytes;

namespace {

constexpr uint32_t kPage = 128;

// A work file: created empty under a unique name in the temporary folder, removed with the
// object.
class WorkFile {
 public:
  WorkFile() {
#ifdef _WIN32
    char folder[MAX_PATH], name[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH || GetTempFileNameA(folder, "glw", 0, name) == 0) return;
    path_ = name;
    file_ = std::fopen(name, "w+b");
    if (!file_) std::remove(name), path_.clear();
#else
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/glwXXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) return;
    path_ = pattern;
    file_ = fdopen(fd, "w+b");
    if (!file_) close(fd), std::remove(path_.c_str()), path_.clear();
#endif
  }
  ~WorkFile() {
    if (file_) std::fclose(file_);
    if (!path_.empty()) std::remove(path_.c_str());
  }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_ = nullptr;
  std::string path_;
};

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
void set16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void set32(uint8_t* p, uint32_t v) { set16(p, v), set16(p + 2, v >> 16); }

// One run page in memory: first text position, 6-byte entries from byte 4, properties from
// the end downwards, the entry count in byte 127.
struct RunPage {
  uint8_t bytes[kPage] = {};
  int count = 0;
  uint32_t low = kPage - 1;  // lowest property offset
  uint32_t last_end = 0;     // text position after the last run

  void start(uint32_t first) {
    std::memset(bytes, 0, sizeof bytes);
    set32(bytes, first);
    count = 0, low = kPage - 1, last_end = first;
  }
  // Takes a page read from a document; false when it is not a run page.
  bool load(const uint8_t* page) {
    std::memcpy(bytes, page, kPage);
    count = bytes[kPage - 1];
    low = kPage - 1;
    last_end = u32(bytes);
    if (4 + 6 * count > int(kPage - 1)) return false;
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = bytes + 4 + 6 * i;
      last_end = u32(e);
      const uint16_t off = u16(e + 4);
      if (off == 0xFFFF) continue;
      const uint32_t at = off + 4u;
      if (at >= kPage - 1 || at + 1 + bytes[at] > kPage - 1) return false;
      if (at < low) low = at;
    }
    return 4 + 6 * uint32_t(count) <= low;
  }
  // The offset of a stored property equal to prop, 0 when none.
  uint32_t find(const Bytes& prop) const {
    for (uint32_t at = low; at < kPage - 1; at += 1u + bytes[at])
      if (bytes[at] == prop.size() && at + 1 + prop.size() <= kPage - 1 &&
          std::memcmp(bytes + at + 1, prop.data(), prop.size()) == 0)
        return at;
    return 0;
  }
  // Adds a run up to end with property prop (empty: the defaults); false when the page is full.
  bool add(uint32_t end, const Bytes& prop) {
    uint32_t at = prop.empty() ? 0 : find(prop);
    const uint32_t need = prop.empty() || at ? 0 : 1 + uint32_t(prop.size());
    if (4 + 6 * uint32_t(count + 1) + need > low) return false;
    if (need) {
      low -= need;
      at = low;
      bytes[at] = uint8_t(prop.size());
      std::memcpy(bytes + at + 1, prop.data(), prop.size());
    }
    uint8_t* e = bytes + 4 + 6 * count;
    set32(e, end);
    set16(e + 4, prop.empty() ? 0xFFFF : at - 4);
    ++count;
    bytes[kPage - 1] = uint8_t(count);
    last_end = end;
    return true;
  }
};

// The paragraph values and their stored property: the leading 2, 6, 8 or 12 bytes of the
// 87-byte property, up to the last field that differs from the defaults; empty for defaults.
struct Paragraph {
  int alignment = 0;
  uint32_t right = 0, left = 0, spacing = 240;
  Bytes property() const {
    Bytes p(12, 0);
    p[0] = 60, p[1] = uint8_t(alignment), p[2] = 30;
    set16(&p[4], right), set16(&p[6], left), set16(&p[10], spacing);
    size_t n = 0;
    if (alignment) n = 2;
    if (right) n = 6;
    if (left) n = 8;
    if (spacing != 240) n = 12;
    p.resize(n);
    return p;
  }
};

// Copies pages [from, to) of the document to a work file.
bool copy_pages(FILE* doc, uint32_t from, uint32_t to, FILE* work) {
  uint8_t page[kPage];
  for (uint32_t n = from; n < to; ++n)
    if (!wpio::read_at(doc, long(n) * kPage, page, kPage) || std::fwrite(page, 1, kPage, work) != kPage)
      return false;
  return true;
}

// Copies a whole work file to the document at page at; the pages copied, -1 on failure.
long copy_back(FILE* work, FILE* doc, uint32_t at) {
  if (std::fflush(work) != 0 || std::fseek(work, 0, SEEK_SET) != 0) return -1;
  uint8_t page[kPage];
  long n = 0;
  for (size_t got; (got = std::fread(page, 1, kPage, work)) > 0; ++n)
    if (got != kPage || !wpio::write_at(doc, long(at + n) * kPage, page, kPage)) return -1;
  return n;
}

// The length of the escape at b[p]: codes 0, 31 and 63-255 run to the next escape with the
// same code, 32-62 carry one argument byte. 0 when the text ends before the escape does.
uint32_t escape_length(const uint8_t* b, uint32_t p, uint32_t end) {
  if (p + 1 >= end) return 0;
  const uint8_t code = b[p + 1];
  if (code == 0 || code == 31 || code >= 63) {
    for (uint32_t q = p + 2; q + 1 < end; ++q)
      if (b[q] == kPcEscape && b[q + 1] == code) return q + 2 - p;
    return 0;
  }
  if (code >= 32 && code <= 62) return p + 2 < end ? 3 : 0;
  return 2;
}

bool escapes_whole(const CountedText& formatted) {
  const uint8_t* b = formatted.bytes.data();
  const uint32_t end = static_cast<uint32_t>(formatted.bytes.size());
  for (uint32_t p = 0; p < end;) {
    if (b[p] != kPcEscape) {
      ++p;
      continue;
    }
    const uint32_t len = escape_length(b, p, end);
    if (!len) return false;
    p += len;
  }
  return true;
}

class MswordWriter {
 public:
  MswordWriter(FILE* doc, const uint8_t* table, uint8_t replacement)
      : doc_(doc), table_(table), replacement_(replacement) {}
  void run(const CountedText& formatted);

 private:
  bool open_document();
  bool text(const CountedText& formatted);
  bool put(uint8_t b);
  bool paragraph_end();
  bool finish();

  FILE* doc_;
  const uint8_t* table_;
  uint8_t replacement_;
  WorkFile work_[3];  // character runs, paragraph runs, the pages after them
  uint8_t head_[kPage];
  uint32_t text_end_ = kPage, table_page_ = 4;
  uint32_t write_page_ = 1;  // the page the text buffer goes to
  Bytes buffer_;
  RunPage chars_, paras_;
  Paragraph para_;
  bool open_[2] = {false, false};
};

bool MswordWriter::open_document() {
  const long length = wpio::length(doc_);
  if (length < 0) return wpio::report(kWpErrMsForeign), false;
  if (length <= long(kPage)) {
    if (!wpio::read_at(doc_, 0, head_, kPage)) return wpio::report(kWpErrMsNewHeader), false;
    chars_.start(kPage), paras_.start(kPage);
    return true;
  }
  // An existing document: the pages must follow each other inside the file.
  if (!wpio::read_at(doc_, 0, head_, kPage) || head_[0] != 0x31 || head_[1] != 0xBE || head_[2] != 0)
    return wpio::report(kWpErrMsForeign), false;
  text_end_ = u32(head_ + 14);
  const uint32_t char_page = (text_end_ + kPage - 1) / kPage, para_page = u16(head_ + 18);
  table_page_ = u16(head_ + 20);
  uint8_t page[kPage];
  if (text_end_ < kPage || char_page >= para_page || para_page >= table_page_ ||
      long(table_page_) * long(kPage) > length || length % kPage ||
      !wpio::read_at(doc_, long(table_page_ - 1) * kPage, page, kPage) || !paras_.load(page) ||
      !wpio::read_at(doc_, long(para_page - 1) * kPage, page, kPage) ||
      !chars_.load(page))
    return wpio::report(kWpErrMsForeign), false;
  if (!copy_pages(doc_, char_page, para_page - 1, work_[0].get()) ||
      !copy_pages(doc_, para_page, table_page_ - 1, work_[1].get()) ||
      !copy_pages(doc_, table_page_, uint32_t(length / kPage), work_[2].get()))
    return wpio::report(kWpErrMsCopy), false;
  write_page_ = text_end_ / kPage;
  if (text_end_ % kPage) {
    if (!wpio::read_at(doc_, long(write_page_) * kPage, page, kPage))
      return wpio::report(kWpErrMsForeign), false;
    buffer_.assign(page, page + text_end_ % kPage);
  }
  return put(0x0C);
}

bool MswordWriter::put(uint8_t b) {
  buffer_.push_back(b);
  ++text_end_;
  if (buffer_.size() < kPage) return true;
  if (!wpio::write_at(doc_, long(write_page_) * kPage, buffer_.data(), kPage))
    return wpio::report(kWpErrMsWrite), false;
  ++write_page_;
  buffer_.clear();
  return true;
}

// Ends a paragraph at the text end: a run entry in the paragraph-run page, a full page handed
// to its work file.
bool MswordWriter::paragraph_end() {
  const Bytes prop = para_.property();
  if (paras_.add(text_end_, prop)) return true;
  if (std::fwrite(paras_.bytes, 1, kPage, work_[1].get()) != kPage) return wpio::report(kWpErrMsParaRuns), false;
  paras_.start(paras_.last_end);
  return paras_.add(text_end_, prop);
}

bool MswordWriter::text(const CountedText& formatted) {
  const uint8_t* b = formatted.bytes.data();
  const uint32_t end = static_cast<uint32_t>(formatted.bytes.size());
  for (uint32_t p = 0; p < end;) {
    const uint8_t c = b[p];
    if (c != kPcEscape) {
      ++p;
      if (c == kPcLineEnd || c == kPcSoftEnd) {
        const bool closes = p + 1 < end && b[p] == kPcEscape &&
                            ((b[p + 1] == kEscJustified && open_[0]) || (b[p + 1] == kEscRagged && open_[1]));
        if ((open_[0] || open_[1]) && !closes) {
          if (!put(c == kPcLineEnd ? ' ' : 0x1F)) return false;
        } else if (!put(0x0D) || !put(0x0A) || !paragraph_end()) {
          return false;
        }
      } else if (c == kPcUnknown) {
        if (!put(replacement_)) return false;
      } else if ((c >= 1 && c <= 240) || c == kPcSpace) {
        if (!put(table_[c] ? table_[c] : replacement_)) return false;
      }
      continue;
    }
    const uint32_t len = escape_length(b, p, end);  // whole: checked before
    const uint8_t code = b[p + 1];
    const uint8_t a = code >= 32 && code <= 62 ? b[p + 2] : 0;
    p += len;
    if (code == kEscJustified || code == kEscRagged) {
      const bool o = wpio::toggle_bracket(open_, code);
      if (o) para_.alignment = code == kEscJustified ? 3 : 0;
      else para_.alignment = 0;
    } else if (code == kEscIndent) {
      para_.left = (a == 255 ? 0 : a) * 144u;
    } else if (code == kEscRight || code == kEscWidth) {
      para_.right = (60u - (a < 60 ? a : 60)) * 144u;
    }
  }
  return true;
}

bool MswordWriter::finish() {
  // One character run with the default properties up to the text end.
  if (!chars_.add(text_end_, {})) {
    if (std::fwrite(chars_.bytes, 1, kPage, work_[0].get()) != kPage) return wpio::report(kWpErrMsCharRuns), false;
    chars_.start(chars_.last_end);
    chars_.add(text_end_, {});
  }
  if (!buffer_.empty()) {
    buffer_.resize(kPage, 0);
    if (!wpio::write_at(doc_, long(write_page_) * kPage, buffer_.data(), kPage))
      return wpio::report(kWpErrMsWrite), false;
    ++write_page_;
  }
  if (std::fwrite(chars_.bytes, 1, kPage, work_[0].get()) != kPage ||
      std::fwrite(paras_.bytes, 1, kPage, work_[1].get()) != kPage)
    return wpio::report(kWpErrMsRunsEnd), false;
  const uint32_t char_page = write_page_;
  const long chars = copy_back(work_[0].get(), doc_, char_page);
  const long paras = chars < 0 ? -1 : copy_back(work_[1].get(), doc_, char_page + uint32_t(chars));
  const uint32_t para_page = char_page + uint32_t(chars);
  const uint32_t table_page = para_page + uint32_t(paras);
  if (paras < 0 || copy_back(work_[2].get(), doc_, table_page) < 0) return wpio::report(kWpErrMsCopy), false;
  uint8_t head[kPage];
  if (!wpio::read_at(doc_, 0, head, kPage)) return wpio::report(kWpErrMsHeaderRead), false;
  set32(head + 14, text_end_);
  set16(head + 18, para_page);
  for (int off = 20; off <= 28; off += 2) set16(head + off, table_page);
  const int further = u16(head + 0x60) ? 0x60 : 0x6A;
  if (u16(head + further)) set16(head + further, u16(head + further) + table_page - table_page_);
  if (!wpio::write_at(doc_, 0, head, kPage)) return wpio::report(kWpErrMsHeader), false;
  return true;
}

void MswordWriter::run(const CountedText& formatted) {
  for (const WorkFile& w : work_)
    if (!w.get()) return wpio::report(kWpErrMsOpen);
  // A section never closed is refused before the document is touched.
  if (!escapes_whole(formatted)) return wpio::report(kWpErrMsOpen);
  if (open_document() && text(formatted)) finish();
}

}  // namespace

void wp_body_msword(WP_BODY_ARGS) {
  (void)staging, (void)language, (void)page_data;
  if (!stream || !table) return wpio::report(kWpErrMsOpen);
  MswordWriter(stream, table, replacement).run(formatted);
}
