// Text lexicon compiler (see lex_compile.h). The text is read once, in 1024-byte blocks
// as the format lays them out; the lines are parsed into element sets, and per first
// character: (1) the lines are inserted into a row tree keyed by element set, (2) the
// tree is made deterministic by merging, per code, the children whose sets hold that
// code (memoised on the set of merged rows, so every distinct continuation is built
// once), and equal nodes are shared, (3) the nodes are emitted depth first.
#include "engine/lexformat/lex_compile.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/lexformat/lex_dag.h"
#include "engine/lexformat/lex_load.h"

namespace {

using CodeSet = std::bitset<256>;  // bit 0: the element ends its line

struct Line {
  std::string bytes;
  bool last_block;  // completed in the block the file end closed
};

struct Text {
  std::vector<Line> lines;
  int32_t zero_blocks = 0;  // blocks ended by a zero byte
  bool too_long = false;
};

// Reads the text after the header: lines end at CR or LF, a zero byte ends its block
// (completing the pending line), the file end completes the last line. False when there
// is no text at all.
bool read_text(const LexEnv& env, int32_t h, Text* t) {
  std::string pending;
  std::vector<int32_t> block_of;  // block in which each line was completed
  int32_t blocks = 0;
  uint8_t block[kTextBlock];
  auto complete = [&]() {
    if (!pending.empty()) {
      t->lines.push_back({pending, false});
      block_of.push_back(blocks);
    }
    pending.clear();
  };
  for (;;) {
    const int32_t n = env.host->read(h, block, kTextBlock);
    if (n <= 0) break;
    ++blocks;
    bool ended = false;
    for (int32_t i = 0; i < n && !ended; ++i) {
      const uint8_t b = block[i];
      if (b == 0) {
        ended = true;
      } else if (b == '\r' || b == '\n') {
        complete();
      } else {
        if (pending.size() >= static_cast<size_t>(kTextMaxLine)) t->too_long = true;
        pending.push_back(static_cast<char>(b));
      }
    }
    if (ended) {
      ++t->zero_blocks;
      complete();
    }
    if (n < kTextBlock) break;
  }
  if (blocks == 0) return false;
  complete();
  ++t->zero_blocks;  // the end of the file counts as one
  for (size_t i = 0; i < t->lines.size(); ++i) t->lines[i].last_block = block_of[i] == blocks;
  return true;
}

// Parses one line into its element sets; false for a class without a closing ']'.
bool parse_line(const std::string& s, std::vector<CodeSet>* out) {
  out->clear();
  const size_t n = s.size();
  auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  size_t i = 0;
  while (i < n) {
    CodeSet set;
    if (at(i) == '[') {
      size_t close = i + 1;
      while (close < n && !(at(close) == ']' && at(close - 1) != '\\')) ++close;
      if (close >= n) return false;
      size_t k = i + 1;
      if (k < close && at(k) == '^') ++k;
      while (k < close) {
        uint8_t x = at(k);
        if (x == '\\' && k + 1 < close) x = at(++k);
        ++k;
        if (k + 1 < close && at(k) == '-') {
          uint8_t y = at(k + 1);
          if (y == '\\' && k + 2 < close) y = at(k + 2);
          for (int32_t c = x; c <= y; ++c) set.set(static_cast<size_t>(c));
          break;  // the class ends with its first range
        }
        set.set(x);
      }
      i = close + 1;
      if (set.none()) continue;
    } else if (at(i) == '\\') {
      if (i + 1 >= n) break;
      set.set(at(i + 1));
      i += 2;
    } else {
      set.set(at(i));
      ++i;
    }
    out->push_back(set);
  }
  if (!out->empty()) out->back().set(0);
  return true;
}

// The codes of a line's first element; empty for '\' followed by anything but - [ \ ].
CodeSet first_codes(const std::string& s, const std::vector<CodeSet>& elements) {
  if (elements.empty()) return CodeSet();
  if (s.size() >= 2 && s[0] == '\\' && !std::strchr("-[\\]", s[1])) return CodeSet();
  CodeSet f = elements[0];
  f.reset(0);
  return f;
}

struct Row {
  int32_t element;  // index into the set table; -1 for the root
  bool end = false;
  std::vector<int32_t> children;
};

int32_t node_words(size_t children) { return LexDag::node_words(children); }

// Makes the row tree deterministic: the node of code v for the merged rows r has, per
// code k of its rows' children, one child made from the children whose sets hold k.
class TrieBuilder {
 public:
  TrieBuilder(const std::vector<CodeSet>& sets, const std::vector<Row>& rows) : sets_(sets), rows_(rows) {}

