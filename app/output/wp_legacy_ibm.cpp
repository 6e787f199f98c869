// The two EBCDIC document writers. DCA: a chain of structured fields (length, identifier);
// each page is a page-start field and a text unit put in place of the document's end-of-unit
// field, which is written again behind it. DisplayWrite: 512-byte blocks; a page is one or
// more text units of up to four chained blocks, each listed in the index of block 0.
// Both build the page whole in memory and check it against the format's counters first.
#include <algorithm>
#include <cstring>

#include "app/output/wp_codes.h"
#include "app/output/wp_headers.h"
#include "app/output/wp_legacy.h"
#include "app/output/wp_legacy_io.h"

using wpio::Bytes;
using wpio::put;

namespace {

// The EBCDIC byte of the replacement character: its pseudo code (the second half of the
// caller's table) through "ebcdt500"; 0x7C when it has none.
uint8_t ebcdic_replacement(const uint8_t* table, const uint8_t* ebcdic, uint8_t replacement) {
  const uint8_t pseudo = table ? table[256 + replacement] : 0;
  return pseudo == 0 || pseudo > 240 ? 0x7C : ebcdic[pseudo];
}

void put16(Bytes& out, size_t at, uint32_t v) { out[at] = uint8_t(v >> 8), out[at + 1] = uint8_t(v); }
uint8_t bcd(int n) { return uint8_t((n / 10) << 4 | n % 10); }
void put_digits(uint8_t* at, int n) {
  at[0] = uint8_t(0xF0 + n / 100 % 10), at[1] = uint8_t(0xF0 + n / 10 % 10), at[2] = uint8_t(0xF0 + n % 10);
}

// One byte of text in EBCDIC: characters through "ebcdt500", space 40, the unknown character
// the replacement; a line end 06, or 15 inside a paragraph, CA first for a hyphen join, its
// position kept in line_end. false for the codes that are no text here.
bool put_ebcdic(Bytes& out, uint8_t c, const uint8_t* ebcdic, uint8_t repl, bool in_paragraph,
                size_t& line_end) {
  if (c >= 1 && c <= 240) out.push_back(ebcdic[c]);
  else if (c == kPcSpace) out.push_back(0x40);
  else if (c == kPcUnknown) out.push_back(repl);
  else if (c != kPcLineEnd && c != kPcSoftEnd) return false;
  else {
    if (c == kPcSoftEnd) out.push_back(0xCA);
    line_end = out.size();
    out.push_back(in_paragraph ? 0x15 : 0x06);
  }
  return true;
}

// ---------------------------------------------------------------- DCA

constexpr long kDcaMinLength = 89;
constexpr int kDcaMaxPage = 255;

// The format block of a margin or justification change (margins as stored columns, +5).
void dca_format(Bytes& out, int left, int right, int justification) {
  const uint32_t l = uint32_t(left) * 144, r = uint32_t(right) * 144;
  put(out, {0x2B, 0xD4, 0x02, 0x02, 0x2B, 0xD4, 0x1B, 0x05, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x90, 0x01, 0x00,
            0x00, 0x00, 0x00, uint8_t(l >> 8), uint8_t(l), uint8_t(r >> 8), uint8_t(r), 0x00, 0xF0, 0x02,
            0x01, 0x00, 0x06, 0x00, 0x64, uint8_t(justification), 0x04});
  put(out, {0x2B, 0xD2, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x10,
            0x2B, 0xD4, 0x02, 0x06});
}

// Finds the end-of-unit field and counts the text units before it; -1 after the report.
long dca_find_end(FILE* f, int& units) {
  const long length = wpio::length(f);
  if (length < kDcaMinLength) return wpio::report(kWpErrDcaShort), -1;
  uint8_t field[6];
  if (!wpio::read_at(f, 0, field, 5)) return wpio::report(kWpErrDcaRead), -1;
  if (field[2] != 0xE1 || field[3] != 0x03) return wpio::report(kWpErrDcaFirst), -1;
  units = 0;
  for (long at = field[0] << 8 | field[1];;) {
    if (at >= length) return wpio::report(kWpErrDcaNoEnd), -1;
    if (!wpio::read_at(f, at, field, 5)) return wpio::report(kWpErrDcaWalk), -1;
    if (field[2] == 0xE3 && field[3] == 0x01) ++units;
    if (field[2] == 0xE1 && field[3] == 0x06) {
      if (!wpio::read_at(f, at + 5, field, 6)) return wpio::report(kWpErrDcaWalk), -1;
      if (field[0] != 0x00 || field[1] != 0x06) return wpio::report(kWpErrDcaEnd), -1;
      return at;
    }
    const long size = field[0] << 8 | field[1];
    if (size < 5) return wpio::report(kWpErrDcaWalk), -1;  // a field shorter than its own head
    at += size;
  }
}

}  // namespace

