/*
 * Draws pages of text-like strokes, turns them into uneven, noisy grey scans and scores a
 * converted bitmap against the clean page. The usual path is make_text_page, degrade, a conversion
 * fed by memory_row_reader, unpack_bits and then compare. Bilevel pages hold one byte per pixel
 * with 1 for black, so a clean page and an unpacked result can be compared directly. The random
 * numbers are seeded, so equal arguments give equal pages. The row reader and the counting heap
 * can fail at a chosen call, and pages can be read from and written to PNM files.
 */
#include "engine/bits/binarize_testpage.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bintest {

namespace {

// A linear congruential generator that relies on unsigned wrap-around. The low bits of such a
// generator repeat quickly, so next drops eight of them and returns 24 bits. The order of draws is
// part of the result: an extra draw changes everything drawn after it.
struct Rng {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // Needs lo <= hi, or the modulus is no longer the size of the range.
  int32_t range(int32_t lo, int32_t hi) {  // lo..hi inclusive
    return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(hi - lo + 1));
  }
};

// Blackens x0..x1-1, y0..y1-1. Clamping to the page first lets strokes hang over an edge, and a
// rectangle wholly outside draws nothing.
void fill_rect(Page& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > p.width) x1 = p.width;
  if (y1 > p.height) y1 = p.height;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = 1;
}

// A thick straight stroke from (ax, ay) to (bx, by).
void stroke(Page& p, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t thick) {
  // One step per pixel of the longer axis, so successive squares leave no gaps. Equal end points
  // give zero steps, and the tests on steps below avoid dividing by it.
  const int32_t steps = std::abs(bx - ax) > std::abs(by - ay) ? std::abs(bx - ax) : std::abs(by - ay);
  for (int32_t s = 0; s <= steps; ++s) {
    const int32_t x = steps ? ax + (bx - ax) * s / steps : ax;
    const int32_t y = steps ? ay + (by - ay) * s / steps : ay;
    fill_rect(p, x, y, x + thick, y + thick);
  }
}

// One segment-like glyph in the box x, top .. x + w, base; strokes picked from a set.
void glyph(Page& p, Rng& rng, int32_t x, int32_t top, int32_t w, int32_t base, int32_t thick) {
  // A stroke position is the top left corner of a square of side thick, so the right and bottom
  // positions are pulled in by thick to keep the ink within the box. With x = 0, w = 14 and thick
  // = 3, the right stroke starts at 11.
  const int32_t r = x + w - thick, mid = (top + base - thick) / 2, bot = base - thick;
  const int32_t strokes = rng.range(2, 4);
  uint32_t used = 0;
  for (int32_t n = 0; n < strokes;) {
    const int32_t k = rng.range(0, 7);
    // A stroke already drawn is picked again without counting, so a glyph has two to four
    // different strokes.
    if (used & (1u << k)) continue;
    used |= 1u << k;
    ++n;
    switch (k) {
      case 0: stroke(p, x, top, x, bot, thick); break;     // left
      case 1: stroke(p, r, top, r, bot, thick); break;     // right
      case 2: stroke(p, x, top, r, top, thick); break;     // top
      case 3: stroke(p, x, mid, r, mid, thick); break;     // middle
      case 4: stroke(p, x, bot, r, bot, thick); break;     // bottom
      case 5: stroke(p, x, top, r, bot, thick); break;     // diagonal
      case 6: stroke(p, x, bot, r, top, thick); break;     // anti-diagonal
      default: stroke(p, (x + r) / 2, top, (x + r) / 2, bot, thick); break;  // stem
    }
  }
}

// Two passes of a running box mean of radius r along rows and along columns.
void box_blur(std::vector<float>& v, int32_t w, int32_t h, int32_t r) {
  // With radius 0 the page stays as sharp as it was drawn.
  if (r <= 0) return;
  std::vector<float> tmp(v.size());
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t y = 0; y < h; ++y) {
      const float* row = &v[static_cast<size_t>(y) * w];
      float* out = &tmp[static_cast<size_t>(y) * w];
      for (int32_t x = 0; x < w; ++x) {
        float s = 0;
        int32_t n = 0;
        // Cells outside the row are left out of both sum and count, so edges do not fade towards
        // white. Two passes of radius 1 spread a lone pixel along one axis as 1/9, 2/9, 3/9, 2/9,
        // 1/9.
        for (int32_t k = x - r; k <= x + r; ++k)
          if (k >= 0 && k < w) s += row[k], ++n;
        out[x] = s / static_cast<float>(n);
      }
    }
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        float s = 0;
        int32_t n = 0;
        for (int32_t k = y - r; k <= y + r; ++k)
          if (k >= 0 && k < h) s += tmp[static_cast<size_t>(k) * w + x], ++n;
        v[static_cast<size_t>(y) * w + x] = s / static_cast<float>(n);
      }
    }
  }
}

