// The optional outside event hook: the library "zelainfo.dll" in the program folder (loaded by
// its full path, never through the search path) and its entry ZelaInfo(event, data), told of
// start-up (1), the end of the main window (2), a boot file being read (7, its path) and scan
// failures (8, 9, 11).
#pragma once
#include <cstdint>

// The hook's answer, or -1 without a hook. Event 1 loads the library when the file exists
// (a library that exists but cannot be loaded is reported in a box); event 2 unloads it.
int32_t app_event_hook(int32_t event, const void* data);
