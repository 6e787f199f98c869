// A program that waits until it is ended: the tests install it as the PDF formatter and run it
// from the install folder and from another folder. Given the test's process id it also ends
// with the test, so that a test ended early leaves nothing running.
#include <windows.h>

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  const DWORD test = DWORD(std::strtoul(command_line ? command_line : "", nullptr, 10));
  HANDLE parent = test ? OpenProcess(SYNCHRONIZE, FALSE, test) : nullptr;
  WaitForSingleObject(parent ? parent : GetCurrentProcess(), INFINITE);
  return 0;
}
