// The double-byte and Asian-language RTF writers (see rtf_dbcs.h). Each piece is formatted
// into the context's buffer and written at once; the two writers differ only in the last font
// entries and the Hebrew language block of the header, and in how they read their input.
#include "app/output/rtf_dbcs.h"

#include <cstdio>
#include <cstring>

#include "app/output/wide_code_pages.h"

// State of one open writer, shared by the double-byte and the Asian entry points. The open
// functions allocate it through the caller's own io table and open the stream; options are then
// set before the first write, since the header is written only once, into an empty file. Each
// write call appends one page and ends on a closing brace, and close releases both the stream and
// this block.
struct RtfDbcsWriter {
  ConverterIo io;
  void* stream;
  char text[1028];
  int32_t bytes_written;
  int32_t script_fonts;
  int32_t code_page;
  uint32_t flags;
  int32_t substitute;
  int32_t user;
  bool asian;   // the Asian writer's header variant
  // Sticky: put sets it and nothing clears it, so one short write makes close_writer answer -1
  // even when later writes succeed.
  bool failed;  // a write fell short
};

namespace {

constexpr int32_t kLineEvery = 50;  // values between two line feeds of the RTF source

RtfDbcsWriter* open_writer(const ConverterIo& io, bool asian, int32_t substitute) {
  if (!io.alloc || !io.open) return nullptr;
  auto* w = static_cast<RtfDbcsWriter*>(io.alloc(sizeof(RtfDbcsWriter)));
  if (!w) return nullptr;
  // Zeroing gives the defaults: code page 0 and no script fonts, so until options 10 and 11 are
  // set the header has neither a font table nor a language block.
  std::memset(w, 0, sizeof *w);
  w->io = io;
  w->asian = asian;
  w->substitute = substitute;
  w->stream = io.open(0, 0);
  if (!w->stream) {
    io.free(w);
    return nullptr;
  }
  return w;
}

// Writes a string up to its terminating zero. A short write does not stop the output; it is
// remembered in failed, and a negative result leaves bytes_written as it was.
void put(RtfDbcsWriter* w, const char* s) {
  const int32_t n = static_cast<int32_t>(std::strlen(s));
  if (n == 0) return;
  const int32_t done = w->io.write(w->stream, s, n);
  if (done != n) w->failed = true;
  if (done > 0) w->bytes_written += done;
}

void put_line(RtfDbcsWriter* w, const char* s) {
  put(w, s);
  put(w, "\n");
}

// Options 1 to 6 and 8 map to bit id - 1 of flags, so id 8 sets 0x80.
void set_option(RtfDbcsWriter* w, int32_t id, int32_t value) {
  if (!w) return;
  if (id == 10) w->code_page = value;
  else if (id == 11) w->script_fonts = value;
  else if ((id >= 1 && id <= 6) || id == 8) {
    const uint32_t bit = 1u << (id - 1);
    w->flags = value ? w->flags | bit : w->flags & ~bit;
  }
}

// Selects the language and font for the text that follows. The font numbers (f17, f22, f25, f28,
// f29, f38) must exist in the font table that header writes; a code page without a case adds
// nothing.
void language_block(RtfDbcsWriter* w) {
  switch (w->code_page) {
    case 862:
      if (w->asian) put_line(w, "\\lang1037\\langfe1033"), put_line(w, "\\f29\\rtlpar\\qr");
      else put_line(w, "\\lang1037\\langfe1037"), put_line(w, "\\f29\\qr\\rtlch");
      break;
    case 864: put_line(w, "\\lang3073\\langfe1033"), put_line(w, "\\f28\\rtlpar\\qr\\rtlch"); break;
    case 932:
      put_line(w, "\\lang2057\\langfe1041\\loch\\af25\\dbch\\af25\\langfenplangfe1041");
      put_line(w, "\\loch\\af25\\hich\\af2\\dbch\\f25\\langfenplangfe1041");
      break;
    case 936:
      put_line(w, "\\fs20\\f17 \\loch\\af17\\hich\\af17\\dbch\\af17");
      put_line(w, "\\loch\\af17\\hich\\af17\\dbch\\f17");
      break;
    case 949:
      put_line(w, "\\lang2057\\langfe1042\\loch\\af38\\dbch\\af38\\langfenp1042");
      put_line(w, "\\loch\\af38\\hich\\af2\\dbch\\f38");
      break;
    case 950: put_line(w, "\\lang1033\\langfe1028\\loch\\af22\\hich\\af2\\dbch\\f22\\langfenp1028"); break;
    default: break;
  }
}

// The code page the document declares: the one its bytes are in. The right-to-left languages
// go by their DOS code pages (862 Hebrew, 864 Arabic) but are written in the Windows ones.
long declared_code_page(int32_t code_page) {
  return code_page == 862 ? 1255 : code_page == 864 ? 1256 : code_page;
}

// Opens the outermost group and leaves it open: the write functions add the closing brace after
// the text.
void header(RtfDbcsWriter* w) {
  std::snprintf(w->text, sizeof w->text, "{\\rtf1\\ansi\\ansicpg%li\\deftab720\\uc2 \\deff0\\deflang1033\\deflangfe1028",
                declared_code_page(w->code_page));
  put(w, w->text);
  if (w->script_fonts) {
    put_line(w, "{\\fonttbl");
    put_line(w, "{\\f2\\fmodern\\fcharset0\\fprq1{\\*\\panose 02070309020205020404}Courier New;}");
    put_line(w, "{\\f22\\fmodern\\fcharset136\\fprq1{\\*\\panose 00000000000000000000}\\'b7\\'73\\'b2\\'d3\\'a9\\'fa\\'c5\\'e9;}");
    put_line(w, "{\\f25\\fmodern\\fcharset128\\fprq1{\\*\\panose 020b0609070205080204}\\'cb\\'ce\\'cc\\'e5;}");
    put_line(w, "{\\f17\\fnil\\fcharset134\\fprq2{\\*\\panose 02010600030101010101}\\'cb\\'ce\\'cc\\'e5;}");
    put_line(w, "{\\f38\\froman\\fcharset129\\fprq1{\\*\\panose 020b0609000101010101}\\'b9\\'d9\\'c5\\'c1;}");
    if (w->asian) {
      put_line(w, "{\\f28\\fbidi\\fnil\\fcharset178\\fprq2{\\*\\panose 020b0609001101010101}Times New Roman (Arabic);}");
      put_line(w, "{\\f84\\fbidi\\fnil\\fcharset178\\fprq2 Times New Roman (Arabic)}");
      put_line(w, "{\\f29\\fbidi\\fnil\\fcharset177\\fprq2{\\*\\panose 020b0609001101010101}Courrier New (Hebrew);}");
    } else {
      put_line(w, "{\\f28\\fbidi\\fnil\\fcharset178\\fprq2 Times New Roman (Arabic);}");
      put_line(w, "{\\f84\\fbidi\\fnil\\fcharset178\\fprq2 Times New Roman (Arabic)}");
      put_line(w, "{\\f29\\fbidi\\fnil\\fcharset177\\fprq2 Times New Roman (Hebrew);}");
    }
    put_line(w, "}");
  }
  put(w, "{\\colortbl\\red0\\green0\\blue0;}");
  put(w, "{\\info{\\horzdoc }}");
  put(w, "\\pard\\nowwrap\\nooverflow\\plain\\f2\\fs20\\cf0 ");
  // The block refers to fonts of the table above, so it is written only when that table was.
  if (w->script_fonts) language_block(w);
}

// A new document gets the header; an existing one loses its final brace to a section break.
void position(RtfDbcsWriter* w) {
  // Seeking to the end first makes tell answer the file's size.
  w->io.seek(w->stream, 0, 2);
  if (w->io.tell(w->stream) >= 1) {
    // This relies on the last byte of the file being the closing brace, so nothing may follow the
    // brace a write call ends on. The section break overwrites it, and the new page joins the
    // first page's group under its header and fonts.
    w->io.seek(w->stream, -1, 2);
    put(w, "\\page\\sect");
    put(w, "\\pard\\fs20 { \\par}\\pard");
  } else {
    header(w);
  }
}

// One code-page value: a space, a paragraph mark, or its byte(s) as escapes.
void put_value(RtfDbcsWriter* w, uint32_t v) {
  if (v == 32) put(w, " ");
  else if (v == 10) put(w, "\\par ");
  else if (v > 255) std::snprintf(w->text, sizeof w->text, "\\'%02x\\'%02x", (v >> 8) & 0xFF, v & 0xFF), put(w, w->text);
  else std::snprintf(w->text, sizeof w->text, "\\'%02x", v), put(w, w->text);
}

int32_t close_writer(RtfDbcsWriter* w) {
  if (!w) return -1;
  // Copied out because the writer is gone after the free, while the result still depends on it and
  // on the close.
  bool failed = w->failed;
  if (w->stream && w->io.close && w->io.close(w->stream) != 0) failed = true;
  w->io.free(w);
  return failed ? -1 : 0;
}

}  // namespace

