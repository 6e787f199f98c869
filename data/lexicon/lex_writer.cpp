// Lexicon file writer (see lex_writer.h). Tries are built from sorted keys with
// incremental minimisation: the nodes of the previous key below the common prefix are
// final once the next key diverges, so they are interned at that moment and equal
// suffixes are shared as they appear.
#include "data/lexicon/lex_writer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/lexformat/lex_cipher.h"
#include "engine/lexformat/lex_dag.h"
#include "engine/lexformat/lex_format.h"

namespace lexwriter {
namespace {

constexpr UCOD kApostrophe = 39;
constexpr UCOD kHyphen = 45;
constexpr int32_t kMaxTableEntries = 65535;  // pair and triple counts are u16

// The high byte goes first, the opposite of le_bytes, which serves for comparing and not for
// output. Bits above the low 16 are dropped, so 65536 would come out as 0.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Scales a count to 1..255 by its logarithm against the largest count.
uint8_t scale(int64_t f, int64_t fmax) {
  // Zero is kept apart from the scaled range, so a pair that never starts a word stays
  // distinguishable from a rare one. With fmax 1000, a count of 1 gives r of about 0.100 and the
  // byte 26, and a count of 1000 gives 255. fmax must be at least 1, or the divisor would be
  // log1p(0) = 0; the callers start their maxima at 1.
  if (f <= 0) return 0;
  const double r = std::log1p(static_cast<double>(f)) / std::log1p(static_cast<double>(fmax));
  return static_cast<uint8_t>(1 + static_cast<int32_t>(254.0 * r));
}

// Little-endian memory bytes of a code sequence, the order the engine's binary searches use.
std::vector<uint8_t> le_bytes(const UCOD* c, size_t n) {
  // Comparing these vectors differs from comparing the codes: 256 becomes 00 01 and sorts before
  // 1, which becomes 01 00.
  std::vector<uint8_t> b;
  for (size_t i = 0; i < n; ++i) {
    b.push_back(static_cast<uint8_t>(c[i] & 0xFF));
    b.push_back(static_cast<uint8_t>(c[i] >> 8));
  }
  return b;
}

// The code string of a word as stored, or empty when the word cannot be stored.
std::vector<UCOD> normalise(const std::vector<UCOD>& w, int32_t max_word) {
  std::vector<UCOD> out;
  if (w.empty() || static_cast<int32_t>(w.size()) > max_word) return out;
  for (size_t i = 0; i < w.size(); ++i) {
    UCOD c = w[i];
    // This has to come before the letter test, since is_letter refuses both 8217 and 700 and the
    // whole word would be dropped.
    if (c == 8217 || c == 700) c = kApostrophe;  // typographic and modifier apostrophes
    // A hyphen counts as inner when a code stands on both sides, so "a-b" passes while "-ab" and
    // "ab-" are refused. An apostrophe may stand anywhere, even first.
    const bool inner = i > 0 && i + 1 < w.size();
    if (!(is_letter(c) || c == kApostrophe || (c == kHyphen && inner))) return {};
    out.push_back(c);
  }
  return out;
}

using Key = std::pair<const std::vector<UCOD>*, uint16_t>;

// Node words of the trie of `keys` (sorted, distinct, one first code); the node array
// into *out when asked.
int32_t dag_words(const std::vector<Key>& keys, std::vector<uint16_t>* out) {
  struct Open {
    UCOD code;
    uint16_t ends;
    std::vector<int32_t> children;
  };
  // path holds the still open nodes of the current key, from the root at index 0 down to its last
  // code. The root is made from the first key, so keys must not be empty, and the comparison below
  // can start at position 1.
  LexDag dag;
  std::vector<Open> path;
  path.push_back({(*keys.front().first)[0], 0, {}});
  auto close_to = [&](size_t depth) {
    // Nodes are closed from the deepest up, because interning a node needs the finished ids of its
    // children. After the pop, path.back() is the parent, so depth must be at least 1 to leave the
    // root open.
    while (path.size() > depth) {
      Open o = std::move(path.back());
      path.pop_back();
      const int32_t id = dag.intern({o.code, o.ends, std::move(o.children)});
      path.back().children.push_back(id);
    }
  };
  for (const auto& k : keys) {
    const std::vector<UCOD>& w = *k.first;
    size_t p = 1;
    while (p < path.size() && p < w.size() && path[p].code == w[p]) ++p;
    // After "baked", the key "baker" shares four codes: the node for "d" is interned under "e",
    // then "r" is opened. Sorted input guarantees that no later key returns to a closed node;
    // unsorted keys would give one parent two children with the same code.
    close_to(p);
    for (size_t i = p; i < w.size(); ++i) path.push_back({w[i], 0, {}});
    // The last open node is the end of this key. For a key of one code that is the root, and for
    // "bake" followed by "baked" it is an inner node that stays open for the longer word.
    path.back().ends |= k.second;
  }
  close_to(1);
  const int32_t root = dag.intern({path[0].code, path[0].ends, std::move(path[0].children)});
  // Sizing calls pass null and get the size without laying out the array, which build relies on
  // while it searches for the number of words that fit.
  if (out) *out = dag.emit(root);
  return dag.words();
}

void write_header(std::vector<uint8_t>& f, const Options& opt, int32_t words, int32_t tries) {
  put16(f, opt.language);
  // The word count takes four bytes and the trie count two, both high byte first. They have to be
  // final here, as nothing goes back to patch the header.
  const uint8_t head[lexfmt::kHeaderSize] = {'Y', 'T', 'R', 1,
                                              static_cast<uint8_t>(words >> 24), static_cast<uint8_t>(words >> 16),
                                              static_cast<uint8_t>(words >> 8), static_cast<uint8_t>(words),
                                              static_cast<uint8_t>(tries >> 8), static_cast<uint8_t>(tries),
                                              0, 0, 0, 0, opt.search_options, opt.compound};
  f.insert(f.end(), head, head + lexfmt::kHeaderSize);
  put16(f, opt.lexicon_type);
  f.push_back(opt.cyrillic);
  f.push_back(opt.greek);
}

// Code table: codes below 256 to themselves (others to 0), then the 256 codes back.
void write_code_table(std::vector<uint8_t>& f) {
  for (int32_t c = 0; c < lexfmt::kFirstCodes; ++c) f.push_back(static_cast<uint8_t>(c < 256 ? c : 0));
  for (int32_t b = 0; b < 256; ++b) put16(f, static_cast<uint32_t>(b));
}

// The words are laid out high byte first before enciphering, and the cipher is given the number of
// 16-bit units, not of bytes. Its state starts afresh on each call, so one block does not depend
// on the blocks before it.
void encipher_units(std::vector<uint8_t>& f, const std::vector<uint16_t>& units) {
  std::vector<uint8_t> bytes;
  for (uint16_t u : units) put16(bytes, u);
  LexCipher c{};
  lex_cipher_start(&c);
  lex_encipher(&c, bytes.data(), static_cast<int32_t>(units.size()));
  f.insert(f.end(), bytes.begin(), bytes.end());
}

// One distinct lower-case key with the end bits merged from all its spellings. Vectors of these
// stay in order of preference.
struct Keyed {
  std::vector<UCOD> key;
  uint16_t ends;
  int32_t rank;
};

// Counts run over distinct keys, not over word frequency, and include words pruned from the tries.
// In "abab" the pair a, b counts twice anywhere and once at a word start; a word of one code adds
// nothing.
void write_pairs(std::vector<uint8_t>& f, const std::vector<Keyed>& words, Report* r) {
  std::map<std::pair<UCOD, UCOD>, std::pair<int64_t, int64_t>> count;  // anywhere, at a word start
  for (const Keyed& w : words)
    for (size_t i = 0; i + 1 < w.key.size(); ++i) {
      auto& c = count[{w.key[i], w.key[i + 1]}];
      ++c.first;
      if (i == 0) ++c.second;
    }
  std::vector<std::pair<std::pair<UCOD, UCOD>, std::pair<int64_t, int64_t>>> rows(count.begin(), count.end());
  if (rows.size() > static_cast<size_t>(kMaxTableEntries)) {
    // When the table overflows, the rarest pairs go. The stable sort leaves equal counts in the
    // code order of the map, so the same list gives the same cut.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    rows.resize(kMaxTableEntries);
  }
  int64_t max1 = 1, max2 = 1;
  for (const auto& x : rows) {
    max1 = std::max(max1, x.second.first);
    max2 = std::max(max2, x.second.second);
  }
  // The order by frequency served just for the cut; the stored rows must follow the byte order
  // that the engine searches by.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    const UCOD ka[2] = {a.first.first, a.first.second}, kb[2] = {b.first.first, b.first.second};
    return le_bytes(ka, 2) < le_bytes(kb, 2);
  });
  put16(f, static_cast<uint32_t>(rows.size()));
  for (const auto& x : rows) {
    put16(f, x.first.first);
    put16(f, x.first.second);
    f.push_back(scale(x.second.first, max1));
    f.push_back(scale(x.second.second, max2));
  }
  if (r) r->pairs = static_cast<int32_t>(rows.size());
}

