// Printing the page view on the default printer named in WIN.INI, and the printer's own
// set-up dialog. The printer's context is taken from the [windows] "device" value; a driver
// that bands gets the page band by band through NEXTBAND, one that takes bitmaps whole gets it
// as one band between StartPage and EndPage. During the job the view state (canvas size,
// pixel aspect, scroll offsets) is the printer's and is restored afterwards on every road.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/periphery/printer_rules.h"

// The printer's context, or null after showing catalog message 0x1700 + 1 (no printer) or + 2
// (no context). Purpose 't' asks only for the context; any other asks for one that can take
// bitmaps (+ 3 when it cannot). `road` receives the road for the job.
HDC prn_get_printer_dc(int32_t purpose, PrnRoad* road = nullptr);
// Prints the page view as the canvas `window` shows it, the job named `document` (may be
// empty); the window is disabled during the job. 0 when the page was printed, -1 when nothing
// was (a message was shown, or Stop was pressed).
int32_t prn_print_view(HWND window, const char* document);
// The default printer's properties dialog for its device and port; message 1 when none is
// configured, nothing visible when the printer cannot be opened. Settings chosen with OK
// become the printer's defaults for this user.
void prn_printer_setup(HWND window);
// The main window's command 5551.
void prn_setup_command(HWND window, int32_t id, LPARAM lparam);
// What the printer's RASTERCAPS are read through (tests replace it); returns the old one.
using PrnRasterCaps = int32_t (*)(HDC dc);
PrnRasterCaps prn_set_raster_caps(PrnRasterCaps read);
// Shows catalog message 0x1700 + n as a warning.
void prn_message(int32_t n);
