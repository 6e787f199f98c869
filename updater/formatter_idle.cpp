// A program that waits until it is ended: the tests install it as the PDF formatter and run it
// from the install folder and from another folder.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Sleep(INFINITE);
  return 0;
}
