// The DDE command language: normalisation by one pass with a "drop blanks" flag that is set at
// the start and after each delimiter, and by a blank whose run of blanks ends at a delimiter or
// at the end; the match of the whole command word without case, in table order; and the
// argument readers of each command over the normalised text (numbers, switches, the second
// argument after the first comma) or, for names that may hold blanks, over the raw text.
#include "app/dde/dde_commands.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

// One row of the matching table. The word is stored in capitals with both brackets, and a row's
// position is its DdeCmd value, so the table and the enum must keep the same order. The flag
// chooses how dde_match compares: false asks for the whole text, true for a beginning.
struct CommandRow {
  const char* word;
  bool arguments;
};

// In matching order (DdeCmd).
constexpr CommandRow kCommands[kDdeCommandCount] = {
    {"[ENDAPPLICATION]", false}, {"[NEW_DOCUMENT]", false}, {"[SCAN_MULTIPAGE]", false},
    {"[GOTO_PAGE]", true},       {"[DOTMATRIX]", true},     {"[PITCH]", true},
    {"[DO_ZONES]", false},       {"[SCAN]", false},         {"[OCR]", false},
    {"[SCAN+OCR]", false},       {"[MINIMIZE]", false},     {"[ROTATE90]", false},
    {"[ROTATE180]", false},      {"[ROTATE270]", false},    {"[TEST]", false},
    {"[RESTORE]", false},        {"[LANGUAGE_OCR]", true},  {"[LANGUAGE_MENU]", true},
    {"[FMTGRAPH]", true},        {"[FMTTEXT]", true},       {"[OUTPUT]", true},
    {"[DO_DESKEW]", false},      {"[AUTO_ORIENTATION]", true}, {"[PDF_PARAMS]", true},
    {"[PAGE_DESKEW]", true},     {"[QFACTOR_JPEG]", true},  {"[SAVEIMG_MULTI]", true},
    {"[SAVEIMG_CURRENT]", true}, {"[SAVEIMG]", true},       {"[DICO]", true},
    {"[LAYOUT]", true},          {"[LOADCONFIG]", true},    {"[STATUSFILELOG]", true},
    {"[SAVECONFIG]", true},      {"[SAVEWDW]", true},       {"[TIFFSCAN]", true},
    {"[INPUT]", true},           {"[DELIMITOR]", true},     {"[INCLUDEGRAPHICS]", true},
    {"[DISPLAY_PROGRESS]", true}, {"[TOOLBAR]", true},      {"[PAGEANALYSIS]", true},
    {"[INTERLEARN]", true},      {"[ENABLEUSERCLOSEAPP]", true}, {"[DISABLEWNGNOWINDOW]", true},
    {"[VIEWAFTERSCAN]", true},
};

bool is_delimiter(char c) { return c == '(' || c == ')' || c == ',' || c == '[' || c == ']'; }

// The cast matters: toupper is undefined for a negative char, which a byte above 127 can be where
// char is signed.
char upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

std::string upper_copy(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

bool same_nocase(const std::string& a, const std::string& b) { return upper_copy(a) == upper_copy(b); }

bool starts_nocase(const std::string& text, const char* word) {
  const size_t n = std::strlen(word);
  return text.size() >= n && same_nocase(text.substr(0, n), word);
}

// Only the space character counts as a blank; a string of nothing but blanks gives an empty one.
std::string trim_blanks(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A decimal integer as the C library's atoi reads it, held inside 32 bits.
int32_t read_number(const std::string& s, size_t at) {
  size_t i = at;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  // At most one sign is taken. Without any digit after it the result is 0, which the commands that
  // need at least 1 refuse.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    // Holding the value at INT_MAX + 1 keeps a long row of digits from overflowing 64 bits, and
    // still lets the negative side reach INT_MIN exactly: 99999999999 gives 2147483647,
    // -99999999999 gives -2147483648.
    if (v > int64_t(INT_MAX)) v = int64_t(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  return v < INT_MIN ? INT_MIN : int32_t(v);
}

}  // namespace

const char* dde_command_word(DdeCmd cmd) {
  const int32_t i = int32_t(cmd);
  return i >= 0 && i < kDdeCommandCount ? kCommands[i].word : nullptr;
}

// A command that is not listed here answers false, so a new one that writes to its argument's path
// has to be added to the cases.
bool dde_command_writes_file(DdeCmd cmd) {
  switch (cmd) {
    case DdeCmd::kOutput: case DdeCmd::kSaveConfig: case DdeCmd::kSaveWdw: case DdeCmd::kStatusFileLog:
    case DdeCmd::kSaveimg: case DdeCmd::kSaveimgMulti: case DdeCmd::kSaveimgCurrent: case DdeCmd::kDico:
      return true;
    default:
      return false;
  }
}

std::string dde_tokenise(const std::string& text) {
  std::string out;
  // True from the start, so that leading blanks go as if they followed a delimiter.
  bool drop = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') {
      if (!drop) {
        // Looks ahead to what ends this run of blanks. In "a  (" the first blank finds the '(' and
        // sets the flag, which drops the second one too; in "a  b" both blanks are kept.
        size_t j = i;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j == text.size() || is_delimiter(text[j])) drop = true;
      }
      if (!drop) out.push_back(c);
      continue;
    }
    out.push_back(c);
    // Any other character clears the flag, so the next run of blanks is judged afresh.
    drop = is_delimiter(c);
  }
  return out;
}

