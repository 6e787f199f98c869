// The printing rules that need no device: the WIN.INI "device" value split into the device
// name, the driver and the port (at the first ',' and then at ',' or ' '), and which road a
// printer's raster capabilities allow: bands through NEXTBAND for a banding driver, the page
// as one band for a driver that takes bitmaps whole, or a refusal with message 3 for one that
// cannot take bitmaps at all.
#pragma once
#include <cstdint>
#include <string>

struct PrnDevice {
  std::string name, driver, port;
};
// False when nothing is configured (the value is empty or has no ',').
bool prn_split_device(const std::string& value, PrnDevice* out);

constexpr int32_t kRcBitblt = 0x0001, kRcBanding = 0x0002;  // RASTERCAPS bits
enum class PrnRoad { kRefused, kBands, kOnePage };
// The road for a device's RASTERCAPS; *message is the catalog message to show (0x1700 + 3)
// for a refusal, else 0.
PrnRoad prn_road(int32_t raster_caps, int32_t* message);
