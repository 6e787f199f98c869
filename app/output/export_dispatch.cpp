// The export dispatcher (see export_dispatch.h): the routing table, its resolution by
// language, the byte stream of the legacy writers, the output file's preparation and the
// legacy run (layout converter, header, body, post-step).
#include "app/output/export_dispatch.h"

#include <cstring>
#include <vector>

#include "app/output/converter_binding.h"
#include "app/output/eightbit_text.h"
#include "app/output/export_tables.h"
#include "app/output/format_tables.h"
#include "app/output/lang_tables.h"
#include "app/output/output_host.h"
#include "app/output/rtl_results.h"
#include "app/output/rtl_writers.h"
#include "app/output/unicode_writer.h"
#include "app/output/wp_body.h"
#include "app/output/wp_codes.h"
#include "app/output/wp_headers.h"
#include "app/output/wp_legacy.h"
#include "app/output/writer_adapters.h"

// Turns one page's word block into output: the job's output code gives a writer number, the number
// picks a constant row, and the language narrows that row to a legacy writer, one stage 2 call or
// the outside converter. A legacy route converts the block to a byte stream, gives the block back,
// lays the stream out and writes through an open file. The other routes get the block and the
// path, after the file has been created and closed again. All of them read g_export_job and call
// through the table g_writers points at. The character table is loaded before either path reads
// the page.
bool exp_is_memory_code(int32_t code) { return code == 15 || code == 17 || code == 46 || code == 302; }
// exp_route_for uses this to choose double-byte over 8-bit text, and the lwas_rtf writer over rtf;
// it changes nothing for the other routes.
bool exp_is_cjk(int32_t language) { return language == 37 || (language >= 55 && language <= 57); }

namespace {

// Answered for a negative writer number: the page is accepted, but no writer and no converter
// runs.
constexpr ExportRoute kNone{Legacy::kNone, Stage2::kNone, false, false};
// The row behind the notice box: after the box the page still goes out as 8-bit text.
constexpr ExportRoute kAscii{Legacy::kNone, Stage2::kEightBit, false, true};
// Arabic and Hebrew pages take their own routes here; for other languages stage 2 yields no call,
// which is what lets the converter run.
constexpr ExportRoute kConverted{Legacy::kNone, Stage2::kRightToLeft, true, false};

// The routing table by writer number 0-61 (anything above 61 is the "not implemented" row).
constexpr ExportRoute kRoutes[kMaxWriter + 1] = {
    /* 0 */ {Legacy::kNone, Stage2::kEightBit, false, false},
    /* 1 */ {Legacy::kDisplayWrite, Stage2::kNone, false, false},
    /* 2 */ {Legacy::kMsWord, Stage2::kNone, false, false},
    /* 3 */ {Legacy::kMultiMate, Stage2::kNone, false, false},
    /* 4 */ {Legacy::kWordPerfect42, Stage2::kNone, false, false},
    /* 5 */ {Legacy::kWordStar, Stage2::kNone, false, false},
    /* 6 */ {Legacy::kWordStar2000, Stage2::kNone, false, false},
    /* 7 */ {Legacy::kDca, Stage2::kNone, false, false},
    /* 8-13 */ kAscii, kAscii, kAscii, kAscii, kAscii, kAscii,
    /* 14 */ {Legacy::kText, Stage2::kRightToLeft, false, false},
    /* 15 */ {Legacy::kMemory, Stage2::kNone, false, false},
    /* 16 */ {Legacy::kNone, Stage2::kEightBit, false, false},
    /* 17 */ {Legacy::kMemory, Stage2::kNone, false, false},
    /* 18 */ {Legacy::kText, Stage2::kEightBitRtlOnly, false, false},
    /* 19 */ {Legacy::kText, Stage2::kNone, false, false},
    /* 20-25 */ kAscii, kAscii, kAscii, kAscii, kAscii, kAscii,
    /* 26 */ {Legacy::kNone, Stage2::kRtfFamily, false, false},
    /* 27 */ {Legacy::kNone, Stage2::kEightBit, false, false},
    /* 28-36 */ kConverted, kConverted, kConverted, kConverted, kConverted, kConverted, kConverted, kConverted,
    kConverted,
    /* 37-39 */ {Legacy::kNone, Stage2::kRtfFamily, false, false}, {Legacy::kNone, Stage2::kRtfFamily, false, false},
    {Legacy::kNone, Stage2::kRtfFamily, false, false},
    /* 40-45 */ kConverted, kConverted, kConverted, kConverted, kConverted, kConverted,
    /* 46 */ {Legacy::kNone, Stage2::kClipboardTable, false, false},
    /* 47 */ {Legacy::kNone, Stage2::kTableSemicolon, false, false},
    /* 48 */ {Legacy::kNone, Stage2::kTableTab, false, false},
    /* 49 */ kAscii,
    /* 50, 51 */ kConverted, kConverted,
    /* 52 */ {Legacy::kNone, Stage2::kUtf16, false, false},
    /* 53-57 */ kConverted, kConverted, kConverted, kConverted, kConverted,
    /* 58 */ {Legacy::kNone, Stage2::kUtf8, false, false},
    /* 59-61 */ kConverted, kConverted, kConverted,
};

bool right_to_left(int32_t language) { return language == kLanguageArabic || language == kLanguageHebrew; }

}  // namespace

