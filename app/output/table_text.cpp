// The table-text converter: one walk over the stream with the shared walker, appending to a
// buffer that grows 256 bytes at a time; cells are quoted when they are finished (at the next
// cell, at a line end and at the end of the stream).
#include "app/output/table_text.h"

#include <cstring>

#include "app/output/output_host.h"
#include "app/output/stream_walk.h"
#include "engine/base/cvt_table.h"

namespace {

class TextBuffer {
 public:
  explicit TextBuffer(uint32_t size) : data_(static_cast<char*>(mem_alloc(size))), capacity_(size) {}
  ~TextBuffer() {
    if (data_) mem_free(data_);
  }
  bool ok() const { return data_ != nullptr; }
  uint32_t length() const { return length_; }
  const char* data() const { return data_; }
  // Makes room for n more bytes (and the terminator); false when memory runs out.
  bool room(uint32_t n) {
    if (!data_) return false;
    uint32_t capacity = capacity_;
    while (length_ + n + 1 >= capacity) capacity += kTlGrowth;
    if (capacity == capacity_) return true;
    char* grown = static_cast<char*>(mem_alloc(capacity));
    if (!grown) {
      mem_free(data_);
      data_ = nullptr;
      return false;
    }
    std::memcpy(grown, data_, length_);
    mem_free(data_);
    data_ = grown;
    capacity_ = capacity;
    return true;
  }
  bool put(char c) { return put(&c, 1); }
  bool put(const char* s, uint32_t n) {
    if (!room(n)) return false;
    std::memcpy(data_ + length_, s, n);
    length_ += n;
    return true;
  }
  // Encloses the bytes from start to the end in double quotes.
  bool quote_from(uint32_t start) {
    if (!room(2)) return false;
    std::memmove(data_ + start + 1, data_ + start, length_ - start);
    data_[start] = '"';
    data_[length_ + 1] = '"';
    length_ += 2;
    return true;
  }
  char* release() {
    data_[length_] = 0;
    char* d = data_;
    data_ = nullptr;
    return d;
  }

 private:
  char* data_;
  uint32_t capacity_;
  uint32_t length_ = 0;
};

struct Converter {
  TextBuffer& out;
  const uint8_t* table;
  uint8_t substitution, separator, euro;
  int32_t column = 0;
  bool in_table = false;
  int64_t cell_start = -1;

  bool element_text(const UCOD* codes) {
    if (!codes[0]) return out.put(static_cast<char>(substitution));
    for (; *codes; ++codes) {
      uint8_t b;
      if (*codes == kUcodEuro)
        b = euro;
      else if (*codes >= kUcodRange || *codes == kUcodSubstitute)
        b = substitution;
      else
        b = cvt_ucod_to_byte(table, *codes);
      if (b == 0) b = substitution;  // the code page has no such character
      if (!out.put(static_cast<char>(b)) || (b == '"' && !out.put('"'))) return false;
    }
    return true;
  }
  // Quotes the finished cell when its text holds the separator or a double quote.
  bool finish_cell() {
    bool ok = true;
    if (in_table && cell_start >= 0) {
      const char* text = out.data() + cell_start;
      const size_t n = out.length() - static_cast<uint32_t>(cell_start);
      if (std::memchr(text, separator, n) || std::memchr(text, '"', n))
        ok = out.quote_from(static_cast<uint32_t>(cell_start));
    }
    cell_start = -1;
    return ok;
  }
};

}  // namespace

char* tl_tokens_to_text(int32_t mode, TlCharReader reader, const uint16_t* block, uint32_t block_words,
                        const uint8_t* table, uint8_t substitution, uint8_t separator, uint8_t euro_byte) {
  const uint16_t* words = nullptr;
  int32_t n = 0;
  if (mode == 0 || !reader || !table || !stream_words(block, block_words, &words, &n) || block[0] == 0)
    return nullptr;
  TextBuffer out(static_cast<uint32_t>(n) + 1);
  if (!out.ok()) return nullptr;
  Converter cx{out, table, substitution, separator, euro_byte};
  StreamWalker walk(words, n);
  StreamItem it;
  bool ok = true;
  while (ok && walk.next(&it)) {
    switch (it.kind) {
      case StreamKind::Element: {
        if (cx.cell_start < 0) cx.cell_start = out.length();
        UCOD codes[16] = {};
        reader(mode, it.value, codes);
        codes[15] = 0;
        ok = cx.element_text(codes);
        break;
      }
      case StreamKind::LineEnd:
        ok = cx.finish_cell() && out.put('\n');
        cx.in_table = false;
        cx.column = 0;
        break;
      case StreamKind::Space: ok = out.put(' '); break;
      case StreamKind::Unrecognised: ok = out.put(static_cast<char>(substitution)); break;
      case StreamKind::Spaces:
        for (int32_t i = 0; ok && i < it.value; ++i) ok = out.put(' ');
        break;
      case StreamKind::Counted:
        if ((it.word & 0xFF00) == 0xA700) {
          ok = cx.finish_cell();
          cx.in_table = true;
          const int32_t cell_column = it.count > 0 ? it.data[0] & 0x0FFF : 0;
          for (; ok && cx.column < cell_column; ++cx.column) ok = out.put(static_cast<char>(separator));
        }
        break;
      default: break;
    }
  }
  if (!ok || !cx.finish_cell()) return nullptr;
  return out.release();
}
