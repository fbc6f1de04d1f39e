/*
 * Finds a resource by a linear, case-insensitive scan of the embedded table; the kind is ignored,
 * and the returned view points at the table's bytes without copying them.
 */
#include "ui/resources.h"

#include "platform/gtk/resources_embedded.h"

#include <algorithm>
#include <cctype>

namespace ui {

std::optional<std::string_view> FindResource(std::string_view name, ResourceKind) {
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    std::string_view candidate = kEmbeddedResources[i].name;
    bool same = std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(),
                           [](char a, char b) {
                             // toupper is undefined for negative values other than EOF, which a
                             // plain char may hold.
                             return std::toupper(static_cast<unsigned char>(a)) ==
                                    std::toupper(static_cast<unsigned char>(b));
                           });
    if (same)
      return std::string_view(kEmbeddedResources[i].data, kEmbeddedResources[i].size);
  }
  return std::nullopt;
}

} // namespace ui
