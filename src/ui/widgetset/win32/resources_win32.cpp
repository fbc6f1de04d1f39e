// Resources come from the executable's resource section (RCDATA), where the build put them.

#include "ui/resources.h"

#include <windows.h>

#include <string>

// windows.h maps FindResource to FindResourceW; ours is the component layer's function.
#undef FindResource

namespace ui {

std::optional<std::string_view> FindResource(std::string_view name) {
  // Resource names are matched without regard to case by the system itself.
  std::string key(name);
  HRSRC info = FindResourceA(nullptr, key.c_str(), MAKEINTRESOURCEA(10)); // RT_RCDATA
  if (!info)
    return std::nullopt;
  HGLOBAL loaded = LoadResource(nullptr, info);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data)
    return std::nullopt;
  return std::string_view(static_cast<const char*>(data), SizeofResource(nullptr, info));
}

} // namespace ui
