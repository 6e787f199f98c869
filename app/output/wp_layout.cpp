// The two layout converters of the legacy writers. The text layout splits the byte stream into
// lines and measures each (start column, right edge, density of letters and digits, last
// character), removes the indent common to all lines, trims line ends, and then either copies
// the lines behind a width header or classifies them into paragraphs (density and sentence
// ends), joins hyphenated words, brackets each paragraph with its margins and finally compacts
// spaces and blank lines. The table layout collects the lines of each zone and writes them row
// by row as cells.
#include "app/output/wp_layout.h"

#include <algorithm>
#include <climits>
#include <new>

#include "app/output/output_host.h"

bool pc_is_alnum(uint8_t b) {
  return (b >= 1 && b <= 62) || (b >= 85 && b <= 108) || (b >= 121 && b <= 240);
}
// The unknown character is tested first so that it counts as punctuation whatever its value. Below
// the end mark, a byte that is neither a line end nor a letter or digit is punctuation as well.
bool pc_is_punct(uint8_t b) {
  if (b == kPcUnknown) return true;
  return b != kPcLineEnd && b != kPcSoftEnd && b < kPcEnd && !pc_is_alnum(b);
}
bool pc_has_argument(uint8_t code) { return code >= 31 && code <= 62; }
bool pc_is_bracket(uint8_t code) { return code >= 63 && code <= 78; }

// Length in bytes of the escape at p, or 0 when it is cut off before end. A bracket runs to the
// next escape with the same code and includes its contents: escape, 64, two columns, escape, 64
// gives 6. Callers step by this length, so argument bytes are not taken for characters or marks.
uint32_t pc_escape_length(const uint8_t* b, uint32_t p, uint32_t end) {
  if (p + 1 >= end || b[p + 1] == kPcEnd) return 0;
  const uint8_t code = b[p + 1];
  if (pc_has_argument(code)) {
    // An argument 252 that is the text's last byte is its end mark, not an argument.
    if (p + 2 >= end || (b[p + 2] == kPcEnd && p + 3 == end)) return 0;
    return 3;
  }
  if (pc_is_bracket(code)) {
    // Only the same code closes a bracket, so brackets with other codes inside it are passed over
    // as contents.
    for (uint32_t q = p + 2; q + 1 < end; ++q)
      if (b[q] == kPcEscape && b[q + 1] == code) return q + 2 - p;
    return 0;
  }
  return 2;
}