// Keeps the index within kRoutes: -1 gives kNone, 61 the last row, and 62 or more the kAscii row.
ExportRoute exp_route_of(int32_t writer) {
  if (writer < 0) return kNone;
  return writer > kMaxWriter ? kAscii : kRoutes[writer];
}

// A legacy writer wins over stage 2, and stage 2 over the converter. Writer 28 in language 1 gets
// no call and converter true, but in Arabic it gets kArabic and converter false. Writer 14 in
// Hebrew loses its legacy writer and ends at kHebrew.
ResolvedRoute exp_route_for(int32_t writer, int32_t language) {
  const ExportRoute r = exp_route_of(writer);
  ResolvedRoute out{r.legacy, Call::kNone, false, r.not_implemented};
  // The plain-text rows write nothing through the legacy writer for the right-to-left languages.
  if ((writer == 14 || writer == 18) && right_to_left(language)) out.legacy = Legacy::kNone;
  if (out.legacy != Legacy::kNone) return out;
  const bool cjk = exp_is_cjk(language);
  switch (r.stage2) {
    case Stage2::kNone: break;
    // Writer 18's row: its legacy writer was dropped above for right-to-left pages only, so those
    // pages arrive here and share the 8-bit mapping. Arabic becomes kRtlAppend and Hebrew
    // kAnsiText.
    case Stage2::kEightBitRtlOnly:
      if (!right_to_left(language)) break;
      [[fallthrough]];
    case Stage2::kEightBit:
      out.call = cjk ? Call::kDbcsText : language == kLanguageArabic ? Call::kRtlAppend : Call::kAnsiText;
      break;
    case Stage2::kRightToLeft:
      out.call = language == kLanguageArabic ? Call::kArabic : language == kLanguageHebrew ? Call::kHebrew : Call::kNone;
      break;
    case Stage2::kRtfFamily:
      // Unlike the kRightToLeft case, Hebrew has no branch of its own here and takes the ordinary
      // RTF writer.
      out.call = cjk ? Call::kLwasRtf : language == kLanguageArabic ? Call::kArabic : Call::kRtf;
      break;
    case Stage2::kClipboardTable: out.call = Call::kClipboardTable; break;
    case Stage2::kTableSemicolon: out.call = Call::kTableSemicolon; break;
    case Stage2::kTableTab: out.call = Call::kTableTab; break;
    case Stage2::kUtf16: out.call = Call::kUtf16; break;
    case Stage2::kUtf8: out.call = Call::kUtf8; break;
  }
  // The converter is a fallback: it is set only when the row allows it and no call was chosen, so
  // a page never gets both.
  out.converter = r.stage3 && out.call == Call::kNone;
  return out;
}