// The closing bracket is part of each word, so "[SAVEIMG]" cannot match the beginning of
// "[SAVEIMG_MULTI]". "[GOTO_PAGE]2" still matches, as a command with arguments; dde_parse then
// looks for the '('.
DdeCmd dde_match(const std::string& normalised) {
  for (int32_t i = 0; i < kDdeCommandCount; ++i) {
    const CommandRow& row = kCommands[i];
    if (row.arguments ? starts_nocase(normalised, row.word) : same_nocase(normalised, row.word))
      return DdeCmd(i);
  }
  return DdeCmd::kCount;
}

// Reads only the beginning, so callers can pass the rest of the command uncut: "ON,OFF)" gives 1.
// The -1 for an unknown word differs from the -3 of a switch that was never read.
int32_t dde_parse_on_off(const std::string& text) {
  const std::string u = upper_copy(text.substr(0, 131));
  if (u.compare(0, 2, "ON") == 0) return 1;
  if (u.compare(0, 3, "OFF") == 0) return 0;
  if (!u.empty() && u[0] == '1') return 1;
  if (!u.empty() && u[0] == '0') return 0;
  return -1;
}

int32_t dde_translate_text_format(int32_t code, bool rtl_language, bool* graphics_on) {
  *graphics_on = false;
  // Leaves before the map is consulted, with the graphics flag already set to false.
  if (rtl_language) return code;
  static const int32_t kMap[][2] = {{0, 27},  {13, 30}, {16, 47}, {17, 46}, {19, 47}, {20, 28},
                                    {21, 28}, {25, 29}, {26, 30}, {37, 41}, {38, 41}, {39, 42}};
  for (const auto& m : kMap)
    if (m[0] == code) {
      *graphics_on = code == 20 || code == 21;
      return m[1];
    }
  return code;
}