RtfDbcsWriter* rtf_dbcs_open(const ConverterIo& io) { return open_writer(io, false, '~'); }
void rtf_dbcs_set_option(RtfDbcsWriter* w, int32_t id, int32_t value) { set_option(w, id, value); }
int32_t rtf_dbcs_close(RtfDbcsWriter* w) { return close_writer(w); }

int32_t rtf_dbcs_write(RtfDbcsWriter* w, const uint16_t* text, uint32_t words) {
  if (!w || !w->stream) return -1;
  position(w);
  // A null text or a block under two words counts as empty, yet still yields a complete document
  // or section.
  uint32_t n = text && words >= 2 ? text[0] : 0;
  // The count is held to what the block carries: a count of 20 in a block of 10 words writes 8
  // values.
  if (n > words - 2 && words >= 2) n = words - 2;
  for (uint32_t i = 0; i < n; ++i) {
    put_value(w, text[2 + i]);
    if ((i + 1) % kLineEvery == 0) put(w, "\n");
  }
  put(w, "}");
  return static_cast<int16_t>(n);
}

RtfDbcsWriter* rtf_lwas_open(const ConverterIo& io, int32_t substitute) {
  // Checked here because rtf_lwas_write calls the reader without testing it.
  if (!io.read_char) return nullptr;
  return open_writer(io, true, substitute);
}

