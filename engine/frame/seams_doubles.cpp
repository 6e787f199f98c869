#include "engine/frame/seams_doubles.h"

#include <cstring>

#include "engine/frame/result_stream.h"
#include "engine/pagerun/dec_control.h"

namespace zeltest {
namespace {

RunDoubles g_doubles;

template <typename T>
T* item(RecordPool* p, int16_t n) {
  return static_cast<T*>(pool_item(p, n));
}

int32_t read_zones(LayoutContext* ctx, SourceImage*, PageImage*, PageImage*, const uint8_t*, RecordPool* zones,
                   RecordPool* edges, RecordPool*, RecordPool* lines, RecordPool*, RecordPool** out_words,
                   RecordPool** out_chars, int32_t* out_first) {
  RunDoubles& d = g_doubles;
  ++d.zone_reads;
  ProgressCallback progress = ctx->recognition->progress;
  if (progress && progress(1, 0, 0) < 0) return 1;
  RecordPool* words = pool_create(ctx->alloc, 1024, sizeof(WordRecord));
  RecordPool* chars = pool_create(ctx->alloc, 1024, sizeof(CharRecord));
  if (!words || !chars) {
    if (words) pool_destroy(words);
    if (chars) pool_destroy(chars);
    return -1;
  }
  *out_first = -1;
  if (pool_count(zones) > 0 && zl_order_by_kind(ctx->alloc, zones, out_first) != 0) {
    pool_destroy(words);
    pool_destroy(chars);
    return -1;
  }
  size_t place = 0;
  for (int16_t z = static_cast<int16_t>(*out_first); z != -1; ++place) {
    zl_zone_sort_edges(ctx->alloc, zl_zone(zones, z), edges);
    const std::vector<FakeLine> none;
    const auto& zl = place < d.zone_lines.size() ? d.zone_lines[place] : none;
    int16_t prev_line = -1;
    for (const FakeLine& fl : zl) {
      const int16_t l = pool_insert(lines, kPoolAppend);
      LineRecord* line = item<LineRecord>(lines, l);
      const int16_t lp = line->prev, ln = line->next;
      std::memset(line, 0, sizeof *line);
      line->prev = lp, line->next = ln;
      line->owner = z;
      line->kind = fl.kind;
      line->pitch = fl.pitch;
      line->first = -1, line->last = -1, line->next_line = -1, line->prev_line = prev_line;
      line->count = static_cast<int16_t>(fl.words.size());
      if (prev_line >= 0)
        item<LineRecord>(lines, prev_line)->next_line = l;
      else
        zl_zone(zones, z)->first_child = l;
      zl_zone(zones, z)->child_count++;
      prev_line = l;
      int16_t prev_word = -1;
      for (const auto& fw : fl.words) {
        const int16_t w = pool_insert(words, kPoolAppend);
        WordRecord* word = item<WordRecord>(words, w);
        word->line = l;
        word->first_char = -1;
        word->next_word = -1;
        word->char_count = static_cast<int16_t>(fw.size());
        if (prev_word >= 0)
          item<WordRecord>(words, prev_word)->next_word = w;
        else
          item<LineRecord>(lines, l)->first = w;
        prev_word = w;
        int16_t prev_char = -1;
        for (const FakeChar& fc : fw) {
          const int16_t c = pool_insert(chars, kPoolAppend);
          CharRecord* ch = item<CharRecord>(chars, c);
          const int16_t cp = ch->prev, cn = ch->next;
          std::memset(ch, 0, sizeof *ch);
          ch->prev = cp, ch->next = cn;
          ch->x0 = fc.x0, ch->x1 = fc.x1, ch->y0 = fc.y0, ch->y1 = fc.y1;
          ch->element = fc.element;
          ch->style = fc.style;
          ch->brk = fc.brk;
          ch->word = w;
          ch->split_head = -1;
          ch->next_char = -1;
          for (size_t i = 0; i < fc.text.size() && i < 15; ++i) ch->text[i] = fc.text[i];
          if (prev_char >= 0)
            item<CharRecord>(chars, prev_char)->next_char = c;
          else
            item<WordRecord>(words, w)->first_char = c;
          prev_char = c;
        }
      }
    }
    z = zl_zone(zones, z)->order_link;
  }
  *out_words = words;
  *out_chars = chars;
  return 0;
}

int32_t line_breaks(RecordPool*, int16_t) { return g_doubles.line_breaks; }

// The decision stage copies the first stream into the output cell.
struct DecState {
  MemCell* first = nullptr;
  MemCell* output = nullptr;
  EngineInstance* ins = nullptr;
} g_dec;

int32_t dec_control(DecisionContext* ctx, int32_t command, intptr_t argument, int32_t) {
  if (!ctx) return -1;
  g_doubles.commands.push_back(command);
  switch (command) {
    case 4:
      g_dec.first = reinterpret_cast<MemCell*>(argument);
      return 0;
    case 5:
      g_dec.output = reinterpret_cast<MemCell*>(argument);
      return 0;
    case 8:
      g_dec.ins = reinterpret_cast<EngineInstance*>(argument);
      return 0;
    case 3: {
      if (g_doubles.decision_page_result != 0) return g_doubles.decision_page_result;
      const AllocatorTable& at = g_dec.ins->alloc;
      const uint16_t* in = static_cast<const uint16_t*>(at.lock(g_dec.first));
      const int32_t bytes = 2 * in[1] + 6;
      at.unlock(g_dec.first);
      if (at.realloc(g_dec.output, bytes) != bytes) return -1;
      in = static_cast<const uint16_t*>(at.lock(g_dec.first));
      uint16_t* out = static_cast<uint16_t*>(at.lock(g_dec.output));
      std::memcpy(out, in, static_cast<size_t>(bytes));
      at.unlock(g_dec.output);
      at.unlock(g_dec.first);
      return 0;
    }
    default:
      return command >= 1 && command <= 20 ? 0 : -1;
  }
}

// Grey rows thresholded at 128 (kind 1) or on the first byte of each pixel.
int32_t make_bitmap(int32_t mode, int32_t threshold, int32_t smoothing, int32_t enlarge, int32_t light,
                    EngMemAllocFn alloc, EngMemFreeFn free, RowReader read_row, void* source, int32_t kind,
                    int32_t rows, int32_t columns, uint8_t** out, int32_t* out_scale) {
  RunDoubles& d = g_doubles;
  ++d.bin_calls;
  d.bin_args = {mode, threshold, smoothing, enlarge, light, kind, rows, columns};
  const int32_t s = d.bin_scale;
  const int32_t bpr = (columns * s + 31) / 32 * 4;
  uint8_t* image = static_cast<uint8_t*>(alloc(static_cast<uint32_t>(bpr * rows * s + 1)));
  if (!image) return -1;
  std::memset(image, 0, static_cast<size_t>(bpr * rows * s));
  const int32_t bpp = kind == 1 ? 1 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(columns * bpp + 1));
  for (int32_t y = 0; y < rows; ++y) {
    if (read_row(source, y == 0 ? 0 : 1, row.data()) != 0) {
      free(image);
      return -1;
    }
    for (int32_t x = 0; x < columns; ++x)
      if (row[static_cast<size_t>(x * bpp)] < 128)
        for (int32_t dy = 0; dy < s; ++dy)
          for (int32_t dx = 0; dx < s; ++dx) {
            const int32_t px = x * s + dx, py = y * s + dy;
            image[py * bpr + px / 8] |= static_cast<uint8_t>(0x80 >> (px % 8));
          }
  }
  *out = image;
  *out_scale = s;
  return 0;
}

int32_t despeckle(const uint8_t* image, int32_t rows, int32_t, int32_t bpr, uint8_t* out) {
  ++g_doubles.despeckle_calls;
  std::memcpy(out, image, static_cast<size_t>(rows * bpr));
  return 0;
}

int32_t ok_filter(ClassifierData* data, uint8_t*) { return data ? 0 : -1; }
int32_t lock_data(ClassifierData*) { return ++g_doubles.data_locks, 0; }
int32_t unlock_data(ClassifierData*) { return --g_doubles.data_locks, 0; }
int32_t open_page(GlyphBankSet*) { return ++g_doubles.banks_open, 0; }
int32_t close_page(GlyphBankSet*) { return --g_doubles.banks_open, 0; }
int32_t ok_set(GlyphBankSet*) { return 0; }

int32_t alt_count(GlyphBankSet*, int16_t element, int32_t* out) {
  auto it = g_doubles.alternatives.find(element);
  *out = it == g_doubles.alternatives.end() ? 0 : static_cast<int32_t>(it->second.size());
  return 0;
}

int32_t alt(GlyphBankSet*, int16_t element, int32_t n, UCOD* text, uint8_t* score) {
  auto it = g_doubles.alternatives.find(element);
  if (it == g_doubles.alternatives.end() || n < 0 || n >= static_cast<int32_t>(it->second.size())) return -1;
  const FakeAlt& a = it->second[static_cast<size_t>(n)];
  size_t i = 0;
  for (; i < a.text.size() && i < 63; ++i) text[i] = a.text[i];
  text[i] = 0;
  *score = a.score;
  return 0;
}

int32_t split(GlyphBankSet*, DecisionContext*, const UCOD* text, int16_t element, int16_t* classes, int32_t* x0,
              int32_t* x1, int32_t* y0, int32_t* y1) {
  ++g_doubles.split_calls;
  auto it = g_doubles.splits.find(element);
  if (it == g_doubles.splits.end()) return 1;
  const FakeSplit& s = it->second;
  if (s.answer != 0) return s.answer;
  const int32_t n = ucod_len(text);
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(s.classes.size()); ++i) {
    classes[i] = s.classes[static_cast<size_t>(i)];
    x0[i] = s.x0[static_cast<size_t>(i)];
    x1[i] = s.x1[static_cast<size_t>(i)];
    y0[i] = s.y0[static_cast<size_t>(i)];
    y1[i] = s.y1[static_cast<size_t>(i)];
  }
  return 0;
}

}  // namespace

RunDoubles& run_doubles() { return g_doubles; }

void install_run_doubles() {
  g_doubles = RunDoubles();
  g_dec = DecState();
  RunSeams& s = run_seams();
  s = run_seams_defaults();
  s.zr_read_zones = read_zones;
  s.zr_line_breaks_to_next = line_breaks;
  s.dec_control = dec_control;
  s.bin_make_page_bitmap = make_bitmap;
  s.bm_despeckle = despeckle;
  s.cd_apply_char_filter = ok_filter;
  s.cd_lock = lock_data;
  s.cd_unlock = unlock_data;
  s.bank_open_page = open_page;
  s.bank_close_page = close_page;
  s.bank_set_current = ok_set;
  s.bank_class_alt_count = alt_count;
  s.bank_class_alt = alt;
  s.bank_add_second_bank = ok_set;
  s.bank_lock_banks = ok_set;
  s.bank_unlock_banks = ok_set;
  s.bank_split_class_chars = split;
}

}  // namespace zeltest
