// In-memory channel 25 and a lexicon fixture for tests (see lex_testing.h).
#include "engine/lexformat/lex_testing.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/testing/moving_allocator.h"

namespace lextest {
namespace {

std::map<std::string, std::vector<uint8_t>>& files() {
  static std::map<std::string, std::vector<uint8_t>> f;
  return f;
}
const std::vector<uint8_t>* g_open = nullptr;
int32_t g_pos = 0;
constexpr int32_t kHandle = 25;

int32_t ZEL_CALL open_file(int32_t channel, int32_t mode, const char* name) {
  if (channel != kLexiconChannel || mode != 0 || !name || g_open) return 0;
  auto it = files().find(name);
  if (it == files().end()) return 0;
  g_open = &it->second;
  g_pos = 0;
  return kHandle;
}
int32_t ZEL_CALL close_file(int32_t h) {
  if (h != kHandle || !g_open) return -1;
  g_open = nullptr;
  return 0;
}
int32_t ZEL_CALL read_file(int32_t h, void* buf, int32_t n) {
  if (h != kHandle || !g_open || n < 0) return -1;
  const auto size = static_cast<int32_t>(g_open->size());
  const int32_t k = std::min(n, size - g_pos);
  if (k > 0) std::memcpy(buf, g_open->data() + g_pos, static_cast<size_t>(k));
  g_pos += std::max(k, 0);
  return std::max(k, 0);
}
int32_t ZEL_CALL seek_file(int32_t h, int32_t offset, int32_t whence) {
  if (h != kHandle || !g_open) return -1;
  const auto size = static_cast<int32_t>(g_open->size());
  const int32_t base = whence == 0 ? 0 : whence == 1 ? g_pos : size;
  if (base + offset < 0) return -1;
  g_pos = base + offset;
  return g_pos;
}

int32_t ZEL_CALL c_alloc(MemCell* c, int32_t n) { return zeltest::MovingAllocator::table()->alloc(c, n); }
void* ZEL_CALL c_lock(MemCell* c) { return zeltest::MovingAllocator::table()->lock(c); }
int32_t ZEL_CALL c_unlock(MemCell* c) { return zeltest::MovingAllocator::table()->unlock(c); }
int32_t ZEL_CALL c_free(MemCell* c) { return zeltest::MovingAllocator::table()->free(c); }
int32_t ZEL_CALL c_realloc(MemCell* c, int32_t n) { return zeltest::MovingAllocator::table()->realloc(c, n); }

const LexHost kHost = {open_file, close_file, read_file, seek_file, c_alloc, c_lock, c_unlock, c_free, c_realloc};

}  // namespace

const LexHost* host() { return &kHost; }
void put_file(const std::string& name, const std::vector<uint8_t>& bytes) { files()[name] = bytes; }
void clear_files() {
  files().clear();
  g_open = nullptr;
}
int32_t open_count() { return g_open ? 1 : 0; }

Fixture::Fixture() : lex(new LexiconSet()) {
  for (int32_t i = 0; i < 512; ++i) std::memcpy(codes[i], "nop", 4);
  std::memcpy(codes[1], "eng", 4);
  std::memcpy(codes[2], "grm", 4);
  std::memcpy(codes[17], "grk", 4);
  std::memcpy(codes[32], "rus", 4);
}
Fixture::~Fixture() { delete lex; }

int32_t find_word(const LexiconSlot& slot, const std::vector<uint16_t>& word, uint16_t* ends) {
  if (word.empty() || word[0] >= lexfmt::kFirstCodes) return 0;
  const LexiconTrie* t = slot.tries[word[0]];
  if (!t || !t->nodes) return 0;
  const uint16_t* n = t->nodes;
  int32_t at = 0;
  for (size_t i = 1; i < word.size(); ++i) {
    const int32_t count = (n[at] & lexfmt::kCountMask) >> lexfmt::kCountShift;
    int32_t next = -1;
    for (int32_t k = at + 1; count ? k <= at + count : n[k] != 0; ++k)
      if ((n[n[k]] & lexfmt::kCodeMask) == word[i]) next = n[k];
    if (next < 0) return 0;
    at = next;
  }
  *ends = n[at] & (lexfmt::kEnd | lexfmt::kEndCapital);
  return *ends ? 1 : 0;
}

}  // namespace lextest