// Resetting the block clears its release function, so a second call does nothing. The dispatcher
// relies on this: it can release a block that a writer has already released, and the owner's
// callback still runs once.
void exp_release_block(ResultBlock& block) {
  if (block.release) block.release(block.context);
  block = ResultBlock{};
}

// ---------------------------------------------------------------------------------------------
// The byte stream and the character count.

namespace {

// Words below this are elements, read as characters; words from here up are control tags, with the
// kind in the high byte and usually a count in the low byte.
constexpr uint16_t kTagLimit = 0x8000;
constexpr int kElementCodes = 16;  // an element's text: at most 15 codes and the terminator

// Calls on_element(element), on_blanks(n), on_break(), on_zone(n) for the stream's words.
template <class Element, class Blanks, class Break, class Zone>
void walk_stream(const uint16_t* block, uint32_t size, Element on_element, Blanks on_blanks, Break on_break,
                 Zone on_zone) {
  if (!block || size < 2) return;
  // The first word counts the words after the two-word header, so a count of 3 ends the walk at
  // index 5. The cap keeps a count larger than the buffer from reading past it.
  uint32_t end = 2u + block[0];
  if (end > size) end = size;
  for (uint32_t i = 2; i < end; ++i) {
    const uint16_t w = block[i];
    const uint16_t high = w >> 8, low = w & 0xFF;
    // 0x9503 is three blanks, 0x81FE one blank, 0x9602 a zone start with number 2. 0xA102 skips
    // the two data words after it, which might otherwise be taken for characters; the loop's own
    // step passes the tag itself. Tags matching no branch, such as 0x9B01, are ignored.
    if (w < kTagLimit) on_element(w);
    else if (high == 0x95) on_blanks(low);
    else if (w == 0x81FE) on_blanks(1);
    else if (w == 0x8100) on_break();
    else if (high == 0x96) on_zone(low);
    else if (high >= 0xA0 && high <= 0xAF) i += low;
  }
}

}  // namespace

// Maps the walked words to bytes in order and closes with the end mark, so even a null block gives
// a stream of one byte. Zones are marked as such only in table mode.
CountedText exp_make_byte_stream(const uint16_t* block, uint32_t size, int32_t settings_format) {
  const bool table = settings_format >= 16 && settings_format <= 19;
  const bool marks = settings_format == 18;
  CountedText s;
  const uint32_t words = block && size ? block[0] : 0;
  // Room is at least 20000 bytes, or the word count plus 100: 500 words give 20000, 25000 words
  // give 25100.
  s.capacity = words < 19900 ? 20000 : words + 100;
  s.bytes.reserve(s.capacity);
  auto put_code = [&](UCOD c) { s.bytes.push_back(exp_char_to_byte(c)); };
  walk_stream(
      block, size,
      [&](uint16_t element) {
        // The buffer starts zeroed and the loop stops at the first zero or after 15 codes. One
        // element can give several bytes, as a ligature does.
        UCOD text[kElementCodes] = {};
        exp_read_char(1, element, text);
        for (int k = 0; k < kElementCodes - 1 && text[k]; ++k) put_code(text[k]);
      },
      [&](int n) { s.bytes.insert(s.bytes.end(), static_cast<size_t>(n), kPcSpace); },
      [&] { s.bytes.push_back(kPcLineEnd); },
      [&](int n) {
        // Outside table mode a zone start is written as a plain line end, so the layout cannot
        // tell the two apart.
        if (!table) {
          s.bytes.push_back(kPcLineEnd);
          return;
        }
        // The byte holds the zone number as it stands in the tag, while the visible mark counts
        // from one: 0x9602 gives the byte 2 and the text "///BLOCK[3]". The mark goes through
        // put_code so that it is encoded like page text.
        s.bytes.insert(s.bytes.end(), {kPcEscape, kEscZone, static_cast<uint8_t>(n)});
        if (marks) {
          char mark[24];
          std::snprintf(mark, sizeof mark, "///BLOCK[%i]", n + 1);
          for (const char* c = mark; *c; ++c) put_code(static_cast<uint8_t>(*c));
        }
      });
  s.bytes.push_back(kPcEnd);
  // Ligatures and blank runs can make more bytes than the words suggested, since a single tag can
  // stand for 255 blanks. The capacity is raised so that it is never below the real length.
  if (s.capacity < s.bytes.size()) s.capacity = static_cast<uint32_t>(s.bytes.size());
  return s;
}