void write_triples(std::vector<uint8_t>& f, const std::vector<Keyed>& words, Report* r) {
  std::map<std::vector<UCOD>, int64_t> count;
  for (const Keyed& w : words) {
    const std::vector<UCOD>& k = w.key;
    // A word of two codes has no triple of its own, so it is entered with 0 as third code; longer
    // words add one triple for each window of three.
    if (k.size() == 2) ++count[{k[0], k[1], 0}];
    for (size_t i = 0; i + 2 < k.size(); ++i) ++count[{k[i], k[i + 1], k[i + 2]}];
  }
  std::vector<std::pair<std::vector<UCOD>, int64_t>> rows(count.begin(), count.end());
  // Leaving the buffer untouched tells build that there is no triple section to announce.
  if (rows.empty()) return;
  if (rows.size() > static_cast<size_t>(kMaxTableEntries)) {
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    rows.resize(kMaxTableEntries);
  }
  int64_t fmax = 1;
  for (const auto& x : rows) fmax = std::max(fmax, x.second);
  auto bucket = [](const std::vector<UCOD>& k) { return lexfmt::triple_bucket(k[0], k[1], k[2]); };
  // Sorting by bucket first makes each bucket one unbroken run of rows, so a start and a size
  // describe it. Within the run the byte order allows a binary search.
  std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    const int32_t ba = bucket(a.first), bb = bucket(b.first);
    if (ba != bb) return ba < bb;
    return le_bytes(a.first.data(), 3) < le_bytes(b.first.data(), 3);
  });
  f.push_back(lexfmt::kNgramTag);
  put16(f, static_cast<uint32_t>(rows.size()));
  f.push_back(static_cast<uint8_t>(lexfmt::kTripleRecordSize));
  put16(f, static_cast<uint32_t>(lexfmt::kMinBuckets));
  std::vector<uint16_t> sizes(lexfmt::kMinBuckets, 0), starts(lexfmt::kMinBuckets, 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& x = rows[i];
    put16(f, x.first[0]);
    put16(f, x.first[1]);
    put16(f, x.first[2]);
    f.push_back(scale(x.second, fmax));
    for (int32_t b = 0; b < 4; ++b) f.push_back(0);  // the mask: unused
    const int32_t b = bucket(x.first);
    // The first row to reach a bucket finds its size at 0 and fixes the start; later rows just
    // raise the size. An empty bucket keeps size 0 and start 0. The cap on rows keeps both numbers
    // within 16 bits.
    if (sizes[static_cast<size_t>(b)]++ == 0) starts[static_cast<size_t>(b)] = static_cast<uint16_t>(i);
  }
  for (uint16_t s : sizes) put16(f, s);
  for (uint16_t s : starts) put16(f, s);
  f.push_back(lexfmt::kNgramEnd);
  if (r) r->triples = static_cast<int32_t>(rows.size());
}

