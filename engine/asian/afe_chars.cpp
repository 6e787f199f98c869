// Character records from the Asian recognizer's results.
#include "engine/asian/afe_chars.h"

#include <cstring>

#include "engine/base/err.h"

namespace {

constexpr int32_t kCodeSlot = 2;           // first working word holding a candidate code

uint8_t* extra_confidences(CharRecord* c) { return reinterpret_cast<uint8_t*>(c->work); }
const uint8_t* extra_confidences(const CharRecord* c) { return reinterpret_cast<const uint8_t*>(c->work); }

}  // namespace

void afe_fill_char(CharRecord* c, int16_t self, const AsianResult* r, int32_t dx, int32_t dy) {
  std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(PoolLinks), 0, sizeof(CharRecord) - sizeof(PoolLinks));
  c->element = self;
  int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  afe_result_box(r, &x0, &x1, &y0, &y1);
  c->x0 = static_cast<int16_t>(x0 + dx);
  c->x1 = static_cast<int16_t>(x1 + dx);
  c->y0 = static_cast<int16_t>(y0 + dy);
  c->y1 = static_cast<int16_t>(y1 + dy);
  c->style = afe_result_attr_bit0(r) ? 2 : 0;
  c->brk = afe_result_attr_bit1(r) || afe_result_attr_bit2(r) ? 1 : 0;
  c->word = -1;
  c->split_head = -1;  // never split: the stream writer takes -1 as "no parts"
  c->next_char = -1;
  int32_t count = 0;
  afe_result_alt_count(r, &count);
  c->mark = static_cast<uint8_t>(count);
  UCOD first = 0;
  if (afe_result_code(r, &first) == 0) c->text[0] = first;
  for (int32_t k = 0; k < count; ++k) {
    UCOD code = 0;
    int32_t confidence = 0;
    if (afe_result_alternative(r, k, &code, &confidence) != 0) continue;
    if (k == 0)
      c->score = static_cast<uint8_t>(confidence);
    else
      extra_confidences(c)[k - 1] = static_cast<uint8_t>(confidence);
    c->work[kCodeSlot + k] = static_cast<int16_t>(code);
  }
}

uint8_t afe_char_confidence(const CharRecord* c, int32_t k) { return k == 0 ? c->score : extra_confidences(c)[k - 1]; }

UCOD afe_char_code(const CharRecord* c, int32_t k) { return static_cast<UCOD>(c->work[kCodeSlot + k]); }
