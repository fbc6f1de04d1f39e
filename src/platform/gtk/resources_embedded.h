#pragma once

#include <cstddef>

namespace ui {

// The resource table that the build generates from the app's resource files.
struct EmbeddedResource {
  const char* name;
  const char* data;
  std::size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

} // namespace ui