DdeRequest dde_parse(const std::string& received, bool rtl_language) {
  DdeRequest r;
  // Two copies are used from here on: the raw one keeps blanks as sent, for names; the normalised
  // one serves the match and the other arguments. Their positions differ, so an index into one
  // must not be used on the other.
  const std::string raw = received.substr(0, kDdeRawCopy);
  const std::string t = dde_tokenise(raw);
  r.cmd = dde_match(t);
  if (r.cmd == DdeCmd::kCount) return r;
  const size_t word = std::strlen(dde_command_word(r.cmd));
  if (!kCommands[int32_t(r.cmd)].arguments) {
    r.ok = true;
    return r;
  }
  // Every argument list opens right after the word, with at least one character inside; a
  // page number that is missing is the command's failure (255), not a bad argument.
  if (t.size() < word + 2 || t[word] != '(') {
    // "[GOTO_PAGE]" and "[GOTO_PAGE](" both end here with ok true and the number still -3, which
    // tells the caller that no page was given.
    r.ok = r.cmd == DdeCmd::kGotoPage;
    return r;
  }
  // Index of the first character after the '('. For "[GOTO_PAGE](2)" the word has 11 characters,
  // so this is 12.
  const size_t value = word + 1;
  const std::string rest = t.substr(value);
  const size_t comma = t.find(',', value);
  const size_t close = t.find(')', value);
  const size_t last_close = t.rfind(')');
  const std::string after_comma = comma == std::string::npos ? std::string() : t.substr(comma + 1);
  // Raw names: after the first '(' up to the last `end` character, trimmed of blanks.
  auto raw_name = [&](char end, bool need_end) -> bool {
    // A '(' is sure to be found: the normalised text has one, and normalising drops nothing but
    // blanks. Searching for the end from the back keeps inner end characters, so
    // "[INPUT](a(1).tif)" gives "a(1).tif".
    const size_t open = raw.find('(');
    size_t stop = raw.rfind(end);
    if (stop == std::string::npos || stop < open) {
      if (need_end) return false;
      stop = raw.size();
    }
    r.file = trim_blanks(raw.substr(open + 1, stop - open - 1));
    return !r.file.empty();
  };
  // Normalised names: after the '(' up to the first `end` character.
  auto normalised_name = [&](size_t end, bool need_end) -> bool {
    if (end == std::string::npos) {
      if (need_end) return false;
      end = t.size();
    }
    // Blanks beside the delimiters are already gone, so no trimming is needed here.
    r.file = t.substr(value, end - value);
    return !r.file.empty();
  };
  auto switch_command = [&] {
    r.switch1 = dde_parse_on_off(rest);
    r.ok = r.switch1 >= 0;
  };

  switch (r.cmd) {
    case DdeCmd::kGotoPage:
      // The page is not checked for range: 0, a negative number or a text without digits (read as
      // 0) also goes through.
      r.number = read_number(t, value);
      r.ok = true;
      break;
    case DdeCmd::kDotMatrix:
      // A 1 counts as ON here, while OFF and 0 leave the mode at 0 and so refuse the command.
      if (dde_parse_on_off(rest) == 1) r.mode = 5563;
      else if (starts_nocase(rest, "AUTO")) r.mode = 5565;
      r.ok = r.mode != 0;
      break;
    case DdeCmd::kPitch:
      // Three letters decide, so "fixed" and "FIX" both give 5536.
      if (starts_nocase(rest, "AUT")) r.mode = 5535;
      else if (starts_nocase(rest, "FIX")) r.mode = 5536;
      else if (starts_nocase(rest, "PRO")) r.mode = 5537;
      r.ok = r.mode != 0;
      break;
    case DdeCmd::kLanguageOcr:
    case DdeCmd::kLanguageMenu:
    case DdeCmd::kDelimitor:
      r.number = read_number(t, value);
      r.ok = r.number >= 1;
      break;
    case DdeCmd::kFmtGraph:  // listed in the picture formats: the shell checks
      r.number = read_number(t, value);
      r.ok = r.number > 0;
      break;
    case DdeCmd::kQfactorJpeg:
      r.number = read_number(t, value);
      r.ok = r.number >= 1 && r.number <= 10;
      break;
    case DdeCmd::kFmtText: {
      const size_t second = comma == std::string::npos ? comma : t.find(',', comma + 1);
      // Both commas and a ')' after the second are required, so a list cut short is refused.
      if (second == std::string::npos || t.find(')', second) == std::string::npos) break;
      r.switch1 = dde_parse_on_off(t.substr(comma + 1));
      r.switch2 = dde_parse_on_off(t.substr(second + 1));
      if (r.switch1 < 0 || r.switch2 < 0) break;
      // Translated last, once both switches are known to be good: (20,ON,OFF) stores 28, 1 and 0
      // and turns graphics on.
      r.number = dde_translate_text_format(read_number(t, value), rtl_language, &r.graphics_on);
      r.ok = true;
      break;
    }
    case DdeCmd::kOutput: {
      // The name runs to the last comma but the mode starts after the first, so they fit together
      // only when there is one comma. With (a,b.txt,NEW) the mode reads "b.txt,NEW" and the
      // command is refused.
      if (comma == std::string::npos || !raw_name(',', true)) break;
      const std::string mode = after_comma.substr(0, after_comma.rfind(')'));
      if (same_nocase(mode, "NEW")) r.mode = 5569;
      else if (same_nocase(mode, "APPEND")) r.mode = 5570;
      r.ok = r.mode != 0;
      break;
    }
    case DdeCmd::kPdfParams:  // both switches checked before anything is stored
      if (comma == std::string::npos || last_close == std::string::npos || last_close < comma) break;
      r.switch1 = dde_parse_on_off(rest);
      r.switch2 = dde_parse_on_off(after_comma);
      r.ok = r.switch1 >= 0 && r.switch2 >= 0;
      break;
    case DdeCmd::kSaveimgMulti:
    case DdeCmd::kSaveimgCurrent:
      // One comma only: the writer code follows the name, and a name holding a comma would
      // leave part of itself as the code.
      if (comma == std::string::npos || t.find(',', comma + 1) != std::string::npos || !raw_name(',', true)) break;
      // Reading stops at the ')', so "257)" gives 257.
      r.number = read_number(after_comma, 0);
      r.ok = r.number >= 0;
      break;
    case DdeCmd::kSaveimg:  // listed in the picture formats, or 0: the shell checks
      if (comma == std::string::npos || !normalised_name(comma, true)) break;
      r.number = read_number(after_comma, 0);
      r.ok = r.number >= 0;
      break;
    case DdeCmd::kDico: {
      if (comma == std::string::npos || !normalised_name(comma, true)) break;
      const std::string mode = after_comma.substr(0, after_comma.rfind(')'));
      // Unlike the mode of [OUTPUT], this one is compared with case: "new" is refused.
      if (mode == "NEW") r.mode = 5569;
      else if (mode == "APPEND") r.mode = 5570;
      else if (mode == "READ") r.mode = 5571;
      r.ok = r.mode != 0;
      break;
    }
    case DdeCmd::kLayout:
      // The ')' may be missing; the name then runs to the end of the text.
      if (!normalised_name(close, false)) break;
      r.default_layout = same_nocase(r.file, "DEFAULT");
      r.ok = true;
      break;
    case DdeCmd::kLoadConfig:
    case DdeCmd::kStatusFileLog:
    case DdeCmd::kSaveConfig:
    case DdeCmd::kSaveWdw:
    case DdeCmd::kTiffScan:
      r.ok = normalised_name(close, true);
      break;
    case DdeCmd::kInput:
      if (!raw_name(')', false)) break;
      // The whole name must match, so "scanner2.tif" remains a file. The file field keeps the word
      // as typed in either case.
      r.scanner = same_nocase(r.file, "SCANNER");
      r.ok = true;
      break;
    case DdeCmd::kAutoOrientation: case DdeCmd::kPageDeskew: case DdeCmd::kIncludeGraphics:
    case DdeCmd::kDisplayProgress: case DdeCmd::kToolbar: case DdeCmd::kPageAnalysis: case DdeCmd::kInterLearn:
    case DdeCmd::kEnableUserCloseApp: case DdeCmd::kDisableWngNoWindow: case DdeCmd::kViewAfterScan:
      switch_command();
      break;
    default:
      break;
  }
  // A name may have been stored before a later argument failed, as in (out.txt,OLD). The other
  // fields are not reset, so ok must be looked at first.
  if (!r.ok) r.file.clear();
  return r;
}

