// Our writer's files in each format, read back by our reader, and the reader's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/images/image_host.h"
#include "app/images/raster_test_util.h"

namespace {

using namespace rtest;

// Raster error codes in the order they were reported. They are global because the host takes a
// plain function pointer, which can carry no state of its own.
std::vector<int32_t> g_codes;
// Drops reports of other groups, so the tests can compare the whole list with the codes they
// expect.
int32_t capture(int32_t group, int32_t, int32_t code) {
  if (group == kImgErrGroupRaster) g_codes.push_back(code);
  return 0;
}

// Fixture that listens to error reports through the image host and starts each test with an empty
// list of codes.
class RasterIo : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageHost host{};
    host.report_error = capture;
    img_set_host(&host);
    g_codes.clear();
  }
  void TearDown() override {
    img_set_host(nullptr);
    for (auto& p : made_) std::remove(p.c_str());
  }
  std::string path(const std::string& name) {
    made_.push_back(temp_path(name));
    return made_.back();
  }
  std::vector<std::string> made_;
};

// The top byte is widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint32_t le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t be32(const Bytes& b, size_t at) { return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; }

// The value field (or offset) and count of a tag in our 18-entry directory.
std::pair<uint32_t, uint32_t> tag(const Bytes& f, uint32_t t) {
  for (size_t i = 0; i < 18; ++i) {
    // Entries of 12 bytes follow the 8 byte header and the 2 byte entry count, so the first stands
    // at 10 and the eighteenth at 214.
    const size_t e = 10 + 12 * i;
    // A short fills just the first two of the four value bytes, so the other two are masked off
    // before comparing.
    if (le16(f, e) == t) return {le32(f, e + 8) & (le16(f, e + 2) == 3 ? 0xFFFFu : 0xFFFFFFFFu), le32(f, e + 4)};
  }
  return {0, 0};
}

// Pins the file layout byte by byte. The directory ends at 230, two resolutions of 8 bytes follow,
// and the pixel data starts at 246. A row of 17 pixels takes 3 bytes, so the three raw strips lie
// at 246, 249 and 252, the table of offsets at 255 and the table of byte counts 12 bytes later at
// 267.
TEST_F(RasterIo, TiffStripTablesAndHeaders) {
  Page p = make_page(17, 3, 1);
  const std::string a = path("strips.tif");
  ASSERT_EQ(write_page(a, p, kRasTiff, kRasNone), 0);
  Bytes f = read_file(a);
  EXPECT_EQ(tag(f, 278).first, 1u);
  EXPECT_EQ(tag(f, 273), std::make_pair(255u, 3u));
  EXPECT_EQ(le32(f, 255), 246u);
  EXPECT_EQ(le32(f, 259), 249u);
  EXPECT_EQ(le32(f, 263), 252u);
  EXPECT_EQ(tag(f, 279), std::make_pair(267u, 3u));
  EXPECT_EQ(le32(f, 267), 3u);
  EXPECT_EQ(le32(f, 230), 300u);

  const std::string g = path("g4.tif");
  Page big = make_page(500, 40, 2);
  ASSERT_EQ(write_page(g, big, kRasTiff, kRasG4), 0);
  f = read_file(g);
  EXPECT_EQ(tag(f, 259).first, 4u);
  // With a single strip the offset sits in the entry itself, so there are no tables behind the
  // data and the strip runs to the end of the file.
  EXPECT_EQ(tag(f, 273), std::make_pair(246u, 1u));
  EXPECT_EQ(tag(f, 279).first, f.size() - 246);
  EXPECT_EQ(tag(f, 278).first, 40u);
}

