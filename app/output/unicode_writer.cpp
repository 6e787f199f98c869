// The Unicode text writer (see unicode_writer.h): encoding, the byte-order mark, the formatted
// walk over the rebuilt layout, the byte path and the 128-byte padding.
#include "app/output/unicode_writer.h"

#include <cstring>

#include "app/output/layout_rebuild.h"
#include "app/output/output_host.h"
#include "app/output/stream_walk.h"
#include "app/output/text_walk.h"
#include "engine/base/ucod.h"

namespace {

// Encodes text as UTF-16, low byte first, or as UTF-8 and appends it to the stream the converter
// opened. A non-zero mode lays the page out and sends it through text_walk into UniSink; mode 0
// maps bytes through a right-to-left code page table. Both routes end in put, which sets
// write_failed on a short write and then writes nothing more until uni_convert clears it for the
// next page. Options take effect from the next uni_convert. The padding to 128 bytes stands apart
// and works on a plain FILE.
void put(UniConverter* w, const uint8_t* bytes, int32_t n) {
  if (w->write_failed || n <= 0) return;
  if (w->io.write(w->stream, bytes, n) != n) w->write_failed = true;
}

// Zero is dropped, so table entries without a character leave no trace in the output.
void put_char(UniConverter* w, uint16_t c) {
  if (c == 0) return;
  int32_t n = 0;
  if (!w->utf8) {
    w->unit[n++] = static_cast<uint8_t>(c);
    w->unit[n++] = static_cast<uint8_t>(c >> 8);
  } else {
    n = ucod_utf8(c, w->unit);
  }
  w->unit[n < 4 ? n : 3] = 0;
  put(w, w->unit, n);
}

void put_crlf(UniConverter* w) {
  put_char(w, 13);
  put_char(w, 10);
}

// Moving to the end first makes each page append, and the position then tells whether the output
// is empty, so a second page gets no second mark.
void mark(UniConverter* w) {
  w->io.seek(w->stream, 0, 2);
  if (w->io.tell(w->stream) == 0 && !w->utf8) put_char(w, 0xFEFF);
}

// The text of the walk in the converter's encoding, with CR LF breaks.
class UniSink : public TextSink {
 public:
  explicit UniSink(UniConverter* w) : w_(w) {}
  void code(UCOD c) override { put_char(w_, c); }
  void tab(const LayoutLine&, int32_t) override { put_char(w_, 9); }
  void space() override { put_char(w_, 32); }
  void line_break(bool hyphen) override {
    if (hyphen) put_char(w_, u'-');
    put_crlf(w_);
  }
  void paragraph_end() override { put_crlf(w_); }
  void zone_break() override { put_crlf(w_); }
  bool failed() const override { return w_->write_failed; }

 private:
  UniConverter* w_;
};

int32_t formatted(UniConverter* w, const uint16_t* words, int32_t n) {
  LayoutWriter lw;
  lw.io = w->io;
  lw.user = w->mode;
  lw.no_indents = (w->flags & kUniNoIndents) != 0;
  lw.no_tab_stops = (w->flags & kUniNoTabs) != 0;
  LayoutBlock* first = layout_page(&lw, words, n);
  // Leaving before mark keeps the output untouched when the page has no block.
  if (!first) return 0;
  mark(w);
  TextWalkOptions options;
  options.merge_lines = !(w->flags & kUniNoMerge);
  options.tabs = !(w->flags & kUniNoTabs);
  options.substitute = w->substitute;
  UniSink sink(w);
  const int32_t items = text_walk(&lw, words, n, first, options, &sink);
  put_crlf(w);
  layout_free(&lw, first);
  return items;
}

int32_t bytes(UniConverter* w, const uint16_t* block, uint32_t block_words) {
  const uint16_t* words = nullptr;
  int32_t n = 0;
  stream_words(block, block_words, &words, &n);
  mark(w);
  const uint16_t* table = w->code_page == 862 ? kCp1255ToUnicode : w->code_page == 864 ? kCp1256ToUnicode : nullptr;
  for (int32_t i = 0; table && i < 2 * n && !w->write_failed; ++i) {
    // Each word holds two characters, low byte first: 0x41E0 gives 0xE0 at i = 0 and 0x41 at i =
    // 1.
    const uint16_t word = words[i / 2];
    put_char(w, table[i % 2 ? word >> 8 : word & 0xFF]);
  }
  return n;
}

}  // namespace

UniConverter* uni_open(const ConverterIo& io, uint8_t substitute) {
  if (!io.alloc || !io.free) return nullptr;
  UniConverter* w = static_cast<UniConverter*>(io.alloc(sizeof(UniConverter)));
  if (!w) return nullptr;
  std::memset(static_cast<void*>(w), 0, sizeof(UniConverter));
  w->io = io;
  w->substitute = substitute;
  w->stream = io.open ? io.open(0, 0) : nullptr;
  if (!w->stream) {
    io.free(w);
    return nullptr;
  }
  return w;
}

void uni_set_option(UniConverter* w, int32_t id, int32_t value) {
  if (!w) return;
  // The sense is inverted: value 0 sets the bits and any other value clears them, so option 1 with
  // value 0 turns merging off.
  auto set = [&](uint32_t bit) { w->flags = value == 0 ? (w->flags | bit) : (w->flags & ~bit); };
  switch (id) {
    case 1: set(kUniNoMerge), w->flags &= ~0x1u; break;
    case 2:
    case 3: set(kUniNoIndents | kUniNoTabs); break;
    case 4: set(0x8); break;
    case 5: set(0x10); break;
    case 6: set(0x20); break;
    case 8: set(0x40); break;
    case 10: w->code_page = value; break;
    case 12: w->utf8 = value; break;
    default: break;
  }
}

int32_t uni_convert(UniConverter* w, const uint16_t* block, uint32_t block_words, int32_t mode) {
  const uint16_t* words = nullptr;
  int32_t n = 0;
  if (!w || !w->stream || !stream_words(block, block_words, &words, &n)) return -1;
  w->mode = mode;
  w->write_failed = false;
  const int32_t result = mode ? formatted(w, words, n) : bytes(w, block, block_words);
  if (w->write_failed) return exp_fail_page(kOutErrOpen);
  return result;
}

void uni_close(UniConverter* w) {
  if (!w) return;
  if (w->io.close && w->stream) w->io.close(w->stream);
  w->io.free(w);
}

// The last partial record is read back, filled up with 0x1A and written over itself: 300 bytes
// leave r = 44, so 44 bytes are reread from 256 and the file ends at 384. A length already a
// multiple of 128 gains a whole record of 0x1A, and an empty file stays empty.
int32_t wp_pad_to_128(FILE* file) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(file);
  if (length <= 0) return length == 0 ? 0 : -1;
  const long r = length % 128;
  uint8_t record[128];
  std::memset(record, 0x1A, sizeof(record));
  // The second seek returns to the start of the record, and C requires a seek between reading and
  // writing an update stream.
  bool ok = std::fseek(file, length - r, SEEK_SET) == 0 &&
            (r == 0 || std::fread(record, 1, static_cast<size_t>(r), file) == static_cast<size_t>(r)) &&
            std::fseek(file, length - r, SEEK_SET) == 0 && std::fwrite(record, 1, 128, file) == 128 &&
            std::fflush(file) == 0;
  if (ok) return 0;
  ui_report_error(0x1400, 192, kWpErrPad);
  return -1;
}
