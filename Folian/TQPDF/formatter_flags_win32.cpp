// Reading the formatter's switches from the registry: the key under HKEY_CURRENT_USER
// opened with full access, each value read into its 4-byte field; what cannot be read is 0.
#include <windows.h>

#include <cstring>

#include "Folian/TQPDF/formatter_flags.h"

void CFormatterFlags::Read() {
  std::strncpy(key, kFormatterFlagsKey, sizeof key - 1);
  TextOverImage = GenerateLogFile = SaveTempFiles = 0;
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return;
  const struct {
    const char* name;
    uint32_t* field;
  } values[] = {{"TextOverImage", &TextOverImage}, {"GenerateLogFile", &GenerateLogFile},
                {"SaveTempFiles", &SaveTempFiles}};
  for (const auto& v : values) {
    DWORD data = 0, size = sizeof data;
    if (RegQueryValueExA(h, v.name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS) {
      *v.field = data;
    }
  }
  RegCloseKey(h);
}
