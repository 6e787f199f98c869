// The adapters of the table-text exports and of the right-to-left recognizers' 16-bit text:
// the semicolon and tab files (appended to the job's output file page by page), the
// spreadsheet clipboard text (appended to the growing clipboard block), and the bytes of a
// right-to-left text (appended to a file or put in a new block).
//
// Every adapter answers the length it wrote (characters or units), 0 for a page without text
// and a negative value for a failure; a failure is reported through the error reporter and
// sets the job's sticky output error, so that the page is never counted as written.
#pragma once
#include <cstdint>

// The clipboard text block: a 32-bit text length, a 32-bit capacity, then the text (zero-
// terminated). data is null until the first text is appended.
struct ClipboardBlock {
  uint8_t* data = nullptr;
};
constexpr uint32_t kClipHeader = 8;
uint32_t clip_length(const ClipboardBlock& clip);
uint32_t clip_capacity(const ClipboardBlock& clip);
const char* clip_text(const ClipboardBlock& clip);
void clip_free(ClipboardBlock* clip);
// Appends len bytes and a zero byte behind them, growing the block (zero-filled) to the present
// text length + len + 32 bytes whenever length + len + 2 reaches the capacity. false when it
// cannot grow: the block keeps its text.
bool clip_append(ClipboardBlock* clip, const char* text, uint32_t len);

// The page's table text with the separator (';' or tab), written at the end of g_export_path
// (text mode). The export code tables must be loaded.
int32_t exp_write_table_text(const uint16_t* block, uint32_t block_words, uint8_t separator);
// The page's tab-separated text (or, for Arabic and Hebrew, the bytes of the recognizer's
// 16-bit text) appended to the clipboard block.
int32_t exp_clipboard_table_text(const uint16_t* block, uint32_t block_words, ClipboardBlock* clip);
// Appends the bytes of a 16-bit text (word 0 the number of units, word 1 ignored, then the
// units) to the file at path (opened for update in binary mode): a line feed as CR LF, a unit
// with a high byte as two bytes, high byte first, any other unit as one byte. The units.
int32_t exp_append_rtl_text(const uint16_t* block, uint32_t block_words, uint8_t substitution, const char* path);
// The same bytes in a new block of the output host's memory (2 x units + 2 bytes, ended by
// two zero bytes); *length gets the bytes before the terminator. Null without memory.
uint8_t* exp_rtl_to_bytes(const uint16_t* block, uint32_t block_words, uint32_t* length);

constexpr uint8_t kSubstitution = '~';
