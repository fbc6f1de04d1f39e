// Resources come from the executable's resource section, where the build put them: data as
// RCDATA, the icon as an icon group.

#include "ui/resources.h"

#include <windows.h>

#include <string>

// windows.h maps FindResource to FindResourceW; ours is the component layer's function.
#undef FindResource

namespace ui {

std::optional<std::string_view> FindResource(std::string_view name, ResourceKind kind) {
  // Resource names are matched without regard to case by the system itself.
  std::string key(name);
  LPCSTR type = kind == ResourceKind::Icon ? MAKEINTRESOURCEA(14)  // RT_GROUP_ICON
                                           : MAKEINTRESOURCEA(10); // RT_RCDATA
  HRSRC info = FindResourceA(nullptr, key.c_str(), type);
  if (!info)
    return std::nullopt;
  HGLOBAL loaded = LoadResource(nullptr, info);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data)
    return std::nullopt;
  return std::string_view(static_cast<const char*>(data), SizeofResource(nullptr, info));
}

} // namespace ui
