// Compiler of text lexicons: a file beginning "%%", two option characters and one unread
// byte, then one word pattern per line (each byte one code 0-255; "[...]" classes with
// ranges, "\" escapes). The patterns of every first character become a row tree of
// element sets, which is made deterministic (one code per node, children of equal code
// merged) with equal continuations shared, and written as that character's trie in the
// node format of the binary lexicons, into slot lexicon_count.
#pragma once
#include <cstdint>

#include "engine/lexformat/lex_slots.h"

// Errors (module 0x1000, severity 0xC0) and warnings (severity 0) of the compiler.
constexpr int32_t kErrTextOpen = 0xA900;
constexpr int32_t kErrTextFirstPass = 0xA901;
constexpr int32_t kErrTextTries = 0xA905;
constexpr int32_t kErrTextSecondPass = 0xA904;
constexpr int32_t kErrTextZeroBlocks = 0xA907;
constexpr int32_t kErrTextLimitLast = 0xA908;
constexpr int32_t kErrTextLineFull = 0xA909;
constexpr int32_t kErrTextLineLast = 0xA90A;
constexpr int32_t kWarnTextLimit = 0xA90B;
constexpr int32_t kWarnTextEmpty = 0xA90F;
constexpr int32_t kErrTextHeader = 0xA920;
constexpr int32_t kErrTextMagic = 0xA921;
constexpr int32_t kErrTextExpand = 0xA938;

constexpr int32_t kTextBlock = 1024;      // bytes read at a time; a zero byte ends a block
constexpr int32_t kTextMaxBlocks = 48;    // blocks ended by a zero byte (the file end counts)
constexpr int32_t kTextMaxLine = 127;     // bytes a line; a longer line is refused
constexpr int32_t kTextMaxChildren = 46;  // distinct elements after one prefix

// Compiles the named text lexicon of channel 25 into slot lexicon_count; the slot's
// lexicon type is `language`. 0 (compiled, or nothing to compile) or -1.
int32_t lex_compile_text(const LexEnv& env, int32_t language, const char* name);
