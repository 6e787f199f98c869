// Page-run test support (see dec_page_testing.h).
#include "engine/pagerun/dec_control.h"
#include "engine/pagerun/dec_page_testing.h"

#include "engine/records/engine_instance.h"
#include "engine/base/record_pool.h"
#include "engine/records/result_records.h"
#include "engine/decision/el_access.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"

namespace dectest {

using zeltest::MovingAllocator;

// A failed step does not throw. It leaves the kit not ready, which users have to check first, as
// DecPage::SetUp does with ready().
PageRun::PageRun(Store& store) : io_(store.io) {
  banks_ = banktest::open_page_set(MovingAllocator::table());
  if (!banks_) return;
  instance_ = new EngineInstance();
  instance_->lists[kListChars] = pool_create(MovingAllocator::table(), 64, sizeof(CharRecord));
  instance_->list_states[kListChars] = kListAttached;
  // The cells are tried in turn and each must report the full size asked for. Six bytes for the
  // output are two header words and one stream word.
  ready_ = instance_->lists[kListChars] && io_.cell_alloc(&in_, 8) == 8 && io_.cell_alloc(&out_, 6) == 6;
  if (ready_) reset_output();
}

PageRun::~PageRun() {
  io_.cell_free(&in_);
  io_.cell_free(&out_);
  // The pool is reached through the instance, so it has to go before the instance is deleted.
  if (instance_) pool_destroy(instance_->lists[kListChars]);
  delete instance_;
  if (banks_) banktest::close_page_set(MovingAllocator::table(), banks_);
}

// Returns the class id, which is what CharRecord::element and el_get take, not the index of the
// bank entry. The result is -1 if the entry could not be added. A negative height keeps the one
// the entry was created with.
int16_t PageRun::add_class(const std::vector<std::u16string>& alternatives, int32_t height) {
  const int32_t e =
      banktest::add_entry(banks_->banks, 0, 12, 8, alternatives, static_cast<uint32_t>(alternatives.size() + 7));
  if (e < 0) return -1;
  const auto id = static_cast<int16_t>(bank_classes_add(banks_, 0, static_cast<int16_t>(e)));
  if (height >= 0) {
    uint8_t* entry = el_get(id);
    // Low byte first: a height of 300 is stored as 0x2C, then 0x01.
    entry[kElHeight] = static_cast<uint8_t>(height);
    entry[kElHeight + 1] = static_cast<uint8_t>(height >> 8);
  }
  return id;
}

int16_t PageRun::add_char(int16_t cls, const int16_t (&box)[4], const std::u16string& text, int16_t value) {
  int16_t n = -1;
  if (res_char_add(instance_, &n) != 0) return -1;
  auto* ch = static_cast<CharRecord*>(pool_item(instance_->lists[kListChars], n));
  ch->element = cls;
  ch->x0 = box[0];
  ch->y0 = box[1];
  ch->x1 = box[2];
  ch->y1 = box[3];
  // The converted text is a temporary that lives until the end of this statement, so its pointer
  // must not be kept for later use.
  res_char_set_text_value(instance_, n, ucod(text).data(), value);
  return n;
}

// A record that cannot be read gives an empty string, the same as a record with an empty text.
std::u16string PageRun::text_of(int16_t ch) {
  UCOD t[kCharTextSize] = {};
  int16_t v = 0;
  std::u16string s;
  if (res_char_text_value(instance_, ch, t, &v) < 0) return s;
  for (int32_t i = 0; t[i]; ++i) s.push_back(static_cast<char16_t>(t[i]));
  return s;
}

void PageRun::set_input(const std::vector<uint16_t>& words) {
  // Two header words take four bytes and one spare word two more, so 11 words need 28 bytes and an
  // empty page still gets 6.
  const auto bytes = static_cast<int32_t>(2 * words.size() + 6);
  if (io_.cell_realloc(&in_, bytes) != bytes) return;
  auto* w = static_cast<uint16_t*>(io_.cell_lock(&in_));
  // Both header words, the count and the capacity, get the stream length. The spare word is not
  // included.
  w[0] = w[1] = static_cast<uint16_t>(words.size());
  for (size_t i = 0; i < words.size(); ++i) w[2 + i] = words[i];
  io_.cell_unlock(&in_);
  input_ = words;
}

std::vector<uint16_t> PageRun::output() {
  const auto* w = static_cast<const uint16_t*>(io_.cell_lock(&out_));
  // Copied while the cell is locked, since its address holds only until the unlock.
  std::vector<uint16_t> v(w + 2, w + 2 + w[0]);
  io_.cell_unlock(&out_);
  return v;
}

int32_t PageRun::output_capacity() {
  const auto* w = static_cast<const uint16_t*>(io_.cell_lock(&out_));
  const int32_t capacity = w[1];
  io_.cell_unlock(&out_);
  return capacity;
}

// Rewrites the header only. A cell that a run has enlarged keeps its size but reports a capacity
// of 1 again.
void PageRun::reset_output() {
  auto* w = static_cast<uint16_t*>(io_.cell_lock(&out_));
  w[0] = 0;
  w[1] = 1;
  io_.cell_unlock(&out_);
}

// Returns one list of record numbers per word, with the words of all lines in one sequence, so
// line borders do not show in the result.
std::vector<std::vector<int16_t>> PageRun::lay_out(const std::vector<std::vector<std::u16string>>& lines,
                                                   const ClassOf& class_of) {
  std::vector<uint16_t> words = {0x9600};
  std::vector<std::vector<int16_t>> chars;
  for (size_t l = 0; l < lines.size(); ++l) {
    int32_t x = 0;
    for (size_t w = 0; w < lines[l].size(); ++w) {
      if (w) words.push_back(0x9501);
      chars.emplace_back();
      for (char16_t c : lines[l][w]) {
        bool tall = false;
        const int16_t cls = class_of(c, &tall);
        // Lines are 50 apart. On the first one the bottom is 40, and a tall character reaches from
        // 10 to 40, a low one from 20 to 40.
        const auto bottom = static_cast<int16_t>(40 + 50 * l);
        const int16_t box[4] = {static_cast<int16_t>(x), static_cast<int16_t>(bottom - (tall ? 30 : 20)),
                                static_cast<int16_t>(x + 8), bottom};
        // The text comes from the first alternative stored in the class, not from c. Without a
        // stored text the record gets an empty one.
        const UCOD* first = el_stored_alt_text(el_get(cls), 0);
        std::u16string text;
        for (int32_t i = 0; first && first[i]; ++i) text.push_back(static_cast<char16_t>(first[i]));
        const int16_t n = add_char(cls, box, text);
        words.push_back(static_cast<uint16_t>(n));
        chars.back().push_back(n);
        x += 10;
      }
      // Characters are 8 wide and 10 apart. After a word another 12 is added, so the gap between
      // words is 14 and the gap inside a word 2.
      x += 12;
    }
    words.push_back(0x8100);
  }
  set_input(words);
  return chars;
}

int32_t PageRun::run(DecisionContext* ctx, const Options& options) {
  std::vector<uint8_t> all(kDecCodes, 1);
  const struct {
    int32_t op;
    intptr_t value;
  } sequence[] = {
      {1, 0},
      {7, reinterpret_cast<intptr_t>(all.data())},
      {10, 0},
      {9, 0},
      {14, reinterpret_cast<intptr_t>(options.progress)},
      {19, 0},
      {13, 0},
      {6, 0},
      {4, reinterpret_cast<intptr_t>(&in_)},
      {5, reinterpret_cast<intptr_t>(&out_)},
      {8, reinterpret_cast<intptr_t>(instance_)},
  };
  for (const auto& step : sequence)
    if (dec_control(ctx, step.op, step.value, 0) != 0) return -100 - step.op;
  if (options.before_run) options.before_run(ctx);
  const int32_t r = dec_control(ctx, kDecRunPage, 0, 0);
  // Done for a failed or stopped page as well. Its own result is ignored, so the caller gets that
  // of the page.
  dec_control(ctx, kDecDeactivate, 0, 0);
  return r;
}

}  // namespace dectest
