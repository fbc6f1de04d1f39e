// Loads each DLL named on its command line by its bare name and prints where each came from
// ("name: path", or "name: none"). Built twice: as it is, a program that leaves the search as
// Windows has it, and with the program's own DLL search (dll_search_win32.cpp).

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    wchar_t path[MAX_PATH] = L"none";
    if (HMODULE dll = LoadLibraryW(argv[i])) {
      GetModuleFileNameW(dll, path, MAX_PATH);
      FreeLibrary(dll);
    }
    std::printf("%ls: %ls\n", argv[i], path);
  }
  return 0;
}
