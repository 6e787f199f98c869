// The body writers of the older word-processor and document formats. Each takes one page of
// formatted text (see wp_layout.h) and appends it to the document its header writer started
// (wp_headers.h), keeping the format's own bookkeeping (page and block tables, indexes, run
// pages, structured-field chains) valid after every page. They report their failures through
// the output host (group 0x1400 unless noted) and answer nothing.
//
// Common arguments: formatted: the page; staging: the caller's staging buffer (only its
// capacity is looked at); stream: the output file, open for update in binary mode;
// replacement: the character written for a character without a code (126); table: the code
// table of selector 9 (pseudo code to OEM; wp_codes.h); language and page_data: unused.
//
// Pages are built whole in memory before anything is written, so a refused page leaves the
// document as it was; a page beyond a format's counters (page numbers, block numbers, index
// room) is refused with its own report.
#pragma once
#include <cstdint>
#include <cstdio>

#include "app/output/table_adapters.h"
#include "app/output/wp_layout.h"

#define WP_BODY_ARGS                                                                          \
  const CountedText &formatted, CountedText &staging, FILE *stream, uint8_t replacement,    \
      const uint8_t *table, int32_t language, ClipboardBlock *page_data

void wp_body_wordperfect42(WP_BODY_ARGS);
void wp_body_wordstar(WP_BODY_ARGS);
void wp_body_wordstar2000(WP_BODY_ARGS);
void wp_body_multimate(WP_BODY_ARGS);
void wp_body_msword(WP_BODY_ARGS);
void wp_body_dca(WP_BODY_ARGS);
void wp_body_displaywrite(WP_BODY_ARGS);

// The local date of the MultiMate dates. Tests install a clock of their own; null restores
// the system's local date.
struct WpDate {
  int year, month, day;
};
using WpClock = WpDate (*)();
void wp_set_clock(WpClock clock);

// WordPerfect 4.2.
constexpr int32_t kWpErrWp42Write = 0x3313;
constexpr int32_t kWpErrWp42Escape = 0x3322;
// WordStar (group 0x1900) and WordStar 2000.
constexpr int32_t kWpErrWsGroup = 0x1900;
constexpr int32_t kWpErrWsSize = 0x3140;
constexpr int32_t kWpErrWsWrite = 0x3112;
constexpr int32_t kWpErrWsEscape = 0x3123;
constexpr int32_t kWpErrWs2Write = 0x3212;
constexpr int32_t kWpErrWs2Escape = 0x3220;
// MultiMate.
constexpr int32_t kWpErrMmSize = 0x3544;
constexpr int32_t kWpErrMmRead = 0x3505;
constexpr int32_t kWpErrMmWrite = 0x351A;
constexpr int32_t kWpErrMmMarginIndent = 0x3520, kWpErrMmMarginWidth = 0x3521, kWpErrMmMarginRight = 0x3522;
constexpr int32_t kWpErrMmBlocks = 0x3523;  // the page needs a block number above 255
// Word for DOS.
constexpr int32_t kWpErrMsOpen = 0x3400;  // a work file, or an escape section never closed
constexpr int32_t kWpErrMsForeign = 0x3402;
constexpr int32_t kWpErrMsNewHeader = 0x3408;
constexpr int32_t kWpErrMsWrite = 0x341B;
constexpr int32_t kWpErrMsParaRuns = 0x3419, kWpErrMsCharRuns = 0x341A, kWpErrMsRunsEnd = 0x341C;
constexpr int32_t kWpErrMsHeaderRead = 0x340F;
constexpr int32_t kWpErrMsCopy = 0x341D;
constexpr int32_t kWpErrMsHeader = 0x341F;
// DCA.
constexpr int32_t kWpErrDcaShort = 0x3740, kWpErrDcaRead = 0x3708, kWpErrDcaFirst = 0x3741,
                  kWpErrDcaWalk = 0x3709, kWpErrDcaEnd = 0x3742, kWpErrDcaNoEnd = 0x3743;
constexpr int32_t kWpErrDcaWidthBad = 0x3724, kWpErrDcaWidth = 0x3725, kWpErrDcaRight = 0x3726;
constexpr int32_t kWpErrDcaPages = 0x3744;  // a 256th page
constexpr int32_t kWpErrDcaUnit = 0x3745;   // a text unit beyond 65535 bytes
constexpr int32_t kWpErrDcaWrite = 0x3746;  // a short write
constexpr int32_t kWpSeverityWarning = 0x40;
// DisplayWrite.
constexpr int32_t kWpErrDwTable = 0x3630, kWpErrDwRead = 0x3606, kWpErrDwNoIndex = 0x3621,
                  kWpErrDwNoPage = 0x3622, kWpErrDwEscape = 0x3624, kWpErrDwWrite = 0x3618,
                  kWpErrDwIndexWrite = 0x3619, kWpErrDwUnits = 0x3603;
constexpr int32_t kWpErrDwLimit = 0x3625;  // page 100, a block above 255, or the index full