namespace {

// Half of INT_MAX loses against real columns in a minimum, yet leaves room for the column
// differences in classify to be taken without overflow.
constexpr int32_t kNoStart = INT_MAX / 2;  // start column of a line without characters

void report(int32_t detail) { ui_report_error(kWpErrGroup, kWpErrSeverity, detail); }

bool is_sentence_end(uint8_t b) { return b == 64 || b == 75 || b == 77 || b == 78 || b == 80; }
bool is_char(uint8_t b) { return pc_is_alnum(b) || pc_is_punct(b); }
// The clamp comes before the cast to a byte; a bare cast would turn column 300 into 44.
uint8_t clamp_arg(int32_t column) { return static_cast<uint8_t>(std::clamp(column, 0, int32_t{kMaxMarginArg})); }

// Paragraph flags of a line.
constexpr uint8_t kParaStart = 1, kParaEnd = 2, kJustified = 4, kFixed = 8;

// Measures of one source line. measure fills them in, remove_indent shifts start and right by the
// common indent, classify sets the paragraph flags, and compact lowers right for each space it
// drops.
struct Line {
  std::vector<uint8_t> body;  // the line's bytes without its end
  uint8_t term = kPcEnd;      // 0, 250, or kPcEnd for a last line without an end
  int32_t start = kNoStart;   // column of the first character
  int32_t right = 0;          // column after the last character
  int32_t density = 0;        // letters and digits per 100 columns between start and right
  bool sentence_end = false;
  uint8_t flags = 0;
};

bool has_chars(const Line& l) { return l.start != kNoStart; }

// Step 2: the lines of the source with their measures. The source is the bytes before the end
// mark; an indent escape with the argument 255 is rewritten to 0 in place.
int32_t measure(std::vector<uint8_t>& src, std::vector<Line>* lines) {
  const uint32_t end = static_cast<uint32_t>(src.size());
  int32_t base = 0, col = 0, alnum = 0;
  bool fixed = false;
  uint8_t last = 0;
  Line cur;
  // Finishes the current line and starts the next one at the indent in force. Density is a whole
  // percentage: 30 letters between columns 5 and 45 give 30 * 100 / 40 = 75. A line without
  // characters keeps density 0, which classify reads as a separator. False means the line limit is
  // reached, and measure then fails with -2.
  auto close_line = [&](uint8_t term) -> bool {
    if (static_cast<int32_t>(lines->size()) >= kWpMaxTextLines) return false;
    cur.term = term;
    cur.sentence_end = has_chars(cur) && is_sentence_end(last);
    if (has_chars(cur) && cur.right > cur.start) cur.density = alnum * 100 / (cur.right - cur.start);
    // The line takes the state in force at its end, and that state carries over to later lines
    // until an escape with the argument 255 ends it.
    if (fixed) cur.flags |= kFixed;
    lines->push_back(std::move(cur));
    cur = Line{};
    col = base;
    alnum = 0;
    last = 0;
    return true;
  };
  uint32_t p = 0;
  for (; p < end && src[p] != kPcEnd;) {
    const uint8_t b = src[p];
    if (b == kPcEscape) {
      const uint32_t len = pc_escape_length(src.data(), p, end);
      if (!len) return -2;
      const uint8_t code = src[p + 1];
      if (code == kEscIndent) {
        if (src[p + 2] == 255) src[p + 2] = 0;
        // The indent also becomes the start column of the following lines, so their measures count
        // from it and not from 0.
        base = col = src[p + 2];
      } else if (code == kEscFixed) {
        fixed = src[p + 2] != 255;
      }
      cur.body.insert(cur.body.end(), src.begin() + p, src.begin() + p + len);
      p += len;
      continue;
    }
    ++p;
    if (b == kPcLineEnd || b == kPcSoftEnd) {
      // A soft end takes a column of its own, like the hyphen it replaces in join_hyphens, so the
      // right edge agrees in both forms. It is also the last character, so such a line is no
      // sentence end.
      if (b == kPcSoftEnd) {
        if (!has_chars(cur)) cur.start = col;
        cur.right = ++col;
        last = b;
      }
      if (!close_line(b)) return -2;
    } else if (b == kPcSpace) {
      // A space moves the column but not start or right, so leading and trailing spaces stay
      // outside the measured width.
      ++col;
      cur.body.push_back(b);
    } else {
      if (!has_chars(cur)) cur.start = col;
      cur.right = ++col;
      if (pc_is_alnum(b)) ++alnum;
      last = b;
      cur.body.push_back(b);
    }
  }
  // A text that stops right after a line end gets no extra empty line here.
  if (!cur.body.empty() && !close_line(kPcEnd)) return -2;
  return 0;
}

// Step 3: removes the common indent from every line. -3 when a bracketed column lies below it.
int32_t remove_indent(std::vector<Line>& lines, int32_t merge) {
  // The leftmost start of all lines is the common indent: starts at 5 and 8 become 0 and 3. Lines
  // without characters hold kNoStart and do not pull it down; if there are only such lines,
  // nothing is removed.
  int32_t indent = kNoStart;
  for (const Line& l : lines) indent = std::min(indent, l.start);
  if (indent == kNoStart) indent = 0;
  int32_t base = 0;
  for (Line& l : lines) {
    std::vector<uint8_t> out;
    out.reserve(l.body.size());
    const std::vector<uint8_t>& b = l.body;
    const uint32_t end = static_cast<uint32_t>(b.size());
    int32_t col = base;
    for (uint32_t p = 0; p < end;) {
      if (b[p] != kPcEscape) {
        // Columns here are still those of the source, so only spaces left of the common indent go,
        // and the ones between words stay.
        if (b[p] != kPcSpace || col >= indent) out.push_back(b[p]);
        ++col;
        ++p;
        continue;
      }
      const uint32_t len = pc_escape_length(b.data(), p, end);
      const uint8_t code = b[p + 1];
      if (code == kEscIndent || code == kEscRight) {
        // The written argument is shifted and held at 0, while base and col keep the source value
        // because they are compared with the unshifted indent. A right margin that falls to 0 is
        // left out altogether.
        const int32_t arg = std::max(b[p + 2] - indent, 0);
        if (code == kEscIndent) base = col = b[p + 2];
        if (code == kEscIndent || arg) out.insert(out.end(), {kPcEscape, code, static_cast<uint8_t>(arg)});
      } else if (code == 64 || code == 65) {
        out.insert(out.end(), {kPcEscape, code});
        // The bytes between the opening and closing escapes are columns and move with the text:
        // with an indent of 5, columns 10 and 20 become 5 and 15.
        for (uint32_t q = p + 2; q < p + len - 2; ++q) {
          if (b[q] < indent) return -3;
          out.push_back(static_cast<uint8_t>(b[q] - indent));
        }
        out.insert(out.end(), {kPcEscape, code});
      } else if (!(merge == kWpMerge && (code == kEscJustified || code == kEscRagged))) {
        out.insert(out.end(), b.begin() + p, b.begin() + p + len);
      }
      p += len;
    }
    l.body = std::move(out);
    if (has_chars(l)) l.start -= indent;
    if (l.right) l.right = std::max(l.right - indent, 0);
  }
  return 0;
}

// Step 7: paragraph flags from densities, sentence ends and right edges.
void classify(std::vector<Line>& lines) {
  const size_t n = lines.size();
  auto near = [](int32_t a, int32_t b) { return a - b <= 1 && b - a <= 1; };
  lines[0].flags |= kParaStart;
  if (lines[0].density < 25) {
    lines[0].flags |= kParaEnd;
    if (n > 1) lines[1].flags |= kParaStart;
  }
  for (size_t i = 1; i < n; ++i) {
    Line& l = lines[i];
    Line& prev = lines[i - 1];
    Line* next = i + 1 < n ? &lines[i + 1] : nullptr;
    // A thin line, such as a blank one or a rule of signs, is a paragraph by itself, so it also
    // ends the one before and starts the one after.
    if (l.density < 25) {
      prev.flags |= kParaEnd;
      l.flags |= kParaStart | kParaEnd;
      if (next) next->flags |= kParaStart;
    } else if (l.sentence_end) {
      // A sentence end in the middle of a paragraph is no break if the text block goes on: the
      // next line starts within one column of this one and the right edges agree within one
      // column. A previous line of density 20 or less is no guide, so its edge is not compared.
      const bool continues = next && near(next->start, l.start) &&
                             (near(prev.right, l.right) || prev.density <= 20) && near(next->right, l.right);
      if (!continues) {
        l.flags |= kParaEnd;
        if (next) next->flags |= kParaStart;
      }
    }
  }
  lines[n - 1].flags |= kParaEnd;
  for (size_t i = 0; i < n;) {
    // A range ends at an end mark or just before a start mark, whichever comes first. Both marks
    // are then set on its borders, which is why paragraphs can go by the end marks alone.
    size_t j = i;
    while (j + 1 < n && !(lines[j].flags & kParaEnd) && !(lines[j + 1].flags & kParaStart)) ++j;
    lines[i].flags |= kParaStart;
    lines[j].flags |= kParaEnd;
    const size_t count = j - i + 1;
    bool justified = false;
    // Two lines are weak evidence of a paragraph: unless both have a density of 50 or more, they
    // are split into two single lines.
    if (count == 2) {
      if (lines[i].density < 50 || lines[j].density < 50) {
        lines[i].flags |= kParaEnd;
        lines[j].flags |= kParaStart;
      } else {
        justified = true;
      }
    } else if (count > 2) {
      size_t changes = 0;
      // The last line is left out of the comparison, since it may be short in a justified
      // paragraph too. Ten lines with 2 changes of the right edge give 20 / 10 = 2 and count as
      // justified; 3 changes give 3 and count as ragged.
      for (size_t k = i; k + 2 <= j; ++k) changes += lines[k].right != lines[k + 1].right;
      justified = changes * 10 / count <= 2;
    }
    if (justified)
      for (size_t k = i; k <= j; ++k) lines[k].flags |= kJustified;
    i = j + 1;
  }
}

// The paragraphs as index ranges [first, last].
struct Para {
  size_t first, last;
};
// Relies on classify having run: it set an end mark on the last line of each range, so the ranges
// cover all lines in order without gaps.
std::vector<Para> paragraphs(const std::vector<Line>& lines) {
  std::vector<Para> out;
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j + 1 < lines.size() && !(lines[j].flags & kParaEnd)) ++j;
    out.push_back({i, j});
    i = j + 1;
  }
  return out;
}

