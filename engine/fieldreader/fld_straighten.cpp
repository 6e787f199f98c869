// Field line straightening by a cheapest path through the ink, column by column.
#include "engine/fieldreader/fld_straighten.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/record_pool.h"

namespace {

// Rows are padded to whole 32-bit words: 300 columns take 331 / 32 = 10 words, 40 bytes.
int32_t row_bytes(int32_t cols) { return (cols + 31) / 32 * 4; }

// The leftmost pixel is the highest bit of its byte: column 10 is tested in byte 1 with mask 32.
bool bit_at(const uint8_t* bits, int32_t stride, int32_t r, int32_t c) {
  return (bits[r * stride + c / 8] & (128 >> (c % 8))) != 0;
}

// The first row of lowest cost.
int32_t lowest_row(const int32_t* cost, int32_t rows) {
  int32_t e = 0;
  for (int32_t r = 1; r < rows; ++r)
    if (cost[r] < cost[e]) e = r;
  return e;
}

// Follows the choices back from column `last` to column `first`, starting at row e.
void backtrack(const int8_t* choice, int32_t rows, int32_t e, int32_t first, int32_t last, int32_t* shifts) {
  int32_t offset = 0;
  for (int32_t j = last; j >= first; --j) {
    // The step is added before the store, so shifts[last] already holds the last column's own
    // step: with choice -1 there it is -1, not 0. The row index needs no bounds check because
    // fld_dp_step writes no -1 in row 0 and no +1 in the last row.
    offset += choice[static_cast<size_t>(j) * rows + (e + offset)];
    shifts[j] = offset;
  }
}

// Shifts one column through `get`/`put` of pixel values; `white` fills the rows moved in.
template <typename Get, typename Put>
void shift_column(int32_t rows, int32_t v, Get get, Put put) {
  if (v > 0) {
    // The shift works in place, so rows are copied upward from the top and each source is read
    // before it is overwritten. With v = 3 and 8 rows, rows 3..7 land on 0..4 and 5..7 are filled.
    for (int32_t j = 0; j < rows - v; ++j) put(j, get(j + v));
    // A shift of at least `rows` copies nothing, and the clamp to 0 makes the fill cover the whole
    // column. The fill value -1 is no pixel value; each `put` turns it into its own white.
    for (int32_t j = rows - v > 0 ? rows - v : 0; j < rows; ++j) put(j, -1);
  } else if (v < 0) {
    // Moving content down needs the opposite order, bottom row first, for the same reason.
    for (int32_t j = rows - 1; j >= -v; --j) put(j, get(j + v));
    for (int32_t j = 0; j < -v && j < rows; ++j) put(j, -1);
  }
}

}  // namespace

void fld_dp_step(const uint8_t* white, const int32_t* prev, int32_t* next, int8_t* choice, int32_t rows) {
  const int32_t last = rows - 1;
  {
    // An edge row has two candidates instead of three. A vertical move costs 1 and pays for both
    // cells it touches in this column. With white {1, 0, 1} and prev {0, 5, 0}, row 0 compares 2 +
    // 0 with 1 + 5 + 2 and stays at cost 2.
    const int32_t stay = 2 * white[0] + prev[0];
    const int32_t down = 1 + prev[1] + 2 * white[0] + 2 * white[1];
    if (stay < down) {
      next[0] = stay, choice[0] = 0;
    } else {
      next[0] = down, choice[0] = 1;
    }
  }
  for (int32_t r = 1; r < last; ++r) {
    const int32_t g = 1 + prev[r - 1] + 2 * white[r] + 2 * white[r - 1];
    const int32_t h = 2 * white[r] + prev[r];
    const int32_t f = 1 + prev[r + 1] + 2 * white[r] + 2 * white[r + 1];
    // On inner rows staying wins a tie with either neighbour, and the row above wins a tie with
    // the row below. The edge rows differ: there a tie goes to the neighbour.
    if (g < h) {
      if (f < g) {
        next[r] = f, choice[r] = 1;
      } else {
        next[r] = g, choice[r] = -1;
      }
    } else if (f < h) {
      next[r] = f, choice[r] = 1;
    } else {
      next[r] = h, choice[r] = 0;
    }
  }
  const int32_t stay = 2 * white[last] + prev[last];
  const int32_t up = 1 + prev[last - 1] + 2 * white[last] + 2 * white[last - 1];
  if (stay < up) {
    next[last] = stay, choice[last] = 0;
  } else {
    next[last] = up, choice[last] = -1;
  }
}

int32_t fld_dp_columns(const uint8_t* white, int32_t rows, int32_t cols, int32_t* cost, int8_t* choice) {
  if (rows < 2) return -1;
  for (int32_t j = 0; j < cols; ++j) {
    const size_t at = static_cast<size_t>(j) * rows;
    // Cost row j is the input of column j and row j + 1 its output, which is why the table needs
    // one row more than there are columns.
    fld_dp_step(white + at, cost + at, cost + at + rows, choice + at, rows);
  }
  return 0;
}