// Counts by the same rules as the byte stream outside table mode, but without the end mark: a
// stream of 12 bytes counts as 11. Blanks, line breaks and zone starts are included.
int32_t exp_count_chars(const uint16_t* block, uint32_t size) {
  int32_t n = 0;
  walk_stream(
      block, size,
      [&](uint16_t element) {
        UCOD text[kElementCodes] = {};
        exp_read_char(1, element, text);
        for (int k = 0; k < kElementCodes - 1 && text[k]; ++k) ++n;
      },
      [&](int blanks) { n += blanks; }, [&] { ++n; }, [&](int) { ++n; });
  return n;
}

bool exp_stream_has_text(const uint16_t* block, uint32_t size, int32_t language) {
  // An Arabic page's block holds the recognizer's zone records: any record is its text.
  if (language == kLanguageArabic) return block && size >= 1 && block[0] != 0;
  bool text = false;
  // Any element word is enough; its characters are not read, so this works without looking
  // anything up in the character table.
  walk_stream(block, size, [&](uint16_t) { text = true; }, [](int) {}, [] {}, [](int) {});
  return text;
}

// ---------------------------------------------------------------------------------------------
// The program's own writers.

namespace {

int32_t legacy_header(Legacy writer, FILE* file, const char* path) {
  switch (writer) {
    case Legacy::kDisplayWrite: return wp_header_displaywrite(file);
    case Legacy::kMsWord: return wp_header_msword(file);
    case Legacy::kMultiMate: return wp_header_multimate(file, path);
    case Legacy::kWordStar2000: return wp_header_wordstar2000(file);
    case Legacy::kDca: return wp_header_dca(file);
    // Zero means success: the writers not listed have no header, and run_legacy stops only on a
    // negative answer.
    default: return 0;
  }
}

// The body writers report a refused page and leave the document as it was: a page that added
// nothing to the file was refused.
int32_t legacy_body(Legacy writer, const CountedText& formatted, CountedText& staging, FILE* file,
                    uint8_t substitution, const uint8_t* table, int32_t language, ClipboardBlock* clip) {
  using Body = void (*)(const CountedText&, CountedText&, FILE*, uint8_t, const uint8_t*, int32_t, ClipboardBlock*);
  Body body = nullptr;
  switch (writer) {
    case Legacy::kDisplayWrite: body = wp_body_displaywrite; break;
    case Legacy::kMsWord: body = wp_body_msword; break;
    case Legacy::kMultiMate: body = wp_body_multimate; break;
    case Legacy::kWordPerfect42: body = wp_body_wordperfect42; break;
    case Legacy::kWordStar: body = wp_body_wordstar; break;
    case Legacy::kWordStar2000: body = wp_body_wordstar2000; break;
    case Legacy::kDca: body = wp_body_dca; break;
    case Legacy::kText: body = wp_body_text; break;
    case Legacy::kMemory: body = wp_body_memory; break;
    case Legacy::kNone: return 0;
  }
  // The body functions return nothing, so success is judged by file growth. The end is measured
  // after the header was written, so a header alone does not count as a page. With no file, as for
  // memory output, the test is skipped and the answer is 0.
  const long before = file && std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
  body(formatted, staging, file, substitution, table, language, clip);
  if (before < 0) return 0;
  return std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) > before ? 0 : -1;
}