// Reads one decimal number of a PNM header, skipping white space and comments that run from # to
// the end of the line. Fails when no digit follows or the number exceeds 31 bits.
bool read_token(std::istream& in, int32_t* value) {
  char c;
  while (in.get(c)) {
    if (c == '#') {
      std::string skip;
      std::getline(in, skip);
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      in.unget();
      break;
    }
  }
  int64_t v = 0;
  int32_t digits = 0;
  while (in.get(c) && std::isdigit(static_cast<unsigned char>(c))) {
    v = v * 10 + (c - '0');
    // Checked after each digit, so v stays far below the 64-bit limit however long the digit
    // string is.
    if (v > 0x7FFFFFFF) return false;
    ++digits;
  }
  if (digits == 0) return false;
  *value = static_cast<int32_t>(v);  // the single whitespace after the number is consumed
  return true;
}

}  // namespace

Page make_text_page(int32_t width, int32_t height, int32_t size, uint32_t seed) {
  Page p;
  p.width = width;
  p.height = height;
  p.bilevel = true;
  p.pixels.assign(static_cast<size_t>(width) * height, 0);
  Rng rng{seed};
  const int32_t thick = size / 6 > 1 ? size / 6 : 1;
  const int32_t margin = width / 20 + 2, line = 2 * size;
  for (int32_t base = margin + size; base + size / 2 < height - margin / 2; base += line) {
    int32_t x = margin;
    while (true) {
      const int32_t letters = rng.range(2, 7);
      const int32_t gw = size * 7 / 10, gap = size / 4 + 1;
      // A word that does not fit ends the line and is dropped, not carried over to the next one.
      if (x + letters * (gw + gap) > width - margin) break;
      for (int32_t i = 0; i < letters; ++i) {
        const int32_t top = rng.range(0, 3) == 0 ? base - size * 3 / 2 : base - size;  // some tall letters
        glyph(p, rng, x, top, gw, base, thick);
        x += gw + gap;
      }
      x += size;  // word space
    }
  }
  return p;
}

Page degrade(const Page& bilevel, const ScanLook& look) {
  const int32_t w = bilevel.width, h = bilevel.height;
  // The 0/1 pixels become ink cover, and blurring gives fractions at stroke edges, as a scanner
  // pixel lying partly on ink would have.
  std::vector<float> cover(bilevel.pixels.begin(), bilevel.pixels.end());
  box_blur(cover, w, h, look.blur);
  Page g;
  g.width = w;
  g.height = h;
  g.pixels.resize(static_cast<size_t>(w) * h);
  Rng rng{look.seed * 2654435761u + 1};
  const double pi = 3.14159265358979;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Brightness follows a slanted cosine between 0 and 1, so the paper level drifts smoothly
      // from paper_hi to paper_lo across the page.
      const double wave = 0.5 + 0.5 * std::cos(2 * pi * (0.7 * x / w + 0.45 * y / h));
      const double paper = look.paper_lo + (look.paper_hi - look.paper_lo) * wave;
      const double c = cover[static_cast<size_t>(y) * w + x];
      // Blends paper and ink by cover: paper 200, ink 50 and cover 0.4 give 200 - 150 * 0.4 = 140.
      double v = paper - (paper - look.ink) * c;
      if (look.noise > 0) v += rng.range(-look.noise, look.noise);
      const int32_t iv = static_cast<int32_t>(std::lround(v));
      g.pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(iv < 0 ? 0 : (iv > 255 ? 255 : iv));
    }
  }
  return g;
}

// Recall is the share of original ink found again, precision the share of result ink that was in
// the original. With 10 original black pixels, 12 in the result and 9 in common they are 0.9 and
// 0.75. A side without ink counts as 1.0, which avoids dividing by zero; pages of different size
// return the default Agreement.
Agreement compare(const Page& original, const Page& result) {
  Agreement a;
  if (original.width != result.width || original.height != result.height || original.pixels.empty()) return a;
  uint64_t same = 0, orig_black = 0, res_black = 0, both = 0;
  for (size_t i = 0; i < original.pixels.size(); ++i) {
    const bool o = original.pixels[i] != 0, r = result.pixels[i] != 0;
    same += o == r;
    orig_black += o;
    res_black += r;
    both += o && r;
  }
  a.pixels = static_cast<double>(same) / static_cast<double>(original.pixels.size());
  a.recall = orig_black ? static_cast<double>(both) / static_cast<double>(orig_black) : 1.0;
  a.precision = res_black ? static_cast<double>(both) / static_cast<double>(res_black) : 1.0;
  return a;
}

