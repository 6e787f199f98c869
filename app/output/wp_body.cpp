// The plain-text and clipboard writers: one walker over the formatted text that stages the
// current line behind a commit position (everything before it is complete) and hands complete
// text to a sink, the output file or the clipboard block, whenever the staging room runs low.
// The last committed byte always stays staged, so that closing a paragraph can still turn the
// joining space in front of it into the line end.
#include "app/output/wp_body.h"

#include <functional>
#include <string>

#include "app/output/output_host.h"

namespace {

class PlainWriter {
 public:
  using Sink = std::function<bool(const char*, size_t)>;
  PlainWriter(const uint8_t* table, uint8_t replacement, const char* eol, uint32_t capacity, Sink sink)
      : table_(table), replacement_(replacement), eol_(eol), capacity_(capacity), sink_(std::move(sink)) {}

  // Stages text as complete (the page break of a further page).
  void start_with(const char* text) {
    staged_ = text;
    commit_ = staged_.size();
  }
  // Walks the formatted text. false when the sink failed (the walk stopped there).
  bool run(const CountedText& formatted);
  // Ends the last line and hands everything over. false when the sink failed.
  bool finish();

 private:
  void line_end(uint8_t b);
  void bracket(uint8_t code);
  bool flush_if_full();

  const uint8_t* table_;
  uint8_t replacement_;
  std::string eol_;
  uint32_t capacity_;
  Sink sink_;
  std::string staged_;
  size_t commit_ = 0;
  int32_t indent_ = 0;
  bool open_[2] = {false, false};  // 253 7 and 253 8 open
  bool first_line_done_ = false;
};

bool PlainWriter::run(const CountedText& formatted) {
  const uint8_t* b = formatted.bytes.data();
  const uint32_t end = static_cast<uint32_t>(formatted.bytes.size());
  for (uint32_t p = 0; p < end;) {
    const uint8_t c = b[p];
    if (c == kPcEscape) {
      const uint32_t len = pc_escape_length(b, p, end);
      if (!len) return true;  // refused before the walk
      const uint8_t code = b[p + 1];
      if (code == kEscJustified || code == kEscRagged) {
        bracket(code);
      } else if (code == kEscIndent) {
        indent_ = b[p + 2] == 255 ? 0 : b[p + 2];
        staged_.resize(commit_);
        staged_.append(static_cast<size_t>(indent_), ' ');
      }
      p += len;
    } else {
      ++p;
      if (c == kPcLineEnd || c == kPcSoftEnd) {
        line_end(c);
      } else if (c == kPcCell) {
        staged_ += '\t';
      } else if (c == kPcUnknown) {
        staged_ += static_cast<char>(replacement_);
      } else if (c == kPcSpace || (c >= 1 && c <= 240)) {
        // A code the table leaves without a byte is shown as the replacement, never as a NUL.
        staged_ += static_cast<char>(table_[c] ? table_[c] : replacement_);
      }
    }
    if (!flush_if_full()) return false;
  }
  return true;
}

void PlainWriter::line_end(uint8_t b) {
  if (!open_[0] && !open_[1]) {
    staged_ += eol_;
    commit_ = staged_.size();
    staged_.append(static_cast<size_t>(indent_), ' ');
    return;
  }
  if (b == kPcLineEnd) staged_ += ' ';
  commit_ = staged_.size();
  if (!first_line_done_) {
    first_line_done_ = true;
    staged_.append(static_cast<size_t>(indent_), ' ');
  }
}

void PlainWriter::bracket(uint8_t code) {
  bool& open = open_[code == kEscRagged];
  if (!open) {
    open = true;
    first_line_done_ = false;
    return;
  }
  open = false;
  if (commit_ > 0 && staged_[commit_ - 1] == ' ') {
    staged_.replace(commit_ - 1, 1, eol_);
    commit_ += eol_.size() - 1;
  } else {
    staged_.insert(commit_, eol_);
    commit_ += eol_.size();
  }
}

bool PlainWriter::flush_if_full() {
  if (staged_.size() + kWpStagingSlack < capacity_ || commit_ < 2) return true;
  const size_t n = commit_ - 1;
  if (!sink_(staged_.data(), n)) return false;
  staged_.erase(0, n);
  commit_ -= n;
  return true;
}

bool PlainWriter::finish() {
  // Indent spaces staged for a line that never came are not text.
  if (staged_.find_first_not_of(' ', commit_) == std::string::npos) staged_.resize(commit_);
  if (staged_.empty() || staged_.back() != '\n') staged_ += eol_;
  return sink_(staged_.data(), staged_.size());
}

void report(int32_t detail) { ui_report_error(kWpErrGroup, kWpErrSeverity, detail); }

// Whether every escape of the text is whole; a text with a cut-off escape or an unclosed
// bracket is refused before anything of it is written.
bool escapes_whole(const CountedText& text) {
  const uint8_t* b = text.bytes.data();
  const uint32_t end = static_cast<uint32_t>(text.bytes.size());
  for (uint32_t p = 0; p < end;) {
    if (b[p] != kPcEscape) {
      ++p;
      continue;
    }
    const uint32_t len = pc_escape_length(b, p, end);
    if (!len) return false;
    p += len;
  }
  return true;
}

}  // namespace

void wp_body_text(const CountedText& formatted, CountedText& staging, FILE* stream, uint8_t replacement,
                  const uint8_t* table, int32_t language, ClipboardBlock* page_data) {
  (void)language;
  (void)page_data;
  if (!escapes_whole(formatted)) {
    report(kWpErrTextEscape);
    return;
  }
  if (!stream || !table || std::fseek(stream, 0, SEEK_END) != 0) {
    report(kWpErrTextWrite);
    return;
  }
  const bool has_text = std::ftell(stream) > 0;
  PlainWriter w(table, replacement, "\n", staging.capacity, [stream](const char* s, size_t n) {
    return std::fwrite(s, 1, n, stream) == n;
  });
  if (has_text) w.start_with("\x0C\n");
  if (!w.run(formatted)) {
    report(kWpErrTextWrite);
    return;
  }
  if (!w.finish() || std::fflush(stream) != 0) report(kWpErrTextWriteEnd);
}

void wp_body_memory(const CountedText& formatted, CountedText& staging, FILE* stream, uint8_t replacement,
                    const uint8_t* table, int32_t language, ClipboardBlock* block) {
  (void)stream;
  (void)language;
  if (!escapes_whole(formatted)) {
    report(kWpErrTextEscape);
    return;
  }
  if (!block || !table) return;
  PlainWriter w(table, replacement, "\r\n", staging.capacity, [block](const char* s, size_t n) {
    if (clip_append(block, s, static_cast<uint32_t>(n))) return true;
    pipe_set_error(kWpJobErrorMemory);
    return false;
  });
  if (w.run(formatted)) w.finish();
}