// Only WordStar has a step after the body. run_legacy calls it once the body has returned and does
// not look at its answer.
int32_t legacy_post(Legacy writer, FILE* file) { return writer == Legacy::kWordStar ? wp_pad_to_128(file) : 0; }

// The paper follows the page's size and the pictures come from its bitmap.
int32_t rtf_adapter(const uint16_t* b, uint32_t n, uint8_t substitution, bool merge, int32_t code, bool graphics) {
  // The writer table's signature has no place for the page image, so it is taken from the job at
  // the time of the call.
  return exp_write_rtf(b, n, substitution, merge, code, graphics, g_export_job.page_image);
}

// These fill the hooks that belong to the shell, so the default table has no null entry and
// callers need no check before a call.
void no_box(ExportBox, const char*) {}
uint8_t dot() { return '.'; }
void no_chars(int32_t, int32_t) {}
void no_call() {}
void no_cursor(bool) {}

const ExportWriters kOwn = exp_default_writers();
const ExportWriters* g_writers = &kOwn;

}  // namespace

ExportWriters exp_default_writers() {
  // The values are matched to the fields by position. Several writers share a signature, such as
  // the 8-bit, double-byte and right-to-left ones, so swapping two of them would still compile.
  return {exp_write_ansi_text, exp_write_dbcs_text, exp_append_rtl_text, rtf_adapter, exp_write_lwas_rtf,
          exp_write_unicode,   exp_write_table_text, exp_clipboard_table_text, exp_export_arabic, exp_export_hebrew,
          exp_convert_page,    legacy_header,        legacy_body,        legacy_post,  no_box,
          dot,                 no_chars,             no_call,            no_cursor};
}
const ExportWriters& exp_writers() { return *g_writers; }
// Only the pointer is kept: a table passed in must outlive its use. Null falls back to kOwn, so
// exp_writers always has a table to return.
void exp_set_writers(const ExportWriters* writers) { g_writers = writers ? writers : &kOwn; }

// ---------------------------------------------------------------------------------------------
// One page.