bool dde_picture_format_listed(const uint8_t* resource, size_t size, int32_t code) {
  if (!resource || size < 2) return false;
  const size_t count = size_t(resource[0] | resource[1] << 8);
  // A record is read only if all its 10 bytes lie inside the resource, whatever the count says: a
  // size of 12 allows one record, as the second would need 22.
  for (size_t i = 0; i < count && 2 + (i + 1) * 10 <= size; ++i) {
    const uint8_t* rec = resource + 2 + i * 10;
    if (int32_t(rec[8] | rec[9] << 8) == code) return true;
  }
  return false;
}

bool dde_path_is_full_local(const std::string& path) {
  if (path.size() < 4 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\')
    return false;
  // The search starts after the drive's colon, so a second colon, as in "C:\t\a:stream", is
  // refused. A '/' is refused because the loop below splits at '\' only.
  if (path.find(':', 2) != std::string::npos || path.find('/') != std::string::npos) return false;
  size_t start = 3;
  // The <= gives a path ending in a separator one last, empty part, so "C:\t\" is refused like a
  // doubled separator.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool dde_path_inside(const std::string& full_path, const std::string& folder) {
  std::string f = trim_blanks(folder);
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  // A drive root such as "C:\" has shrunk to "C:" and still passes; an empty folder contains
  // nothing.
  if (f.size() < 2 || !dde_path_is_full_local(full_path)) return false;
  // The separator must stand right after the folder's text, which keeps "DocumentsX" out of
  // "Documents", and at least one character must follow it, so the folder itself is not inside.
  return full_path.size() > f.size() + 1 && full_path[f.size()] == '\\' &&
         same_nocase(full_path.substr(0, f.size()), f);
}
