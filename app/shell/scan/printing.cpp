// The printer's context from WIN.INI's default device, the capability check that chooses the
// print road, and the printer set-up through the driver's document properties dialog (the
// printer interface that replaced the old drivers' set-up entry).
#include "app/shell/scan/printing.h"

#include <winspool.h>

#include <string>
#include <vector>

#include "app/shell/services/catalog.h"

namespace {

int32_t device_caps(HDC dc) { return GetDeviceCaps(dc, RASTERCAPS); }
PrnRasterCaps g_raster_caps = device_caps;

// The value of "device" in the [windows] section of WIN.INI, or `fallback` when the key is
// missing. The buffer holds 399 characters and cuts a longer value.
std::string default_device(const char* fallback) {
  char value[400] = "";
  GetProfileStringA("windows", "device", fallback, value, sizeof value);
  return value;
}

}  // namespace

void prn_message(int32_t n) {
  char text[300] = "";
  msg_get_id(0x1700 + uint32_t(n), text, sizeof text);
  msg_warning_box(text, false);
}

// Null puts the real GetDeviceCaps reader back. The old reader is returned so that a test can
// restore it.
PrnRasterCaps prn_set_raster_caps(PrnRasterCaps read) {
  PrnRasterCaps old = g_raster_caps;
  g_raster_caps = read ? read : device_caps;
  return old;
}

// The caller owns the returned context and must delete it. `road` is filled as soon as the context
// exists, even when the answer is then null because the road is refused.
HDC prn_get_printer_dc(int32_t purpose, PrnRoad* road) {
  PrnDevice device;
  if (!prn_split_device(default_device("windows"), &device)) {
    prn_message(1);
    return nullptr;
  }
  HDC dc = CreateDCA(device.driver.c_str(), device.name.c_str(), device.port.c_str(), nullptr);
  if (!dc) {
    prn_message(2);
    return nullptr;
  }
  int32_t message = 0;
  const PrnRoad chosen = prn_road(g_raster_caps(dc), &message);
  if (road) *road = chosen;
  // This return comes before the refusal check, so 't' gets a context even from a printer that
  // cannot take bitmaps, and no message is shown.
  if (purpose == 't') return dc;
  if (chosen == PrnRoad::kRefused) {
    prn_message(message);
    DeleteDC(dc);
    return nullptr;
  }
  return dc;
}

void prn_printer_setup(HWND window) {
  const std::string value = default_device("");
  if (value.empty()) {
    prn_message(1);
    return;
  }
  PrnDevice device;
  if (!prn_split_device(value, &device)) return;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(const_cast<char*>(device.name.c_str()), &printer, nullptr)) return;
  char* name = const_cast<char*>(device.name.c_str());
  // With no buffers and mode 0 the call answers the byte size of the driver's DEVMODE. That
  // includes the driver's private data, so a plain DEVMODEA would be too small and a byte vector
  // is used.
  const LONG size = DocumentPropertiesA(window, printer, name, nullptr, nullptr, 0);
  if (size > 0) {
    std::vector<uint8_t> mode(static_cast<size_t>(size));
    DEVMODEA* out = reinterpret_cast<DEVMODEA*>(mode.data());
    if (DocumentPropertiesA(window, printer, name, out, nullptr, DM_IN_PROMPT | DM_OUT_BUFFER) == IDOK) {
      // Level 9 sets the defaults of the current user, not those of the whole printer, which is
      // level 8.
      PRINTER_INFO_9A defaults{out};
      SetPrinterA(printer, 9, reinterpret_cast<BYTE*>(&defaults), 0);
    }
  }
  ClosePrinter(printer);
}

void prn_setup_command(HWND window, int32_t, LPARAM) { prn_printer_setup(window); }