  // The node id, or -1 when the trie grows past the index limit.
  int32_t expand(const std::vector<int32_t>& r, uint16_t v) {
    auto memo = memo_.find({v, r});
    if (memo != memo_.end()) return memo->second;
    LexDagNode node{v, 0, {}};
    CodeSet codes;
    for (int32_t x : r) {
      if (row(x).end) node.ends = lexfmt::kEnd;
      for (int32_t ch : row(x).children) codes |= set_of(ch);
    }
    for (size_t k = 1; k < 256; ++k) {
      if (!codes.test(k)) continue;
      std::vector<int32_t> merged;
      for (int32_t x : r)
        for (int32_t ch : row(x).children)
          if (set_of(ch).test(k)) merged.push_back(ch);
      const int32_t child = expand(merged, static_cast<uint16_t>(k));
      if (child < 0) return -1;
      node.children.push_back(child);
    }
    const int32_t id = dag_.intern(node);
    if (dag_.words() > lexfmt::kMaxNodeWords) return -1;
    memo_.emplace(std::make_pair(v, r), id);
    return id;
  }
  const LexDag& dag() const { return dag_; }

 private:
  const Row& row(int32_t x) const { return rows_[static_cast<size_t>(x)]; }
  const CodeSet& set_of(int32_t x) const { return sets_[static_cast<size_t>(row(x).element)]; }

  const std::vector<CodeSet>& sets_;
  const std::vector<Row>& rows_;
  LexDag dag_;
  std::map<std::pair<uint16_t, std::vector<int32_t>>, int32_t> memo_;
};

// Writes one trie into slot s under first character c. 0 or -1.
int32_t store_trie(const LexEnv& env, LexiconSlot& s, int32_t c, const std::vector<uint16_t>& words) {
  LexiconTrie* t = lex_new_trie(env, s, c);
  if (!t) return -1;
  const auto n = static_cast<int32_t>(words.size());
  const int32_t bytes = 2 * n + 4;
  int32_t result = 0;
  if (env.host->alloc(&t->node_cell, bytes) == bytes) {
    auto* w = static_cast<uint16_t*>(env.host->lock(&t->node_cell));
    std::copy(words.begin(), words.end(), w);
    w[n] = w[n + 1] = 0;
    env.host->unlock(&t->node_cell);
    t->node_count = t->spare_index = static_cast<uint16_t>(n);
    t->stored_size = static_cast<uint16_t>(n + 2);
    t->lexicon_type = 0;
  } else {
    t->node_cell = kEmptyCell;
    result = -1;
  }
  env.host->unlock(&s.trie_cells[c]);
  if (result < 0) {
    env.host->free(&s.trie_cells[c]);
    s.trie_cells[c] = kEmptyCell;
  }
  return result;
}

}  // namespace

