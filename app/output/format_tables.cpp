// The output format tables and their rules (see format_tables.h): constant rows, the allowed
// codes per language as one predicate, and the choice's reconciliation as a pass over the rows.
#include "app/output/format_tables.h"

#include <cstring>

// Name ids are catalog texts (group = id & 0xFF00). Extensions ".wp ", ".dw " and ".mm " end
// with a blank that is cut off before the extension is used.
const OutputFormatRow kFileFormatRows[kFileRows] = {
    {4784, ".txt", {27, 0, 0}, {1, 0, 0}},     // ASCII
    {4793, ".txt", {14, 0, 0}, {1, 0, 0}},     // ANSI
    {4792, ".rtf", {30, 29, 28}, {1, 3, 3}},   // Rich Text Format
    {4810, ".doc", {2, 0, 0}, {1, 0, 0}},      // Microsoft Word 2.x
    {4811, ".rtf", {30, 29, 28}, {1, 3, 3}},   // Microsoft Word 4.0 ... 2002
    {4828, ".rtf", {61, 60, 59}, {1, 3, 3}},   // Hangeul RTF
    {4817, ".doc", {45, 44, 43}, {1, 3, 3}},   // Microsoft Word 97, 2000, 2002
    {4823, ".txt", {52, 0, 0}, {1, 0, 0}},     // Unicode
    {4827, ".utf", {58, 0, 0}, {1, 0, 0}},     // Unicode UTF8
    {4824, ".pdf", {0, 0, 53}, {0, 0, 14}},    // PDF Text
    {4825, ".pdf", {0, 0, 54}, {0, 0, 14}},    // PDF Image-Text
    {4800, ".csv", {47, 0, 0}, {0, 0, 0}},     // Microsoft Excel
    {4819, ".txt", {48, 0, 0}, {0, 0, 0}},     // Microsoft Excel tab.
    {4818, ".htm", {36, 35, 0}, {1, 3, 0}},    // Microsoft Excel (HTML)
    {4792, ".rtf", {26, 0, 0}, {1, 0, 0}},     // Rich Text Format (own writer)
    {4811, ".rtf", {26, 0, 0}, {1, 0, 0}},     // Microsoft Word 4.0 ... (own writer)
    {4815, ".rtf", {26, 0, 0}, {1, 0, 0}},     // Corel WordPerfect (own writer)
    {4820, ".rtf", {51, 50, 0}, {1, 3, 0}},    // Lotus WordPro (AmiPro)
    {4821, ".wps", {30, 29, 0}, {1, 1, 0}},    // Microsoft Works 4.5
    {4822, ".rtf", {30, 29, 0}, {1, 1, 0}},    // Sun StarOffice 5.x
    {4788, ".wp ", {4, 0, 0}, {1, 0, 0}},      // WordPerfect 4.2
    {4815, ".rtf", {42, 41, 0}, {1, 3, 0}},    // Corel WordPerfect 5, 6, 8.x, 9
    {4812, ".htm", {36, 35, 34}, {1, 3, 3}},   // HTML
    {4826, ".xml", {57, 56, 55}, {0, 0, 0}},   // XML
    {4790, ".ws2", {6, 0, 0}, {1, 0, 0}},      // WordStar 2000
    {4785, ".dw ", {1, 0, 0}, {1, 0, 0}},      // DisplayWrite
    {4787, ".mm ", {3, 0, 0}, {1, 0, 0}},      // MultiMate
    {4789, ".ws ", {5, 0, 0}, {1, 0, 0}},      // WordStar
    {4791, ".dca", {7, 0, 0}, {1, 0, 0}},      // DCA
};

// The codes of the first three rows are file codes plus delivery bits: 158 is 0x80 + 30, 302 is
// 0x100 + 46, 414 is 0x180 + 30. The rules below compare whole codes, so the delivery bits are
// never stripped here.
const OutputFormatRow kAppFormatRows[kAppRows] = {
    {6593, ".rtf", {158, 157, 156}, {1, 3, 3}},  // Microsoft Word 97 / Word 2000 / Word 2002
    {6597, nullptr, {302, 0, 0}, {0, 0, 0}},     // Microsoft Excel
    {6598, ".rtf", {414, 413, 0}, {1, 1, 0}},    // WordPad
    {6594, nullptr, {15, 0, 0}, {1, 0, 0}},      // Clipboard
    {6595, nullptr, {46, 0, 0}, {0, 0, 0}},      // Clipboard Microsoft Excel
};