void write_scores(std::vector<uint8_t>& f, std::vector<WordScore> scores) {
  std::vector<std::vector<uint16_t>> recs;
  for (const WordScore& s : scores) {
    // Records have a fixed length: a shorter word is padded with zeros, codes past kWordScoreCodes
    // are cut off, and the score sits right after the code field.
    std::vector<uint16_t> rec(lexfmt::kWordScoreUnits, 0);
    for (size_t i = 0; i < s.word.size() && i < static_cast<size_t>(lexfmt::kWordScoreCodes); ++i) rec[i] = fold_lower(s.word[i]);
    rec[lexfmt::kWordScoreCodes] = s.score;
    recs.push_back(rec);
  }
  // The comparison covers the code field and leaves out the score, so records with equal words
  // come in no defined order.
  std::sort(recs.begin(), recs.end(), [](const auto& a, const auto& b) {
    return le_bytes(a.data(), lexfmt::kWordScoreCodes) < le_bytes(b.data(), lexfmt::kWordScoreCodes);
  });
  std::vector<uint16_t> units;
  for (const auto& r : recs) units.insert(units.end(), r.begin(), r.end());
  f.push_back(lexfmt::kWordScoreTag);
  put16(f, static_cast<uint32_t>(units.size()));
  put16(f, 0);
  encipher_units(f, units);
}

}  // namespace

