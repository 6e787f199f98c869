// The table-text and right-to-left adapters over the converter, the file binding and the
// output host's memory.
#include "app/output/table_adapters.h"

#include <cstdio>
#include <cstring>

#include "app/output/converter_io.h"
#include "app/output/export_tables.h"
#include "app/output/lang_tables.h"
#include "app/output/output_host.h"
#include "app/output/stream_walk.h"
#include "app/output/table_text.h"

namespace {

// Reads four bytes, lowest first, one at a time, so p needs no alignment. The top byte is widened
// to unsigned before its shift because 24 places could reach the sign bit of an int.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// False both when the block yields no word stream and when the stream is empty, so callers treat
// the two alike as a page without words.
bool has_words(const uint16_t* block, uint32_t block_words) {
  const uint16_t* words = nullptr;
  int32_t n = 0;
  return stream_words(block, block_words, &words, &n) && n > 0;
}

// The table text of the page with the loaded export tables; -1 when they are not loaded or
// memory runs out (reported), 0 with *text null for a page without words.
int32_t table_text(const uint16_t* block, uint32_t block_words, uint8_t separator, char** text) {
  *text = nullptr;
  const ExportTables& t = exp_tables();
  if (!t.loaded) return -1;  // the failed load has been reported and has failed the job
  // Checked before the conversion so that a null result from it can only be reported as memory
  // running out.
  if (!has_words(block, block_words)) return 0;
  *text = tl_tokens_to_text(1, exp_read_char, block, block_words, t.cvt, kSubstitution, separator,
                            t.euro_byte ? t.euro_byte : kSubstitution);
  return *text ? 0 : exp_fail_page(kOutErrNoMemory);
}

// Bytes of a 16-bit text into out (room for 2 units each); the count of bytes.
uint32_t rtl_bytes(const uint16_t* units, int32_t n, uint8_t* out) {
  uint32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t u = units[i];
    if (u == 10) {
      out[k++] = 13;
      out[k++] = 10;
    } else if (u >> 8) {
      out[k++] = static_cast<uint8_t>(u >> 8);
      out[k++] = static_cast<uint8_t>(u);
    } else {
      out[k++] = static_cast<uint8_t>(u);
    }
  }
  return k;
}

}  // namespace

// Appends len bytes and keeps a zero after them that the stored length leaves out. On failure the
// old contents stay intact. The text must not lie in the clip's own buffer, which growing frees
// before the copy.
bool clip_append(ClipboardBlock* clip, const char* text, uint32_t len) {
  const uint32_t length = clip_length(*clip);
  if (!clip->data || length + len + 2 >= clip_capacity(*clip)) {
    // The size covers the header too: 100 bytes held and 20 added allocate 152, and the capacity
    // stored below is that less the header.
    const uint32_t size = length + len + 32;
    auto* grown = static_cast<uint8_t*>(mem_alloc(size));
    if (!grown) return false;
    std::memset(grown, 0, size);
    if (clip->data) {
      std::memcpy(grown, clip->data, kClipHeader + length);
      mem_free(clip->data);
    }
    clip->data = grown;
    put32(clip->data + 4, size - kClipHeader);
  }
  std::memcpy(clip->data + kClipHeader + length, text, len);
  clip->data[kClipHeader + length + len] = 0;
  put32(clip->data, length + len);
  return true;
}

uint32_t clip_length(const ClipboardBlock& clip) { return clip.data ? get32(clip.data) : 0; }
uint32_t clip_capacity(const ClipboardBlock& clip) { return clip.data ? get32(clip.data + 4) : 0; }
// The pointer holds only until an append has to grow the buffer or the clip is freed.
const char* clip_text(const ClipboardBlock& clip) {
  return clip.data ? reinterpret_cast<const char*>(clip.data + kClipHeader) : "";
}
void clip_free(ClipboardBlock* clip) {
  if (clip->data) mem_free(clip->data);
  // Cleared so that a second call does nothing and a later append starts a new buffer.
  clip->data = nullptr;
}

int32_t exp_write_table_text(const uint16_t* block, uint32_t block_words, uint8_t separator) {
  char* text = nullptr;
  if (table_text(block, block_words, separator, &text) < 0) return -1;
  if (!text) return 0;
  const int32_t len = static_cast<int32_t>(std::strlen(text));
  const ConverterIo io = exp_file_io(false);
  void* f = io.open(0, 0);
  if (!f) {
    mem_free(text);
    return exp_fail_page(kOutErrOpen);
  }
  const bool written = io.seek(f, 0, 2) == 0 && io.write(f, text, len) == len;
  // A statement of its own, so the file is closed even after a failed seek or write.
  const bool closed = io.close(f) == 0;
  mem_free(text);
  if (!written || !closed) return exp_fail_page(kOutErrOpen);
  return len;
}

int32_t exp_clipboard_table_text(const uint16_t* block, uint32_t block_words, ClipboardBlock* clip) {
  if (!clip) return -1;
  const int32_t language = out_host().current_language();
  char* text = nullptr;
  uint32_t len = 0;
  if (language == kLanguageArabic || language == kLanguageHebrew) {
    if (!has_words(block, block_words)) return 0;
    // The length comes from the conversion, not from strlen, since a unit such as 0x0600 puts a
    // zero byte inside the text.
    text = reinterpret_cast<char*>(exp_rtl_to_bytes(block, block_words, &len));
    if (!text) return exp_fail_page(kOutErrNoMemory);
  } else {
    if (table_text(block, block_words, '\t', &text) < 0) return -1;
    if (!text) return 0;
    len = static_cast<uint32_t>(std::strlen(text));
  }
  const bool appended = clip_append(clip, text, len);
  mem_free(text);
  if (!appended) return exp_fail_page(kOutErrNoMemory);
  return static_cast<int32_t>(len);
}

// Returns the count of 16-bit units, not of bytes written. The separator is ignored.
int32_t exp_append_rtl_text(const uint16_t* block, uint32_t block_words, uint8_t, const char* path) {
  const uint16_t* units = nullptr;
  int32_t n = 0;
  if (!stream_words(block, block_words, &units, &n) || !path) return -1;
  // This mode opens an existing file without emptying it and does not create a missing one.
  FILE* f = std::fopen(path, "rb+");
  if (!f) return exp_fail_page(kOutErrOpen);
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  // Room for 256 units at their longest, two bytes each; 600 units go out as 256, 256 and 88.
  uint8_t bytes[2 * 256];
  for (int32_t i = 0; ok && i < n; i += 256) {
    const int32_t m = n - i < 256 ? n - i : 256;
    const uint32_t k = rtl_bytes(units + i, m, bytes);
    ok = std::fwrite(bytes, 1, k, f) == k;
  }
  ok = std::fclose(f) == 0 && ok;
  return ok ? n : exp_fail_page(kOutErrOpen);
}

// The caller releases the result with mem_free. The length, which may be null, excludes the two
// closing zeros.
uint8_t* exp_rtl_to_bytes(const uint16_t* block, uint32_t block_words, uint32_t* length) {
  const uint16_t* units = nullptr;
  int32_t n = 0;
  if (!stream_words(block, block_words, &units, &n)) return nullptr;
  auto* out = static_cast<uint8_t*>(mem_alloc(2 * static_cast<uint32_t>(n) + 2));
  if (!out) return nullptr;
  const uint32_t k = rtl_bytes(units, n, out);
  out[k] = out[k + 1] = 0;
  if (length) *length = k;
  return out;
}
