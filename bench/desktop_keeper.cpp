// Keeps Wine's desktop process (explorer.exe) running for a whole bench run: the first use of
// the desktop starts it, and this program then waits, creating no window, until it is ended.
// Without it every Windows program measured would start the desktop afresh, and pay for it.

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (!GetDesktopWindow())
    return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
  }
  return 0;
}