UCOD fold_lower(UCOD c) {
  if (c >= 'A' && c <= 'Z') return static_cast<UCOD>(c + 32);
  if (c >= 192 && c <= 222 && c != 215) return static_cast<UCOD>(c + 32);
  // This test must precede the parity rules: 304 is even and lies in 256..311, so it would
  // otherwise become 305, the dotless i.
  if (c == 304) return 'i';
  if (c == 376) return 255;
  // In these blocks capital and small letter are neighbours, but which of them is even changes
  // from range to range: 256 pairs with 257, while 321 pairs with 322. The gaps matter too, as 312
  // and 329 have no capital just before them.
  const bool even = (c & 1) == 0;
  if ((c >= 256 && c <= 311 && even) || (c >= 313 && c <= 328 && !even) || (c >= 330 && c <= 375 && even) ||
      (c >= 377 && c <= 382 && !even) || (c >= 461 && c <= 476 && !even) || (c >= 478 && c <= 495 && even) ||
      (c >= 504 && c <= 543 && even) || (c >= 546 && c <= 563 && even))
    return static_cast<UCOD>(c + 1);
  if (c == 902) return 940;
  if (c >= 904 && c <= 906) return static_cast<UCOD>(c + 37);
  if (c == 908) return 972;
  if (c == 910 || c == 911) return static_cast<UCOD>(c + 63);
  if (c >= 913 && c <= 939 && c != 930) return static_cast<UCOD>(c + 32);
  if (c >= 984 && c <= 1007 && even) return static_cast<UCOD>(c + 1);
  if (c >= 1024 && c <= 1039) return static_cast<UCOD>(c + 80);
  if (c >= 1040 && c <= 1071) return static_cast<UCOD>(c + 32);
  if ((c >= 1120 && c <= 1153 && even) || (c >= 1162 && c <= 1215 && even) || (c >= 1232 && c <= 1279 && even))
    return static_cast<UCOD>(c + 1);
  if (c == 1216) return 1231;
  if (c >= 1217 && c <= 1230 && !even) return static_cast<UCOD>(c + 1);
  return c;
}

bool is_letter(UCOD c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 170 || c == 181 || c == 186) return true;
  // 215 and 247 are the multiplication and division signs in the middle of the Latin letters. The
  // exclusions in the Greek range below are likewise punctuation, a symbol and unassigned codes.
  if (c >= 192 && c <= 255) return c != 215 && c != 247;
  if (c >= 256 && c <= 687) return true;
  if (c >= 902 && c <= 1023) return c != 903 && c != 907 && c != 909 && c != 930 && c != 1014;
  if (c >= 1024 && c <= 1153) return true;
  return c >= 1162 && c < kUcodRange;
}

std::vector<uint16_t> trie_words(std::vector<std::pair<std::vector<UCOD>, uint16_t>> keys) {
  std::vector<uint16_t> out;
  // The argument is a copy, so it can be sorted here. Sorting must come before the pointers are
  // taken, because k refers into keys and must see its final order.
  std::sort(keys.begin(), keys.end());
  std::vector<Key> k;
  for (const auto& x : keys) k.push_back({&x.first, x.second});
  if (!k.empty()) dag_words(k, &out);
  return out;
}

// Follows the same layout as build: header, a pair count of 0, code table and a bitmap with no bit
// set. No section byte follows, just as in build when there are neither scores nor triples.
std::vector<uint8_t> build_empty(const Options& opt) {
  std::vector<uint8_t> f;
  write_header(f, opt, 0, 0);
  put16(f, 0);
  write_code_table(f);
  f.insert(f.end(), lexfmt::kBitmapSize, 0);
  return f;
}

