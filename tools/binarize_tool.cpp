// binarize_tool: grey and colour pages to bilevel pages with the engine's binarisation.
//
//   binarize_tool binarize IN.pgm|IN.ppm OUT.pbm [--mode M] [--threshold N] [--smoothing N]
//       M: fixed (default level 128), adaptive, light (the field-mode set), ground (light
//          with screens smoothed and dark bands turned), grey (no binarisation: the grey
//          page with dithered text smoothed, written as PGM), enlarged (x4, fixed level),
//          enlarged-auto (x4, histogram split)
//   binarize_tool sample OUT.pbm [--width W] [--height H] [--size S] [--seed N]
//       a clean text-like bilevel page
//   binarize_tool degrade IN.pbm OUT.pgm [--seed N] [--blur B] [--paper HI LO] [--ink I] [--noise N]
//       a scanned-looking grey page from a clean bilevel page
//   binarize_tool compare ORIGINAL.pbm RESULT.pbm
//       pixel agreement, ink recall and ink precision
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/bits/binarize.h"
#include "engine/bits/binarize_testpage.h"
#include "engine/bits/ground_binarize.h"

namespace {

// Returns 2 so that a command can end with "return usage()". Code 2 stands for a bad command line,
// while fail() gives 1 for work that went wrong.
int usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  binarize_tool binarize IN.pgm|IN.ppm OUT.pbm\n"
               "                [--mode fixed|adaptive|light|ground|grey|enlarged|enlarged-auto]\n"
               "                [--threshold N] [--smoothing N]\n"
               "  binarize_tool sample OUT.pbm [--width W] [--height H] [--size S] [--seed N]\n"
               "  binarize_tool degrade IN.pbm OUT.pgm [--seed N] [--blur B] [--paper HI LO] [--ink I] [--noise N]\n"
               "  binarize_tool compare ORIGINAL.pbm RESULT.pbm\n");
  return 2;
}

