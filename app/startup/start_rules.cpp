// Start-up rules without a window: the command line is cut into words (blanks separate them, a
// double-quoted name is one word), the switches the program knows are taken out with the words
// they own, and what remains, with its own blanks, is the file. Folder, name and window rules
// are the small calculations start-up makes before any window exists.
#include "app/startup/start_rules.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Turns start-up strings and rectangles into decisions, with no window and no state kept between
// calls. The command line is first split into words, then each word is classed as a switch or not,
// and the file name is built from what the switches leave. The server switch scan works apart from
// this, on the raw text character by character. The remaining functions cut paths and names to
// their limits and correct window rectangles by plain arithmetic.
std::string lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which bytes above 0x7F can
  // be in a signed char.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Only s is lowered, so tail must be passed in lower case.
bool ends_with_nocase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && lower(s.substr(s.size() - n)) == tail;
}
bool blank(char c) { return c == ' ' || c == '\t'; }
std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

struct Word {
  size_t start, end;  // span in the line, quotes included
  std::string text;   // without its quotes
  bool quoted = false, unclosed = false;
};

// A quote opens a quoted word only at the word's start; inside a word it is an ordinary character.
// Text directly after a closing quote starts a new word, so "a"b gives two. An unclosed quote
// takes the rest of the line.
std::vector<Word> words_of(const std::string& line) {
  std::vector<Word> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    Word w;
    w.start = i;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      w.quoted = true;
      w.unclosed = close == std::string::npos;
      w.end = w.unclosed ? line.size() : close + 1;
      w.text = line.substr(i + 1, (w.unclosed ? line.size() : close) - i - 1);
    } else {
      while (i < line.size() && !blank(line[i])) ++i;
      w.end = i;
      w.text = line.substr(w.start, w.end - w.start);
    }
    i = w.end;
    out.push_back(w);
  }
  return out;
}

// The switches the command line can carry (compared without case); the server switches are
// handled before start-up and only taken out here.
enum class Switch { None, NoLogo, Auto, Learn, Next, Input, Server };
// A quoted word is never a switch, so a file can be named like one. The server switches accept '-'
// or '/', the others only '-'.
Switch switch_of(const Word& w) {
  if (w.quoted) return Switch::None;
  const std::string s = lower(w.text);
  if (s == "-nologo") return Switch::NoLogo;
  if (s == "-auto") return Switch::Auto;
  if (s == "-learn") return Switch::Learn;
  if (s == "-next") return Switch::Next;
  if (s == "-input") return Switch::Input;
  if (s.size() > 1 && (s[0] == '-' || s[0] == '/')) {
    const std::string rest = s.substr(1);
    if (rest == "embedding" || rest == "regserver" || rest == "unregserver") return Switch::Server;
  }
  return Switch::None;
}

}  // namespace

const char* com_find_one_of(const char* text, const char* set, const char* (*step)(const char*)) {
  if (!text || !set) return nullptr;
  for (const char* p = text; *p;) {
    const char* next = step ? step(p) : p + 1;
    if (std::strchr(set, *p)) return next;
    // A step that does not advance, as on a broken character, would otherwise loop forever.
    if (next == p) break;
    p = next;
  }
  return nullptr;
}

ServerSwitch app_scan_server_switches(const char* line, const char* (*step)(const char*)) {
  // After a miss the scan goes on just behind that dash or slash: "x-y /Embedding" first compares
  // "y /embedding", then "embedding", which matches.
  for (const char* p = com_find_one_of(line, "-/", step); p; p = com_find_one_of(p, "-/", step)) {
    const std::string rest = lower(p);
    if (rest == "unregserver") return ServerSwitch::UnregServer;
    if (rest == "regserver") return ServerSwitch::RegServer;
    if (rest == "embedding") return ServerSwitch::Embedding;
  }
  return ServerSwitch::None;
}