void rtf_lwas_set_option(RtfDbcsWriter* w, int32_t id, int32_t value) {
  if (w && id == 12) w->user = value;
  else set_option(w, id, value);
}

int32_t rtf_lwas_close(RtfDbcsWriter* w) { return close_writer(w); }

int32_t rtf_lwas_write(RtfDbcsWriter* w, const uint16_t* stream, uint32_t words, int32_t user) {
  if (!w || !user || !stream || !w->stream) return -1;
  w->user = user;
  position(w);
  // The count excludes the two leading words, so the stream ends at index 2 + count, cut to the
  // block's size.
  uint32_t end = words >= 2 ? 2u + stream[0] : 0;
  if (end > words) end = words;
  int32_t count = 0;
  for (uint32_t i = 2; i < end; ++i) {
    const uint16_t word = stream[i];
    const uint16_t high = word >> 8, low = word & 0xFF;
    if (word < 0x8000) {
      UCOD codes[16] = {};
      w->io.read_char(w->user, word, codes);
      // One element may read as several characters, up to 15, ending at the first zero code. Each
      // adds to count; spaces, paragraph marks and unrecognised signs from control words do not.
      for (int k = 0; k < 15 && codes[k]; ++k) {
        uint32_t v = exp_unicode_to_wide(w->code_page, codes[k]);
        // Code 31 stands for no character of its own here: the substitute replaces it before the
        // escape is formed, so '~' comes out as \'7e.
        if (v == 31 || codes[k] == 31) v = static_cast<uint32_t>(w->substitute);
        put_value(w, v);
        ++count;
        if ((count + 1) % kLineEvery == 0) put(w, "\n");
      }
    } else if (word == 0x8100) {
      put(w, "\\par ");
    } else if (word == 0x81FE || high == 0x95) {
      put(w, " ");
    } else if (word == 0x81FF) {
      const char s[2] = {static_cast<char>(w->substitute), 0};
      put(w, s);
    } else if (high >= 0xA0 && high <= 0xAF) {
      // The low byte is the number of operand words to pass over: 0xA204 skips the four after it,
      // and the loop's own step passes the control word. Without this the operands would be read
      // as elements.
      i += low;
    }
  }
  put(w, "}");
  return static_cast<int16_t>(count);
}