std::vector<uint8_t> build(const std::vector<std::vector<UCOD>>& words, const Options& opt,
                           const std::vector<WordScore>& scores, Report* report) {
  Report rep;
  // Distinct lower-case keys in order of preference, with their end bits.
  std::map<std::vector<UCOD>, size_t> seen;
  std::vector<Keyed> keyed;
  for (const auto& w : words) {
    std::vector<UCOD> codes = normalise(w, opt.max_word);
    if (codes.empty()) continue;
    // The first code alone decides, and the key loses all other capitals: "iPhone" becomes
    // "iphone" with the ordinary end bit.
    const bool capital = fold_lower(codes[0]) != codes[0];
    std::vector<UCOD> key(codes.size());
    std::transform(codes.begin(), codes.end(), key.begin(), fold_lower);
    const uint16_t ends = capital ? lexfmt::kEndCapital : lexfmt::kEnd;
    auto it = seen.find(key);
    if (it == seen.end()) {
      seen.emplace(key, keyed.size());
      keyed.push_back({key, ends, static_cast<int32_t>(keyed.size())});
    } else {
      // A repeated key keeps the place of its first spelling and gains just the end bit. "Polish"
      // followed by "polish" is one entry at the position of "Polish".
      keyed[it->second].ends |= ends;
    }
  }
  // This waits until all spellings are merged, since a lower-case form may come after the capital
  // one.
  for (Keyed& k : keyed)
    if (k.ends & lexfmt::kEnd) k.ends = lexfmt::kEnd;  // a lower-case form: any case ends here
  rep.words_in = static_cast<int32_t>(keyed.size());

  std::vector<std::vector<const Keyed*>> by_first(lexfmt::kFirstCodes);
  // The lists point into keyed, which must not grow or be reordered from here on.
  for (const Keyed& k : keyed) by_first[k.key[0]].push_back(&k);
  std::vector<std::vector<uint16_t>> tries(lexfmt::kFirstCodes);
  for (int32_t c = 0; c < lexfmt::kFirstCodes; ++c) {
    const auto& list = by_first[static_cast<size_t>(c)];  // in order of preference
    if (list.empty()) continue;
    // Positions in preference order, visited in key order.
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list[a]->key < list[b]->key; });
    // Gives the n most preferred keys, already in the key order that dag_words needs. Filtering
    // the sorted positions by i < n avoids a new sort for each guess.
    auto keys_of = [&](size_t n) {
      std::vector<Key> keys;
      for (size_t i : order)
        if (i < n) keys.push_back({&list[i]->key, list[i]->ends});
      return keys;
    };
    // The largest k whose trie fits, or within 0.2% below it: bracketed [lo fits, hi does
    // not], the next guess interpolated between the two sizes.
    size_t keep = list.size();
    int32_t size_hi = dag_words(keys_of(keep), nullptr);
    if (size_hi > lexfmt::kMaxNodeWords) {
      size_t lo = 1, hi = keep;
      int32_t size_lo = dag_words(keys_of(1), nullptr);
      // The gap allowed at the end is hi / 500 rounded down: 10 words at hi = 5000, and a gap of 1
      // when hi is below 1000. size_hi stays above the limit and size_lo within it, so the
      // division below has a positive divisor.
      while (hi - lo > 1 && hi - lo > hi / 500) {
        const double f = static_cast<double>(lexfmt::kMaxNodeWords - size_lo) / (size_hi - size_lo);
        size_t mid = lo + static_cast<size_t>(f * static_cast<double>(hi - lo));
        const size_t step = (hi - lo) / 16;  // every guess shrinks the bracket by 1/16 at least
        // With lo = 1 and hi = 9000 the step is 562, so the guess is held within 563..8438. The
        // minimum step of 1 keeps mid strictly between the ends, so the loop ends even when the
        // interpolation lands on one of them.
        mid = std::min(std::max(mid, lo + std::max<size_t>(step, 1)), hi - std::max<size_t>(step, 1));
        const int32_t s = dag_words(keys_of(mid), nullptr);
        if (s <= lexfmt::kMaxNodeWords) {
          lo = mid;
          size_lo = s;
        } else {
          hi = mid;
          size_hi = s;
        }
      }
      // lo is the last count measured to fit. Taking hi or an untested number between them could
      // overrun the node limit.
      keep = lo;
      rep.pruned_initials.push_back(static_cast<UCOD>(c));
    }
    dag_words(keys_of(keep), &tries[static_cast<size_t>(c)]);
    // Each key belongs to one first code, so over the loop kept and pruned words add up to
    // words_in.
    rep.words_kept += static_cast<int32_t>(keep);
    rep.words_pruned += static_cast<int32_t>(list.size() - keep);
    rep.largest_trie = std::max(rep.largest_trie, static_cast<int32_t>(tries[static_cast<size_t>(c)].size()));
    ++rep.tries;
  }

  std::vector<uint8_t> f;
  // Written after the tries are built because it carries the number of words kept and of tries.
  write_header(f, opt, rep.words_kept, rep.tries);
  if (opt.pairs) write_pairs(f, keyed, &rep);
  else put16(f, 0);
  write_code_table(f);
  uint8_t bitmap[lexfmt::kBitmapSize] = {};
  // The code picks byte c / 8 and bit c % 8: 'q' is 113, so bit 1 of byte 14. The tries follow in
  // ascending code order without naming their first code, so bitmap and tries must use the same
  // order.
  for (int32_t c = 0; c < lexfmt::kFirstCodes; ++c)
    if (!tries[static_cast<size_t>(c)].empty()) bitmap[c >> 3] = static_cast<uint8_t>(bitmap[c >> 3] | 1 << (c & 7));
  f.insert(f.end(), bitmap, bitmap + lexfmt::kBitmapSize);
  for (const auto& t : tries) {
    if (t.empty()) continue;
    put16(f, static_cast<uint32_t>(t.size()));
    // The second length is two above the first, though just t.size() words follow.
    put16(f, static_cast<uint32_t>(t.size() + 2));
    encipher_units(f, t);
  }
  // Triples go to a buffer of their own because the section byte, which comes before them, depends
  // on whether there were any. Scores precede triples in the file, and with neither the section
  // byte is left out too.
  std::vector<uint8_t> triples;
  if (opt.triples) write_triples(triples, keyed, &rep);
  uint8_t sections = 0;
  if (!scores.empty()) sections |= lexfmt::kHasWordScores;
  if (!triples.empty()) sections |= lexfmt::kHasNgrams;
  if (sections) {
    f.push_back(sections);
    if (!scores.empty()) write_scores(f, scores);
    f.insert(f.end(), triples.begin(), triples.end());
  }
  rep.bytes = static_cast<int32_t>(f.size());
  if (report) *report = rep;
  return f;
}