TEST_F(RasterIo, OtherFormatHeaders) {
  const std::string pcx = path("w9.pcx"), msp = path("w17.msp"), sun9 = path("w9.ras"), sun17 = path("w17.ras"),
                    dc = path("page.dcd"), few = path("few.tif");
  Page p9 = make_page(9, 4, 3), p17 = make_page(17, 4, 4);
  ASSERT_EQ(write_page(pcx, p9, kRasPcx, kRasPcxRle), 0);
  Bytes f = read_file(pcx);
  // The header holds the last column, not the width: 9 pixels give 8. The bytes per row, at 66,
  // are 2.
  EXPECT_EQ(le16(f, 8), 8u);
  EXPECT_EQ(le16(f, 66), 2u);
  // Rows inverted: a row of all white is stored as 0xFF bytes.
  Page white{9, 1, Bytes(2, 0)};
  ASSERT_EQ(write_page(pcx, white, kRasPcx, kRasPcxRle), 0);
  f = read_file(pcx);
  // The two inverted bytes FF FF form one run, written as 0xC0 plus the length 2 and then the
  // value.
  EXPECT_EQ(Bytes(f.begin() + 128, f.end()), (Bytes{0xC2, 0xFF}));

  ASSERT_EQ(write_page(msp, p17, kRasPaint2, kRasPaintRle), 0);
  f = read_file(msp);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{'L', 'i', 'n', 'S'}));
  // The stored width is rounded up to whole bytes and then to the next even size: 17 pixels become
  // 32.
  EXPECT_EQ(le16(f, 4), 32u);
  uint32_t sum = 0, data = 0;
  for (int i = 0; i < 13; ++i) sum ^= le16(f, size_t(2 * i));
  EXPECT_EQ(sum, 0u);  // the checksum word makes the first 13 words cancel out
  for (int i = 0; i < 4; ++i) data += le16(f, 32 + 2 * size_t(i));
  // A 32 byte header is followed by one 16 bit length for each of the four rows, 8 bytes in all,
  // and then by the coded rows whose lengths were just summed.
  EXPECT_EQ(f.size(), 32 + 8 + data);

  ASSERT_EQ(write_page(sun9, p9, kRasSun, kRasNone), 0);
  ASSERT_EQ(write_page(sun17, p17, kRasSun, kRasNone), 0);
  // Sun rows are padded to 2 bytes: 9 pixels already fill 2 bytes, while 17 need 3 and take 4. The
  // length field at 16 counts the padded data, 4 rows of 4 bytes.
  EXPECT_EQ(read_file(sun9).size(), 32u + 4 * 2);
  EXPECT_EQ(read_file(sun17).size(), 32u + 4 * 4);
  EXPECT_EQ(be32(read_file(sun17), 16), 16u);

  ASSERT_EQ(write_page(dc, p17, kRasDcdc, kRasG4), 0);
  f = read_file(dc);
  EXPECT_EQ(le32(f, 28), f.size());

  // Fewer rows than announced: the final header counts the rows written.
  FILE* out = std::fopen(few.c_str(), "wb");
  Bytes buffer(2000);
  // Ten rows are announced and three are written, so the row count in the file has to be put right
  // when the writer closes.
  RasterWriter* w = ras_writer_create(kRasTiff, kRasPackBits, ras_packbits_encoder(), buffer.data(), 2000, 17, 10,
                                      200, 200, out, alloc_fn, free_fn);
  ASSERT_NE(w, nullptr);
  for (int32_t i = 0; i < 3; ++i) ASSERT_GT(ras_writer_put_row(w, p17.row(i), i), 0);
  ASSERT_EQ(ras_writer_close(w), 0);
  std::fclose(out);
  ReadResult back = read_page(few);
  ASSERT_EQ(back.open, 0);
  EXPECT_EQ(back.page.rows, 3);
  EXPECT_EQ(back.resolution, 200);
  // Three rows of 17 pixels are 9 bytes.
  EXPECT_EQ(Bytes(back.page.bits.begin(), back.page.bits.end()), Bytes(p17.bits.begin(), p17.bits.begin() + 9));
}

