// The page table's records and the renames of their temporary files. Records live in one
// block reallocated in steps of 5; files are renamed with the C library (a target name is
// always free when it is renamed onto, so the renames work on every system).
#include "app/pages/page_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the page records in one heap block, and each page's three temporary files under names
// worked out from its index. Because the index alone makes the name, taking out or exchanging
// records goes together with renaming files. Growth may move the block, so a record pointer must
// not be kept across pt_append. Functions that drop records free their source bitmaps first.
PageTable g_pt;

namespace {
const char* const kPrefix[3] = {"cmp", "mlt", "lyt"};

void remove_file(const std::string& path) { std::remove(path.c_str()); }
void move_file(const std::string& from, const std::string& to) {
  if (pt_file_exists(from)) std::rename(from.c_str(), to.c_str());
}
}  // namespace

std::string pt_file_name(const PageTable& t, PageFileKind kind, int32_t index) {
  char tail[16];
  // Index -1 gives number 0000, which is never a page's own below the mask's range, and index 10
  // gives 000B.
  std::snprintf(tail, sizeof tail, "%s%04X.TMP", kPrefix[kind], unsigned(index + 1) & 0xFFFFu);
  return t.folder + tail;
}

bool pt_file_exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool pt_reset(PageTable* t) {
  // Released first, so a failed allocation leaves an empty table without a block, which the next
  // pt_append tries to allocate again.
  pt_release(t);
  t->pages = static_cast<PageRecord*>(std::calloc(kPageTableStep, sizeof(PageRecord)));
  if (!t->pages) return false;
  t->capacity = kPageTableStep;
  return true;
}

void pt_release(PageTable* t) {
  for (int32_t i = 0; i < t->count; ++i) kit_free(&t->pages[i].source);
  std::free(t->pages);
  t->pages = nullptr;
  t->count = t->capacity = 0;
  t->current = -1;
}

int32_t pt_append(PageTable* t) {
  if (!t->pages && !pt_reset(t)) return -1;
  if (t->count == t->capacity) {
    const size_t n = size_t(t->capacity) + kPageTableStep;
    // Kept in a second pointer: when realloc fails, the old block and its records stay in use.
    auto* grown = static_cast<PageRecord*>(std::realloc(t->pages, n * sizeof(PageRecord)));
    if (!grown) return -1;
    t->pages = grown;
    t->capacity = int32_t(n);
  }
  // realloc does not zero the new part, and the slot may still hold a dropped record.
  std::memset(&t->pages[t->count], 0, sizeof(PageRecord));
  t->current = t->count++;
  return t->current;
}

void pt_drop_last(PageTable* t) {
  if (t->count == 0) return;
  kit_free(&t->pages[t->count - 1].source);
  --t->count;
  t->current = t->count - 1;
}

bool pt_delete(PageTable* t, int32_t index) {
  if (index < 0 || index >= t->count) return false;
  for (PageFileKind k : {kPageMlt, kPageLyt, kPageCmp}) remove_file(pt_file_name(*t, k, index));
  kit_free(&t->pages[index].source);
  --t->count;
  // The count is already lowered, so j + 1 reaches the old last record. Going upwards, each step
  // frees the names the next one needs.
  for (int32_t j = index; j < t->count; ++j) {
    for (PageFileKind k : {kPageMlt, kPageLyt, kPageCmp}) move_file(pt_file_name(*t, k, j + 1), pt_file_name(*t, k, j));
    t->pages[j] = t->pages[j + 1];
  }
  return true;
}

bool pt_swap(PageTable* t, int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= t->count || b >= t->count || a == b) return false;
  for (PageFileKind k : {kPageCmp, kPageMlt, kPageLyt}) {
    const std::string scratch = pt_file_name(*t, k, -1), fa = pt_file_name(*t, k, a), fb = pt_file_name(*t, k, b);
    remove_file(scratch);
    move_file(fa, scratch);
    move_file(fb, fa);
    move_file(scratch, fb);
  }
  // Plain struct copies: the bitmaps change owner without being copied or freed.
  const PageRecord r = t->pages[a];
  t->pages[a] = t->pages[b];
  t->pages[b] = r;
  return true;
}

bool pt_set_name(PageRecord* p, const char* path) {
  const size_t n = path ? std::strlen(path) : 0;
  // 259 characters fit with the terminator; a null path becomes an empty name.
  if (n >= sizeof p->name) return false;
  std::memcpy(p->name, path ? path : "", n);
  p->name[n] = '\0';
  return true;
}