void wp_body_dca(WP_BODY_ARGS) {
  (void)staging, (void)language, (void)page_data;
  int units = 0;
  const long at = dca_find_end(stream, units);
  if (at < 0) return;
  const int page = units + 1;
  if (page > kDcaMaxPage) return wpio::report(kWpErrDcaPages);
  uint8_t ebcdic[kWpTableBytes];
  if (!wp_load_code_table(ebcdic, kWpTableEbcdic)) return;
  const uint8_t repl = ebcdic_replacement(table, ebcdic, replacement);

  Bytes unit{0, 0, 0xE8, 0x07, 0x00};
  int left = 5, right = 75, justification = 1;
  bool changed = false, open[2] = {false, false};
  size_t line_end = SIZE_MAX;
  auto set = [&](int& value, int v) {
    if (value != v) value = v, changed = true;
  };
  int32_t refusal = 0, severity = kWpErrSeverity;
  wpio::walk(
      formatted,
      [&](uint8_t c, uint32_t) {
        if (changed && ((c >= 1 && c <= 240) || c == kPcSpace || c == kPcUnknown || c == kPcSoftEnd))
          dca_format(unit, left, right, justification), changed = false;
        if (!put_ebcdic(unit, c, ebcdic, repl, wpio::in_paragraph(open), line_end) && c != kPcEnd)
          unit.push_back(0x6A);
      },
      [&](const wpio::Escape& e) {
        if (e.code == kEscJustified || e.code == kEscRagged) {
          if (wpio::toggle_bracket(open, e.code)) set(justification, e.code == kEscJustified ? 4 : 1);
          else if (line_end != SIZE_MAX) unit[line_end] = 0x06;
        } else if (e.code == kEscIndent) {
          set(left, e.arg + 5);
        } else if (e.code == kEscRight) {
          if (e.arg + 5 > 156) return refusal = kWpErrDcaRight, 0;
          set(right, e.arg + 5);
        } else if (e.code == kEscWidth) {
          if (e.arg > 156) return refusal = kWpErrDcaWidthBad, 0;
          if (e.arg > 75) return refusal = kWpErrDcaWidth, severity = kWpSeverityWarning, 0;
        }
        return 1;
      });
  if (refusal) return wpio::report(refusal, kWpErrGroup, severity);
  put(unit, {0x3A, 0x0C});
  if (unit.size() > 0xFFFF) return wpio::report(kWpErrDcaUnit);
  put16(unit, 0, uint32_t(unit.size()));

  Bytes out{0x00, 0x0B, 0xE1, 0x04, 0x00, 0xF0, 0, 0, 0, 0xF0, 0xF0};
  put_digits(&out[6], page);
  put(out, {0x00, 0x05, 0xE3, 0x01, 0x00});
  out.insert(out.end(), unit.begin(), unit.end());
  put(out, {0x00, 0x05, 0xE1, 0x06, 0x00, 0x00, 0x06, 0xE8, 0x07, 0x00, 0x0C});
  if (!wpio::write_at(stream, at, out.data(), out.size())) wpio::report(kWpErrDcaWrite);
}

// ---------------------------------------------------------------- DisplayWrite

