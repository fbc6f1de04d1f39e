#include "ui/icon.h"

#include <array>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ui {

namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
  throw std::runtime_error("icon line " + std::to_string(line) + ": " + what);
}

std::optional<std::uint32_t> ParseColour(const std::string& word) {
  if (word == "none")
    return 0u;
  if (word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  return 0xFF000000u | static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
}

} // namespace

Icon ParseIcon(std::string_view text) {
  Icon icon;
  std::array<std::optional<std::uint32_t>, 256> palette{};
  std::istringstream in{std::string(text)};
  std::string line;
  int lineNo = 0;
  bool inPixels = false;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!inPixels) {
      std::istringstream words(line);
      std::string word;
      if (!(words >> word) || word[0] == '#')
        continue;
      if (word == "size") {
        if (!(words >> icon.width >> icon.height) || icon.width <= 0 || icon.height <= 0 ||
            icon.width > 256 || icon.height > 256)
          Fail(lineNo, "size expects two numbers from 1 to 256");
      } else if (word == "color") {
        std::string symbol, value;
        if (!(words >> symbol >> value) || symbol.size() != 1)
          Fail(lineNo, "color expects a symbol and RRGGBB or none");
        auto colour = ParseColour(value);
        if (!colour)
          Fail(lineNo, "colour \"" + value + "\" is not RRGGBB or none");
        palette[static_cast<unsigned char>(symbol[0])] = colour;
      } else if (word == "pixels") {
        if (icon.width == 0)
          Fail(lineNo, "pixels before size");
        inPixels = true;
      } else {
        Fail(lineNo, "unknown keyword \"" + word + "\"");
      }
      continue;
    }
    if (line.size() != static_cast<std::size_t>(icon.width))
      Fail(lineNo, "row is not " + std::to_string(icon.width) + " symbols wide");
    for (char c : line) {
      const auto& colour = palette[static_cast<unsigned char>(c)];
      if (!colour)
        Fail(lineNo, std::string("symbol \"") + c + "\" has no color");
      icon.pixels.push_back(*colour);
    }
  }
  if (icon.pixels.size() !=
      static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height))
    Fail(lineNo, "expected " + std::to_string(icon.height) + " pixel rows");
  return icon;
}

} // namespace ui