// Writes and reads each pair of format and compression at widths around byte boundaries: 1, 8, 9
// and 17 pixels need 1, 1, 2 and 3 bytes.
TEST_F(RasterIo, OwnFilesReadBack) {
  struct Case { int32_t format, compression; } cases[] = {
      {kRasTiff, kRasNone}, {kRasTiff, kRasPackBits}, {kRasTiff, kRasG4}, {kRasPcx, kRasPcxRle},
      {kRasSun, kRasNone},  {kRasSun, kRasG4},
  };
  for (int32_t width : {1, 8, 9, 17, 333, 2480}) {
    Page p = make_page(width, 37, uint32_t(width));
    for (const auto& c : cases) {
      const std::string f = path("rt");
      ASSERT_EQ(write_page(f, p, c.format, c.compression, 240), 0);
      ReadResult r = read_page(f);
      ASSERT_EQ(r.open, 0) << c.format << "/" << c.compression << " width " << width;
      EXPECT_EQ(r.rows_read, 37);
      EXPECT_TRUE(r.page == p) << c.format << "/" << c.compression << " width " << width;
      // The Sun header has no place for a resolution, so the reader falls back to 300 there, while
      // the other formats give back the 240 that was written.
      EXPECT_EQ(r.resolution, c.format == kRasSun ? 300 : 240);
    }
  }
  EXPECT_TRUE(g_codes.empty());
}

// Reads all rows in order and then jumps about, so that both compressions have to go forward, back
// to the start and on from a row in the middle.
TEST_F(RasterIo, RowPositioning) {
  Page p = make_page(300, 100, 9);
  for (int32_t comp : {kRasG4, kRasPackBits}) {
    const std::string f = path("pos.tif");
    ASSERT_EQ(write_page(f, p, kRasTiff, comp), 0);
    // Creating the reader does not open the file. The mode must have bit 0 set, as 4097 has, or
    // the open call below would refuse.
    ImageSource* src = ras_open_reader(f.c_str(), nullptr, 4097);
    ASSERT_EQ(src->ops->open(src, nullptr), 0);
    Bytes row(64);
    for (int32_t r = 0; r < 100; ++r) {
      ASSERT_EQ(src->ops->read_rows(src, row.data(), 1, 64), 1);
      // 300 pixels take 38 bytes; the rest of the 64 byte row buffer is spare.
      ASSERT_EQ(0, memcmp(row.data(), p.row(r), 38)) << r;
    }
    EXPECT_EQ(src->ops->read_rows(src, row.data(), 1, 64), 0);
    // The order matters: 80 to 50 goes back, 50 to 99 runs forward, 0 is a full restart and 51
    // runs forward from the top.
    for (int32_t r : {80, 50, 99, 0, 51}) {
      ASSERT_EQ(src->ops->seek_row(src, r), 0);
      ASSERT_EQ(src->ops->read_rows(src, row.data(), 1, 64), 1);
      EXPECT_EQ(0, memcmp(row.data(), p.row(r), 38)) << r;
    }
    // The position just behind the last row is a legal target where reading gives no rows; one
    // further is refused.
    EXPECT_EQ(src->ops->seek_row(src, 100), 0);
    EXPECT_EQ(src->ops->seek_row(src, 101), -801);
    src->ops->close(src);
    ras_close_reader(src);
  }
}