// Step 8: an inner line of a paragraph that ends in a hyphen ends with 250 instead.
void join_hyphens(std::vector<Line>& lines, const std::vector<Para>& paras) {
  for (const Para& p : paras)
    for (size_t k = p.first; k < p.last; ++k) {
      Line& l = lines[k];
      if (l.term == kPcLineEnd && !l.body.empty() && l.body.back() == kPcHyphen) {
        l.body.pop_back();
        l.term = kPcSoftEnd;
      }
    }
}

void put_line(std::vector<uint8_t>& out, const Line& l) {
  out.insert(out.end(), l.body.begin(), l.body.end());
  if (l.term != kPcEnd) out.push_back(l.term);
}

// Step 9: the paragraphs with their brackets and margin escapes behind the header. keep[k]
// gets whether line k keeps further spaces with spacing 1 (outside paragraphs, and the first
// line of a paragraph whose next line starts further left).
void build(const std::vector<Line>& lines, const std::vector<Para>& paras, int32_t width,
           std::vector<uint8_t>& out, std::vector<bool>& keep) {
  // The margins last set in the output. Escapes are written only where a paragraph needs other
  // values, so these must follow what is written.
  int32_t left = 0, right = width;
  keep.assign(lines.size(), false);
  for (const Para& p : paras) {
    if (p.first == p.last) {
      const Line& l = lines[p.first];
      keep[p.first] = true;
      // A single line gets no brackets or margins of its own, but after a narrow paragraph the
      // right margin would cut it, so the margin is set back to the full width.
      if (right < l.right && !(l.flags & kFixed)) {
        out.insert(out.end(), {kPcEscape, kEscRight, clamp_arg(width)});
        right = width;
      }
      put_line(out, l);
      continue;
    }
    const uint8_t bracket = lines[p.first].flags & kJustified ? kEscJustified : kEscRagged;
    int32_t pleft = kNoStart, pright = 0;
    bool fixed = false;
    for (size_t k = p.first; k <= p.last; ++k) {
      pleft = std::min(pleft, lines[k].start);
      pright = std::max(pright, lines[k].right);
      fixed = fixed || (lines[k].flags & kFixed);
    }
    if (pleft == kNoStart) pleft = 0;
    // The line after p.first exists here, since single lines were handled above.
    keep[p.first] = lines[p.first + 1].start < lines[p.first].start;
    out.insert(out.end(), {kPcEscape, bracket});
    if (!fixed) {
      if (pleft != left) out.insert(out.end(), {kPcEscape, kEscIndent, clamp_arg(pleft)});
      if (pright != right) out.insert(out.end(), {kPcEscape, kEscRight, clamp_arg(pright)});
      left = pleft;
      right = pright;
    }
    for (size_t k = p.first; k <= p.last; ++k) {
      const Line& l = lines[k];
      const bool edge = k == p.first || k == p.last;
      const uint32_t end = static_cast<uint32_t>(l.body.size());
      for (uint32_t q = 0; q < end;) {
        const uint32_t len = l.body[q] == kPcEscape ? pc_escape_length(l.body.data(), q, end) : 1;
        const uint8_t code = len == 3 ? l.body[q + 1] : 0;
        // Margin escapes from the source are dropped on the first and last line, where the
        // paragraph's own margins hold. On inner lines they pass only if they change the margin
        // now in force, and not in a paragraph with fixed lines.
        if (code == kEscIndent || code == kEscRight) {
          int32_t& margin = code == kEscIndent ? left : right;
          if (!edge && !fixed && l.body[q + 2] != margin) {
            margin = l.body[q + 2];
            out.insert(out.end(), l.body.begin() + q, l.body.begin() + q + len);
          }
        } else {
          out.insert(out.end(), l.body.begin() + q, l.body.begin() + q + len);
        }
        q += len;
      }
      if (l.term != kPcEnd) out.push_back(l.term);
    }
    out.insert(out.end(), {kPcEscape, bracket});
    left = pleft;
    right = pright;
  }
}