namespace {

constexpr uint32_t kDwBlock = 512, kDwText = 510;
constexpr uint32_t kDwIndex = 89, kDwIndexEnd = 500;
constexpr uint32_t kDwStart = 141, kDwMidStart = 99;  // unit starts taken from resource 146
constexpr uint32_t kDwUnitBlocks = 4;
constexpr int kDwMaxPage = 99, kDwMaxBlock = 255;

void dw_format(Bytes& out, uint32_t left, uint32_t right, int justification) {
  put(out, {0x2B, 0xD4, 0x02, 0x02, 0x2B, 0xD4, 0x18, 0x05, 0x00, 0x1A, 0x00, 0x90, 0x01, 0x00, 0x67, 0x01,
            0x00, uint8_t(left >> 8), uint8_t(left), uint8_t(right >> 8), uint8_t(right), 0x00, 0xF0, 0x02,
            0x01, 0x00, 0x06, 0x64, uint8_t(justification), 0x04, 0x2B, 0xD2, 0x03, 0x01, 0x00, 0x2B, 0xD4,
            0x02, 0x06});
}

bool dw_escape_known(uint8_t code) {
  return (code >= 1 && code <= 9) || (code >= 32 && code <= 36) || code == 40 || code == 64 || code == 65;
}

// The page's text with its line ends; stopped is set at an escape the format does not know.
Bytes dw_text(const CountedText& formatted, const uint8_t* ebcdic, uint8_t repl, std::vector<size_t>& ends,
              bool& stopped) {
  Bytes out;
  uint32_t left = 0, right = 75 * 144;
  int justification = 1;
  bool open[2] = {false, false};
  size_t line_end = SIZE_MAX;
  const wpio::Walk walked = wpio::walk(
      formatted,
      [&](uint8_t c, uint32_t) {
        if (put_ebcdic(out, c, ebcdic, repl, wpio::in_paragraph(open), line_end) &&
            (c == kPcLineEnd || c == kPcSoftEnd))
          ends.push_back(line_end);
      },
      [&](const wpio::Escape& e) {
        if (!dw_escape_known(e.code)) return 0;
        if (e.code == kEscJustified || e.code == kEscRagged) {
          if (wpio::toggle_bracket(open, e.code))
            justification = e.code == kEscJustified ? 4 : 1, dw_format(out, left, right, justification);
          else if (!ends.empty()) out[ends.back()] = 0x06;
        } else if (e.code == kEscIndent || e.code == kEscRight || e.code == kEscWidth) {
          (e.code == kEscIndent ? left : right) = (e.arg == 255 ? 0u : e.arg) * 144u;
          dw_format(out, left, right, justification);
        }
        return 1;
      });
  stopped = walked != wpio::Walk::kDone;
  out.push_back(0x0C);
  return out;
}

struct DwUnit {
  size_t from, to;  // the unit's text
  bool first;       // the page's first unit (the long start)
};

}  // namespace

