/*
 * Reads an icon from text in two stages within one loop over the lines. Header lines set the size
 * and fill a palette with one entry per symbol; after "pixels", each line is a row whose symbols
 * are looked up in that palette. The pixels are appended row by row from the top, and their number
 * is compared with the size at the end. Malformed input throws with the number of the line
 * reached.
 */
#include "ui/icon.h"

#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

namespace ui {

namespace {

// Parsed with string views, not string streams: the first stream sets up the C++ library's
// whole locale machinery, which kept about 450 KiB more of it resident at start-up and, linked
// statically, made the Windows executable some 750 KiB larger.

[[noreturn]] void Fail(int line, const std::string& what) {
  throw std::runtime_error("icon line " + std::to_string(line) + ": " + what);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The next blank-separated word of `rest`, removed from it; empty when none is left.
std::string_view NextWord(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && IsBlank(rest[start]))
    ++start;
  std::size_t end = start;
  while (end < rest.size() && !IsBlank(rest[end]))
    ++end;
  std::string_view word = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return word;
}

// std::from_chars stops quietly at the first character that is not a digit, so the end is compared
// too: "12x" is refused. A missing word arrives empty and is refused as well.
std::optional<int> ParseNumber(std::string_view word) {
  int value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc() || end != word.data() + word.size())
    return std::nullopt;
  return value;
}

// A colour gets FF as its top byte and none is 0, which keeps none apart from black: 000000 gives
// 0xFF000000. The length is tested because std::from_chars would also take fewer digits.
std::optional<std::uint32_t> ParseColour(std::string_view word) {
  if (word == "none")
    return 0u;
  std::uint32_t rgb = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), rgb, 16);
  if (word.size() != 6 || error != std::errc() || end != word.data() + word.size())
    return std::nullopt;
  return 0xFF000000u | rgb;
}

} // namespace

Icon ParseIcon(std::string_view text) {
  Icon icon;
  // An empty entry is a symbol without a color line, which differs from one defined as none.
  std::array<std::optional<std::uint32_t>, 256> palette{};
  int lineNo = 0;
  bool inPixels = false;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // Without a newline the rest is the last line. npos + 1 would wrap to 0, remove nothing and
    // repeat the line forever.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    ++lineNo;
    // A carriage return left in place would count as a symbol of the row.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // Blank lines and comments are skipped in the header only. Among the pixel rows "#" can be a
    // symbol, and an empty line is a row of the wrong width.
    if (!inPixels) {
      std::string_view words = line;
      std::string_view word = NextWord(words);
      if (word.empty() || word[0] == '#')
        continue;
      if (word == "size") {
        auto width = ParseNumber(NextWord(words));
        auto height = ParseNumber(NextWord(words));
        if (!width || !height || *width <= 0 || *height <= 0 || *width > 256 || *height > 256)
          Fail(lineNo, "size expects two numbers from 1 to 256");
        icon.width = *width;
        icon.height = *height;
      } else if (word == "color") {
        std::string_view symbol = NextWord(words);
        std::string_view value = NextWord(words);
        if (value.empty() || symbol.size() != 1)
          Fail(lineNo, "color expects a symbol and RRGGBB or none");
        auto colour = ParseColour(value);
        if (!colour)
          Fail(lineNo, "colour \"" + std::string(value) + "\" is not RRGGBB or none");
        // The cast keeps the index from being negative for bytes above 127. A later line for the
        // same symbol replaces the earlier one.
        palette[static_cast<unsigned char>(symbol[0])] = colour;
      } else if (word == "pixels") {
        if (icon.width == 0)
          Fail(lineNo, "pixels before size");
        inPixels = true;
      } else {
        Fail(lineNo, "unknown keyword \"" + std::string(word) + "\"");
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
  // Finds missing and surplus rows alike: a size of 16 by 16 needs exactly 256 pixels.
  if (icon.pixels.size() !=
      static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height))
    Fail(lineNo, "expected " + std::to_string(icon.height) + " pixel rows");
  return icon;
}

} // namespace ui