// Step 10: compacts spaces, blank lines and escapes of the formatted text; the right edges of
// the lines lose the spaces dropped. -6 when an escape is cut off.
int32_t compact(std::vector<uint8_t>& text, std::vector<Line>& lines, const std::vector<bool>& keep,
                int32_t spacing) {
  const bool shrink = spacing != kWpSpacingKeep;
  const uint32_t end = static_cast<uint32_t>(text.size());
  std::vector<uint8_t> out;
  out.reserve(text.size());
  // Used as a stack: a bracket opened inside another is closed first, so only the newest position
  // is compared with p.
  std::vector<uint32_t> closers;  // closing escapes of brackets whose contents count as text
  size_t k = 0;
  bool line_chars = false, after_char = false, prev_blank = false;
  // Runs for every line end, also for one that is dropped, because k must stay in step with lines
  // and keep.
  auto next_line = [&] {
    prev_blank = !line_chars;
    line_chars = after_char = false;
    if (k < lines.size()) ++k;
  };
  for (uint32_t p = 0; p < end;) {
    const uint8_t b = text[p];
    if (!closers.empty() && p == closers.back()) {
      closers.pop_back();
      p += 2;
      continue;
    }
    if (b == kPcEnd) {
      out.insert(out.end(), text.begin() + p, text.end());
      break;
    }
    if (b == kPcEscape) {
      const uint32_t len = pc_escape_length(text.data(), p, end);
      if (!len) return -6;
      const uint8_t code = text[p + 1];
      bool kept = false;
      if (code == kEscJustified || code == kEscRagged) {
        // These are tested before the code ranges, so the paragraph brackets written by build
        // survive every spacing mode.
        kept = true;
      } else if (pc_has_argument(code)) {
        // When shrinking, only the arguments from kEscZone to kEscWidth remain. The width header
        // must be among them, since layout_text changes its third byte afterwards.
        kept = !shrink || (code >= kEscZone && code <= kEscWidth);
      } else if (pc_is_bracket(code)) {
        if (shrink) {
          // Only the two opening bytes are dropped here. The contents go through the loop as
          // normal text, and the closing pair is skipped when p reaches it.
          closers.push_back(p + len - 2);
          p += 2;
          continue;
        }
        kept = true;
      } else if (code >= 1 && code <= 30) {
        kept = !shrink;
      }
      if (kept) out.insert(out.end(), text.begin() + p, text.begin() + p + len);
      p += len;
      continue;
    }
    ++p;
    if (b == kPcLineEnd) {
      // A run of blank lines shrinks to its first one: with three in a row, the second and third
      // find prev_blank set and are dropped.
      if (!(shrink && !line_chars && prev_blank)) out.push_back(b);
      next_line();
    } else if (b == kPcSoftEnd) {
      out.push_back(b);
      // The soft end stands for a visible hyphen, so a line that holds nothing else does not count
      // as blank.
      line_chars = true;
      next_line();
    } else if (b == kPcSpace) {
      // One space is kept after a character and further ones are dropped, as are leading spaces.
      // "ab   cd" with right edge 7 becomes "ab cd" with 5. Only without shrinking does a line
      // marked in keep hold on to all its spaces.
      const bool keep_space = after_char || (!shrink && k < keep.size() && keep[k]);
      after_char = false;
      if (keep_space) {
        out.push_back(b);
      } else if (k < lines.size() && lines[k].right > 0) {
        --lines[k].right;
      }
    } else {
      out.push_back(b);
      line_chars = after_char = true;
    }
  }
  // A closing pair still waiting means the end mark came inside its bracket or another escape ran
  // over it. The text is replaced only after this check.
  if (!closers.empty()) return -6;
  text = std::move(out);
  return 0;
}