int32_t fld_straighten(const AllocatorTable* at, const uint8_t* bits, int32_t rows, int32_t cols, int32_t* shifts) {
  if (cols <= 0) return 0;
  // Cleared before anything can fail, so a caller that ignores -1 still finds shifts of 0.
  std::memset(shifts, 0, sizeof(int32_t) * static_cast<size_t>(cols));
  if (rows <= 0) return 0;
  // The three tables in one block: white grid, cost rows, choice rows.
  const int64_t cells = static_cast<int64_t>(rows) * cols;
  // Computed in 64 bits because the allocator call takes an int32_t size. For 40 rows and 300
  // columns it is 12000 + 4 x 12040 + 12000 = 72160 bytes; from 1 GiB up the request is refused
  // like a failed allocation.
  const int64_t bytes = cells + 4 * (cells + rows) + cells;
  auto* block = bytes < (int64_t{1} << 30) ? static_cast<uint8_t*>(eng_block_alloc(at, static_cast<int32_t>(bytes)))
                                            : nullptr;
  if (block == nullptr) {
    err_report(kModField, kSevError, 1);
    return -1;
  }
  // The integers come first, at the block's own alignment; the two byte tables behind them need
  // none.
  int32_t* cost = reinterpret_cast<int32_t*>(block);
  uint8_t* white = block + 4 * (cells + rows);
  int8_t* choice = reinterpret_cast<int8_t*>(white + cells);
  const int32_t stride = row_bytes(cols);
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) white[static_cast<size_t>(c) * rows + r] = bit_at(bits, stride, r, c) ? 0 : 1;
  // Zero start costs let the path begin in whichever row is cheapest.
  std::memset(cost, 0, sizeof(int32_t) * static_cast<size_t>(rows));
  if (fld_dp_columns(white, rows, cols, cost, choice) != 0) {
    eng_block_free(at, block);
    err_report(kModField, kSevError, 40);
    return -1;
  }
  auto cost_after = [&](int32_t j) { return cost + static_cast<size_t>(j + 1) * rows; };
  int32_t e = lowest_row(cost_after(cols - 1), rows);
  backtrack(choice, rows, e, 0, cols - 1, shifts);

  // The line's ends: a white stretch of the path of 11 columns left of the middle, of 7
  // right of it.
  auto path_white = [&](int32_t j) { return white[static_cast<size_t>(j) * rows + (e + shifts[j])] != 0; };
  const int32_t mid = cols / 2;
  int32_t left = 0, right = cols, run = 0;
  for (int32_t j = mid; j >= 0; --j) {
    run = path_white(j) ? run + 1 : 0;
    // The run covers j..j + 10, so the line starts at j + 11: a gap over columns 40..50 gives left
    // = 51.
    if (run == 11) {
      left = j + 11;
      break;
    }
  }
  run = 0;
  for (int32_t j = mid; j < cols; ++j) {
    run = path_white(j) ? run + 1 : 0;
    if (run == 7) {
      // `right` is exclusive and is the first white column of the run: a gap over 300..306 is
      // noticed at 306 and gives 300.
      right = j - 6;
      break;
    }
  }
  if (right - left < 128) {
    std::memset(shifts, 0, sizeof(int32_t) * static_cast<size_t>(cols));
  } else {
    if (left > 0 || right < cols) {
      // With the right end cut off, the path must end in the best row after column right - 1. If
      // only the left end is cut, the old end row still holds and the same path is retraced for
      // fewer columns.
      if (right < cols) e = lowest_row(cost_after(right - 1), rows);
      std::memset(shifts, 0, sizeof(int32_t) * static_cast<size_t>(cols));
      backtrack(choice, rows, e, left, right - 1, shifts);
    }
    int32_t lo = shifts[0], hi = shifts[0];
    for (int32_t j = 1; j < cols; ++j) {
      lo = shifts[j] < lo ? shifts[j] : lo;
      hi = shifts[j] > hi ? shifts[j] : hi;
    }
    // Centring splits the movement between up and down: shifts from -23 to 0 give m = -11 and
    // become -12..11. Columns outside the trimmed line hold 0 at this point, so they all end up
    // with -m.
    const int32_t m = (lo + hi) / 2;
    for (int32_t j = 0; j < cols; ++j) shifts[j] -= m;
  }
  eng_block_free(at, block);
  return 0;
}

void fld_shift_columns_bits(uint8_t* bits, int32_t rows, int32_t cols, const int32_t* shifts) {
  const int32_t stride = row_bytes(cols);
  for (int32_t c = 0; c < cols; ++c) {
    const uint8_t mask = static_cast<uint8_t>(128 >> (c % 8));
    uint8_t* col = bits + c / 8;
    shift_column(
        rows, shifts[c], [&](int32_t r) { return (col[r * stride] & mask) != 0 ? 1 : 0; },
        [&](int32_t r, int32_t v) {
          // One bit is changed at a time, since the other seven columns of the byte have shifts of
          // their own. The fill value -1 takes the else branch and clears the bit.
          if (v == 1)
            col[r * stride] = static_cast<uint8_t>(col[r * stride] | mask);
          else
            col[r * stride] = static_cast<uint8_t>(col[r * stride] & ~mask);
        });
  }
}

void fld_shift_columns_grey(uint8_t* grey, int32_t rows, int32_t cols, const int32_t* shifts) {
  for (int32_t c = 0; c < cols; ++c) {
    // Grey rows are `cols` bytes apart, without the padding of the 1-bit image.
    uint8_t* col = grey + c;
    shift_column(
        rows, shifts[c], [&](int32_t r) { return static_cast<int32_t>(col[static_cast<size_t>(r) * cols]); },
        [&](int32_t r, int32_t v) { col[static_cast<size_t>(r) * cols] = static_cast<uint8_t>(v < 0 ? 255 : v); });
  }
}