// The extension gives a row as the columns where the colour changes, and filling between them must
// rebuild the same pixels.
TEST_F(RasterIo, RowChangesService) {
  Page p = make_page(64, 5, 4);
  const std::string f = path("ch.tif");
  ASSERT_EQ(write_page(f, p, kRasTiff, kRasG4), 0);
  ImageSource* src = ras_open_reader(f.c_str(), nullptr, 4097);
  ASSERT_EQ(src->ops->open(src, nullptr), 0);
  // Extensions are stored under one general function type, so the pointer has to be cast back to
  // its true signature before the call.
  auto fn = reinterpret_cast<int32_t (*)(ImageSource*, uint16_t*)>(image_source_ext(src, kExtNextRowChanges));
  ASSERT_NE(fn, nullptr);
  for (int32_t r = 0; r < 5; ++r) {
    // The list runs up to and including the first value of 64 or more, so a row of 64 pixels needs
    // at most 65 places.
    uint16_t ch[80];
    ASSERT_EQ(fn(src, ch), 64);
    Bytes row(8, 0);
    int32_t n = 0;
    while (ch[n] < 64) ++n;
    // Only the n changes inside the row are passed; the closing 64 is not one of them.
    ras_fill_changes(row.data(), 0, ch, n, 64);
    EXPECT_EQ(0, memcmp(row.data(), p.row(r), 8));
  }
  // No separate close is needed first, because releasing the reader closes the file as well.
  ras_close_reader(src);
}

// Hand-made TIFF of one 8x2 image with the given entries replaced or added.
Bytes tiff_with(std::vector<TiffBuilder::Entry> extra, Bytes data = {0xF0, 0x0F}) {
  // The base is a valid uncompressed image in one strip, so each caller changes just the entry it
  // wants refused. The strip offset is 0 here and is filled in once the directory's size is known.
  std::vector<TiffBuilder::Entry> e = {{256, 3, 1, 8}, {257, 3, 1, 2}, {258, 3, 1, 1}, {259, 3, 1, 1},
                                       {262, 3, 1, 0}, {273, 4, 1, 0},  {278, 4, 1, 2}, {279, 4, 1, 2}};
  for (const auto& x : extra) {
    bool replaced = false;
    for (auto& y : e)
      if (y.tag == x.tag) { y = x; replaced = true; }
    if (!replaced) e.push_back(x);
  }
  // Added tags land at the end and are sorted into place, as a TIFF directory lists its tags in
  // ascending order.
  std::sort(e.begin(), e.end(), [](auto& a, auto& b) { return a.tag < b.tag; });
  // An entry with type 0 asks for its tag to be left out, which is how the tiles case loses its
  // strip tags.
  e.erase(std::remove_if(e.begin(), e.end(), [](auto& x) { return x.type == 0; }), e.end());
  TiffBuilder t;
  t.directory(e);
  const uint32_t data_at = uint32_t(t.b.size());
  // Looks for the strip offset still at 0 and points it at the data appended right behind the
  // directory. An offset given by the caller is not touched.
  for (size_t i = 10; i + 12 <= data_at; i += 12)
    if (le16(t.b, i) == 273 && le32(t.b, i + 8) == 0) t.set32(i + 8, data_at);
  t.b.insert(t.b.end(), data.begin(), data.end());
  return t.b;
}

