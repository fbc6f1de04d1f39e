#include "ui/dialog_text.h"

namespace ui {

namespace {

constexpr std::size_t kEndCharacters = 400; // kept at each end, counted in code points
constexpr std::size_t kEndLines = 6;        // kept at each end

// A UTF-8 continuation byte belongs to the character before it.
bool Continues(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts the characters an end keeps; returns false for the one that would be one too many.
struct EndBudget {
  std::size_t characters = 0;
  std::size_t breaks = 0;
  bool Take(char first) {
    if (characters == kEndCharacters || (first == '\n' && breaks + 1 == kEndLines))
      return false;
    ++characters;
    breaks += first == '\n' ? 1 : 0;
    return true;
  }
};

} // namespace

std::string ShownText(std::string_view text) {
  std::size_t characters = 0;
  std::size_t breaks = 0;
  for (char c : text)
    if (!Continues(c)) {
      ++characters;
      breaks += c == '\n' ? 1 : 0;
    }
  if (characters <= 2 * kEndCharacters && breaks < 2 * kEndLines)
    return std::string(text);
  std::size_t headEnd = 0;
  for (EndBudget head; headEnd < text.size(); ++headEnd)
    if (!Continues(text[headEnd]) && !head.Take(text[headEnd]))
      break;
  std::size_t tailStart = text.size();
  for (EndBudget tail; tailStart > headEnd;) {
    std::size_t first = tailStart - 1;
    while (first > headEnd && Continues(text[first]))
      --first;
    if (!tail.Take(text[first]))
      break;
    tailStart = first;
  }
  std::string shown(text.substr(0, headEnd));
  shown += "\u2026";
  shown += text.substr(tailStart);
  return shown;
}

} // namespace ui