uint8_t header_width(const std::vector<Line>& lines) {
  int32_t w = kWpMinWidth;
  for (const Line& l : lines) w = std::max(w, l.right);
  // The width is one byte in the header, so wider text is recorded as 255.
  return static_cast<uint8_t>(std::min(w, 255));
}

// Runs the steps in a fixed order, each resting on the one before: measures, common indent,
// trimmed ends, then paragraphs and compaction when merging. The source is not left untouched, as
// measure rewrites indent arguments in it.
int32_t layout_text(CountedText& source, CountedText& target, int32_t merge, int32_t spacing) {
  std::vector<Line> lines;
  if (measure(source.bytes, &lines) < 0) {
    report(kWpErrMeasure);
    return -2;
  }
  if (remove_indent(lines, merge) < 0) {
    report(kWpErrIndent);
    return -3;
  }
  int32_t raw_width = 0;
  for (Line& l : lines) {
    // Spaces before a soft end stand in front of a visible hyphen, so they are not trailing and
    // must stay.
    if (l.term != kPcSoftEnd)
      while (!l.body.empty() && l.body.back() == kPcSpace) l.body.pop_back();
    raw_width = std::max(raw_width, l.right);
  }
  std::vector<uint8_t>& out = target.bytes;
  out.assign({kPcEscape, kEscWidth, header_width(lines)});
  if (merge != kWpMerge || lines.empty()) {
    for (const Line& l : lines) put_line(out, l);
  } else {
    classify(lines);
    const std::vector<Para> paras = paragraphs(lines);
    join_hyphens(lines, paras);
    std::vector<bool> keep;
    build(lines, paras, raw_width, out, keep);
    // This end mark gives compact a place to stop. It comes off again below, because the shared
    // tail adds one for both branches.
    out.push_back(kPcEnd);
    if (compact(out, lines, keep, spacing) < 0) {
      report(kWpErrCompact);
      return -6;
    }
    // Compaction may have moved right edges to the left, so the width is worked out again from the
    // lines.
    out[2] = header_width(lines);
    out.pop_back();
  }
  out.push_back(kPcEnd);
  // Takes off a single line end before the end mark: a text closed by two of them keeps one.
  if (out.size() >= 2 && out[out.size() - 2] == kPcLineEnd) out.erase(out.end() - 2);
  return 0;
}