void FormBudget::count(UCOD initial, size_t length) {
  // initial may be in either case, but its lower-case form must be below kUcodRange, the size of
  // letters_. The table grows to the longest length seen, indexed by the length itself.
  auto& n = letters_[fold_lower(initial)].per_length;
  if (n.size() <= length) n.resize(length + 1);
  ++n[length];
  ++counted_;
}

void FormBudget::settle() {
  for (Letter& l : letters_) {
    size_t total = 0;
    // Starting again from zero lets settle() be repeated after more counting, though it also gives
    // back whatever keep() has taken.
    l.whole = 0;
    while (l.whole + 1 < l.per_length.size() && total + l.per_length[l.whole + 1] <= budget_) total += l.per_length[++l.whole];
    // With a budget of 4 and counts of 3 forms of two letters and 2 of three, whole stops at 2
    // because 3 + 2 exceeds 4, and rest is 1. total never passes the budget, so the subtraction
    // cannot wrap.
    l.rest = budget_ - total;
  }
}

bool FormBudget::admits(const std::vector<UCOD>& form) const {
  if (form.empty()) return false;
  const Letter& l = letters_[fold_lower(form[0])];
  // Before settle() both whole and rest are 0, so no form is admitted.
  return form.size() <= l.whole || (form.size() == l.whole + 1 && l.rest > 0);
}

bool FormBudget::keep(const std::vector<UCOD>& form) {
  if (!admits(form)) return false;
  Letter& l = letters_[fold_lower(form[0])];
  // Forms up to whole were paid for in settle(), so just the next length uses up rest. Offering
  // the same form of that length twice would take two places.
  if (form.size() > l.whole) --l.rest;
  return true;
}

}  // namespace lexwriter
