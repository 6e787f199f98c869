// Classification dispatch of the zone reader: every glyph image it wants read goes through
// one path. Its ink rows are found, it is halved (2 x 2) until it is at most 120 rows and
// 256 words with margins, it is looked up in the glyph banks, and only when the banks do
// not know it is the omnifont classifier run, again on a repaired (dilated) copy when the
// first reading looks broken, the two readings merged. A "c" read always brings an "e"
// just behind it. Last, readings the glyph's shape contradicts give way: a straight stroke
// leaning clearly right of its segment's slant reads "/", a stroke whose top is a dot on a
// neck reads "i" (the slant code serves only this). Glyph images are ordinary rows of
// (width + 31) / 32 words; grey images one byte per pixel, below 128 dark (128 in a repair
// companion marks a masked pixel).
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"
#include "engine/records/page_image.h"
#include "engine/zonereader/bank_entries.h"
#include "engine/zonereader/zr_cut.h"

struct ClassifierData;
struct GlyphBankSet;

constexpr int32_t kZrErrBankLookup = 777;
constexpr int32_t kZrErrDispatchBanks = 1618;
constexpr int32_t kZrErrBlankGlyph = 1620;
constexpr int32_t kZrErrDispatchClassify = 1622;
constexpr int32_t kZrErrClassifierRun = 1623;
constexpr int32_t kZrErrClassifierTrim = 1624;
constexpr int32_t kZrErrClassifierCall = 1625;

// The classifier's grid for zone-reader glyphs.
constexpr int32_t kZrGridRows = 30;
constexpr int32_t kZrGridCols = 24;

// Halves a glyph image by 2 x 2 OR ((rows + 1) / 2 rows of (width + 1) / 2 pixels) and a
// grey image by 2 x 2 mean; `out` may be `in`.
int32_t zr_halve_bitmap(const uint32_t* in, int32_t rows, int32_t width, uint32_t* out);
int32_t zr_halve_grey(const uint8_t* in, int32_t rows, int32_t width, uint8_t* out);

// A first reading scoring this badly (0 best, 255 worst) matched no shape well.
constexpr int32_t kZrPoorReading = 100;
// Scores from here on may read better cut into parts.
constexpr int32_t kZrFairReading = 56;

// Whether the first reading is b, d, h or k: letters whose ascender is a stem joined to
// their bowl or arch, so that a blob standing apart above them, or a thick one on their
// top read doubtfully, is dirt.
bool zr_ascender_letter(const GlyphCandidates& c);

// Reads a piece into its candidate record: bank class, readings, score and ink rows
// (rows 0..rows when unread). 0 or -1.
int32_t zr_classify_piece(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                          const GlyphClassRequest* request, int32_t slant, int32_t line_height, int32_t merge_flag,
                          const uint8_t* grey, const uint32_t* image, int32_t rows, int32_t width,
                          int32_t reference_size, PieceCandidate* piece);
// Reads one glyph image: bank class (-1 none) and readings, and its ink rows. Glyphs too
// large to read (over 8192 words with margins, or 48+ rows that halving cannot bring to
// 256 words) get no readings. 0, or -1 after a report (1620 blank, 373, 1618, 1622).
int32_t zr_classify_glyph(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                          const GlyphClassRequest* request, int32_t slant, int32_t line_height, int32_t merge_flag,
                          const uint8_t* grey, const uint32_t* image, int32_t rows, int32_t width,
                          int32_t reference_size, int16_t* out_class, GlyphCandidates* out, int32_t* first_row,
                          int32_t* end_row);
// Bank lookup of `rows` ink rows (given with two blank rows above and below). 0, or -1
// after 777.
int32_t zr_find_in_banks(GlyphBankSet* banks, const uint32_t* image, int32_t rows, int32_t width, int32_t level,
                         GlyphCandidates* out, int16_t* out_class);
// The classifier, then on a repaired copy when option 0x02 asks and the glyph is not mostly
// black. 0 with the readings and the height of the best reading's image, or -1.
int32_t zr_classify_with_repair(const AllocatorTable* at, ClassifierData* data, const GlyphClassRequest* request,
                                int32_t slant, int32_t line_height, int32_t merge_flag, const uint8_t* grey,
                                const uint32_t* image, int32_t rows, int32_t width, GlyphCandidates* out,
                                int32_t* out_height);
int32_t zr_run_classifier(const AllocatorTable* at, ClassifierData* data, GlyphClassRequest* request,
                          int32_t merge_flag, const uint8_t* grey, const uint32_t* image, int32_t rows, int32_t width,
                          GlyphCandidates* out, int32_t* out_height);
// Merged spans are read with the cell-piece tables of the classifier data; a set without
// such tables reads them with its main tables, as whole glyphs. True in that case.
bool zr_spans_read_as_glyphs(const ClassifierData* data);

// The classifier run the dispatch uses (zr_run_classifier unless a test replaces it).
typedef int32_t (*ZrClassifierRun)(const AllocatorTable* at, ClassifierData* data, GlyphClassRequest* request,
                                   int32_t merge_flag, const uint8_t* grey, const uint32_t* image, int32_t rows,
                                   int32_t width, GlyphCandidates* out, int32_t* out_height);
ZrClassifierRun& zr_classifier_run();
// When a reading is `c`, makes sure `e` follows it at its score + 1.
int32_t zr_add_e_for_c(GlyphCandidates* cands, const UCOD* c, const UCOD* e);
// A glyph read as a slash or an upright stroke (1, l, I, |, the stroke code) whose ink is one
// straight thin stroke, at least half the line's height, leaning clearly right of the
// segment's slant is a slash: "/" becomes its one reading, at the first reading's score. No
// other reading fits that shape: upright strokes stand, Z and brackets have bars and hooks,
// and the words would take them (a "1" among digits, a "Z" before a word). True when the
// readings changed.
bool zr_slash_by_lean(const uint32_t* image, int32_t rows, int32_t width, int32_t slant, int32_t line_height,
                      GlyphCandidates* cands);
// A glyph read first as a stroke (l, I, 1, |, brackets, the stroke code) whose top is a dot
// on a neck, with an "i" among its readings, reads "i" first at the first reading's score.
// True when it did.
bool zr_i_by_neck(const uint32_t* image, int32_t rows, int32_t width, GlyphCandidates* cands);

// Reads one window of a field: the ink columns of a line image (reversed words, changed in
// place to ordinary order), up to n first codes and scores of its readings. 0 or -1.
int32_t zr_classify_window(const AllocatorTable* at, const RecognitionParams* params, uint8_t* grey,
                           uint32_t* image, int32_t rows, int32_t width, int32_t* left, int32_t* end,
                           int32_t* first_row, int32_t* end_row, int32_t n, int32_t* count, UCOD* codes,
                           uint8_t* scores);
