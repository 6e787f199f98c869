// Ruling segment lists: the sort by frame block and centre.
#include "engine/pageanalysis/tables_rulings.h"

#include <algorithm>

#include "engine/frame/err.h"

// Puts the rulings in order by sorting a buffer of keys and then linking the same record indices
// anew, so an index held elsewhere still names its ruling.
int32_t lay_sort_rulings(const AllocatorTable* at, RecordPool* rulings) {
  if (!at || !rulings) return -1;
  const int16_t count = pool_count(rulings);
  if (count <= 0) return 0;
  struct Key {
    int32_t frame, centre, index;
  };
  Key* keys = static_cast<Key*>(eng_block_alloc(at, count * int32_t(sizeof(Key))));
  if (!keys) {
    err_report(kModPage, kSevError, 145);
    return -1;
  }
  int32_t n = 0;
  for (int16_t r = pool_first(rulings); r >= 0 && n < count; r = pool_next(rulings, r)) {
    const RulingRecord* g = lay_ruling(rulings, r);
    keys[n++] = Key{g->frame_block, g->centre, r};
  }
  // Stable, so rulings with equal frame and centre keep their order.
  std::stable_sort(keys, keys + n, [](const Key& a, const Key& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.centre < b.centre;
  });
  // The keys must be complete by now, as the old order is lost here.
  pool_unlink_all(rulings);
  for (int32_t i = 0; i < n; ++i) pool_append_index(rulings, int16_t(keys[i].index));
  eng_block_free(at, keys);
  return 0;
}
