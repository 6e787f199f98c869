// The contract between the program and a scanner module (a ".d32" library in the program
// folder): the scan session block both sides read and write, the function types of its query
// and operation tables, the ordinals and named exports, and the one calling convention all of
// them use. The program (app/shell/scan_*.cpp) and the file-reading stand-in
// (outside/scanner) include this one header, so the two sides cannot disagree.
//
// Every entry is __cdecl and exported undecorated by name through a .def file (the ordinals
// 1, 5, 10 and 11 by number as well), so GetProcAddress finds it by either. The session block
// is 76 bytes in the 32-bit program; the 64-bit tree keeps the same fields at pointer width.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#define SCAN_CALL __cdecl

struct ScanSession;

typedef int32_t(SCAN_CALL* ScanQueryFn)(ScanSession* s, int32_t param, int32_t item, int32_t zero);
typedef int32_t(SCAN_CALL* ScanStartFn)(ScanSession* s, HGLOBAL* dib);
typedef int32_t(SCAN_CALL* ScanStopFn)(ScanSession* s);
typedef int32_t(SCAN_CALL* ScanReadFn)(ScanSession* s, uint8_t* buffer, int32_t rows, int32_t zero);
typedef int32_t(SCAN_CALL* ScanReleaseFn)(ScanSession* s);
typedef int32_t(SCAN_CALL* ScanSetParamFn)(ScanSession* s, int32_t code, int32_t value);
typedef void*(SCAN_CALL* ScanUnusedFn)();

// The operation table (offset 12 of the 32-bit block).
struct ScanOperations {
  ScanStartFn start;       // 0 or more; -803 the feeder is empty; may hand back a packed DIB
  ScanStopFn stop;
  ScanUnusedFn unused2;
  ScanReadFn read_rows;    // rows delivered into the buffer, 1 per call
  ScanReleaseFn release;
  ScanSetParamFn set_param;  // negative: refused
  ScanUnusedFn unused6;
};

struct ScanSession {
  ScanOperations* operations;  // program: &ops
  uint32_t* parameters;        // program: &reserved
  ScanQueryFn* queries;        // module: entry 0 is query(session, parameter, item, 0)
  ScanOperations ops;          // module
  uint32_t reserved;           // program: 0
  uint32_t mode;               // program: 0
  uint32_t flags;              // program: 1 on the first session of a loaded module, 0x801 later
  uint32_t width;              // module: pixels
  int32_t rows;                // module
  int32_t bytes_per_row;       // module
  uint32_t magic;              // program: kScanMagic
  uint32_t language_or_dpi;    // program: UI language; module: the resolution (0 means 300)
  void* context;               // module: freed through ordinal 5
};

#if !defined(_WIN64)
static_assert(sizeof(void*) == 4, "the 32-bit session layout");
static_assert(offsetof(ScanSession, queries) == 8, "query table at 8");
static_assert(offsetof(ScanSession, ops) == 12, "operations at 12");
static_assert(offsetof(ScanSession, reserved) == 40, "parameter block at 40");
static_assert(offsetof(ScanSession, flags) == 48, "flags at 48");
static_assert(offsetof(ScanSession, width) == 52, "width at 52");
static_assert(offsetof(ScanSession, bytes_per_row) == 60, "bytes per row at 60");
static_assert(offsetof(ScanSession, magic) == 64, "magic at 64");
static_assert(offsetof(ScanSession, language_or_dpi) == 68, "language and resolution at 68");
static_assert(offsetof(ScanSession, context) == 72, "private context at 72");
static_assert(sizeof(ScanSession) == 76, "the session is 76 bytes");
#endif

constexpr uint32_t kScanMagic = 0x5AA55AA5;
constexpr uint32_t kScanFlagsFirst = 1;
constexpr uint32_t kScanFlagsLater = 0x801;
constexpr int32_t kScanFeederEmpty = -803;

// Scan parameters (set_param codes).
enum : int32_t {
  kScanParamBrightness = 0,
  kScanParamContrast = 1,
  kScanParamResolution = 2,
  kScanParamMode = 4,
  kScanParamPaper = 7,
  kScanParamOption = 8,
  kScanParamFeeder = 9,
  kScanParamEleven = 11,
};
constexpr int32_t kScanLandscape = 0x8000;  // added to a paper code
// Query items of parameter 9.
constexpr int32_t kScanFeederLoaded = 3, kScanFeederReady = 4;

// Ordinal 11 commands.
enum : int32_t {
  kScanCmdBrightnessRange = 0,  // low 16 bits the minimum, high 16 the maximum, signed
  kScanCmdContrastRange = 1,
  kScanCmdAsked = 90,
  kScanCmdSourceCount = 92,     // sources minus one (low 16 bits)
  kScanCmdMayConfigure = 93,
  kScanCmdConfigure = 94,       // the module shows its own settings
  kScanCmdOnePage = 95,         // non-zero: one page at a time
  kScanCmdSelectSource = 100,   // + source index
};

// Ordinals and named exports.
constexpr int32_t kScanOrdOpen = 1, kScanOrdFree = 5, kScanOrdModelName = 10, kScanOrdCommand = 11;
typedef int32_t(SCAN_CALL* ScanOpenFn)(ScanSession* s, HWND window);
typedef void(SCAN_CALL* ScanFreeFn)(void* context);
typedef const char*(SCAN_CALL* ScanModelNameFn)();
typedef int32_t(SCAN_CALL* ScanCommandFn)(int32_t code);
typedef void(SCAN_CALL* ScanPutHwndFn)(HWND window);
typedef void(SCAN_CALL* ScanSetLangFn)(int32_t language);
typedef int32_t(SCAN_CALL* ScanAskFn)();                   // MustCacheDstream, GetTwainModel, ...
typedef int32_t(SCAN_CALL* ScanInvertFn)(int32_t value);   // SupportInvert
typedef int32_t(SCAN_CALL* ScanProcessMsgFn)(const MSG* message, HWND main_window);
