// The four DOS word-processor writers: WordPerfect 4.2 (function codes, C0 margin records),
// WordStar (high-bit word marks, dot commands), WordStar 2000 (7F sequences, 64-byte format
// records) and MultiMate (format lines, 512-byte blocks chained through the header's page and
// block tables). Each walks the formatted text once into a page in memory and then writes it.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/output/wp_legacy.h"
#include "app/output/wp_legacy_io.h"

using wpio::Bytes;
using wpio::put;

using wpio::in_paragraph;

// ---------------------------------------------------------------- WordPerfect 4.2

void wp_body_wordperfect42(WP_BODY_ARGS) {
  (void)staging, (void)language, (void)page_data;
  Bytes out{0x9F};
  // Column 0 of the formatted text lies at left margin 10, and a width of 65 ends at right margin
  // 74. The before_ pair keeps the margins that were in force ahead of the latest change.
  int left = 10, right = 74, before_left = 10, before_right = 74;
  bool justified = true, changed = false, open[2] = {false, false};
  size_t last_return = SIZE_MAX;
  // Writes a margin record, the old pair followed by the new one between two C0 bytes, and makes
  // the new pair current. An indent of 4 on the defaults gives C0 10 74 14 74 C0.
  auto margins = [&](int old_l, int old_r, int new_l, int new_r) {
    put(out, {0xC0, uint8_t(old_l), uint8_t(old_r), uint8_t(new_l), uint8_t(new_r), 0xC0});
    before_left = left, before_right = right;
    left = new_l, right = new_r, changed = true;
  };
  auto right_of = [](uint8_t r) { return r == 0 || r == 255 ? 74 : r + 9; };
  const wpio::Walk walked = wpio::walk(
      formatted,
      [&](uint8_t c, uint32_t) {
        if (c == kPcLineEnd) {
          // Remembers where this return stands, because whether it ends the paragraph is known
          // only when the closing bracket arrives. Inside a paragraph lines end in 0D; the closing
          // bracket then turns the last one into 0A.
          last_return = out.size();
          out.push_back(in_paragraph(open) ? 0x0D : 0x0A);
        } else if (c == kPcSoftEnd) {
          out.push_back(0xAD);
        } else {
          const int ch = wpio::oem_byte(table, c, replacement);
          // Bytes in this range would be taken for function codes if written bare, so the
          // character goes between two E1 bytes. A negative value from the table writes nothing.
          if (ch >= 0x7F && ch <= 0xFE) put(out, {0xE1, uint8_t(ch), 0xE1});
          else if (ch >= 0) out.push_back(uint8_t(ch));
        }
      },
      [&](const wpio::Escape& e) {
        if (e.code == kEscJustified || e.code == kEscRagged) {
          if (wpio::toggle_bracket(open, e.code)) {
            // 81 and 82 switch justification on and off, and are written just when the mode
            // differs from the one in force.
            if (e.code == kEscJustified && !justified) out.push_back(0x81), justified = true;
            if (e.code == kEscRagged && justified) out.push_back(0x82), justified = false;
          } else if (last_return != SIZE_MAX) {
            out[last_return] = 0x0A;
          }
        } else if (e.code == kEscIndent) {
          // An indent followed directly by a right margin becomes a single record. The result
          // tells the walk how many escapes were used, 2 for such a pair.
          const bool with_right = e.next == kEscRight;
          margins(left, right, (e.arg == 255 ? 0 : e.arg) + 10, with_right ? right_of(e.next_arg) : right);
          return with_right ? 2 : 1;
        } else if (e.code == kEscRight) {
          margins(left, right, left, right_of(e.arg));
        } else if (e.code == kEscWidth && e.arg > 65) {
          const int old_l = before_left, old_r = before_right;
          margins(old_l, old_r, left, e.arg + 9);
        }
        return 1;
      });
  // A page with a damaged escape is refused before the append, so the document stays unchanged.
  if (walked != wpio::Walk::kDone) return wpio::report(kWpErrWp42Escape);
  // Each page starts on the assumption of margins 10 and 74 with justification on, so both are put
  // back before the page ends.
  if (changed) put(out, {0xC0, uint8_t(left), uint8_t(right), 10, 74, 0xC0});
  if (!justified) out.push_back(0x81);
  out.push_back(0x0C);
  if (!wpio::append(stream, out)) wpio::report(kWpErrWp42Write);
}

