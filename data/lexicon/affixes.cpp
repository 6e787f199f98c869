// Word forms of a spelling dictionary: see affixes.h.
#include "data/lexicon/affixes.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace affixes {

// Converts through iconv to UTF-32LE, then packs each four output bytes into one code point.
// Returns false only when iconv has no converter for enc; bad input bytes are dropped and the rest
// is still decoded, so true does not mean that every byte was used.
bool decode(const std::string& bytes, const std::string& enc, std::vector<uint32_t>* out) {
  iconv_t cd = iconv_open("UTF-32LE", enc.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> dst(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* o = dst.data();
  size_t o_left = dst.size();
  while (in_left > 0) {
    // A failed call still advances in and o past what it converted, so the loop resumes there. A
    // full output buffer breaks out and keeps what was decoded so far.
    if (iconv(cd, &in, &in_left, &o, &o_left) == static_cast<size_t>(-1)) {
      if (errno != EILSEQ && errno != EINVAL) break;
      ++in;  // an undecodable byte is skipped
      --in_left;
    }
  }
  iconv_close(cd);
  const size_t n = (dst.size() - o_left) / 4;
  out->resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Assembled byte by byte because the buffer is little-endian whatever the host's own byte
    // order is.
    const auto* b = reinterpret_cast<const unsigned char*>(dst.data() + 4 * i);
    (*out)[i] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  return true;
}

namespace {

using Text = std::vector<uint32_t>;

// One position of a condition: any letter, or a letter of (or not of) a set.
struct CondChar {
  // A bracket set without letters matches nothing, or everything when negated.
  bool any = false;
  bool negate = false;
  Text set;
  bool matches(uint32_t c) const {
    if (any) return true;
    bool in = false;
    for (uint32_t s : set) in = in || s == c;
    return in != negate;
  }
};

// Turns one word into one form: strip is cut off, add takes its place, and cond must match at that
// same end of the word. For a suffix with strip "y", add "ies" and condition "[^aeiou]y", "story"
// becomes "stories".
struct Rule {
  Text strip, add;
  std::vector<CondChar> cond;
  std::vector<std::string> cont;  // flags of the form (continuation classes)
};

struct Class {
  // Whether forms of this class may also take an affix from the other side; expand() needs it set
  // on both classes.
  bool cross = false;
  std::vector<Rule> rules;
};

enum class FlagKind { kChar, kUtf8, kLong, kNum };

struct Affixes {
  FlagKind kind = FlagKind::kChar;
  std::vector<std::string> aliases;  // AF sets, numbered from 1
  std::string need_affix, only_in_compound, circumfix, forbidden;
  std::map<std::string, Class> sfx, pfx;

  // Splits a flag field according to kind: "AaBb" gives "Aa" and "Bb" for kLong, "12,7" gives "12"
  // and "7" for kNum. Once aliases exist, an all-digit field is an index into them, and an index
  // of 0 or past the end yields no flags.
  std::vector<std::string> flags(const std::string& field) const {
    std::string s = field;
    if (!aliases.empty() && !s.empty() && s.find_first_not_of("0123456789") == std::string::npos) {
      const size_t n = std::strtoul(s.c_str(), nullptr, 10);
      s = n >= 1 && n <= aliases.size() ? aliases[n - 1] : std::string();
    }
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
      size_t len = 1;
      if (kind == FlagKind::kLong) {
        len = 2;
      } else if (kind == FlagKind::kUtf8) {
        while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
      } else if (kind == FlagKind::kNum) {
        const size_t comma = s.find(',', i);
        len = (comma == std::string::npos ? s.size() : comma) - i;
        // Empty items, as between two commas, are skipped, so no empty flag comes out.
        if (len > 0) out.push_back(s.substr(i, len));
        i += len + 1;
        continue;
      }
      out.push_back(s.substr(i, len));
      i += len;
    }
    return out;
  }

  // True when a form carries a flag that keeps it from standing as a word by itself; expand()
  // skips the rules that make such forms.
  bool barred(const std::vector<std::string>& fl) const {
    for (const auto& f : fl)
      if (f == need_affix || f == only_in_compound || f == circumfix || f == forbidden) return true;
    return false;
  }
};

std::vector<std::string> fields_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> f;
  std::string w;
  while (in >> w) f.push_back(w);
  return f;
}

// Gives one entry per letter position, not per character: "[^aeiou]y" has two. An unclosed bracket
// takes in the rest of the text.
std::vector<CondChar> parse_condition(const Text& c) {
  std::vector<CondChar> out;
  for (size_t i = 0; i < c.size(); ++i) {
    CondChar cc;
    if (c[i] == '.') {
      cc.any = true;
    } else if (c[i] == '[') {
      ++i;
      if (i < c.size() && c[i] == '^') {
        cc.negate = true;
        ++i;
      }
      for (; i < c.size() && c[i] != ']'; ++i) cc.set.push_back(c[i]);
    } else {
      cc.set.push_back(c[i]);
    }
    out.push_back(cc);
  }
  return out;
}

// A field of "0" means no text, as for a rule that strips nothing.
Text text_of(const std::string& bytes, const std::string& enc) {
  Text t;
  if (bytes != "0") decode(bytes, enc, &t);
  return t;
}

// Reads the lines in a single pass. Continuation flags are split as soon as their rule is met, so
// FLAG and AF lines take effect only for the rules after them.
Affixes read_affixes(const std::string& aff, const std::string& enc) {
  Affixes a;
  std::istringstream in(aff);
  std::string line;
  // Index 0 holds prefixes and 1 suffixes, since both sides may use the same flag.
  std::map<std::string, int> pending[2];  // rules still to come after a class header
  while (std::getline(in, line)) {
    const auto f = fields_of(line);
    if (f.size() < 2) continue;
    const std::string& k = f[0];
    if (k == "FLAG") {
      a.kind = f[1] == "long" ? FlagKind::kLong : f[1] == "num" ? FlagKind::kNum
               : f[1] == "UTF-8" ? FlagKind::kUtf8 : FlagKind::kChar;
    } else if (k == "AF" && !(f.size() == 2 && f[1].find_first_not_of("0123456789") == std::string::npos)) {
      a.aliases.push_back(f[1]);
    } else if (k == "NEEDAFFIX" || k == "PSEUDOROOT") {
      a.need_affix = f[1];
    } else if (k == "ONLYINCOMPOUND") {
      a.only_in_compound = f[1];
    } else if (k == "CIRCUMFIX") {
      a.circumfix = f[1];
    } else if (k == "FORBIDDENWORD") {
      a.forbidden = f[1];
    } else if ((k == "SFX" || k == "PFX") && f.size() >= 4) {
      const int side = k == "SFX";
      auto& classes = side ? a.sfx : a.pfx;
      auto it = pending[side].find(f[1]);
      // Headers and rules start with the same keyword, so only the count tells them apart: after
      // "SFX A Y 2" the next two SFX A lines are rules, and a third would be read as a new header.
      if (it == pending[side].end() || it->second == 0) {
        classes[f[1]].cross = f[2] == "Y";
        pending[side][f[1]] = std::atoi(f[3].c_str());
        continue;
      }
      --it->second;
      Rule r;
      r.strip = text_of(f[2], enc);
      const size_t slash = f[3].find('/');
      r.add = text_of(f[3].substr(0, slash), enc);
      if (slash != std::string::npos) r.cont = a.flags(f[3].substr(slash + 1));
      r.cond = parse_condition(f.size() > 4 ? text_of(f[4], enc) : Text{});
      classes[f[1]].rules.push_back(std::move(r));
    }
  }
  return a;
}

// The form a suffix rule makes of w (empty when it does not apply).
bool suffixed(const Rule& r, const Text& w, Text* out) {
  // The strip must be shorter than the word, so at least one of its letters survives.
  if (r.strip.size() >= w.size() || r.cond.size() > w.size()) return false;
  const size_t cs = w.size() - r.cond.size();
  for (size_t i = 0; i < r.cond.size(); ++i)
    if (!r.cond[i].matches(w[cs + i])) return false;
  const size_t ss = w.size() - r.strip.size();
  for (size_t i = 0; i < r.strip.size(); ++i)
    if (w[ss + i] != r.strip[i]) return false;
  out->assign(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(ss));
  out->insert(out->end(), r.add.begin(), r.add.end());
  return !out->empty();
}

// Mirror of suffixed(): condition and strip are compared from the first letter, and add goes in
// front of what remains.
bool prefixed(const Rule& r, const Text& w, Text* out) {
  if (r.strip.size() >= w.size() || r.cond.size() > w.size()) return false;
  for (size_t i = 0; i < r.cond.size(); ++i)
    if (!r.cond[i].matches(w[i])) return false;
  for (size_t i = 0; i < r.strip.size(); ++i)
    if (w[i] != r.strip[i]) return false;
  out->assign(r.add.begin(), r.add.end());
  out->insert(out->end(), w.begin() + static_cast<std::ptrdiff_t>(r.strip.size()), w.end());
  return !out->empty();
}

}  // namespace

