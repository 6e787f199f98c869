// Lexicon generator of the build: reads a Debian word list (one word a line) or a
// spelling dictionary (expanded with unmunch, its stems alone when unmunch cannot expand
// it; or, with --expand N, by affixes::expand with affixes of up to N letters, for the
// dictionaries unmunch cannot read), converts it to codes with iconv, orders it by
// preference (dictionary stems before derived forms, then shorter words first, then list
// order; the affix reader's forms rank with the stems) and writes the binary lexicon with
// lexwriter::build. Prints one report line: code, words offered, kept,
// pruned, tries, largest trie, pairs, triples, bytes.
//
//   lexgen --out F --code eng --language 1 [--options N] [--compound] [--script cyrillic|greek]
//          [--no-possessive] [--expand N] [--words W,W,...] [--report R]
//          (--list FILE ENC | --hunspell DIC AFF ENC | --empty)
// --words: words (UTF-8) the source lacks, taken as its own (the one-letter words of a list
// that leaves all one-letter words out).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <unordered_set>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

#include "data/lexicon/affixes.h"
#include "data/lexicon/lex_writer.h"

namespace {

// The forms a spelling dictionary's affixes make are read whole, in two passes over
// unmunch's output: the first counts them per first letter and length, the second keeps
// per first letter the kForms best by the lexicon's own order of preference (shorter
// forms first, then dictionary order). A language whose affixes make millions of forms
// thus keeps the short forms of every stem rather than all forms of its first stems;
// the lexicon writer would leave the longest forms of a full first letter out anyway.
constexpr size_t kForms = size_t{400000};  // forms kept per first letter at most
constexpr size_t kMaxRead = size_t{4} << 30;  // bytes of expanded forms read at most (a guard)
constexpr size_t kLengths = 41;            // form lengths counted: the writer's longest word + 1

struct Entry {
  std::vector<UCOD> codes;
  int32_t group;
  size_t index;
};

using affixes::decode;

std::vector<std::vector<uint32_t>> lines_of(const std::vector<uint32_t>& text) {
  std::vector<std::vector<uint32_t>> lines(1);
  for (uint32_t c : text) {
    if (c == '\n' || c == '\r') {
      if (!lines.back().empty()) lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

bool read_all(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Runs unmunch and hands each line of its output, decoded, to `line`, a block at a time
// (no more than one block of the output is held). The bytes read into *read; false when
// unmunch cannot be run or gives nothing.
bool stream_unmunch(const std::string& dic, const std::string& aff, const std::string& enc, size_t* read,
                    const std::function<void(const std::vector<uint32_t>&)>& line) {
  const std::string cmd = "unmunch '" + dic + "' '" + aff + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string block;
  std::vector<uint32_t> text;
  char buf[1 << 20];
  size_t n;
  *read = 0;
  auto flush = [&](size_t upto) {
    decode(block.substr(0, upto), enc, &text);
    for (const auto& l : lines_of(text)) line(l);
    block.erase(0, upto);
  };
  // Closing the pipe ends an expansion past the guard.
  while (*read < kMaxRead && (n = fread(buf, 1, sizeof buf, p)) > 0) {
    *read += n;
    block.append(buf, n);
    const size_t end = block.rfind('\n');
    if (end != std::string::npos) flush(end + 1);
  }
  if (*read < kMaxRead && !block.empty()) flush(block.size());
  pclose(p);
  return *read > 0;
}

// A word as codes; empty when a code lies outside the engine's range.
std::vector<UCOD> to_codes(const std::vector<uint32_t>& w) {
  std::vector<UCOD> c;
  for (uint32_t x : w) {
    if (x == 8217) x = 39;
    if (x >= static_cast<uint32_t>(kUcodRange)) return {};
    c.push_back(static_cast<UCOD>(x));
  }
  return c;
}

// The word of a dictionary line: up to a slash, tab or space.
std::vector<uint32_t> stem_of(const std::vector<uint32_t>& line) {
  std::vector<uint32_t> w;
  for (uint32_t c : line) {
    if (c == '/' || c == '\t' || c == ' ') break;
    w.push_back(c);
  }
  return w;
}

int usage() {
  std::fprintf(stderr, "usage: lexgen --out F --code C --language N [options] (--list F ENC | --hunspell DIC AFF ENC | --empty)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, report, code, list, list_enc, dic, aff, dic_enc;
  lexwriter::Options opt;
  bool empty = false, no_possessive = false;
  long expand_max = -1;  // letters an affix adds at most; -1: unmunch
  std::string extra;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--out") out = next();
    else if (a == "--report") report = next();
    else if (a == "--code") code = next();
    else if (a == "--language") opt.language = opt.lexicon_type = static_cast<uint16_t>(std::atoi(next().c_str()));
    else if (a == "--options") opt.search_options = static_cast<uint8_t>(std::strtoul(next().c_str(), nullptr, 0));
    else if (a == "--compound") opt.compound = 1;
    else if (a == "--script") {
      const std::string s = next();
      opt.cyrillic = s == "cyrillic";
      opt.greek = s == "greek";
    } else if (a == "--no-possessive") no_possessive = true;
    else if (a == "--list") { list = next(); list_enc = next(); }
    else if (a == "--hunspell") { dic = next(); aff = next(); dic_enc = next(); }
    else if (a == "--expand") expand_max = std::strtol(next().c_str(), nullptr, 10);
    else if (a == "--words") extra = next();
    else if (a == "--empty") empty = true;
    else return usage();
  }
  if (out.empty() || code.empty() || (list.empty() && dic.empty() && !empty)) return usage();

  std::vector<uint8_t> bytes;
  lexwriter::Report rep;
  size_t forms_read = 0, forms_kept = 0, bytes_read = 0;  // unmunch's forms (not stems)
  if (empty) {
    bytes = lexwriter::build_empty(opt);
    rep.bytes = static_cast<int32_t>(bytes.size());
  } else {
    std::vector<Entry> entries;
    if (!list.empty()) {
      std::string raw;
      std::vector<uint32_t> text;
      if (!read_all(list, &raw) || !decode(raw, list_enc, &text)) {
        std::fprintf(stderr, "lexgen: cannot read %s\n", list.c_str());
        return 1;
      }
      for (const auto& l : lines_of(text)) entries.push_back({to_codes(l), 0, entries.size()});
    } else if (expand_max >= 0) {
      std::string raw_dic, raw_aff;
      if (!read_all(dic, &raw_dic) || !read_all(aff, &raw_aff)) {
        std::fprintf(stderr, "lexgen: cannot read %s or %s\n", dic.c_str(), aff.c_str());
        return 1;
      }
      std::set<std::vector<UCOD>> stems;
      std::vector<std::vector<UCOD>> forms;
      const bool ok = affixes::expand(raw_dic, raw_aff, dic_enc, static_cast<size_t>(expand_max),
                                      [&](const std::vector<uint32_t>& w, bool stem) {
                                        std::vector<UCOD> c = to_codes(w);
                                        if (c.empty()) return;
                                        if (!stem) forms.push_back(std::move(c));
                                        else if (stems.insert(c).second) entries.push_back({std::move(c), 0, entries.size()});
                                      });
      if (!ok) {
        std::fprintf(stderr, "lexgen: unknown encoding %s\n", dic_enc.c_str());
        return 1;
      }
      // The forms rank with the stems, shorter words first: such a dictionary lists many
      // inflected forms as stems of their own (tr_TR), and the short words of both kinds fit
      // more of the language into each initial's trie than long stems before short forms.
      for (auto& f : forms)
        if (!stems.count(f)) entries.push_back({std::move(f), 0, entries.size()});
    } else {
      std::string raw;
      std::vector<uint32_t> text;
      if (!read_all(dic, &raw) || !decode(raw, dic_enc, &text)) {
        std::fprintf(stderr, "lexgen: cannot read %s\n", dic.c_str());
        return 1;
      }
      std::set<std::vector<UCOD>> stems;
      const auto dic_lines = lines_of(text);
      for (size_t i = 1; i < dic_lines.size(); ++i) {  // line 0: the word count
        std::vector<UCOD> w = to_codes(stem_of(dic_lines[i]));
        if (w.empty()) continue;
        stems.insert(w);
        entries.push_back({w, 0, entries.size()});
      }
      // Pass 1: distinct forms per first letter and length (from a hash of each form, with
      // the letter and length in its top bits); pass 2: the forms the budget keeps.
      auto form_of = [&](const std::vector<uint32_t>& l, std::vector<UCOD>* out) {
        *out = to_codes(stem_of(l));
        return !out->empty() && out->size() < kLengths && !stems.count(*out);
      };
      auto hash_of = [](const std::vector<UCOD>& f) {
        uint64_t h = 1469598103934665603ull;
        for (UCOD c : f) h = (h ^ c) * 1099511628211ull;
        return h;
      };
      std::vector<UCOD> w;
      std::vector<uint64_t> seen;
      size_t read = 0;
      if (stream_unmunch(dic, aff, dic_enc, &read, [&](const std::vector<uint32_t>& l) {
            if (form_of(l, &w))
              seen.push_back(uint64_t{lexwriter::fold_lower(w[0])} << 53 | uint64_t{w.size()} << 47 |
                             (hash_of(w) & ((uint64_t{1} << 47) - 1)));
          })) {
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        lexwriter::FormBudget budget(kForms);
        for (uint64_t k : seen) budget.count(static_cast<UCOD>(k >> 53), k >> 47 & 63);
        budget.settle();
        forms_read = budget.counted();
        std::vector<uint64_t>().swap(seen);
        std::unordered_set<uint64_t> offered;
        stream_unmunch(dic, aff, dic_enc, &read, [&](const std::vector<uint32_t>& l) {
          if (form_of(l, &w) && budget.admits(w) && offered.insert(hash_of(w)).second && budget.keep(w))
            entries.push_back({w, 1, entries.size()});
        });
      }
      bytes_read = read;
      for (const Entry& e : entries) forms_kept += e.group == 1;
      if (bytes_read >= kMaxRead) std::fprintf(stderr, "lexgen: %s: the expansion passed %zu bytes and was cut\n", code.c_str(), kMaxRead);
    }
    if (!extra.empty()) {
      std::vector<uint32_t> text;
      decode(extra, "UTF-8", &text);
      for (uint32_t& c : text)
        if (c == ',') c = '\n';
      for (const auto& l : lines_of(text)) entries.push_back({to_codes(l), 0, entries.size()});
    }
    if (no_possessive) {
      entries.erase(std::remove_if(entries.begin(), entries.end(),
                                   [](const Entry& e) {
                                     const auto& c = e.codes;
                                     return c.size() > 2 && c[c.size() - 2] == 39 && (c.back() == 's' || c.back() == 'S');
                                   }),
                    entries.end());
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.group != b.group) return a.group < b.group;
      if (a.codes.size() != b.codes.size()) return a.codes.size() < b.codes.size();
      return a.index < b.index;
    });
    std::vector<std::vector<UCOD>> words;
    words.reserve(entries.size());
    for (auto& e : entries)
      if (!e.codes.empty()) words.push_back(std::move(e.codes));
    bytes = lexwriter::build(words, opt, {}, &rep);
  }
  // Each process writes its own temporary file: builds sharing the data cache may run this at once.
  const std::string tmp = out + "." + std::to_string(getpid()) + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::fprintf(stderr, "lexgen: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "lexgen: cannot write %s\n", out.c_str());
    return 1;
  }
  char line[256];
  std::snprintf(line, sizeof line, "%s %d %d %d %d %d %d %d %d %zu %zu %zu\n", code.c_str(), rep.words_in,
                rep.words_kept, rep.words_pruned, rep.tries, rep.largest_trie, rep.pairs, rep.triples, rep.bytes,
                forms_read, forms_kept, bytes_read);
  std::fputs(line, stdout);
  if (!report.empty()) {
    std::ofstream r(report, std::ios::trunc);
    r << line;
  }
  return 0;
}