// ---------------------------------------------------------------- WordStar

namespace {

// Marks the words of a paragraph line [from, out.size()): the byte before every space and
// line feed gets bit 7 (the ESC of an ESC x FS triple in place of the FS), and the last
// indent space too.
void mark_line(Bytes& out, size_t from) {
  const size_t to = out.size();
  // A character above 7F is stored as ESC x FS, so the byte before a space may be its FS; the mark
  // then belongs on the ESC two bytes earlier.
  auto mark = [&](size_t i) {
    if (out[i] == 0x1C && i >= from + 2 && out[i - 2] == 0x1B) i -= 2;
    out[i] |= 0x80;
  };
  size_t indent = from;
  while (indent < to && out[indent] == ' ') ++indent;
  // For "ab cd", space, 0D, 0A the marks fall on b, on d and on the 0D, which becomes 8D, the
  // return inside a paragraph. Marking the byte behind the scan leaves the tests for spaces still
  // ahead unaffected.
  for (size_t i = from + 1; i < to; ++i)
    if (out[i] == ' ' || out[i] == 0x0A) mark(i - 1);
  if (indent > from && indent < to) out[indent - 1] |= 0x80;
}

}  // namespace

// Finds the end of the existing text, builds the page in memory, then writes it over the padding.
// Nothing here pads the file again, yet the next call expects whole 128-byte records, so the
// padding step must run in between.
void wp_body_wordstar(WP_BODY_ARGS) {
  (void)staging, (void)language, (void)page_data;
  const long length = wpio::length(stream);
  if (length < 0 || length % 128) {
    wpio::report(kWpErrWsSize, kWpErrWsGroup);
    return;
  }
  // Continue at the end-of-file padding: the run of 0x1A that ends the file, followed back
  // over whole records of it (the padding step gives a file that ends on a record boundary a
  // record of its own), so that no end-of-file mark is left inside the text.
  long at = length;
  for (uint8_t record[128]; at > 0; at -= 128) {
    if (!wpio::read_at(stream, at - 128, record, 128)) {
      wpio::report(kWpErrWsSize, kWpErrWsGroup);
      return;
    }
    // With a length of 256 and 28 bytes of 1A at the end, i stops at 100 and the page starts at
    // 228. A record made up entirely of 1A sends the search one record further back.
    int i = 128;
    while (i > 0 && record[i - 1] == 0x1A) --i;
    if (i > 0) {
      at -= 128 - i;
      break;
    }
  }
  const uint8_t* b = formatted.bytes.data();
  const uint32_t end = static_cast<uint32_t>(formatted.bytes.size());
  Bytes out;
  // Start of the current line within out; marking and indenting work from here.
  size_t line = 0;
  int indent = 0;
  bool open[2] = {false, false};
  size_t last_line = SIZE_MAX;  // start of the last paragraph line ended
  const wpio::Walk walked = wpio::walk(
      formatted,
      [&](uint8_t c, uint32_t next) {
        if (c == kPcLineEnd || c == kPcSoftEnd) {
          if (c == kPcSoftEnd) out.push_back(0x1F);
          // The space lets mark_line find the end of the last word. The size test comes first
          // because an empty line has no last byte of its own, and out may still be empty.
          if (out.size() == line || (out.back() != ' ' && out.back() != 0x1F)) out.push_back(' ');
          put(out, {0x0D, 0x0A});
          if (in_paragraph(open)) mark_line(out, line), last_line = line;
          line = out.size();
          // Lays the running indent for the coming line, but leaves blank lines without it.
          if (next < end && b[next] != kPcLineEnd && b[next] != kPcSoftEnd)
            out.insert(out.end(), size_t(indent), ' ');
          return;
        }
        const int ch = wpio::oem_byte(table, c, replacement);
        // Bit 7 serves as the word mark, so a character that has it set itself needs the ESC and
        // FS around it.
        if (ch >= 0x81 && ch <= 0xF8) put(out, {0x1B, uint8_t(ch), 0x1C});
        else if (ch >= 0) out.push_back(uint8_t(ch));
      },
      [&](const wpio::Escape& e) {
        if (e.code == kEscJustified || e.code == kEscRagged) {
          // The closing bracket makes the last line's return a hard one again, 8D back to 0D; the
          // earlier lines keep theirs.
          if (!wpio::toggle_bracket(open, e.code) && last_line != SIZE_MAX)
            for (size_t i = last_line; i < line; ++i)
              if (out[i] == 0x8D) out[i] = 0x0D;
        } else if (e.code == kEscIndent) {
          indent = e.arg == 255 ? 0 : e.arg;
          // The previous line end has already laid the old indent, so the current line is emptied
          // and started again. The escape must therefore come before any text of its line.
          out.resize(line);
          out.insert(out.end(), size_t(indent), ' ');
        }
        return 1;
      });
  const bool cut = walked != wpio::Walk::kDone;
  // A dot command has to start a line, hence the return and line feed before .PA. A page cut short
  // by a bad escape is still written up to that point, and reported afterwards.
  put(out, {0x0D, 0x0A, '.', 'P', 'A', 0x0D, 0x8A});
  if (!wpio::write_at(stream, at, out.data(), out.size())) {
    wpio::report(kWpErrWsWrite, kWpErrWsGroup);
    return;
  }
  if (cut) wpio::report(kWpErrWsEscape, kWpErrWsGroup);
}

