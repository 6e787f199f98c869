// The synthetic page fixture: an engine instance with hand-made result lists.
#include "app/output/testing/synthetic_page.h"

#include "engine/base/globals.h"
#include "engine/base/record_pool.h"
#include "engine/base/shim.h"
#include "engine/frame/instance.h"
#include "engine/records/result_records.h"
#include "engine/records/zones.h"
#include "engine/zelcore.h"

namespace outtest {

// Sets up one engine instance by hand: publishes it as the global one, attaches four empty pools
// and later fills the character pool, one record per element. ready_ turns true only when every
// step of the constructor worked; without it element() gives 0xFFFF. The destructor frees the
// coordinates while the global pointer is still set, then clears it and destroys the instance.
// Because that pointer is shared, only one fixture may live at a time.
SyntheticPage::SyntheticPage() {
  ins_ = eng_create(shim_host_table());
  if (!ins_) return;
  g_eng.instance = ins_;
  RecordPool* made[4] = {zl_create_cell_list(&ins_->alloc), zl_create_line_list(&ins_->alloc),
                         pool_create(&ins_->alloc, 64, static_cast<int16_t>(sizeof(WordRecord))),
                         pool_create(&ins_->alloc, 64, static_cast<int16_t>(sizeof(CharRecord)))};
  const int32_t lists[4] = {kListCells, kListLines, kListWords, kListChars};
  bool all = true;
  for (int i = 0; i < 4; ++i) {
    all = all && made[i];
    if (!made[i]) continue;
    ins_->lists[lists[i]] = made[i];
    ins_->list_states[lists[i]] = kListAttached;
  }
  // As a run leaves them: detached; then prepared as a host does before reading.
  ready_ = all && eng_detach_result_lists(ins_) == 0 && zel6_prep_coords() == 0;
}

SyntheticPage::~SyntheticPage() {
  if (!ins_) return;
  zel6_free_coords();
  g_eng.instance = nullptr;
  eng_destroy(ins_);
}

uint16_t SyntheticPage::element(const std::u16string& text, Box box) {
  int16_t n = -1;
  if (!ready_ || res_char_add(ins_, &n) != 0) return 0xFFFF;
  CharRecord* ch = res_char_record(ins_, n);
  const int16_t b[4] = {box.x0, box.y0, box.x1, box.y1};
  if (!ch || res_char_set_box(ins_, n, b) < 0) return 0xFFFF;
  // Copies at most kCharTextSize - 1 codes and zeroes the rest, so the stored text always ends in
  // a zero.
  for (size_t i = 0; i < kCharTextSize; ++i) ch->text[i] = i < text.size() && i + 1 < kCharTextSize ? text[i] : 0;
  return static_cast<uint16_t>(n);
}

std::vector<uint16_t> SyntheticPage::elements(const std::u16string& text, int16_t x) {
  std::vector<uint16_t> out;
  for (char16_t c : text) {
    // Boxes are 9 wide at a step of 10: from x = 0, "ab" gets 0..9 and 10..19.
    out.push_back(element(std::u16string(1, c), {x, 10, static_cast<int16_t>(x + 9), 30}));
    x = static_cast<int16_t>(x + 10);
  }
  return out;
}

std::vector<uint16_t> block(const std::vector<uint16_t>& words) {
  // Count equals capacity: {5, 6} becomes {2, 2, 5, 6}.
  std::vector<uint16_t> b{static_cast<uint16_t>(words.size()), static_cast<uint16_t>(words.size())};
  b.insert(b.end(), words.begin(), words.end());
  return b;
}

}  // namespace outtest
