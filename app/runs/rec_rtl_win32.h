// The Windows side of the right-to-left recognizers' drivers: the two libraries loaded by full
// path from a given folder (never by bare name, so that a library of the same name planted in
// the current folder or on the search path is never taken) and their entries resolved by
// name; and a guard that turns an exception raised inside a recognizer into a failed call.
// The 32-bit compiler has no __try: the guard is a vectored exception handler that sends the
// faulting thread back to the guard's jump buffer.
#pragma once
#include <cstdint>

#include "app/runs/rec_rtl.h"

constexpr const char* kArabicLibrary = "OpaOcr32.dll";
constexpr const char* kHebrewLibrary = "ocr.dll";

// The Arabic library from folder (a path ending in a separator), loaded at the first call and
// kept: its entries, null when it or one of the nine entries is missing.
const AocrEntries* rec_arabic_load(const char* folder);
// The Hebrew library from folder, loaded anew: its entries, null when it or one of the ten
// entries is missing. rec_hebrew_unload forgets the entries and frees the library.
const KEntries* rec_hebrew_load(const char* folder);
void rec_hebrew_unload();
// Runs call(context): false when an exception was raised inside it (the call is abandoned).
bool rec_guarded_call(void (*call)(void* context), void* context);