// ---------------------------------------------------------------- WordStar 2000

namespace {

// A format record: left and right margin columns, tab stops (01, column) every 5 columns from
// left + 5 while below the right margin (at most 31), the rest FF.
Bytes ws2_record(int left, int right) {
  Bytes r(64, 0xFF);
  r[0] = uint8_t(left), r[1] = uint8_t(right);
  size_t i = 2;
  // For margins 1 and 65 the stops are 6, 11 and so on to 61, twelve pairs in bytes 2 to 25. Since
  // i stays even, a pair never runs past byte 63.
  for (int col = left + 5; col < right && i < 64; col += 5) r[i++] = 0x01, r[i++] = uint8_t(col);
  return r;
}

}  // namespace

void wp_body_wordstar2000(WP_BODY_ARGS) {
  (void)staging, (void)language, (void)page_data;
  static const Bytes kOff{0x7F, 0x62, 0x31, 0x30, 0x62, 0x7F}, kOn{0x7F, 0x62, 0x30, 0x31, 0x62, 0x7F};
  Bytes out = kOff;
  int left = 1, right = 65;
  const Bytes standard = ws2_record(left, right);
  Bytes record = standard;
  // Matches the kOff sequence that opens the page. As each page opens with it, the mode needs no
  // restoring at the end.
  bool justified = false, open[2] = {false, false};
  size_t last_return = SIZE_MAX;
  // Writes 132 bytes, the record in force and its successor between 7F 5B and 5B 7F. The new
  // record is then kept, so that the next change names the right predecessor.
  auto change_to = [&](int new_left, int new_right) {
    Bytes next = ws2_record(new_left, new_right);
    put(out, {0x7F, 0x5B});
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), next.begin(), next.end());
    put(out, {0x5B, 0x7F});
    record = next, left = new_left, right = new_right;
  };
  auto ends_with = [&](std::initializer_list<uint8_t> tail) {
    return out.size() >= tail.size() && std::equal(tail.begin(), tail.end(), out.end() - tail.size());
  };
  const wpio::Walk walked = wpio::walk(
      formatted,
      [&](uint8_t c, uint32_t) {
        if (c != kPcLineEnd && c != kPcSoftEnd) {
          const int ch = wpio::oem_byte(table, c, replacement);
          if (ch >= 0) out.push_back(uint8_t(ch));
          return;
        }
        if (c == kPcSoftEnd) put(out, {0x7F, 0x1F, 0x7F});
        if (in_paragraph(open)) {
          // The space keeps the last word of a line apart from the first word of the next. After a
          // joining hyphen it is left out, since the word goes on.
          if (!ends_with({' '}) && !ends_with({0x7F, 0x1F, 0x7F})) out.push_back(' ');
          last_return = out.size();
          put(out, {0x7F, 0x03, 0x7F});
        } else {
          last_return = out.size();
          out.push_back(0x0A);
        }
      },
      [&](const wpio::Escape& e) {
        if (e.code == kEscJustified || e.code == kEscRagged) {
          if (wpio::toggle_bracket(open, e.code)) {
            const bool want = e.code == kEscJustified;
            if (want != justified)
              out.insert(out.end(), (want ? kOn : kOff).begin(), (want ? kOn : kOff).end());
            justified = want;
          } else if (last_return != SIZE_MAX) {
            // Replaces the three-byte return of the paragraph's last line by a plain 0A.
            // Everything after that position goes, so the closing bracket must follow its line end
            // directly.
            out.resize(last_return), out.push_back(0x0A);
          }
        } else if (e.code == kEscIndent) {
          const bool with_right = e.next == kEscRight;
          change_to(e.arg + 1, with_right ? e.next_arg + 1 : right);
          return with_right ? 2 : 1;
        } else if (e.code == kEscRight || (e.code == kEscWidth && e.arg > 65)) {
          const bool with_left = e.next == kEscIndent;
          change_to(with_left ? e.next_arg + 1 : left, e.arg);
          return with_left ? 2 : 1;
        }
        return 1;
      });
  const bool cut = walked != wpio::Walk::kDone;
  // Comparing records rather than a changed flag saves the restoring sequence when the page has
  // already returned to the standard margins by itself.
  if (record != standard) change_to(1, 65);
  put(out, {0x0A, 0x7F, 0x47});
  out.insert(out.end(), 15, ' ');
  put(out, {0x47, 0x7F});
  if (!wpio::append(stream, out)) {
    wpio::report(kWpErrWs2Write);
    return;
  }
  if (cut) wpio::report(kWpErrWs2Escape);
}

