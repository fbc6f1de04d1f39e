// A DLL planted beside a program under the name of a system DLL (the build names it): when it
// is loaded, it leaves a marker beside itself, "<its file name>.loaded", and refuses to stay.
// It has no C run time, whose start-up could itself fail or wait inside the loader.

#include <windows.h>

extern "C" BOOL WINAPI PlantedEntry(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  wchar_t path[MAX_PATH + 8];
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return FALSE;
  lstrcatW(path, L".loaded");
  HANDLE marker =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE)
    CloseHandle(marker);
  // Whatever loaded it gets no DLL, as if none were there, and goes on as it would.
  return FALSE;
}