namespace {

// Existence means that the file can be opened for reading.
bool file_exists(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Creates the file empty (unless appending to an existing one) and opens it for update: the
// open file, null when it cannot be had.
FILE* prepare_output(const ExportJob& job, int32_t writer, bool* existed) {
  const char* path = job.temp_output_path.c_str();
  *existed = file_exists(path);
  // The update modes below neither create nor empty a file. This step does both, and is skipped
  // only when appending to a file that is already there, whose content must stay.
  if (!(job.write_mode == kWriteAppend && *existed)) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return nullptr;
    std::fclose(f);
  }
  // Text mode lets the C library translate line ends where the platform does so; the other writers
  // need their bytes unchanged and get binary mode.
  const bool text = writer == 0 || writer == 14 || writer == 18 || writer == 27;
  return std::fopen(path, text ? "r+" : "rb+");
}

// The layout converter failed: the byte stream goes to the diagnostic file for the developer.
void dump_stream(const CountedText& stream) {
  FILE* f = std::fopen(kLayoutDumpFile, "wb");
  if (!f) return;
  const uint32_t n = static_cast<uint32_t>(stream.bytes.size());
  // The length is written low byte first whatever the machine's byte order: 1801 bytes give 09 07
  // 00 00, followed by the stream itself.
  const uint8_t length[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
  std::fwrite(length, 1, 4, f);
  std::fwrite(stream.bytes.data(), 1, stream.bytes.size(), f);
  std::fclose(f);
}

// The legacy run: the page's characters (the byte stream's length).
int32_t run_legacy(const ExportJob& job, Legacy legacy, int32_t writer, CountedText& stream, FILE* file,
                   const uint8_t* table, ClipboardBlock* clip) {
  const ExportWriters& w = exp_writers();
  // Taken now because the stream is later handed to the body writer as its staging buffer and may
  // no longer have this length.
  const uint32_t length = static_cast<uint32_t>(stream.bytes.size());
  CountedText formatted;
  // Twice the stream's length, held between 20000 and 32000: 14 bytes give 20000, 12000 give
  // 24000, 16000 or more give 32000.
  formatted.capacity = length < 16000 ? 2 * length : 32000;
  if (formatted.capacity < 20000) formatted.capacity = 20000;
  int32_t result;
  if (writer == 16 || writer == 17 || writer == 19) {
    // The preset counts only in DDE mode and when it is not zero; otherwise the hook is asked,
    // which may put a dialog before the user.
    const uint8_t sep = job.dde_mode && job.preset_decimal_sep ? job.preset_decimal_sep : w.ask_decimal_sep();
    result = wp_layout_table(stream, formatted, sep);
  } else {
    result = wp_layout_text(stream, formatted, job.merge_lines, job.plain_layout ? kWpSpacingKeep : kWpSpacingShrink);
  }
  if (result < 0) {
    // The page cannot be laid out: nothing is written, the job learns that its output is
    // incomplete, and the stream is kept for the developer.
    w.show_box(ExportBox::kLayoutFailed, kLayoutFailedText);
    pipe_set_error(kJobErrorFormat);
    dump_stream(stream);
    // The characters still count here although no header or body was written, unlike a page
    // refused by its writer, which counts as 0.
    return static_cast<int32_t>(length);
  }
  w.wait_cursor(true);
  // Starts as a failure, so a header that fails skips the body and is handled like a refused page.
  int32_t written = -1;
  if (w.legacy_header(legacy, file, job.temp_output_path.c_str()) >= 0) {
    if (stream.capacity < 20000) stream.capacity = 20000;
    written = w.legacy_body(legacy, formatted, stream, file, kSubstitution, table, job.language, clip);
    w.legacy_post(legacy, file);
  }
  w.wait_cursor(false);
  if (written < 0) {
    // The writer refused the page (and said why): none of its characters reached the output.
    pipe_set_error(kJobErrorFormat);
    return 0;
  }
  return static_cast<int32_t>(length);
}

// Ownership differs by route. Arabic and Hebrew receive the block itself and return at once, the
// text and table writers only borrow its words and the block is released after them, and kNone
// leaves it untouched for the converter.
int32_t run_stage2(const ExportJob& job, const ResolvedRoute& route, ResultBlock& block, ClipboardBlock* clip,
                   bool existed) {
  const ExportWriters& w = exp_writers();
  const uint16_t* b = block.words;
  uint32_t n = block.size;
  // An Arabic page's block holds zone records, not text: the routes that read 16-bit text get
  // its zone texts, a line end after each.
  std::vector<uint16_t> arabic_text;
  // The vector is declared outside this branch because b points into it until the writer returns.
  // The block's n words are passed on as 2 * n bytes.
  if (job.language == kLanguageArabic && route.call != Call::kArabic && b) {
    arabic_text = arb_text_words(reinterpret_cast<const uint8_t*>(b), 2 * n);
    b = arabic_text.data();
    n = static_cast<uint32_t>(arabic_text.size());
  }
  const char* path = job.temp_output_path.c_str();
  const int32_t code = job.output_code;
  int32_t count = 0;
  switch (route.call) {
    case Call::kNone: return 0;
    case Call::kArabic: return w.arabic(block, code, existed);
    // Hebrew takes the writer number where Arabic takes the output code; both are int32_t, so the
    // compiler will not notice a mix-up.
    case Call::kHebrew: return w.hebrew(block, exp_writer_of(code), existed);
    case Call::kAnsiText: count = w.ansi_text(b, n, kSubstitution, path); break;
    case Call::kDbcsText: count = w.dbcs_text(b, n, kSubstitution, path); break;
    case Call::kRtlAppend: count = w.rtl_append(b, n, kSubstitution, path); break;
    case Call::kLwasRtf:
      count = w.lwas_rtf(b, n, kSubstitution);
      // The writer's own answer serves only as a failure test; the count is taken from the words,
      // which must happen before the block is released.
      if (count >= 0) count = exp_count_chars(b, n);
      break;
    case Call::kRtf: {
      // A diagnostic of the route taken, shown only at the verbosity the profile selects.
      ui_report_error(kOutErrGroup, 16, 0x3002);
      // Pictures need both the job's wish and a format that can hold them in this language.
      const bool graphics = job.include_graphics && fmt_supports_graphics(code, job.language);
      count = w.rtf(b, n, kSubstitution, job.merge_lines == 1, code, graphics);
      break;
    }
    case Call::kClipboardTable: count = w.clipboard_table(b, n, clip); break;
    case Call::kTableSemicolon: count = w.table_text(b, n, ';'); break;
    case Call::kTableTab: count = w.table_text(b, n, '\t'); break;
    case Call::kUtf16: count = w.unicode(b, n, kSubstitution, job.merge_lines == 1, job.language, false); break;
    case Call::kUtf8: count = w.unicode(b, n, kSubstitution, job.merge_lines == 1, job.language, true); break;
  }
  exp_release_block(block);
  return count;
}

}  // namespace

// The order matters: an empty page leaves before the file is touched, the byte stream is built
// before the block is released, and the file is prepared before any writer runs.
int32_t exp_export_page(ResultBlock block, ClipboardBlock* clip) {
  ExportJob& job = g_export_job;
  const ExportWriters& w = exp_writers();
  const int32_t code = job.output_code;
  const int32_t writer = exp_writer_of(code);
  exp_load_ucod_table(job.language);
  // The block's own count decides, and a null or zero-sized block reads as zero. Returning here
  // leaves an earlier output file as it was, even in create mode.
  const int32_t words = block.words && block.size ? block.words[0] : 0;
  w.status_chars(words, job.current_page);
  if (words == 0) {
    exp_release_block(block);
    w.free_coords();
    return -1;
  }
  const ResolvedRoute route = exp_route_for(writer, job.language);
  if (route.not_implemented) w.show_box(ExportBox::kNotImplemented, kNotImplementedText);

  CountedText stream;
  uint8_t table[kWpTableBytes] = {};
  const bool legacy = route.legacy != Legacy::kNone;
  if (legacy) {
    // Writers 1 to 7 take the OEM table and the other legacy writers the ANSI one. On stage 2
    // routes the table stays zeroed and is not passed on.
    wp_load_code_table(table, writer >= 1 && writer <= 7 ? kWpTableOem : kWpTableAnsi);
    stream = exp_make_byte_stream(block.words, block.size, job.settings_format);
    // The stream now holds everything the legacy run needs, so the block can go early; the release
    // on the failed-open path below then does nothing.
    exp_release_block(block);
  }
  g_export_path = job.temp_output_path;

  FILE* file = nullptr;
  bool existed = false;
  // For memory codes the file stays null, which legacy_body accepts, and nothing is created on
  // disk.
  if (!exp_is_memory_code(code)) {
    file = prepare_output(job, writer, &existed);
    if (!file) {
      exp_release_block(block);
      pipe_set_error(kJobErrorOutput);
      w.show_box(ExportBox::kOpenFailed, job.temp_output_path.c_str());
      return -1;
    }
    // Stage 2 writers are given the path rather than this handle, so it is closed first. They
    // learn from existed whether the file was there before preparation, which they could no longer
    // find out themselves.
    if (!legacy) {
      std::fclose(file);
      file = nullptr;
    }
  }

  int32_t count = 0;
  if (legacy) {
    count = run_legacy(job, route.legacy, writer, stream, file, table, clip);
    if (file) std::fclose(file);
  } else {
    count = run_stage2(job, route, block, clip, existed);
    // The converter needs the block, so it runs only while the block is still held; run_stage2 has
    // kept it exactly when no call was made.
    if (block.words && route.converter) count = w.converter(block, code, existed);
    exp_release_block(block);
  }
  // A negative count adds nothing to the total, and the page still counts as handled: a writer's
  // failure does not change the return value.
  job.char_total += count < 0 ? 0 : count;
  return 0;
}