int32_t lex_compile_text(const LexEnv& env, int32_t language, const char* name) {
  LexiconSet& lx = *env.lex;
  LexiconSlot& s = lx.slots[*env.lexicon_count];
  const int32_t h = name ? env.host->open(kLexiconChannel, 0, name) : 0;
  if (!h) {
    lex_err(kErrTextOpen);
    return -1;
  }
  uint8_t head[5];
  if (env.host->read(h, head, 5) != 5) {
    env.host->close(h);
    lex_err(kErrTextHeader);
    return -1;
  }
  if (head[0] != '%' && head[1] != '%') {
    env.host->close(h);
    lex_err(kErrTextMagic);
    return -1;
  }
  if (head[2] & 1) *env.search_options |= lexfmt::kOptSkipShortlist;
  const int32_t d = head[3] - '0';
  if (d & 1) *env.search_options |= lexfmt::kOptWildcard;
  if (d & 2) *env.search_options |= lexfmt::kOptChecked1;
  if (d & 4) *env.search_options |= lexfmt::kOptChecked2;
  s.compound = 0;
  s.lexicon_type = static_cast<uint16_t>(language);
  s.cyrillic = s.greek = 0;
  s.decoder = kDecodePlain;
  s.alternate_decoder = s.saved_decoder = kDecodeNone;

  Text text;
  const bool any = read_text(env, h, &text);
  env.host->close(h);
  if (!any) {
    lex_warn(kWarnTextEmpty);
    return 0;
  }
  // First pass: element sets, first characters.
  std::vector<CodeSet> sets;
  std::map<std::string, int32_t> set_ids;
  std::vector<std::vector<int32_t>> line_elements(text.lines.size());
  CodeSet firsts;
  std::vector<CodeSet> line_firsts(text.lines.size());
  std::vector<CodeSet> elements;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    if (text.too_long || !parse_line(text.lines[i].bytes, &elements)) {
      lex_err(kErrTextHeader);  // the line fails: a long line, or a class left open
      lex_err(kErrTextFirstPass);
      return -1;
    }
    line_firsts[i] = first_codes(text.lines[i].bytes, elements);
    firsts |= line_firsts[i];
    for (const CodeSet& e : elements) {
      const std::string key = e.to_string();
      auto it = set_ids.find(key);
      int32_t id;
      if (it == set_ids.end()) {
        id = static_cast<int32_t>(sets.size());
        sets.push_back(e);
        set_ids.emplace(key, id);
      } else {
        id = it->second;
      }
      line_elements[i].push_back(id);
    }
  }
  if (text.zero_blocks >= kTextMaxBlocks) {
    lex_err(kErrTextZeroBlocks);
    return -1;
  }
  for (int32_t c = 1; c < 256; ++c) {
    if (!firsts.test(static_cast<size_t>(c))) continue;
    std::vector<Row> rows(1);
    rows[0].element = -1;
    int32_t words = node_words(0);
    for (size_t i = 0; i < text.lines.size(); ++i) {
      if (!line_firsts[i].test(static_cast<size_t>(c))) continue;
      const std::vector<int32_t>& el = line_elements[i];
      const bool last = text.lines[i].last_block;
      if (words + 2 * static_cast<int32_t>(text.lines[i].bytes.size()) + 6 >= lexfmt::kIndexLimit) {
        lex_warn(kWarnTextLimit);
        if (!last) break;  // the trie is built from the lines inserted so far
        lex_err(kErrTextLineLast);
        lex_err(kErrTextLimitLast);
        lex_err(kErrTextSecondPass);
        lex_err(kErrTextTries);
        return -1;
      }
      int32_t at = 0;
      for (size_t k = 1; k < el.size(); ++k) {
        int32_t next = -1;
        for (int32_t ch : rows[static_cast<size_t>(at)].children)
          if (rows[static_cast<size_t>(ch)].element == el[k]) next = ch;
        if (next < 0) {
          if (rows[static_cast<size_t>(at)].children.size() >= static_cast<size_t>(kTextMaxChildren)) {
            lex_err(last ? kErrTextLineLast : kErrTextLineFull);
            lex_err(kErrTextSecondPass);
            lex_err(kErrTextTries);
            return -1;
          }
          next = static_cast<int32_t>(rows.size());
          const size_t before = rows[static_cast<size_t>(at)].children.size();
          words += node_words(0) + node_words(before + 1) - node_words(before);
          rows.push_back(Row{el[k], false, {}});
          rows[static_cast<size_t>(at)].children.push_back(next);
        }
        at = next;
      }
      rows[static_cast<size_t>(at)].end = true;
    }
    TrieBuilder b(sets, rows);
    const int32_t root = b.expand({0}, static_cast<uint16_t>(c));
    if (root < 0) {
      lex_err(kErrTextExpand);
      lex_err(kErrTextTries);
      return -1;
    }
    if (store_trie(env, s, c, b.dag().emit(root)) != 0) {
      lex_err(kErrTextTries);
      return -1;
    }
  }
  return 0;
}