void wp_body_displaywrite(WP_BODY_ARGS) {
  (void)staging, (void)language, (void)page_data;
  uint8_t ebcdic[kWpTableBytes];
  if (!wp_load_code_table(ebcdic, kWpTableEbcdic)) return wpio::report(kWpErrDwTable);
  const long length = wpio::length(stream);
  uint8_t head[kDwBlock];
  if (length < long(kDwBlock) || !wpio::read_at(stream, 0, head, kDwBlock)) return wpio::report(kWpErrDwRead);
  if (length % kDwBlock) return wpio::report(kWpErrDwRead);
  // The index terminator: FF FF in its bytes 4 and 5.
  uint32_t term = 0;
  for (uint32_t i = kDwIndex; i <= kDwIndexEnd && !term; ++i)
    if (head[i - 1] == 0xFF && head[i] == 0xFF && i >= 5) term = i - 5;
  if (!term || term < kDwIndex) return wpio::report(kWpErrDwNoIndex);
  uint32_t e = term - 7;
  while (e >= kDwIndex && head[e + 5] == 0xAA) e -= 7;
  if (e < kDwIndex || e > term || (head[e + 5] >> 4) > 9 || (head[e + 5] & 15) > 9)
    return wpio::report(kWpErrDwNoPage);
  const int page = (head[e + 5] >> 4) * 10 + (head[e + 5] & 15) + 1;
  uint8_t units_res[240];
  if (out_host().load_resource(kWpHeaderType, "#146", units_res, sizeof units_res) !=
      int32_t(sizeof units_res))
    return wpio::report(kWpErrDwUnits);

  std::vector<size_t> ends;
  bool stopped = false;
  const Bytes text =
      dw_text(formatted, ebcdic, ebcdic_replacement(table, ebcdic, replacement), ends, stopped);
  // Units of up to four blocks; a unit that would overflow its fourth block ends at the last
  // line end inside that block.
  std::vector<DwUnit> units;
  for (size_t at = 0; at < text.size() || units.empty();) {
    const bool first = units.empty();
    const size_t start = first ? kDwStart : kDwMidStart;
    const size_t room = (kDwBlock - start) + (kDwUnitBlocks - 1) * kDwText;
    size_t to = text.size();
    if (to - at > room) {
      const size_t fourth = at + room - kDwText;
      to = at + room;
      for (size_t i = ends.size(); i-- > 0;)
        if (ends[i] >= fourth && ends[i] < at + room) {
          to = ends[i] + 1;
          break;
        }
    }
    units.push_back({at, to, first});
    at = to;
  }
  const int first_block = int(length / kDwBlock);
  int block = first_block;
  std::vector<Bytes> blocks;
  Bytes entries;
  for (const DwUnit& u : units) {
    const size_t start = u.first ? kDwStart : kDwMidStart;
    Bytes unit(units_res + (u.first ? 0 : kDwStart),
               units_res + (u.first ? kDwStart : kDwStart + kDwMidStart));
    const uint32_t text_bytes = uint32_t(u.to - u.from);
    unit[1] = uint8_t(block);
    if (u.first) {
      put_digits(&unit[8], page);
      unit[0x2B] = bcd(page % 100);
      put16(unit, 0x88, text_bytes + 5);
    } else {
      unit[0x25] = bcd(page % 100);
      put16(unit, 0x5E, text_bytes + 5);
    }
    const uint32_t total = uint32_t(start - 2) + text_bytes;
    put(entries, {0x00, uint8_t(block), uint8_t(total >> 8), uint8_t(total)});
    if (u.first) put(entries, {0x00, bcd(page % 100), 0x00});
    else put(entries, {0xAA, 0xAA, 0xAA});
    // Split into blocks: the first behind the unit's start, the others behind 00 and their number.
    unit.insert(unit.end(), text.begin() + long(u.from), text.begin() + long(u.to));
    for (size_t at = 0; at < unit.size(); ++block) {
      Bytes b(kDwBlock, 0);
      const size_t lead = at ? 2 : 0;
      if (at) b[1] = uint8_t(block);
      const size_t take = std::min(unit.size() - at, kDwBlock - lead);
      std::copy_n(unit.begin() + long(at), take, b.begin() + long(lead));
      blocks.push_back(std::move(b));
      at += take;
    }
  }
  const uint32_t new_term = term + uint32_t(entries.size());
  if (page > kDwMaxPage || block - 1 > kDwMaxBlock || new_term + 5 > kDwIndexEnd)
    return wpio::report(kWpErrDwLimit);
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!wpio::write_at(stream, long(first_block + i) * kDwBlock, blocks[i].data(), kDwBlock))
      return wpio::report(kWpErrDwWrite);
  uint8_t terminator[7];
  std::memcpy(terminator, head + term, 4);
  std::memset(terminator + 4, 0xFF, 3);
  std::memcpy(head + term, entries.data(), entries.size());
  std::memcpy(head + new_term, terminator, 7);
  head[0x50] = uint8_t(head[0x50] + entries.size());
  head[0x55] = uint8_t(head[0x55] + units.size());
  if (!wpio::write_at(stream, 0, head, kDwBlock)) return wpio::report(kWpErrDwIndexWrite);
  if (stopped) wpio::report(kWpErrDwEscape);
}