// Emits each dictionary word with true and its derived forms with false. Forms are not
// deduplicated, so emit can get the same text more than once.
bool expand(const std::string& dic, const std::string& aff, const std::string& enc, size_t max_add,
            const std::function<void(const std::vector<uint32_t>&, bool)>& emit) {
  Text probe;
  // Checks the encoding once up front; the later decode() calls ignore their result.
  if (!decode("a", enc, &probe)) return false;
  const Affixes a = read_affixes(aff, enc);
  std::istringstream in(dic);
  std::string line;
  std::getline(in, line);  // the word count
  Text form, both;
  while (std::getline(in, line)) {
    // word[/flags][<tab or space>morphology]; a slash inside the word is written "\/"
    std::string word, flag_field;
    size_t i = 0;
    for (; i < line.size() && line[i] != '/' && line[i] != '\t' && line[i] != ' ' && line[i] != '\r'; ++i) {
      // Steps over the backslash so that the slash joins the word instead of ending it.
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '/') ++i;
      word.push_back(line[i]);
    }
    if (i < line.size() && line[i] == '/') {
      const size_t end = line.find_first_of("\t \r", i + 1);
      flag_field = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    }
    Text w;
    decode(word, enc, &w);
    if (w.empty()) continue;
    const std::vector<std::string> fl = a.flags(flag_field);
    bool forbidden = false, alone = true;
    for (const auto& f : fl) {
      forbidden = forbidden || f == a.forbidden;
      // These flags hold back only the bare word; its affixed forms are still made below.
      alone = alone && f != a.need_affix && f != a.only_in_compound;
    }
    if (forbidden) continue;
    if (alone) emit(w, true);
    for (const auto& f : fl) {
      const auto sc = a.sfx.find(f);
      if (sc == a.sfx.end()) continue;
      for (const Rule& r : sc->second.rules) {
        if (r.add.size() > max_add || a.barred(r.cont) || !suffixed(r, w, &form)) continue;
        emit(form, false);
        if (!sc->second.cross) continue;
        // The prefix works on the suffixed form, so its condition and strip are tested against
        // that form rather than the dictionary word.
        for (const auto& g : fl) {
          const auto pc = a.pfx.find(g);
          if (pc == a.pfx.end() || !pc->second.cross) continue;
          for (const Rule& p : pc->second.rules)
            if (p.add.size() <= max_add && !a.barred(p.cont) && prefixed(p, form, &both)) emit(both, false);
        }
      }
    }
    // Prefixes without a suffix, which need no cross permission.
    for (const auto& f : fl) {
      const auto pc = a.pfx.find(f);
      if (pc == a.pfx.end()) continue;
      for (const Rule& p : pc->second.rules)
        if (p.add.size() <= max_add && !a.barred(p.cont) && prefixed(p, w, &form)) emit(form, false);
    }
  }
  return true;
}

}  // namespace affixes
