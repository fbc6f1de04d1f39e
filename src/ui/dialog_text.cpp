#include "ui/dialog_text.h"

namespace ui {

namespace {

constexpr std::size_t kEndCharacters = 400; // kept at each end, counted in code points
constexpr std::size_t kEndLines = 6;        // kept at each end
constexpr std::size_t kLineCharacters = 80; // the longest line shown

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

// Breaks every line longer than kLineCharacters at its last blank that fits, or where it
// reaches the length when it has none.
std::string BrokenIntoLines(std::string_view text) {
  std::string out;
  std::size_t lineStart = 0;
  std::size_t characters = 0;
  std::size_t lastBlank = std::string_view::npos;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && Continues(text[i]))
      continue;
    if (i == text.size() || text[i] == '\n') {
      out.append(text.substr(lineStart, i - lineStart));
      if (i < text.size())
        out += '\n';
      lineStart = i + 1;
      characters = 0;
      lastBlank = std::string_view::npos;
      continue;
    }
    if (characters == kLineCharacters) {
      bool atBlank = lastBlank != std::string_view::npos && lastBlank > lineStart;
      std::size_t end = atBlank ? lastBlank : i;
      out.append(text.substr(lineStart, end - lineStart));
      out += '\n';
      lineStart = atBlank ? lastBlank + 1 : i;
      characters = 0;
      lastBlank = std::string_view::npos;
      for (std::size_t j = lineStart; j < i; ++j) {
        characters += Continues(text[j]) ? 0u : 1u;
        if (text[j] == ' ')
          lastBlank = j;
      }
    }
    if (text[i] == ' ')
      lastBlank = i;
    ++characters;
  }
  return out;
}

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
    return BrokenIntoLines(text);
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
  return BrokenIntoLines(shown);
}

char MnemonicLetter(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&')
      continue;
    char c = caption[i + 1];
    if (c >= 'A' && c <= 'Z')
      return static_cast<char>(c - 'A' + 'a');
    if (c != '&')
      return c >= 'a' && c <= 'z' ? c : 0;
    ++i;
  }
  return 0;
}

} // namespace ui
