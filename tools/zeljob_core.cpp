// The main job's portable part: see zeljob_core.h. Page files are read with the program's
// own readers (the raster file reader for TIFF, BMP, PCX and Sun raster; the netpbm reader of
// the binarisation's tools for PBM, PGM and PPM, the imaging kit for PNG, JPEG and grey or
// colour raster files); every page is made ready by the preparation the program's
// acquisition uses too (engine/bits/page_ready.h) and goes to the engine bilevel.
#include "tools/zeljob_core.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/images/image_host.h"
#include "app/images/raster_reader.h"
#include "platform/imaging/imaging.h"
#include "data/charsets/charsets.h"
#include "engine/bits/binarize.h"
#include "engine/bits/binarize_core.h"
#include "engine/bits/binarize_testpage.h"
#include "engine/bits/page_ready.h"
#include "engine/base/cvt_table.h"
#include "engine/base/ucod.h"
#include "engine/zelcore.h"

namespace zeljob {

const char* const kUsage =
    "usage: zeljob [-l LANGUAGE] [-r DPI] [-q] PAGE [OUTPUT]\n"
    "  PAGE      PNG, JPEG, TIFF, BMP, PCX, Sun raster, PBM, PGM or PPM (bilevel, grey or colour)\n"
    "  OUTPUT    the text as UTF-8 (default or '-': standard output)\n"
    "  -l        language: the engine's code (eng, grm, frn), ISO 639 (deu, fr), name or number;\n"
    "            default English\n"
    "  -r        resolution of a page file that states none (default: from the size of its text, else 300)\n"
    "  -q        no progress notes on standard error\n";

namespace {

// The engine's language numbers with their three-letter codes, the usual ISO 639 codes
// and English names.
struct Language {
  int32_t number;
  const char* engine_code;
  const char* iso;  // space-separated: ISO 639-2 (B and T) and 639-1
  const char* name;
};
const Language kLanguages[] = {
    {1, "eng", "eng en", "English"},        {2, "grm", "deu ger de", "German"},
    {3, "frn", "fra fre fr", "French"},      {4, "spn", "spa es", "Spanish"},
    {5, "itl", "ita it", "Italian"},         {6, "brt", "", "British"},
    {7, "swd", "swe sv", "Swedish"},         {8, "dan", "dan da", "Danish"},
    {9, "nrw", "nob nor no nb", "Norwegian"}, {10, "dut", "nld dut nl", "Dutch"},
    {11, "prt", "por pt", "Portuguese"},     {12, "brz", "", "Brazilian"},
    {13, "gal", "glg gl", "Galician"},       {15, "ice", "isl ice is", "Icelandic"},
    {17, "grk", "ell gre el", "Greek"},      {18, "cze", "ces cze cs", "Czech"},
    {19, "hun", "hun hu", "Hungarian"},      {20, "pol", "pol pl", "Polish"},
    {21, "rom", "ron rum ro", "Romanian"},   {22, "slk", "slk slo sk", "Slovak"},
    {23, "cro", "hrv hr", "Croatian"},       {24, "ser", "srp sr", "Serbian"},
    {25, "sln", "slv sl", "Slovenian"},      {28, "lux", "ltz lb", "Luxembourgish"},
    {29, "fin", "fin fi", "Finnish"},        {30, "trk", "tur tr", "Turkish"},
    {31, "ltn", "lat la", "Latin"},          {32, "rus", "rus ru", "Russian"},
    {33, "bye", "bel be", "Belarusian"},     {34, "ukr", "ukr uk", "Ukrainian"},
    {35, "mac", "mkd mac mk", "Macedonian"}, {36, "bul", "bul bg", "Bulgarian"},
    {38, "est", "est et", "Estonian"},       {39, "lit", "lit lt", "Lithuanian"},
    {40, "lav", "lav lv", "Latvian"},        {41, "afr", "afr af", "Afrikaans"},
    {42, "alb", "sqi alb sq", "Albanian"},   {43, "cat", "cat ca", "Catalan"},
    {44, "iri", "gle ga", "Irish"},          {45, "sco", "gla gd", "Gaelic"},
    {46, "bas", "eus baq eu", "Basque"},     {47, "bre", "bre br", "Breton"},
    {48, "cor", "cor kw", "Cornish"},        {49, "fri", "fry fy", "Frisian"},
    {50, "nyn", "nno nn", "Nynorsk"},        {51, "ind", "ind id", "Indonesian"},
    {52, "mal", "msa ms", "Malay"},          {53, "swa", "swa sw", "Swahili"},
    {54, "tag", "tgl tl", "Tagalog"},        {59, "que", "que qu", "Quechua"},
    {60, "aym", "aym ay", "Aymara"},         {61, "far", "fao fo", "Faroese"},
    {68, "kur", "kmr ku", "Kurdish"},        {107, "esp", "epo eo", "Esperanto"},
    {132, "wel", "cym wel cy", "Welsh"},     {134, "xho", "xho xh", "Xhosa"},
    {136, "zul", "zul zu", "Zulu"},          {138, "occ", "oci oc", "Occitan"},
};

std::string lower(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool has_word(const char* list, const std::string& w) {
  const size_t n = w.size();
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ' ');
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len == n && std::strncmp(p, w.c_str(), n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

bool small_number(const char* text, int32_t lo, int32_t hi, int32_t* out) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (!*text || *end || v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool g_quiet = false;

void note(const char* fmt, ...) {
  if (g_quiet) return;
  va_list ap;
  va_start(ap, fmt);
  std::fputs("zeljob: ", stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  va_end(ap);
}

// The raster reader's last report, so that a refused file can be named with its reason.
int32_t g_raster_code = 0;
int32_t raster_report(int32_t, int32_t, int32_t code) {
  g_raster_code = code;
  return 0;
}

const char* raster_reason(int32_t code) {
  switch (code) {
    case kRasErrOpen: return "it cannot be opened";
    case kRasErrHeader: return "its header is not one of TIFF, BMP, PCX, Sun raster";
    case kRasErrUnsupported: return "it is not a bilevel image of a kind the reader takes (grey and colour: PGM, PPM)";
    case kRasErrDirectory: return "its TIFF directory is damaged";
    case kRasErrCompression: return "its compression is not supported";
    case kRasErrStripCounts:
    case kRasErrStripOffsets:
    case kRasErrStripOverrun: return "its strips are damaged";
    case kRasErrRow: return "its image data are damaged or cut short";
    default: return "it is not a page image the reader takes";
  }
}

bool read_raster(const std::string& path, PageImage* page, int32_t default_resolution, std::string* message) {
  ImageHost host{};
  host.report_error = raster_report;
  img_set_host(&host);
  g_raster_code = 0;
  ImageSource* src = ras_open_reader(path.c_str(), nullptr, 4097);
  bool ok = src && src->ops->open(src, nullptr) == 0;
  if (ok) {
    const int32_t w = src->params.width, h = src->params.rows;
    ok = w > 0 && h > 0 && w <= 32767 && h <= 32767;
    if (!ok) g_raster_code = -1;
    if (ok) {
      page->kind = 0;
      page->width = w;
      page->rows = h;
      const int32_t stated = pr_stated_resolution(src->params.resolution, false);
      if (src->params.resolution > 0 && stated == 0)
        note("%s states %d dpi, which no page is scanned at: its resolution is judged from its text", path.c_str(),
             static_cast<int>(src->params.resolution));
      page->resolution = stated > 0 ? stated : default_resolution;
      if (stated > 0) page->resolution_stated = true;
      page->stride = (w + 31) / 32 * 4;
      page->data.assign(static_cast<size_t>(page->stride) * static_cast<size_t>(h), 0);
      std::vector<uint8_t> row(static_cast<size_t>(src->params.bytes_per_row) + 8);
      const size_t take = static_cast<size_t>((w + 7) / 8);
      for (int32_t r = 0; r < h && ok; ++r) {
        ok = src->ops->read_rows(src, row.data(), 1, static_cast<int32_t>(row.size())) == 1;
        if (ok) std::memcpy(&page->data[static_cast<size_t>(r) * page->stride], row.data(), take);
      }
      if (!ok && !g_raster_code) g_raster_code = kRasErrRow;
    }
    src->ops->close(src);
  }
  if (src) ras_close_reader(src);
  img_set_host(nullptr);
  if (!ok) {
    *message = path + " cannot be read: " +
               (g_raster_code == -1 ? std::string("its size is outside 1 to 32767 pixels") : raster_reason(g_raster_code));
    page->data.clear();
  }
  return ok;
}

bool read_netpbm(const std::string& path, PageImage* page, int32_t default_resolution, std::string* message) {
  bintest::Page p;
  const std::string err = bintest::read_pnm(path, &p);
  if (!err.empty()) {
    // the reader's messages start with the path
    const std::string reason = err.compare(0, path.size() + 2, path + ": ") == 0 ? err.substr(path.size() + 2) : err;
    *message = path + " cannot be read: " + reason;
    return false;
  }
  if (p.width < 1 || p.height < 1 || p.width > 32767 || p.height > 32767) {
    *message = path + " cannot be read: its size is outside 1 to 32767 pixels";
    return false;
  }
  page->width = p.width;
  page->rows = p.height;
  page->resolution = default_resolution;
  if (p.bilevel) {
    page->kind = 0;
    page->stride = (p.width + 31) / 32 * 4;
    page->data.assign(static_cast<size_t>(page->stride) * static_cast<size_t>(p.height), 0);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x)
        if (p.pixels[static_cast<size_t>(y) * p.width + x])
          page->data[static_cast<size_t>(y) * page->stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  } else {
    page->kind = p.channels == 3 ? 3 : 1;
    page->stride = p.width * p.channels;
    page->data = std::move(p.pixels);
  }
  return true;
}

// A page through the imaging kit: PNG and JPEG, and TIFF, BMP and PCX pages of grey or
// colour. PNG and JPEG state display densities more often than scan resolutions (96 dpi is
// a common writer's default): below 150 dpi theirs is taken as none (pr_stated_resolution).
bool read_with_kit(const std::string& path, PageImage* page, int32_t default_resolution, std::string* message) {
  KitFileInfo info;
  KitBitmap bm;
  int32_t r = kit_file_info(path.c_str(), &info);
  if (r == kKitOk) r = kit_load(path.c_str(), &bm, 0, kKitRgb, 1);
  if (r != kKitOk) {
    *message = path + " cannot be read: " +
               (r == kKitUnknownFormat || r == kKitUnsupported ? "it is not a page image the reader takes"
                : r == kKitNoMemory                            ? "there is not enough memory for it"
                                                               : "it is damaged or cut short");
    return false;
  }
  const int32_t stated =
      pr_stated_resolution(bm.x_res, info.format == kKitFmtPng || info.format == kKitFmtJpeg);
  if (bm.x_res > 0 && pr_impossible_resolution(bm.x_res))
    note("%s states %d dpi, which no page is scanned at: its resolution is judged from its text", path.c_str(),
         static_cast<int>(bm.x_res));
  page->resolution = stated > 0 ? stated : default_resolution;
  if (stated > 0) page->resolution_stated = true;
  page->width = bm.width;
  page->rows = bm.height;
  if (bm.bits_per_pixel == 8) {  // grey values, or a palette of colours
    bool grey = true;
    for (const auto& c : bm.palette) grey = grey && c[0] == c[1] && c[1] == c[2];
    r = kit_convert_bits(&bm, grey ? 8 : 24);
  }
  if (r != kKitOk) {
    kit_free(&bm);
    *message = path + " cannot be read: there is not enough memory for it";
    return false;
  }
  page->kind = bm.bits_per_pixel == 1 ? 0 : 1;
  page->colour = bm.bits_per_pixel == 24;
  // Bilevel pages with black at 1, as the engine takes them; grey rows packed. Colour rows
  // are kept as the grey the page preparation makes of them (bin_row_to_grey), a third of
  // their size.
  if (page->kind == 0 && bm.palette[0][0] + bm.palette[0][1] + bm.palette[0][2] <
                             bm.palette[1][0] + bm.palette[1][1] + bm.palette[1][2])
    kit_invert(&bm);
  page->stride = page->kind == 0 ? bm.bytes_per_line : bm.width;
  page->data.resize(static_cast<size_t>(page->stride) * static_cast<size_t>(bm.height));
  for (int32_t y = 0; y < bm.height; ++y) {
    uint8_t* row = kit_row(&bm, y);
    if (page->colour) bin_row_to_grey(row, 3, 0, bm.width);
    std::memcpy(&page->data[static_cast<size_t>(y) * page->stride], row, static_cast<size_t>(page->stride));
  }
  kit_free(&bm);
  return true;
}

}  // namespace

bool parse_args(int argc, char** argv, Options* o, std::string* message) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "-l" || a == "-r") && i + 1 >= argc) {
      *message = a + " needs a value";
      return false;
    }
    if (a == "-l") {
      o->language = language_number(argv[++i]);
      if (o->language < 0) {
        *message = std::string("unknown language '") + argv[i] + "' (try eng, deu, fra or the engine's number)";
        return false;
      }
    } else if (a == "-r") {
      if (!small_number(argv[++i], 1, 32767, &o->resolution)) {
        *message = std::string("the resolution '") + argv[i] + "' is not a number from 1 to 32767";
        return false;
      }
    } else if (a == "-q") {
      o->quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      *message = "unknown option " + a;
      return false;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.empty() || plain.size() > 2) {
    *message = plain.empty() ? "no page given" : "too many arguments";
    return false;
  }
  o->page = plain[0];
  o->output = plain.size() == 2 ? plain[1] : std::string();
  if (o->output == "-") o->output.clear();
  return true;
}

int32_t language_number(const std::string& name) {
  const std::string n = lower(name);
  int32_t v;
  if (small_number(n.c_str(), 0, 138, &v)) {
    for (const Language& l : kLanguages)
      if (l.number == v) return v;
    return -1;
  }
  for (const Language& l : kLanguages)
    if (n == l.engine_code) return l.number;
  for (const Language& l : kLanguages)
    if (has_word(l.iso, n) || n == lower(l.name)) return l.number;
  return -1;
}

std::string language_label(int32_t number) {
  for (const Language& l : kLanguages)
    if (l.number == number) return l.name;
  return "language " + std::to_string(number);
}

bool read_page(const std::string& path, int32_t default_resolution, PageImage* page, std::string* message) {
  page->resolution_stated = default_resolution > 0;
  if (default_resolution <= 0) default_resolution = 300;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *message = "no such page image: " + path;
    return false;
  }
  unsigned char magic[2] = {0, 0};
  const size_t got = std::fread(magic, 1, 2, f);
  std::fclose(f);
  if (got < 2) {
    *message = path + " cannot be read: it is empty or too short for a page image";
    return false;
  }
  if (magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6') return read_netpbm(path, page, default_resolution, message);
  if ((magic[0] == 0x89 && magic[1] == 'P') || (magic[0] == 0xFF && magic[1] == 0xD8))
    return read_with_kit(path, page, default_resolution, message);
  // Bilevel raster files through the raster reader; grey and colour ones through the kit.
  if (read_raster(path, page, default_resolution, message)) return true;
  std::string kit_message;
  return read_with_kit(path, page, default_resolution, &kit_message);
}

bool binarise_page(PageImage* page) {
  PageInput in;
  in.pixels = page->data.data();
  in.type = page->kind;
  in.width = page->width;
  in.rows = page->rows;
  in.stride = page->stride;
  in.resolution = page->resolution;
  in.stated = page->resolution_stated;
  ReadyPage ready;
  if (!pr_prepare(in, &ready)) return false;
  page->kind = 0;
  page->width = ready.width;
  page->rows = ready.rows;
  page->stride = ready.stride;
  page->resolution = ready.resolution;
  page->data.swap(ready.bits);
  return true;
}

int prepare(int argc, char** argv, Options* o, PageImage* page) {
  std::string message;
  if (!parse_args(argc, argv, o, &message)) {
    std::fprintf(stderr, "zeljob: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
  }
  if (!read_page(o->page, o->resolution, page, &message)) {
    std::fprintf(stderr, "zeljob: %s\n", message.c_str());
    return kExitUsage;
  }
  set_progress_quiet(o->quiet);
  note("page %s: %d x %d pixels, %d dpi, %s", o->page.c_str(), page->width, page->rows, page->resolution,
       page->kind == 0 ? "bilevel" : page->kind == 1 && !page->colour ? "grey" : "colour");
  const int32_t width = page->width;
  if (!binarise_page(page)) {
    std::fprintf(stderr, "zeljob: the page cannot be binarised: out of memory\n");
    return kExitFailed;
  }
  if (page->width != width)
    note("small text: the page enlarged to %d x %d pixels, %d dpi", page->width, page->rows, page->resolution);
  return kExitOk;
}

int32_t ZEL_CALL engine_report(int32_t module, int32_t severity, int32_t code) {
  std::fprintf(stderr, "zeljob: engine report us:%x sev:%x code:%x\n", static_cast<unsigned>(module),
               static_cast<unsigned>(severity), static_cast<unsigned>(code));
  return 0;
}

void set_progress_quiet(bool quiet) { g_quiet = quiet; }

int32_t ZEL_CALL progress_note(int32_t, int32_t done, int32_t total) {
  static int32_t last = -1;
  if (total <= 0) return 0;
  const int32_t tenth = static_cast<int32_t>(4LL * done / total);
  if (tenth != last) {
    last = tenth;
    note("recognising: %d%% of the rows", tenth * 25);
  }
  return 0;
}

namespace {
// Hands the engine the page (the engine keeps the address: the page must outlive the run).
bool give_page(const Engine& e, PageImage* page) {
  uint8_t* data = page->data.data();
  const int32_t w = page->width, h = page->rows;
  return (page->kind == 0 ? e.set_param(e.ins, kZelParamBitmap, data, w, h, page->stride, kZelParamResolution,
                                        page->resolution, kZelParamProgress, progress_note, kZelParamEnd)
                          : e.set_param(e.ins, kZelParamHostBuffer, page->kind, data, w, h, page->stride,
                                        kZelParamResolution, page->resolution, kZelParamProgress, progress_note,
                                        kZelParamEnd)) == 0;
}
}  // namespace

void turn_page(PageImage* page, int32_t quarters) {
  quarters &= 3;
  if (quarters == 0) return;
  const int32_t w = page->width, h = page->rows;
  const bool across = quarters != 2;  // a quarter turn swaps the sides
  const int32_t nw = across ? h : w, nh = across ? w : h;
  const int32_t n = page->kind == 0 ? 0 : page->kind == 3 ? 3 : 1;  // bytes a pixel (0: bits)
  const size_t src_stride = static_cast<size_t>(page->stride);
  const size_t dst_stride = n == 0 ? static_cast<size_t>((nw + 31) / 32 * 4) : static_cast<size_t>(nw) * n;
  std::vector<uint8_t> out(dst_stride * static_cast<size_t>(nh), 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = &page->data[static_cast<size_t>(y) * src_stride];
    for (int32_t x = 0; x < w; ++x) {
      // Where (x, y) lands after the clockwise quarter turns.
      const int32_t tx = quarters == 1 ? h - 1 - y : quarters == 2 ? w - 1 - x : y;
      const int32_t ty = quarters == 1 ? x : quarters == 2 ? h - 1 - y : w - 1 - x;
      uint8_t* dst = &out[static_cast<size_t>(ty) * dst_stride];
      if (n == 0) {
        if (src[x / 8] & (0x80 >> (x % 8))) dst[tx / 8] |= static_cast<uint8_t>(0x80 >> (tx % 8));
      } else {
        for (int32_t c = 0; c < n; ++c) dst[static_cast<size_t>(tx) * n + c] = src[static_cast<size_t>(x) * n + c];
      }
    }
  }
  page->width = nw;
  page->rows = nh;
  page->stride = static_cast<int32_t>(dst_stride);
  page->data.swap(out);
}

int recognise(const Engine& e, const Options& o, PageImage* page, std::string* text, std::string* message) {
  set_progress_quiet(o.quiet);
  EngineInstance* ins = e.ins;
  const std::string lang = language_label(o.language);
  const int32_t lr = e.set_language(ins, o.language);
  if (lr != 0) {
    *message = "the engine cannot read " + lang + " (set_zel_language answered " + std::to_string(lr) + ")";
    return kExitFailed;
  }
  note("language %s", lang.c_str());
  // The language's own characters, so that no letter foreign to it comes back.
  const std::vector<uint16_t> charset = charsets::language_charset(o.language);
  if (!charset.empty() && e.set_param(ins, kZelParamCharFilter, charset.data(), kZelParamEnd) != 0) {
    *message = "the engine refused the character list of " + lang;
    return kExitFailed;
  }
  // The job runs unattended: no interactive learning (the language switch turns it on; the
  // main program likewise sets it from its own switch).
  if (e.set_param(ins, kZelParamDecision, 0, 0, kZelParamEnd) != 0) {
    *message = "the engine refused to switch learning off";
    return kExitFailed;
  }
  if (!give_page(e, page)) {
    *message = "the engine refused the page";
    return kExitFailed;
  }
  // Automatic zoning with the page's orientation found; a page upside down or on its side
  // is turned upright and zoned again. Where zoning fails the whole page is one zone (any
  // zones a failed zoning left behind dropped first).
  e.set_param(ins, kZelParamAutoOrientation, 1, kZelParamEnd);
  int32_t zr = e.do_zones ? e.do_zones(ins) : -1;
  int32_t orientation = 0;
  if (zr >= 0 && e.set_param(ins, kZelParamOrientationFound, &orientation, kZelParamEnd) == 0 && orientation >= 1 &&
      orientation <= 3) {
    // Orientation k reads best after k counter-clockwise quarter turns.
    static const char* const kHow[] = {"", "on its side (turned clockwise)", "upside down",
                                       "on its side (turned counter-clockwise)"};
    note("the page is %s: turned upright", kHow[orientation]);
    turn_page(page, 4 - orientation);
    // The first zoning's zones belong to the page as it lay: dropped before zoning again.
    int16_t stale = 0;
    if (e.set_param(ins, kZelParamZoneCount, &stale, kZelParamEnd) == 0 && stale > 0)
      e.set_param(ins, kZelParamDeleteAllZones, kZelParamEnd);
    if (!give_page(e, page)) {
      *message = "the engine refused the turned page";
      return kExitFailed;
    }
    e.set_param(ins, kZelParamAutoOrientation, 0, kZelParamEnd);
    zr = e.do_zones(ins);
  }
  const int32_t w = page->width, h = page->rows;
  int16_t zones = 0;
  if (e.set_param(ins, kZelParamZoneCount, &zones, kZelParamEnd) != 0) zones = 0;
  if (zr >= 0 && zones > 0) {
    note("automatic zoning: %d zones", static_cast<int>(zones));
  } else {
    int16_t zone = -1;
    if ((zones > 0 && e.set_param(ins, kZelParamDeleteAllZones, kZelParamEnd) != 0) ||
        e.set_param(ins, kZelParamAddZone, 0, 1, &zone, kZelParamEnd) != 0 ||
        e.set_param(ins, kZelParamAddEdge, zone, 0, 0, w, kZelParamAddEdge, zone, h, w, 0, kZelParamEnd) != 0) {
      *message = "the engine refused the page's zone";
      return kExitFailed;
    }
    note("automatic zoning found no zones (do_zones answered %d); the page is read as one zone", static_cast<int>(zr));
  }
  // The page handed over again before the run, as the program hands over every page it enters
  // for recognition: the engine drops the layout zoning kept and lays out each zone itself,
  // so the two roads read the same zones the same way.
  if (!give_page(e, page)) {
    *message = "the engine refused the page";
    return kExitFailed;
  }
  std::vector<uint16_t> words;
  const int32_t r = e.ocr(ins, &words);
  if (r != 0 || words.size() < 2) {
    *message = "the recognition run failed (do_ocr answered " + std::to_string(r) + "; engine reports above)";
    return kExitFailed;
  }
  const size_t n = std::min<size_t>(words[0], words.size() - 2);
  if (e.prep_coords() != 0) {
    *message = "the engine's result readers cannot be prepared";
    return kExitFailed;
  }
  *text = stream_text(words.data() + 2, n, e.read_one);
  e.free_coords();
  if (text->empty()) {
    *message = "the engine found no text on the page";
    return kExitNoText;
  }
  return kExitOk;
}

namespace {
void put_utf8(std::string* out, uint32_t c) {
  uint8_t b[3];
  out->append(reinterpret_cast<const char*>(b), size_t(ucod_utf8(c, b)));
}
}  // namespace

// A word below 0x8000 is a character whose text the engine reads back (a character it could
// not read as '~', the substitution character the program writes too); separators (word
// breaks 0x95nn, spaces 0x81FE, blanks 0x81F9) in a row give one space, a line end ends the
// line, a new zone starts after a blank line; counted tags 0xA0nn..0xAFnn skip their nn
// data words and every other tag carries no text.
std::string stream_text(const uint16_t* w, size_t n, int32_t(ZEL_CALL* read_one)(int32_t, UCOD*)) {
  std::string out;
  bool line_open = false;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t v = w[i];
    if (v < 0x8000) {
      UCOD text[32] = {0};
      // The reader answers the character's element number (0 is a valid one), or -1.
      if (read_one(v, text) >= 0)
        for (int32_t j = 0; j < 31 && text[j]; ++j) put_utf8(&out, text[j] == kUcodSubstitute ? '~' : text[j]);
      line_open = true;
    } else if ((v & 0xF000) == 0xA000) {
      i += v & 0xFF;
    } else if ((v & 0xFF00) == 0x9500 || v == 0x81FE || v == 0x81F9) {
      if (line_open && (out.empty() || out.back() != ' ')) out.push_back(' ');
    } else if (v == 0x8100 || v == 0x8101) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (line_open) out.push_back('\n');
      line_open = false;
    } else if ((v & 0xFF00) == 0x9600) {
      if (!out.empty() && out.back() != '\n') out.push_back('\n');
      if (!out.empty()) out.push_back('\n');
      line_open = false;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (line_open) out.push_back('\n');
  return out;
}

int deliver(const Options& o, const std::string& text, bool (*replace)(const char* from, const char* to),
            std::string* message) {
  if (o.output.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      *message = "standard output cannot be written";
      return kExitFailed;
    }
  } else if (!write_whole(o.output, text, replace)) {
    *message = o.output + " cannot be written";
    return kExitFailed;
  } else {
    note("text written to %s (%u bytes)", o.output.c_str(), static_cast<unsigned>(text.size()));
  }
  return kExitOk;
}

bool write_whole(const std::string& path, const std::string& text, bool (*replace)(const char* from, const char* to)) {
  const std::string tmp = path + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok || !replace(tmp.c_str(), path.c_str())) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace zeljob
