// The header writers of the older word-processor formats. Each is given the output file,
// open for reading and writing in binary mode, looks at its length, and either writes the
// format's fixed header (a "HEADER" resource of the program) into an empty file or accepts an
// existing file that can take a further page. 0 when the file is ready for the body (its
// position at the end), -1 on failure (reported; the file left as far as it was written).
#pragma once
#include <cstdint>
#include <cstdio>

int32_t wp_header_wordstar2000(FILE* stream);
int32_t wp_header_msword(FILE* stream);
// path: the output file's path; its base name (no folder, no extension) goes into bytes 0-19.
int32_t wp_header_multimate(FILE* stream, const char* path);
int32_t wp_header_displaywrite(FILE* stream);
int32_t wp_header_dca(FILE* stream);

// Resource names and the bytes written of each header.
constexpr const char* kWpHeaderType = "HEADER";
constexpr int32_t kWpHeaderWs2000 = 141, kWpHeaderMultimate = 142, kWpHeaderMsword = 143,
                  kWpHeaderDca = 144, kWpHeaderDisplaywrite = 145, kWpHeaderUnits = 146;
constexpr uint32_t kWpMultimateNameBytes = 20;

// Reports: group 0x1400 (0x1900 for a missing resource), severity 0xC0, and these details.
constexpr int32_t kWpErrResourceGroup = 0x1900;
constexpr int32_t kWpErrNoHeader = 0x5206;      // WordStar 2000, Word for DOS
constexpr int32_t kWpErrNoHeaderIbm = 0x550B;   // MultiMate, DisplayWrite, DCA
constexpr int32_t kWpErrShortWrite = 0x5217;
constexpr int32_t kWpErrMultimateSize = 0x5542;
constexpr int32_t kWpErrDisplaywriteSize = 0x5643;
constexpr int32_t kWpErrMswordSize = 0x5440;
constexpr int32_t kWpErrMswordRead = 0x540A;
constexpr int32_t kWpErrMswordWords = 0x5441;