TEST_F(RasterIo, Refusals) {
  // The two headers end at byte 54 and the file at 58, so the second colour, which would take
  // bytes 58 to 61, cannot be read.
  Bytes bmp_short = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0};
  bmp_short.resize(58, 0);  // the table holds one colour and a half
  Bytes cyclic = tiff_with({});
  // With eight entries the offset of the next directory stands at 106. Setting it to 8 leads back
  // to the same directory.
  cyclic[8 + 2 + 12 * 8 + 0] = 8;  // next directory: itself
  Bytes rows_over = tiff_with({{257, 3, 1, 40000}, {278, 4, 1, 40000}});
  // Each case has the result of open and the one code reported with it. Code 0 means silence: a
  // file whose format is not recognised is refused without a report.
  struct Case { const char* what; Bytes data; int32_t result; int32_t code; } cases[] = {
      {"two bytes MM", {'M', 'M'}, -805, 0},
      {"0A 04", {0x0A, 0x04, 1, 1, 0, 0, 0, 0}, -805, 0},
      {"0xDCDC page", Bytes(600, 0xDC), -805, 0},
      {"8 bits", tiff_with({{258, 3, 1, 8}}), -805, kRasErrUnsupported},
      {"three bit values", tiff_with({{258, 3, 3, 0}}), -805, kRasErrDirectory},
      {"group 3", tiff_with({{259, 3, 1, 3}}), -830, kRasErrCompression},
      {"LZW", tiff_with({{259, 3, 1, 5}}), -830, kRasErrCompression},
      {"65534", tiff_with({{259, 3, 1, 65534}}), -830, kRasErrCompression},
      {"tiles", tiff_with({{273, 0, 0, 0}, {279, 0, 0, 0}, {322, 3, 1, 16}}), -805, kRasErrUnsupported},
      {"counts disagree", tiff_with({{279, 4, 2, 0}}), -805, kRasErrUnsupported},
      {"cyclic directories", cyclic, -805, kRasErrDirectory},
      {"too many rows", rows_over, -805, kRasErrUnsupported},
      {"bmp short colour table", bmp_short, -805, kRasErrHeader},
      {"sun type 2", {0x59, 0xA6, 0x6A, 0x95, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0},
       -805, kRasErrHeader},
  };
  for (const auto& c : cases) {
    g_codes.clear();
    const std::string f = path("bad");
    write_file(f, c.data);
    ReadResult r = read_page(f);
    EXPECT_EQ(r.open, c.result) << c.what;
    if (c.code) {
      // The list must hold exactly one code, so a failure reported at two levels would show up
      // here as well.
      EXPECT_EQ(g_codes, std::vector<int32_t>{c.code}) << c.what;
    } else {
      EXPECT_TRUE(g_codes.empty()) << c.what;
    }
  }
  ReadResult missing = read_page("no/such/file.tif");
  EXPECT_EQ(missing.open, -801);
  // With mode 0 the open is refused before the file is looked for, with the same -801 as for a
  // missing file.
  ImageSource* src = ras_open_reader("x", nullptr, 0);
  EXPECT_EQ(src->ops->open(src, nullptr), -801);
  ras_close_reader(src);
}

// Damage inside the pixel data must not keep a file from opening. The rows before the damage are
// still delivered, and the reading then stops.
TEST_F(RasterIo, DamagedDataStopsCleanly) {
  Page p = make_page(400, 60, 5);
  const std::string g4 = path("g4.tif"), pb = path("pb.tif");
  ASSERT_EQ(write_page(g4, p, kRasTiff, kRasG4), 0);
  ASSERT_EQ(write_page(pb, p, kRasTiff, kRasPackBits), 0);
  // Truncated strip data: rows run out early.
  Bytes f = read_file(g4);
  // The first 246 bytes hold the header, directory and resolutions; of the coded data behind them
  // a third is kept.
  Bytes cut(f.begin(), f.begin() + 246 + (f.size() - 246) / 3);
  write_file(g4, cut);  // the directory stays at the front
  ReadResult r = read_page(g4);
  EXPECT_EQ(r.open, 0);
  EXPECT_GT(r.rows_read, 0);
  EXPECT_LT(r.rows_read, 60);
  EXPECT_FALSE(g_codes.empty());
  // Rows ahead of the cut must be exact over all 50 bytes. The last one delivered lies next to the
  // cut and is not compared.
  for (int32_t i = 0; i + 1 < r.rows_read; ++i) EXPECT_EQ(0, memcmp(r.page.row(i), p.row(i), 50)) << i;
  // A corrupt G4 row: all-zero bytes are no valid mode code.
  f = read_file(path("unused")).empty() ? read_file(pb) : f;
  ASSERT_EQ(write_page(g4, p, kRasTiff, kRasG4), 0);
  f = read_file(g4);
  // Forty bytes in the middle of the strip are wiped, which leaves the rows coded ahead of them
  // readable.
  std::fill(f.begin() + 246 + 200, f.begin() + 246 + 240, 0);
  write_file(g4, f);
  g_codes.clear();
  r = read_page(g4);
  EXPECT_LT(r.rows_read, 60);
  EXPECT_EQ(g_codes.back(), kRasErrRow);
  // PackBits strips cut in the middle.
  f = read_file(pb);
  f.resize(246 + 400);
  write_file(pb, f);
  r = read_page(pb);
  // Only the row count is checked, as the cut may also take what the writer put behind the data.
  EXPECT_LT(r.rows_read, 60);
}