// Parses a whole decimal number within lo to hi. On failure it prints the reason and leaves *out
// alone, so a caller's default survives.
bool number(const char* text, int32_t lo, int32_t hi, int32_t* out) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // Empty text and trailing characters ("12x") are both refused. A number too long for strtoll
  // comes back as the largest or smallest long long, which the range test then rejects.
  if (!*text || *end || v < lo || v > hi) {
    std::fprintf(stderr, "binarize_tool: '%s' is not a number from %d to %d\n", text, lo, hi);
    return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

// Reads "--name value" options; answers false on an unknown or malformed option.
struct Options {
  int argc;
  char** argv;
  // Index of the next unread argument. The commands step it past their file names first, then
  // next() and value() move it on.
  int i;
  // False means only that the arguments are used up. Unknown names are caught by each command's
  // own chain of comparisons.
  bool next(const char** name) {
    if (i >= argc) return false;
    *name = argv[i++];
    return true;
  }
  bool value(int32_t lo, int32_t hi, int32_t* out) {
    if (i >= argc) {
      std::fprintf(stderr, "binarize_tool: %s needs a value\n", argv[i - 1]);
      return false;
    }
    return number(argv[i++], lo, hi, out);
  }
};

int fail(const std::string& message) {
  std::fprintf(stderr, "binarize_tool: %s\n", message.c_str());
  return 1;
}

// Takes the options by value, so the command moves its own copy of the cursor. The mode name is
// settled before the page is read, then one of three routes runs: grey, ground or the general
// bitmap call.
int cmd_binarize(Options o) {
  if (o.argc - o.i < 2) return usage();
  const std::string in = o.argv[o.i++], out = o.argv[o.i++];
  std::string mode_name = "fixed";
  int32_t threshold = 128, smoothing = 0;
  const char* name;
  while (o.next(&name)) {
    // A --mode with nothing after it fails this test, matches no other name and ends in usage().
    if (!std::strcmp(name, "--mode") && o.i < o.argc) {
      mode_name = o.argv[o.i++];
    } else if (!std::strcmp(name, "--threshold")) {
      if (!o.value(0, 255, &threshold)) return 2;
    } else if (!std::strcmp(name, "--smoothing")) {
      if (!o.value(0, 255, &smoothing)) return 2;
    } else {
      return usage();
    }
  }
  // The mode name becomes three numbers for bin_make_page_bitmap: "enlarged" gives mode 1, enlarge
  // 1, light 0. Ground and grey take their own calls further down and never use these, nor the
  // threshold and smoothing.
  int32_t mode, enlarge = 0, light = 0;
  const bool ground = mode_name == "ground";
  if (ground || mode_name == "grey") {
    mode = 0;
  } else if (mode_name == "fixed") {
    mode = 1;
  } else if (mode_name == "adaptive") {
    mode = 0;
  } else if (mode_name == "light") {
    mode = 0, light = 1;
  } else if (mode_name == "enlarged") {
    mode = 1, enlarge = 1;
  } else if (mode_name == "enlarged-auto") {
    mode = 0, enlarge = 1;
  } else {
    return fail("unknown mode " + mode_name);
  }
  bintest::Page page;
  std::string err = bintest::read_pnm(in, &page);
  if (!err.empty()) return fail(err);
  bintest::MemorySource src;
  src.page = &page;
  uint8_t* bits = nullptr;
  int32_t scale = 0;
  const int32_t type = page.channels == 3 ? 3 : 1;
  if (page.bilevel)  // a PBM page is binarised as black 0 and white 255
    for (uint8_t& v : page.pixels) v = v ? 0 : 255;
  if (mode_name == "grey") {  // the grey page with dithered text smoothed, as PGM
    bintest::Page grey;
    grey.width = page.width;
    grey.height = page.height;
    // Each side is widened before multiplying, since a product such as 50000 x 50000 does not fit
    // in 32 bits.
    grey.pixels.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    if (bin_grey_page(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, type, page.width,
                      page.height, grey.pixels.data()) != 0)
      return fail("reading the page as grey failed (out of memory)");
    err = bintest::write_pnm(out, grey, false);
    if (!err.empty()) return fail(err);
    std::printf("%s: %d x %d, grey\n", out.c_str(), grey.width, grey.height);
    return 0;
  }
  if (ground) {
    // Here the tool allocates the bitmap itself, while the general call below hands one back
    // through &bits. Either way it is released by the one heap_free after unpacking.
    bits = static_cast<uint8_t*>(
        bintest::heap_alloc(static_cast<uint32_t>(bm_stride_for(page.width)) * static_cast<uint32_t>(page.height)));
    // The ground route keeps the page's size, so the shared unpacking below needs a scale of 1.
    scale = 1;
    if (!bits || bin_ground_page(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, type,
                                 page.width, page.height, bits) != 0) {
      bintest::heap_free(bits);
      return fail("binarisation failed (out of memory)");
    }
  } else if (bin_make_page_bitmap(mode, threshold, smoothing, enlarge, light, bintest::heap_alloc,
                                  bintest::heap_free, bintest::memory_row_reader, &src, type, page.height,
                                  page.width, &bits, &scale) != 0) {
    return fail("binarisation failed (page too large for the mode, or out of memory)");
  }
  // The bitmap may be larger than the page: at scale 4 a 100 x 200 page unpacks as 400 x 800. The
  // stride is worked out from the scaled width for the same reason.
  const bintest::Page result =
      bintest::unpack_bits(bits, page.width * scale, page.height * scale, bm_stride_for(page.width * scale));
  bintest::heap_free(bits);
  err = bintest::write_pnm(out, result, true);
  if (!err.empty()) return fail(err);
  std::printf("%s: %d x %d, %s, scale %d\n", out.c_str(), result.width, result.height, mode_name.c_str(), scale);
  return 0;
}

// Draws a page from the options alone, with no input file. The same options and defaults are
// passed to make_text_page whatever order they are given in.
int cmd_sample(Options o) {
  if (o.argc - o.i < 1) return usage();
  const std::string out = o.argv[o.i++];
  // The seed is read as a signed number because number() works on int32_t, hence its upper limit
  // of 0x7FFFFFFF. It is converted to unsigned when used.
  int32_t width = 1240, height = 1754, size = 20, seed = 1;
  const char* name;
  while (o.next(&name)) {
    bool ok;
    if (!std::strcmp(name, "--width"))
      ok = o.value(16, 32767, &width);
    else if (!std::strcmp(name, "--height"))
      ok = o.value(16, 32767, &height);
    else if (!std::strcmp(name, "--size"))
      ok = o.value(4, 400, &size);
    else if (!std::strcmp(name, "--seed"))
      ok = o.value(0, 0x7FFFFFFF, &seed);
    else
      return usage();
    // value() has already printed what was wrong, so only the exit code is left to give.
    if (!ok) return 2;
  }
  const std::string err =
      bintest::write_pnm(out, bintest::make_text_page(width, height, size, static_cast<uint32_t>(seed)), true);
  return err.empty() ? 0 : fail(err);
}

// Options overwrite single fields of the look, and the others keep ScanLook's defaults. --paper
// takes two values, and the second is read only when the first was good.
int cmd_degrade(Options o) {
  if (o.argc - o.i < 2) return usage();
  const std::string in = o.argv[o.i++], out = o.argv[o.i++];
  bintest::ScanLook look;
  int32_t seed = 1;
  const char* name;
  while (o.next(&name)) {
    bool ok;
    if (!std::strcmp(name, "--seed"))
      ok = o.value(0, 0x7FFFFFFF, &seed);
    else if (!std::strcmp(name, "--blur"))
      ok = o.value(0, 20, &look.blur);
    else if (!std::strcmp(name, "--paper"))
      ok = o.value(0, 255, &look.paper_hi) && o.value(0, 255, &look.paper_lo);
    else if (!std::strcmp(name, "--ink"))
      ok = o.value(0, 255, &look.ink);
    else if (!std::strcmp(name, "--noise"))
      ok = o.value(0, 255, &look.noise);
    else
      return usage();
    if (!ok) return 2;
  }
  // The seed goes through a local variable because value() writes an int32_t, and the look
  // receives it as unsigned.
  look.seed = static_cast<uint32_t>(seed);
  bintest::Page page;
  std::string err = bintest::read_pnm(in, &page);
  if (!err.empty()) return fail(err);
  if (page.channels != 1) return fail(in + ": a bilevel page is needed");
  // The last argument is false for a grey result, as in the grey mode above. The bilevel writers
  // pass true.
  err = bintest::write_pnm(out, bintest::degrade(page, look), false);
  return err.empty() ? 0 : fail(err);
}

int cmd_compare(Options o) {
  // Exactly two names are expected, as this command has no options.
  if (o.argc - o.i != 2) return usage();
  bintest::Page a, b;
  std::string err = bintest::read_pnm(o.argv[o.i], &a);
  // The second page is read only when the first succeeded, so the message reports the first
  // failure.
  if (err.empty()) err = bintest::read_pnm(o.argv[o.i + 1], &b);
  if (!err.empty()) return fail(err);
  // The sizes must match before the two pages can be compared pixel against pixel.
  if (a.width != b.width || a.height != b.height) return fail("the pages differ in size");
  const bintest::Agreement g = bintest::compare(a, b);
  std::printf("agreement %.4f  ink recall %.4f  ink precision %.4f\n", g.pixels, g.recall, g.precision);
  // The exit code is 0 however much the pages differ. A script has to read the printed figures to
  // judge the result.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // Reading starts at index 2, after the program's name and the command.
  Options o{argc, argv, 2};
  const std::string cmd = argv[1];
  if (cmd == "binarize") return cmd_binarize(o);
  if (cmd == "sample") return cmd_sample(o);
  if (cmd == "degrade") return cmd_degrade(o);
  if (cmd == "compare") return cmd_compare(o);
  return usage();
}