Page unpack_bits(const uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
  Page p;
  p.width = width;
  p.height = height;
  p.bilevel = true;
  p.pixels.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      p.pixels[static_cast<size_t>(y) * width + x] = (bits[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
  return p;
}

// Serves the page's rows in order. The call counter moves on failed calls too, so fail_at names a
// call by its zero-based index. Past the last row the answer is -1, which exposes a converter that
// reads too far.
int32_t ZEL_CALL memory_row_reader(void* source, int32_t mode, void* row) {
  MemorySource* s = static_cast<MemorySource*>(source);
  const int32_t call = s->reads++;
  if (call == s->fail_at) return -1;
  if (mode == 0) s->next = 0;
  if (s->next >= s->page->height) return -1;
  const size_t bytes = static_cast<size_t>(s->page->width) * s->page->channels;
  std::memcpy(row, s->page->pixels.data() + bytes * static_cast<size_t>(s->next), bytes);
  ++s->next;
  return 0;
}

int32_t CountingHeap::live = 0;
int32_t CountingHeap::calls = 0;
// Calls are counted from 0, so -1 matches none and no allocation is refused.
int32_t CountingHeap::fail_at = -1;

void CountingHeap::reset(int32_t fail) {
  live = 0;
  calls = 0;
  fail_at = fail;
}

void* ZEL_CALL CountingHeap::alloc(uint32_t n) {
  // A refused call still counts in calls but not in live, since no block was handed out.
  if (calls++ == fail_at) return nullptr;
  ++live;
  // malloc(0) may return null, which a caller would take for a failure, so at least one byte is
  // asked for.
  return std::malloc(n ? n : 1);
}

int32_t ZEL_CALL CountingHeap::free(void* p) {
  if (p) --live;
  std::free(p);
  return 0;
}

void* ZEL_CALL heap_alloc(uint32_t size) { return std::malloc(size); }
int32_t ZEL_CALL heap_free(void* block) {
  std::free(block);
  return 0;
}

// Returns an empty string on success, otherwise a message. The page is assigned just before
// success, so a failed read leaves the caller's page as it was.
std::string read_pnm(const std::string& path, Page* page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  char magic[2] = {0, 0};
  in.read(magic, 2);
  if (magic[0] != 'P' || (magic[1] != '4' && magic[1] != '5' && magic[1] != '6'))
    return path + ": not a binary PBM, PGM or PPM file";
  const bool bilevel = magic[1] == '4';
  int32_t w = 0, h = 0, maxval = 1;
  // A P4 header has no maxval. Asking for one would eat the first raster bytes, so the short
  // circuit skips that read for bilevel files.
  if (!read_token(in, &w) || !read_token(in, &h) || (!bilevel && !read_token(in, &maxval)))
    return path + ": bad header";
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return path + ": size out of range (1..32767)";
  if (!bilevel && maxval != 255) return path + ": only maxval 255 is read";
  Page p;
  p.width = w;
  p.height = h;
  p.channels = magic[1] == '6' ? 3 : 1;
  // Bilevel rows are padded to whole bytes, so a width of 10 takes 2 bytes.
  const size_t row_bytes = bilevel ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w) * p.channels;
  std::vector<uint8_t> data(row_bytes * static_cast<size_t>(h));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (static_cast<size_t>(in.gcount()) != data.size()) return path + ": file ends early";
  if (bilevel) {
    *page = unpack_bits(data.data(), w, h, static_cast<int32_t>(row_bytes));
  } else {
    p.pixels = std::move(data);
    *page = std::move(p);
  }
  return "";
}

std::string write_pnm(const std::string& path, const Page& page, bool bilevel) {
  std::ostringstream head;
  if (bilevel)
    head << "P4\n" << page.width << " " << page.height << "\n";
  else
    head << (page.channels == 3 ? "P6\n" : "P5\n") << page.width << " " << page.height << "\n255\n";
  std::vector<uint8_t> data;
  if (bilevel) {
    const size_t row_bytes = (static_cast<size_t>(page.width) + 7) / 8;
    // Starts all white, so the loop sets just the black bits and the padding stays 0. Column 10
    // goes to byte 1 as 0x80 >> 2 = 0x20.
    data.assign(row_bytes * page.height, 0);
    for (int32_t y = 0; y < page.height; ++y)
      for (int32_t x = 0; x < page.width; ++x)
        if (page.pixels[static_cast<size_t>(y) * page.width + x])
          data[y * row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  // Written beside the target and renamed, so a failed write leaves no half file.
  const std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + tmp;
    const std::string h = head.str();
    out.write(h.data(), static_cast<std::streamsize>(h.size()));
    const std::vector<uint8_t>& body = bilevel ? data : page.pixels;
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    // Closed before the test because buffered bytes may be written out only now, and a full disk
    // would show up here.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return "cannot write " + path;
    }
  }
  // On some platforms rename refuses an existing target, so the old file is removed first, once
  // the new one is completely written.
  std::remove(path.c_str());
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return "cannot write " + path;
  }
  return "";
}

}  // namespace bintest
