// Opening the clipboard when another program may hold it for a moment.
#pragma once
#include <windows.h>

// OpenClipboard, tried again for up to two seconds: a clipboard viewer or the display's
// clipboard bridge keeps the clipboard open only briefly while it reads a new content.
inline bool clipboard_open_waiting(HWND owner) {
  const DWORD start = GetTickCount();
  while (!OpenClipboard(owner)) {
    if (GetTickCount() - start > 2000) return false;
    Sleep(20);
  }
  return true;
}