TEST_F(RasterIo, BmpOrderAndColours) {
  // 8x3, rows stored bottom first; colour 0 white, colour 1 black: bits as stored.
  auto bmp = [](int32_t height, bool white_first, uint32_t info) {
    Bytes b = {'B', 'M'};
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    const uint32_t entry = info == 40 ? 4 : 3;
    u32(0); u32(0); u32(14 + info + 2 * entry);
    u32(info);
    if (info == 40) { u32(8); u32(uint32_t(height)); u16(1); u16(1); u32(0); u32(0); u32(11811); u32(11811); u32(2); u32(2); }
    else { u16(8); u16(uint32_t(height)); u16(1); u16(1); }
    const uint8_t w = 255, k = 0;
    for (int c = 0; c < 2; ++c) {
      // The comparison of the two conditions gives white to colour 0 when white comes first and to
      // colour 1 otherwise.
      const uint8_t v = (c == 0) == white_first ? w : k;
      b.push_back(v); b.push_back(v); b.push_back(v);
      if (entry == 4) b.push_back(0);
    }
    for (uint8_t row : {0x01, 0x02, 0x03}) { b.push_back(row); b.push_back(0); b.push_back(0); b.push_back(0); }
    return b;
  };
  // With a positive height the last stored row, 0x03, comes out first, and a negative height keeps
  // the stored order. When colour 1 is the white one the bits are flipped, so 0x03 becomes 0xFC.
  struct Case { int32_t height; bool white_first; uint32_t info; Bytes want; } cases[] = {
      {3, true, 40, {0x03, 0x02, 0x01}},
      {3, false, 40, {0xFC, 0xFD, 0xFE}},
      {-3, true, 40, {0x01, 0x02, 0x03}},
      {3, true, 12, {0x03, 0x02, 0x01}},
  };
  for (const auto& c : cases) {
    const std::string f = path("b.bmp");
    write_file(f, bmp(c.height, c.white_first, c.info));
    ReadResult r = read_page(f);
    ASSERT_EQ(r.open, 0);
    EXPECT_EQ(r.bytes_per_row, 4);
    EXPECT_EQ(r.page.bits, c.want) << c.height << c.white_first << c.info;
    if (c.info == 40) {
      // 11811 dots per metre give 11811 * 254 / 10000 = 299.99, which whole number division cuts
      // to 299.
      EXPECT_EQ(r.resolution, 299);
    }
  }
}

TEST_F(RasterIo, WriterFailuresAreReported) {
  Page p = make_page(800, 50, 6);
  // A stream that refuses writes: creation fails on the header.
  const std::string f = path("ro.tif");
  // The file has to exist for the read-only open to succeed, so that the failure comes from
  // writing the header.
  write_file(f, Bytes(10, 0));
  FILE* ro = std::fopen(f.c_str(), "rb");
  Bytes buffer(2000);
  EXPECT_EQ(ras_writer_create(kRasTiff, kRasNone, {nullptr, nullptr}, buffer.data(), 2000, 800, 50, 300, 300, ro,
                              alloc_fn, free_fn),
            nullptr);
  std::fclose(ro);
  // A row larger than the buffer spoils the file instead of being dropped.
  FILE* out = std::fopen(f.c_str(), "wb");
  // The buffer is declared as 64 bytes although more is there, while a row of 800 pixels needs
  // 100.
  RasterWriter* w = ras_writer_create(kRasTiff, kRasNone, {nullptr, nullptr}, buffer.data(), 64, 800, 50, 300, 300,
                                      out, alloc_fn, free_fn);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ras_writer_put_row(w, p.row(0), 0), -1);
  // The failure sticks: later rows and the close return -1 too, so a caller that looks at the
  // close alone still learns of it.
  EXPECT_EQ(ras_writer_put_row(w, p.row(1), 1), -1);
  EXPECT_EQ(ras_writer_close(w), -1);
  std::fclose(out);
  // Combinations without a real encoder are refused.
  EXPECT_EQ(write_page(f, p, kRasTiff, kRasMh), 0);  // labelled raw rows stay possible for TIFF
  EXPECT_EQ(write_page(f, p, kRasTiff, kRasPcxRle), -100);
  EXPECT_EQ(write_page(f, p, 99, kRasNone), -100);
}

