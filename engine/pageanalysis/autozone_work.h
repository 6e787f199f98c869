// Working memory of automatic zoning: a growable array of plain records kept in one engine
// block of the caller's allocator, and the zone-edge walks shared by the zoning stages.
// The array never throws: a failed growth leaves it as it was and answers false, so the
// caller reports and unwinds.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/base/record_pool.h"
#include "engine/records/zones.h"

template <typename T>
class AzArray {
 public:
  explicit AzArray(const AllocatorTable* at) : at_(at) {}
  ~AzArray() { release(); }
  AzArray(const AzArray&) = delete;
  AzArray& operator=(const AzArray&) = delete;

  // Room for n records in all (the contents kept); false when the block cannot grow.
  bool reserve(int32_t n) {
    if (n <= capacity_) return true;
    int32_t want = capacity_ ? capacity_ : 16;
    while (want < n) want = want > (1 << 28) / int32_t(sizeof(T)) ? n : want * 2;
    if (int64_t(want) * int64_t(sizeof(T)) > 0x7fffff00) return false;
    void* p = data_ ? eng_block_realloc(at_, data_, want * int32_t(sizeof(T)))
                    : eng_block_alloc(at_, want * int32_t(sizeof(T)));
    if (!p) return false;
    data_ = static_cast<T*>(p);
    capacity_ = want;
    return true;
  }
  // n records, the new ones zeroed.
  bool resize(int32_t n) {
    if (!reserve(n)) return false;
    if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, size_t(n - size_) * sizeof(T));
    size_ = n;
    return true;
  }
  bool push(const T& v) {
    if (!reserve(size_ + 1)) return false;
    data_[size_++] = v;
    return true;
  }
  void clear() { size_ = 0; }
  void release() {
    if (data_) eng_block_free(at_, data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }
  int32_t size() const { return size_; }
  T* data() { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

 private:
  const AllocatorTable* at_;
  T* data_ = nullptr;
  int32_t size_ = 0, capacity_ = 0;
};

inline ZoneRecord* az_zone(RecordPool* zones, int16_t n) { return static_cast<ZoneRecord*>(pool_item(zones, n)); }
inline ZoneEdge* az_edge(RecordPool* edges, int16_t n) { return static_cast<ZoneEdge*>(pool_item(edges, n)); }

// Appends an edge row (from -> to along row y) to the end of a zone's walk chain; false
// when the edge list cannot grow.
inline bool az_append_edge(RecordPool* zones, int16_t z, RecordPool* edges, int32_t y, int32_t from, int32_t to) {
  const int16_t e = pool_insert(edges, kPoolAppend);
  if (e < 0) return false;
  ZoneEdge* ed = az_edge(edges, e);
  ed->x0 = int16_t(from), ed->x1 = int16_t(to), ed->y = int16_t(y), ed->zone = z;
  ed->next_walk = ed->next_sorted = -1;
  ZoneRecord* zr = az_zone(zones, z);
  if (zr->first_edge < 0) zr->first_edge = e;
  else az_edge(edges, zr->last_edge)->next_walk = e;
  zr->last_edge = e;
  ++zr->edge_count;
  return true;
}