// ---------------------------------------------------------------- MultiMate

namespace {

WpDate system_date() {
  const std::time_t now = std::time(nullptr);
  const std::tm* t = std::localtime(&now);
  return t ? WpDate{t->tm_year + 1900, t->tm_mon + 1, t->tm_mday} : WpDate{1980, 1, 1};
}
WpClock g_clock = nullptr;

// A block holds two link bytes and 510 bytes of text. The header fills blocks 0 and 1, so text
// starts at block 2.
constexpr uint32_t kMmHeader = 1024, kMmBlock = 512, kMmText = 510;
constexpr uint32_t kMmBlocksPerPage = 12;  // the twelfth block of a page ends it
constexpr int kMmMaxBlock = 255;

// The default format line: B3 "1", dots, tab marks at 4, 9 and 14, the right margin at 74.
Bytes mm_default_line() {
  Bytes line(75, '.');
  line[0] = 0xB3, line[1] = '1', line[4] = line[9] = line[14] = 0xAF, line[74] = 0xAE;
  return line;
}
// For left 5 and right 60 the line has 61 bytes, with the tab mark at index 4 and AE at index 60.
// A left margin below 3 gets no mark.
Bytes mm_line(int left, int right) {
  Bytes line(size_t(right) + 1, '.');
  line[0] = 0xB3, line[1] = '1';
  if (left >= 3) line[size_t(left) - 1] = 0xAF;
  line[size_t(right)] = 0xAE;
  return line;
}

// The page text: FF 03, format lines, text; false with the report when a margin is refused.
bool mm_text(const CountedText& formatted, const uint8_t* table, uint8_t replacement, Bytes& out) {
  out = {0xFF, 0x03};
  const uint8_t space = table[kPcSpace] ? table[kPcSpace] : ' ';
  int left = 1, right = 74;
  // A format line waits here until text needs it. Several margin changes in a row thus leave one
  // line, and blank lines in between do not write it, apart from the very first.
  Bytes pending = mm_default_line();
  bool first = true, after_return = true, open[2] = {false, false};
  size_t soft = SIZE_MAX;
  auto flush_format = [&] {
    if (!pending.empty()) out.insert(out.end(), pending.begin(), pending.end()), pending.clear();
    first = false;
  };
  auto margins = [&](int new_left, int new_right, int refusal) {
    // The report is made here; the false result makes the escape handler return 0, which stops the
    // walk and refuses the page.
    if (new_right > 156) {
      wpio::report(refusal);
      return false;
    }
    if (new_left < 3) new_left = 1;
    if (new_left != left || new_right != right) pending = mm_line(new_left, new_right);
    left = new_left, right = new_right;
    return true;
  };
  return wpio::walk(
             formatted,
             [&](uint8_t c, uint32_t) {
               if (first) flush_format();
               if (c == kPcLineEnd) {
                 if (in_paragraph(open)) {
                   // Lines of a paragraph are joined by a space, whose position is kept so that
                   // the closing bracket can turn the last one into the return AE.
                   soft = out.size();
                   out.push_back(space);
                 } else {
                   out.push_back(0xAE);
                   after_return = true;
                 }
               } else if (c == kPcSoftEnd) {
                 flush_format();
                 out.push_back(0xF7);
               } else if (const int ch = wpio::oem_byte(table, c, replacement); ch >= 0) {
                 flush_format();
                 // After a return, the first character of an indented text is preceded by 1A;
                 // joined lines do not repeat it.
                 if (after_return && left != 1) out.push_back(0x1A);
                 after_return = false;
                 out.push_back(uint8_t(ch));
               }
             },
             [&](const wpio::Escape& e) {
               if (e.code == kEscJustified || e.code == kEscRagged) {
                 if (!wpio::toggle_bracket(open, e.code) && soft != SIZE_MAX)
                   out[soft] = 0xAE, soft = SIZE_MAX, after_return = true;
               } else if (e.code == kEscIndent) {
                 const bool with_right = e.next == kEscRight;
                 if (!margins(e.arg + 1, with_right ? e.next_arg : right, kWpErrMmMarginIndent)) return 0;
                 return with_right ? 2 : 1;
               } else if (e.code == kEscRight) {
                 if (!margins(left, e.arg, kWpErrMmMarginRight)) return 0;
               } else if (e.code == kEscWidth && e.arg > 74) {
                 if (!margins(left, e.arg, kWpErrMmMarginWidth)) return 0;
               }
               return 1;
             }) != wpio::Walk::kStopped;
}

// MM/DD/YY, eight characters, no terminator.
void put_date(uint8_t* at, const WpDate& d) {
  const int parts[3] = {d.month, d.day, d.year};
  for (int i = 0; i < 3; ++i) {
    // The doubled remainder keeps the value in 0 to 99 even for a negative part, so two digits
    // always suffice: 5 March 1987 gives 03/05/87.
    const int v = (parts[i] % 100 + 100) % 100;
    at[3 * i] = uint8_t('0' + v / 10), at[3 * i + 1] = uint8_t('0' + v % 10);
    if (i < 2) at[3 * i + 2] = '/';
  }
}

}  // namespace