namespace {

bool in(int32_t c, int32_t lo, int32_t hi) { return c >= lo && c <= hi; }

// The bounds are inclusive. 156 to 158 stand beside 28 to 30 because the same writer numbers with
// the word processor bit are separate codes to this check.
bool cjk_allows(int32_t c) { return in(c, 27, 30) || in(c, 34, 36) || in(c, 52, 58) || in(c, 156, 158); }

int32_t (*g_all_formats_reader)() = nullptr;
int32_t g_all_formats = -1;  // -1 until read

// Gives the column of a row's codes and masks. Any mode other than the two named, 0 included,
// falls to column 0.
int mode_index(int32_t mode) { return mode == kModeRecreate ? 2 : mode == kModeRetain ? 1 : 0; }

const OutputFormatRow& row_of(bool app, int index) { return app ? kAppFormatRows[index] : kFileFormatRows[index]; }

// A code of 0 marks an empty column and must be refused here, since the exclusion lists of
// fmt_code_allowed let it through. Application rows skip the fmt_all_formats check.
bool code_offered(bool app, int32_t code, int32_t language) {
  return code != 0 && fmt_code_allowed(code, language) && (app || fmt_all_formats(code));
}

bool row_offers(bool app, const OutputFormatRow& r, int32_t code, int32_t language) {
  for (int32_t c : r.codes)
    if (c == code && code_offered(app, c, language)) return true;
  return false;
}

// Steps 2 and 3 of the reconciliation for one table: the offered rows and the current item.
void sync_table(bool app, int32_t output_format, int32_t& code, int32_t& name, int32_t language,
                std::vector<int>& rows, int& item, int32_t& mode) {
  const int count = app ? kAppRows : kFileRows;
  // From here on item is a position in this filtered list, not a table index; rows[item] leads
  // back to the table.
  rows = fmt_offered_rows(app, language);
  auto find = [&] {
    for (size_t k = 0; k < rows.size(); ++k) {
      const OutputFormatRow& r = row_of(app, rows[k]);
      if (r.name_id == name && row_offers(app, r, code, language)) return static_cast<int>(k);
    }
    return -1;
  };
  // The stored choice survives only if one offered row has both its name and its code. The name is
  // needed because several rows share codes, such as 30.
  item = find();
  if (item < 0) {
    // Fallback, first part: the first row whose body code the language allows. Language 58 refuses
    // 27, so the file table starts from 14. If no row qualifies, name and code stay as they were
    // and item stays -1.
    for (int i = 0; i < count; ++i) {
      const OutputFormatRow& r = row_of(app, i);
      if (r.codes[0] && fmt_code_allowed(r.codes[0], language)) {
        name = r.name_id, code = r.codes[0];
        break;
      }
    }
    // Second part: a row that offers the job's output code beats that default. There is no break,
    // so the last such row wins: code 30 in language 1 ends at name 4822.
    for (int i = 0; i < count; ++i) {
      const OutputFormatRow& r = row_of(app, i);
      if (row_offers(app, r, output_format, language)) name = r.name_id, code = output_format;
    }
    item = find();
  }
  // The mode is written only by the table that holds the output code, so the call for the other
  // table leaves it alone.
  if (item >= 0 && code == output_format) {
    const OutputFormatRow& r = row_of(app, rows[static_cast<size_t>(item)]);
    mode = code == r.codes[2] ? kModeRecreate : code == r.codes[1] ? kModeRetain : kModeBody;
  }
}

}  // namespace

// Languages 17, 76 and the default case list what is refused, so unknown codes pass; the other
// cases list what is accepted. Languages 58 and 79 accept no code of the application table.
int32_t fmt_code_allowed(int32_t c, int32_t language) {
  switch (language) {
    case 17:
    case 76: return !(c == 26 || c == 53 || c == 54 || in(c, 59, 61));
    case 55: return in(c, 59, 61) || cjk_allows(c);
    case 37:
    case 56:
    case 57: return cjk_allows(c);
    case 58: return c == 14 || in(c, 28, 30) || in(c, 34, 36) || in(c, 43, 45) || c == 52 || c == 58;
    case 79: return c == 14 || c == 30 || c == 36;
    default: return !(c == 26 || in(c, 59, 61));
  }
}

int32_t fmt_all_formats(int32_t code) {
  if (code == 0) return 0;
  if (!in(code, 55, 57)) return 1;
  // Asked once, at the first query for 55 to 57, then cached. Without a reader the answer is 0 and
  // these codes are not offered in the file table.
  if (g_all_formats < 0) g_all_formats = g_all_formats_reader ? g_all_formats_reader() : 0;
  return g_all_formats;
}

void fmt_set_all_formats_reader(int32_t (*reader)()) {
  g_all_formats_reader = reader;
  // Drops the cached answer, so the next query asks the new reader.
  g_all_formats = -1;
}

int32_t fmt_supports_graphics(int32_t code, int32_t language) {
  if (!fmt_code_allowed(code, language)) return 0;
  for (int app = 0; app < 2; ++app)
    for (int i = 0; i < (app ? kAppRows : kFileRows); ++i) {
      const OutputFormatRow& r = row_of(app, i);
      // Starts at column 1, so a body code never counts. Rows may give one code different masks
      // (29 has 3 in one row and 1 in another); a single row with the bit is enough.
      for (int m = 1; m < 3; ++m)
        if (r.codes[m] == code && (r.masks[m] & kOptGraphics)) return 1;
    }
  return 0;
}