// The first pass marks switches and the words they own as taken; the name is then built from the
// rest. For C:\a b -nologo c.tif the words 0, 1 and 3 remain and give "C:\a b c.tif".
int32_t app_parse_command_line(const std::string& line, StartCommand* out) {
  *out = StartCommand();
  const std::vector<Word> words = words_of(line);
  std::vector<bool> taken(words.size(), false);
  bool learn = false, next = false, input = false;
  int32_t input_word = -1;
  for (size_t i = 0; i < words.size(); ++i) {
    const Switch s = switch_of(words[i]);
    if (s == Switch::None) continue;
    taken[i] = true;
    // Another switch is never owned: "-input -nologo" leaves -input without a word but still sets
    // nologo.
    const bool owns_next = i + 1 < words.size() && switch_of(words[i + 1]) == Switch::None;
    switch (s) {
      case Switch::NoLogo: out->nologo = true; break;
      case Switch::Learn: learn = true; break;
      case Switch::Next: next = true; break;
      case Switch::Auto:
        out->auto_flags |= kAutoMode;
        if (owns_next) {
          taken[++i] = true;
          out->auto_boot = words[i].text.substr(0, 250);
        }
        break;
      case Switch::Input:
        input = true;
        if (owns_next) {
          taken[++i] = true;
          input_word = int32_t(i);
        }
        break;
      default: break;
    }
  }
  // Done after the loop because -learn and -next may stand before -auto; without -auto they set
  // nothing.
  if (out->auto_flags) out->auto_flags |= (learn ? kAutoLearn : 0) | (next ? kAutoNext : 0);

  std::string name;
  // With -input, other free words are ignored and the .lst, .obt and five-character checks below
  // do not apply.
  if (input) {
    if (input_word < 0) return -2;
    const Word& w = words[size_t(input_word)];
    if (w.unclosed) return -3;
    name = trim(w.text);
  } else {
    // What no switch took, with the blanks between its words; a quoted name stands alone.
    int32_t first = -1, last = -1;
    for (size_t i = 0; i < words.size(); ++i) {
      if (taken[i]) continue;
      if (words[i].unclosed) return -3;
      if (first < 0) first = int32_t(i);
      last = int32_t(i);
    }
    if (first < 0) return -1;
    if (first == last && words[size_t(first)].quoted) {
      name = trim(words[size_t(first)].text);
    } else {
      for (int32_t i = first; i <= last; ++i) {
        if (taken[size_t(i)]) continue;
        if (!name.empty()) {
          // Blanks between neighbouring words are copied as typed, while a gap left by a switch
          // becomes one space. The index i - 1 is valid since name is filled only after an earlier
          // word.
          const bool adjacent = !taken[size_t(i) - 1];
          name += adjacent ? line.substr(words[size_t(i) - 1].end, words[size_t(i)].start - words[size_t(i) - 1].end)
                           : std::string(" ");
        }
        name += line.substr(words[size_t(i)].start, words[size_t(i)].end - words[size_t(i)].start);
      }
    }
    if (ends_with_nocase(name, ".lst")) out->list_file = true;
    // list_file is already set when this returns. Names here have at least 5 characters
    // afterwards, so -4 can only come from -input.
    if (name.size() < 5 || out->list_file || ends_with_nocase(name, ".obt")) return -1;
  }
  if (name.size() < 3) return -4;
  out->file = name;
  return 0;
}

// The separator is kept because app_install_dir_of looks for it at the end.
std::string app_folder_of(const std::string& program_path) {
  const size_t sep = program_path.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : program_path.substr(0, sep + 1);
}

std::string app_install_dir_of(const std::string& program_dir) {
  if (program_dir.size() > 4) {
    const std::string tail = lower(program_dir.substr(program_dir.size() - 5));
    // Testing the separator before "bin" keeps a folder such as "cabin" from matching. Dropping
    // four characters removes "bin" and its trailing separator, so the result still ends in one.
    if ((tail[0] == '\\' || tail[0] == '/') && tail.compare(1, 3, "bin") == 0 && (tail[4] == '\\' || tail[4] == '/'))
      return program_dir.substr(0, program_dir.size() - 4);
  }
  return program_dir;
}

AppNames app_names_from(const std::string& caption67, const std::string& short69, const std::string& title70) {
  AppNames n;
  n.caption = caption67.substr(0, 19);
  // Without a blank, find returns npos and the whole caption is taken.
  n.app_name = n.caption.substr(0, n.caption.find(' '));
  n.short_name = short69.empty() ? n.caption.substr(0, 9) : short69.substr(0, 8);
  n.title_name = (title70.empty() ? n.caption : title70).substr(0, 99);
  return n;
}

WindowRect app_fit_main_window(WindowRect r) {
  const int32_t height = r.bottom - r.top;
  if (height >= 500) return r;
  r.top -= 500 - height;
  if (r.top < 0) r.top = 0;
  r.bottom = r.top + 500;
  return r;
}

// The tests form one chain with left and right first, so a call shifts along one axis only. On a
// 1024-wide screen a left edge of 1020 gives dx = 1014 - 1020 = -6.
bool app_keep_rect_on_screen(WindowRect* r, int32_t screen_width, int32_t screen_height) {
  int32_t dx = 0, dy = 0;
  if (r->left > screen_width - 10) dx = screen_width - 10 - r->left;
  else if (r->right < 10) dx = 10 - r->right;
  else if (r->top > screen_height - 10) dy = screen_height - 10 - r->top;
  else if (r->bottom < 10) dy = 10 - r->bottom;
  else return false;
  r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
  return true;
}

std::string rec_bank_mode_text(const std::string& mode_text, const std::string& bank_path, int32_t size) {
  std::string t = mode_text;
  const size_t amp = t.find('&');
  if (amp != std::string::npos) t.erase(amp, 1);
  t += ": " + bank_path;
  // Must come before the cut, since size - 1 would turn into a huge size_t when size is 0.
  if (size <= 0) return std::string();
  if (t.size() > size_t(size - 1)) t.resize(size_t(size - 1));
  return t;
}
