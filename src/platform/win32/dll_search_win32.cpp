// DLLs come from the system folder only. A portable program is unpacked anywhere, often into
// Downloads, where a DLL planted beside it (uxtheme.dll, dwmapi.dll, version.dll: loaded at run
// time by the system's own DLLs, and not among those Windows always takes from the system)
// would otherwise be loaded and run.

#include <windows.h>

namespace {

// Runs before every other initialiser of the program (101 is the earliest a program may use),
// so before anything of ours or of the C++ run time can load a DLL. The DLLs the file imports
// are all loaded by then; the image's load configuration below covers what they import.
[[gnu::constructor(101)]] void LoadDllsFromTheSystemOnly() {
  // Looked up, not imported: a Windows 7 without update KB2533623 lacks it and would not start.
  using SetDefault = BOOL(WINAPI*)(DWORD);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"))
    if (auto set = reinterpret_cast<SetDefault>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories"))))
      set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Takes the current directory out of the search where the above is missing.
  SetDllDirectoryW(L"");
}

} // namespace

// The image's load configuration, which a linker finds by this name (and the build by its
// section, cmake/pe_load_config.py): its dependent-load flags (the field mingw-w64's header
// still calls Reserved1) make Windows 10 and later look for the DLLs that the imported DLLs
// import in the system folder only.
namespace {
constexpr IMAGE_LOAD_CONFIG_DIRECTORY64 LoadConfiguration() {
  IMAGE_LOAD_CONFIG_DIRECTORY64 configuration{};
  configuration.Size = sizeof configuration;
  configuration.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return configuration;
}
} // namespace

extern "C"
    [[gnu::used,
      gnu::section(".loadcfg")]] constinit const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used =
        LoadConfiguration();