int32_t fmt_can_append(int32_t code, int32_t document_pages) {
  if (document_pages >= 2) return 0;
  return !(in(code, 34, 36) || in(code, 43, 45) || in(code, 55, 57));
}

std::vector<int> fmt_offered_rows(bool applications, int32_t language) {
  std::vector<int> rows;
  for (int i = 0; i < (applications ? kAppRows : kFileRows); ++i) {
    const OutputFormatRow& r = row_of(applications, i);
    for (int32_t c : r.codes)
      if (code_offered(applications, c, language)) {
        rows.push_back(i);
        // One offered code suffices; stopping here keeps a row from being listed twice.
        break;
      }
  }
  return rows;
}

FormatView fmt_sync_format_choice(FormatChoice& c, int32_t language) {
  // An output code that neither choice holds, or that the language refuses, clears both, which
  // sends both tables through the fallback in sync_table.
  if ((c.output_format != c.file_output_format && c.output_format != c.app_output_format) ||
      !fmt_code_allowed(c.output_format, language))
    c.file_output_format = c.app_output_format = 0;
  FormatView v;
  sync_table(false, c.output_format, c.file_output_format, c.file_format_name, language, v.file_rows, v.file_item,
             v.mode);
  sync_table(true, c.output_format, c.app_output_format, c.app_format_name, language, v.app_rows, v.app_item, v.mode);
  // Neither table could take the output code, so the file choice replaces it. For code 26 in
  // language 1 the file choice falls back to 27, and that becomes the output code.
  if (c.output_format != c.file_output_format && c.output_format != c.app_output_format) {
    c.output_format = c.file_output_format;
    // The new code is the file row's: its mode button follows.
    int32_t code = c.file_output_format, name = c.file_format_name;
    std::vector<int> rows;
    // Run on copies: the row is found at once, so only the item and the mode are refreshed.
    sync_table(false, c.output_format, code, name, language, rows, v.file_item, v.mode);
  }
  // The test against 0 keeps two empty codes from counting as an application choice.
  v.app_kind = c.app_output_format == c.output_format && c.output_format != 0;
  return v;
}

int32_t fmt_row_code(const OutputFormatRow& row, int32_t mode) { return row.codes[mode_index(mode)]; }

ModeState fmt_update_modes(const OutputFormatRow& row, int32_t language, int32_t checked, bool user_change,
                           const bool options_on[4]) {
  ModeState s{};
  for (int m = 0; m < 3; ++m) s.mode_enabled[m] = row.codes[m] != 0 && fmt_code_allowed(row.codes[m], language);
  int32_t mode = checked ? checked : kModeBody;
  // Steps down from recreate to retain to body, then back up if body is missing too. A row with
  // codes {0, 0, 53} and body checked goes to retain, then to recreate. With no mode enabled it
  // also ends at recreate, where the mask becomes 0 and disables every option.
  if (mode == kModeRecreate && !s.mode_enabled[2]) mode = kModeRetain;
  if (mode == kModeRetain && !s.mode_enabled[1]) mode = kModeBody;
  if (mode == kModeBody && !s.mode_enabled[0]) {
    mode = kModeRetain;
    if (!s.mode_enabled[1]) mode = kModeRecreate;
  }
  s.mode = mode;
  const int m = mode_index(mode);
  const int32_t mask = s.mode_enabled[m] ? row.masks[m] : 0;
  const int32_t bits[4] = {kOptMerge, kOptGraphics, kOptThumbnails, kOptBookmarks};
  for (int k = 0; k < 4; ++k) {
    s.option_enabled[k] = (mask & bits[k]) != 0;
    s.option_on[k] = options_on[k];
    // A user's change switches on the options the mode enables, the last two only in recreate
    // mode. Otherwise the caller's states pass through, even for disabled options.
    if (user_change && s.option_enabled[k] && (k < 2 || mode == kModeRecreate)) s.option_on[k] = true;
  }
  return s;
}

// A code the language refuses, or one found in no retain or recreate column, answers body.
int32_t fmt_mode_of_code(int32_t code, int32_t language) {
  int32_t mode = kModeBody;
  for (int app = 0; app < 2; ++app)
    for (int i = 0; i < (app ? kAppRows : kFileRows); ++i) {
      const OutputFormatRow& r = row_of(app, i);
      if (!fmt_code_allowed(code, language)) continue;
      if (r.codes[1] == code) mode = kModeRetain;
      else if (r.codes[2] == code) mode = kModeRecreate;
    }
  return mode;
}

const char* fmt_extension_text(const OutputFormatRow& row, char out[8]) {
  out[0] = 0;
  if (!row.extension) return out;
  // Stops at the blank that pads ".wp " and at 7 characters, which leaves room for the terminator
  // in the 8 bytes of out. A row without an extension gives an empty text.
  size_t n = 0;
  while (row.extension[n] && row.extension[n] != ' ' && n < 7) ++n;
  std::memcpy(out, row.extension, n);
  out[n] = 0;
  return out;
}
