// Splitting the default printer's WIN.INI value and choosing the print road.
#include "app/periphery/printer_rules.h"

// Two independent rules, one cutting a string and one testing bits. A value with an empty name
// counts as not configured, and the output is then left untouched.
bool prn_split_device(const std::string& value, PrnDevice* out) {
  const size_t comma = value.find(',');
  if (comma == std::string::npos || comma == 0) return false;
  const std::string rest = value.substr(comma + 1);
  const size_t cut = rest.find_first_of(", ");
  out->name = value.substr(0, comma);
  out->driver = rest.substr(0, cut);
  out->port = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  return true;
}

PrnRoad prn_road(int32_t raster_caps, int32_t* message) {
  *message = 0;
  // Tested before banding, because a driver that bands but lacks bitblt is refused too.
  if (!(raster_caps & kRcBitblt)) {
    *message = 3;
    return PrnRoad::kRefused;
  }
  return raster_caps & kRcBanding ? PrnRoad::kBands : PrnRoad::kOnePage;
}
