// Test host of the decision stage (see dec_testing.h).
#include "engine/decision/dec_testing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/testing/moving_allocator.h"

namespace dectest {

namespace {

// Serves the decision stage's host calls out of memory through one DecisionIo table of file,
// control-data and cell functions. The bytes come from the process-wide Host, and g_open holds the
// open handles, whose entries point into the Host's file map. Constructing a Store resets this
// shared state, builds the table and creates the decision store, so a second Store replaces the
// data the first one serves. open_run then loads a language, activates it and locks its state, and
// close_run undoes those steps in reverse.
struct OpenFile {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};
std::vector<OpenFile> g_open;

int32_t ZEL_CALL open_file(int32_t channel, int32_t, const char* name) {
  if (channel != 25 || !name) return 0;
  host().opened.push_back(name);
  const auto it = host().files.find(name);
  if (it == host().files.end()) return 0;
  g_open.push_back({&it->second, 0});
  // The handle is the slot index plus one, so the first open gives 1 and 0 stays free to mean
  // failure.
  return static_cast<int32_t>(g_open.size());
}

OpenFile* file_of(int32_t h) {
  // A closed slot stays in the list with null bytes, so an old handle is refused and later handles
  // keep their numbers.
  if (h < 1 || h > static_cast<int32_t>(g_open.size()) || !g_open[h - 1].bytes) return nullptr;
  return &g_open[h - 1];
}

int32_t ZEL_CALL close_file(int32_t h) {
  OpenFile* f = file_of(h);
  if (!f) return -1;
  f->bytes = nullptr;
  return 0;
}

int32_t ZEL_CALL read_file(int32_t h, void* buf, int32_t n) {
  OpenFile* f = file_of(h);
  if (!f || n < 0) return -1;
  // Reads and seeks keep pos within the size, so the subtraction cannot wrap. With 10 bytes and
  // pos 8, a request for 5 copies 2 and the next one returns 0.
  const size_t k = std::min(static_cast<size_t>(n), f->bytes->size() - f->pos);
  if (k) std::memcpy(buf, f->bytes->data() + f->pos, k);
  f->pos += k;
  return static_cast<int32_t>(k);
}

int32_t ZEL_CALL seek_file(int32_t h, int32_t offset, int32_t whence) {
  OpenFile* f = file_of(h);
  if (!f || whence != 0 || offset < 0 || static_cast<size_t>(offset) > f->bytes->size()) return -1;
  f->pos = static_cast<size_t>(offset);
  return 0;
}

int32_t ZEL_CALL read_ctl(void* buf, int32_t offset, int32_t length, int32_t flag) {
  const std::vector<uint8_t>& d = host().data;
  if (!buf || flag != 0 || offset < 0 || length < 0) return -1;
  // Unlike read_file, a range that runs past the end fails as a whole instead of being shortened.
  if (static_cast<size_t>(offset) + static_cast<size_t>(length) > d.size()) return -1;
  if (length) std::memcpy(buf, d.data() + offset, static_cast<size_t>(length));
  return length;
}

void put16(std::vector<uint8_t>& v, int32_t x) {
  v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
  v.push_back(static_cast<uint8_t>(x & 0xFF));
}

}  // namespace

Host& host() {
  static Host h;
  return h;
}

void reset(const std::vector<uint8_t>& data) {
  host() = Host();
  host().data = data;
  // The entries point at file vectors that the host assignment above has destroyed, so they must
  // go too.
  g_open.clear();
  zeltest::MovingAllocator::reset();
}

DecisionIo io_table() {
  const AllocatorTable* a = zeltest::MovingAllocator::table();
  DecisionIo io;
  std::memset(&io, 0, sizeof io);
  io.open = open_file;
  io.close = close_file;
  io.cell_alloc = a->alloc;
  io.cell_lock = a->lock;
  io.cell_unlock = a->unlock;
  io.cell_free = a->free;
  io.cell_realloc = a->realloc;
  io.cell_realloc2 = a->realloc;
  io.cell_lock2 = a->lock;
  io.cell_unlock2 = a->unlock;
  io.cell_free2 = a->free;
  io.cell_realloc3 = a->realloc;
  io.read_decision_ctl = read_ctl;
  io.read = read_file;
  io.seek = seek_file;
  return io;
}

const std::vector<uint8_t>& generated_data() {
  static std::vector<uint8_t> d = [] {
    std::vector<uint8_t> out;
#if defined(GLYPHORA_DECISION_CTL)
    if (FILE* f = std::fopen(GLYPHORA_DECISION_CTL, "rb")) {
      out.resize(40000);
      // Trims the buffer to the bytes really read; anything beyond 40000 bytes is not loaded.
      out.resize(std::fread(out.data(), 1, out.size(), f));
      std::fclose(f);
    }
#endif
    return out;
  }();
  return d;
}

std::vector<uint8_t> lexicon_head(int32_t language, const std::vector<LexiconPair>& pairs) {
  std::vector<uint8_t> v;
  put16(v, language);
  v.insert(v.end(), 16, 0);
  put16(v, language);
  v.push_back(0);
  v.push_back(0);
  // The head is 24 bytes up to and including this count and each pair adds 6, so two pairs give 36
  // bytes.
  put16(v, static_cast<int32_t>(pairs.size()));
  for (const LexiconPair& p : pairs) {
    put16(v, p.first);
    put16(v, p.second);
    v.push_back(p.score1);
    v.push_back(p.score2);
  }
  return v;
}

std::vector<UCOD> ucod(const std::u16string& s) {
  std::vector<UCOD> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

Store::Store(const std::vector<uint8_t>& data) {
  // The reset comes first because dec_store_new works through the table, whose host and allocator
  // must be fresh by then.
  reset(data);
  io = io_table();
  io.store = dec_store_new(&io);
}

Store::~Store() {
  if (io.store) dec_store_free(&io);
}

DecisionContext* Store::load(int32_t language) { return dec_load(&io, language); }

DecisionContext* open_run(Store& store, int32_t language) {
  DecisionContext* ctx = store.load(language);
  if (!ctx) return nullptr;
  std::vector<uint8_t> all(kDecCodes, 1);
  if (dec_store_control(ctx, kDecActivate, 0) != 0 || dec_store_control(ctx, kDecAllowedChars, reinterpret_cast<intptr_t>(all.data())) != 0) {
    // Closing here means a null result leaves the caller nothing to release.
    dec_close(ctx);
    return nullptr;
  }
  dec_state_lock(ctx);
  return ctx;
}

void close_run(DecisionContext* ctx) {
  if (!ctx) return;
  dec_state_unlock(ctx);
  dec_store_control(ctx, kDecDeactivate, 0);
  dec_close(ctx);
}

}  // namespace dectest