void wp_set_clock(WpClock clock) { g_clock = clock; }

// Builds the text, cuts it into pages and blocks, and checks the table limits before the first
// write. Blocks are then appended, and the header with its updated tables goes last, so a failed
// block write leaves the old header in place.
void wp_body_multimate(WP_BODY_ARGS) {
  (void)staging, (void)language, (void)page_data;
  Bytes text;
  if (!mm_text(formatted, table, replacement, text)) return;
  const long length = wpio::length(stream);
  if (length < long(kMmHeader) || length % kMmBlock) {
    wpio::report(kWpErrMmSize);
    return;
  }
  uint8_t head[kMmHeader];
  if (!wpio::read_at(stream, 0, head, kMmHeader)) {
    wpio::report(kWpErrMmRead);
    return;
  }
  uint8_t* pages = head + 0x200;
  uint8_t* chain = head + 0x300;
  int page_count = head[0x1FC];
  // The file length gives the next free block number: 1024 bytes, a bare header, gives 2.
  int block = int(length / kMmBlock);
  const int first_block = block;
  // Cut the text into pages of at most twelve blocks: the twelfth ends after its last AE.
  std::vector<Bytes> page_texts;
  std::vector<bool> page_cut;  // the page was cut at its twelfth block (it ends there as it is)
  for (size_t at = 0; at < text.size() || page_texts.empty();) {
    Bytes piece;
    if (!page_texts.empty()) {  // a page continued: its own start and the default format line
      piece = {0xFF, 0x03};
      const Bytes line = mm_default_line();
      piece.insert(piece.end(), line.begin(), line.end());
    }
    // The added start is not part of the source text and must not count towards the advance of at.
    const size_t own = piece.size();
    piece.insert(piece.end(), text.begin() + long(at), text.end());
    // The limit is 6120 bytes. A page of exactly that size counts as cut too, since it has no room
    // for the closing AE.
    page_cut.push_back(piece.size() >= kMmBlocksPerPage * kMmText);
    if (page_cut.back()) {
      const size_t last_start = (kMmBlocksPerPage - 1) * kMmText;
      // Stays at the full 6120 bytes when the twelfth block holds no AE. The cut lies beyond 5610
      // in either case, so the loop always advances.
      size_t cut = last_start + kMmText;
      for (size_t i = cut; i > last_start; --i)
        if (piece[i - 1] == 0xAE) {
          cut = i;
          break;
        }
      piece.resize(cut);
    }
    at += piece.size() - own;
    page_texts.push_back(std::move(piece));
  }
  // Blocks of each page; the whole page is refused when a block number or the page count
  // would pass the one-byte tables.
  std::vector<std::vector<Bytes>> page_blocks;
  int total = 0;
  for (size_t n = 0; n < page_texts.size(); ++n) {
    const Bytes& piece = page_texts[n];
    std::vector<Bytes> blocks;
    size_t at = 0;
    // Leaves the remainder, even an empty one, to a last block. A text of 1020 bytes makes two
    // full blocks and a third holding just the AE and zeros.
    while (piece.size() - at >= kMmText && blocks.size() < kMmBlocksPerPage - 1) {
      blocks.emplace_back(piece.begin() + long(at), piece.begin() + long(at + kMmText));
      at += kMmText;
    }
    Bytes last(piece.begin() + long(at), piece.end());
    if (!page_cut[n]) last.push_back(0xAE);
    last.resize(kMmText, 0);
    blocks.push_back(std::move(last));
    total += int(blocks.size());
    page_blocks.push_back(std::move(blocks));
  }
  // Starting at block 250, six blocks end at 255 and still fit; a seventh refuses the page.
  if (first_block + total - 1 > kMmMaxBlock || page_count + int(page_blocks.size()) > kMmMaxBlock) {
    wpio::report(kWpErrMmBlocks);
    return;
  }
  const WpDate today = g_clock ? g_clock() : system_date();
  // A file that is still a bare header receives its first date here, and later pages leave that
  // date alone.
  if (length == long(kMmHeader)) {
    put_date(head + 0x194, today);
    chain[0] = chain[1] = 1;
  }
  put_date(head + 0x19C, today);
  for (const auto& blocks : page_blocks) {
    pages[page_count] = uint8_t(block);
    for (size_t i = 0; i < blocks.size(); ++i, ++block) {
      const bool last = i + 1 == blocks.size();
      // Links to the next and previous block, where 1 means no next and 0 no previous. Blocks 2, 3
      // and 4 of one page start with 3 0, 4 2 and 1 3.
      Bytes out{uint8_t(last ? 1 : block + 1), uint8_t(i ? block - 1 : 0)};
      out.insert(out.end(), blocks[i].begin(), blocks[i].end());
      if (!wpio::write_at(stream, long(block) * kMmBlock, out.data(), out.size())) {
        wpio::report(kWpErrMmWrite);
        return;
      }
      // The chain table repeats the forward link, and its entry 0 holds the highest block in use.
      chain[block] = uint8_t(last ? 1 : block + 1);
      chain[0] = uint8_t(block);
    }
    ++page_count;
  }
  head[0x1FC] = uint8_t(page_count), head[0x1FD] = 0, head[0x1FE] = 1;
  if (!wpio::write_at(stream, 0, head, kMmHeader)) wpio::report(kWpErrMmWrite);
}