// A table cell: the line's characters, spaces and unknown characters up to its end, without
// escapes; a cell of numeric characters and spaces loses its spaces.
void put_cell(std::vector<uint8_t>& out, const std::vector<uint8_t>& line) {
  std::vector<uint8_t> cell;
  bool numeric = true;
  const uint32_t end = static_cast<uint32_t>(line.size());
  // The cell stops at the first soft end; what follows it in the line is not written.
  for (uint32_t p = 0; p < end && line[p] != kPcSoftEnd;) {
    const uint8_t b = line[p];
    if (b == kPcEscape) {
      p += pc_escape_length(line.data(), p, end);
      continue;
    }
    ++p;
    if (b == kPcSpace || b == kPcUnknown || is_char(b)) {
      cell.push_back(b);
      const bool num = (b >= 53 && b <= 62) || b == 67 || (b >= 72 && b <= 76);
      numeric = numeric && (num || b == kPcSpace);
    }
  }
  // The codes 53, space, 54 come out as 53, 54, while one other character, such as code 2, keeps
  // all the spaces.
  if (numeric) cell.erase(std::remove(cell.begin(), cell.end(), kPcSpace), cell.end());
  out.insert(out.end(), cell.begin(), cell.end());
}

int32_t layout_table(CountedText& source, CountedText& target) {
  // A zone's lines as a range in the shared list. The range has no gaps, because each zone escape
  // starts it afresh at the end of the list; a zone named twice therefore shows only its later
  // lines.
  struct Column {
    int32_t first = 0, count = 0;
  };
  std::vector<Column> columns(kWpTableColumns);
  std::vector<std::vector<uint8_t>> lines;
  std::vector<uint8_t> cur;
  // Text before the first zone escape belongs to column 0.
  int32_t current = 0, last_zone = 0;
  const std::vector<uint8_t>& src = source.bytes;
  const uint32_t end = static_cast<uint32_t>(src.size());
  auto close_line = [&]() -> bool {
    if (static_cast<int32_t>(lines.size()) >= kWpMaxTableLines) return false;
    while (!cur.empty() && cur.back() == kPcSpace) cur.pop_back();
    lines.push_back(std::move(cur));
    cur.clear();
    ++columns[current].count;
    return true;
  };
  for (uint32_t p = 0; p < end && src[p] != kPcEnd;) {
    const uint8_t b = src[p];
    if (b == kPcEscape) {
      const uint32_t len = pc_escape_length(src.data(), p, end);
      // The zone number is checked here because it indexes columns directly below.
      if (!len || (src[p + 1] == kEscZone && src[p + 2] >= kWpTableColumns)) return -2;
      if (src[p + 1] == kEscZone) {
        current = src[p + 2];
        last_zone = std::max(last_zone, current);
        columns[current] = {static_cast<int32_t>(lines.size()), 0};
      } else {
        cur.insert(cur.end(), src.begin() + p, src.begin() + p + len);
      }
      p += len;
      continue;
    }
    ++p;
    if (b == kPcLineEnd) {
      // Spaces at the start of a line are skipped as long as nothing has been collected, and
      // close_line removes those at its end.
      if (!close_line()) return -2;
    } else if (b != kPcSpace || !cur.empty()) {
      cur.push_back(b);
    }
  }
  if (!cur.empty() && !close_line()) return -2;
  int32_t rows = 0;
  for (const Column& c : columns) rows = std::max(rows, c.count);
  std::vector<uint8_t>& out = target.bytes;
  out.clear();
  for (int32_t r = 0; r < rows; ++r) {
    // Zone 0 with lines A and B and zone 1 with line C give the rows "A, C" and "B, empty". Each
    // row has the same number of separators, so short or unused zones still hold their place.
    for (int32_t c = 0; c <= last_zone; ++c) {
      if (c) out.push_back(kPcCell);
      if (r < columns[c].count) put_cell(out, lines[columns[c].first + r]);
    }
    out.push_back(kPcLineEnd);
  }
  out.push_back(kPcEnd);
  return 0;
}

}  // namespace

// Results: 0, or -1 for the target, -2 for measuring, -3 for the indent and -6 for compaction.
// layout_text reports its own failures; only a target that is too small or memory that runs out is
// reported here, and then the target is emptied.
int32_t wp_layout_text(CountedText& source, CountedText& target, int32_t merge, int32_t spacing) {
  if (target.capacity < kWpMinTarget) {
    target.bytes.clear();
    report(kWpErrTarget);
    return -1;
  }
  try {
    return layout_text(source, target, merge, spacing);
  } catch (const std::bad_alloc&) {
    target.bytes.clear();
    report(kWpErrTarget);
    return -1;
  }
}

int32_t wp_layout_table(CountedText& source, CountedText& target, uint8_t decimal_separator) {
  (void)decimal_separator;  // numbers keep the separator they were recognised with
  if (target.capacity < kWpMinTarget) {
    target.bytes.clear();
    report(kWpErrTarget);
    return -1;
  }
  try {
    // Unlike layout_text, layout_table reports nothing itself, so its failure is reported here.
    if (layout_table(source, target) < 0) {
      report(kWpErrMeasure);
      return -2;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    target.bytes.clear();
    report(kWpErrTarget);
    return -1;
  }
}