TEST_F(RasterIo, EncoderRetriedAfterFlush) {
  // A buffer that holds about two coded rows: rows are written once each.
  Page p = make_page(600, 30, 8);
  const std::string f = path("small.tif");
  // The last argument keeps the buffer at 200 bytes, while a raw row takes 75. The buffer
  // therefore has to be emptied again and again, and a row written twice or lost on the retry
  // would break the comparison.
  ASSERT_EQ(write_page(f, p, kRasTiff, kRasG4, 300, 200), 0);
  ReadResult r = read_page(f);
  EXPECT_TRUE(r.page == p);
  ASSERT_EQ(write_page(f, p, kRasTiff, kRasPackBits, 300, 200), 0);
  r = read_page(f);
  EXPECT_TRUE(r.page == p);
}

TEST_F(RasterIo, PageSelection) {
  // Two directories: a thumbnail (new-subfile-type 1) of 8x2, then the full page 8x2.
  TiffBuilder t;
  std::vector<TiffBuilder::Entry> e = {{254, 4, 1, 1}, {256, 3, 1, 8}, {257, 3, 1, 2}, {258, 3, 1, 1}, {259, 3, 1, 1},
                                       {273, 4, 1, 300}, {278, 4, 1, 2}, {279, 4, 1, 2}};
  const size_t next = t.directory(e);
  // The first directory's link is set to the current end of the file, where the second one is
  // written by hand.
  t.set32(next, uint32_t(t.b.size()));
  t.u16(8);
  const uint32_t e2[8][4] = {{254, 4, 1, 0}, {256, 3, 1, 8}, {257, 3, 1, 2}, {258, 3, 1, 1}, {259, 3, 1, 1},
                             {273, 4, 1, 302}, {278, 4, 1, 2}, {279, 4, 1, 2}};
  for (auto& x : e2) {
    t.u16(x[0]); t.u16(x[1]); t.u32(x[2]);
    // A short is followed by two zero bytes so that the value field keeps its four bytes.
    if (x[1] == 3) { t.u16(x[3]); t.u16(0); } else t.u32(x[3]);
  }
  t.u32(0);
  // Filling up to 300 fixes where the pixels go: the thumbnail's two rows at 300 and the page's at
  // 302, as the strip offsets above say.
  t.b.resize(300, 0);
  t.b.insert(t.b.end(), {0x11, 0x22, 0xAA, 0xBB});
  const std::string f = path("pages.tif");
  write_file(f, t.b);
  EXPECT_EQ(read_page(f).page.bits, (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(read_page(f, 0).page.bits, (Bytes{0x11, 0x22}));
  ImageSource* src = ras_open_reader(f.c_str(), nullptr, 4097);
  // Success returns the number of pages in the file, not the page chosen. Numbers start at 0, so 2
  // is already out of range in a file of two.
  EXPECT_EQ(ras_reader_select_page(src, f.c_str(), 1), 2);
  EXPECT_EQ(ras_reader_select_page(src, f.c_str(), 2), -1);
  ras_close_reader(src);
}

}  // namespace
