// The running program's side of the Arabic and Hebrew recognizers: the portable drivers given
// the libraries of the program folder (loaded by full path, app/runs/rec_rtl_win32.h), the
// progress dialog of the recognition form, the box gate, and the page's result memory block,
// which receives the driver's result.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/runs/rec_rtl.h"

// Recognises the current page with the language's recognizer (58 Arabic, 79 Hebrew) into the
// result memory block: the driver's answer (-1 when the recognizer cannot be used).
int32_t rec_rtl_run_page(HGLOBAL result, int32_t language);
// The host the program gives the drivers.
RtlHost rec_rtl_host(int32_t language);
