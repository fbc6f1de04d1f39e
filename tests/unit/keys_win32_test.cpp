// The Win32 widget set's key translation and UTF-16 decoding, which need no Windows to run.

#include "platform/win32/keys_win32.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using ui::Key;
using ui::win32::CharDecoder;
using ui::win32::TranslateKey;

TEST(Win32TranslateKey, KeysTheComponentLayerTellsApart) {
  struct Case {
    unsigned virtualKey;
    Key key;
  };
  for (Case c :
       {Case{0x0D, Key::Enter}, Case{0x1B, Key::Escape}, Case{0x09, Key::Tab}, Case{0x41, Key::A},
        Case{0x42, Key::Other}, Case{0x2D, Key::Other}, Case{0x30, Key::Other}}) {
    EXPECT_EQ(TranslateKey(c.virtualKey, false, false, false).key, c.key) << c.virtualKey;
  }
}

TEST(Win32TranslateKey, Modifiers) {
  EXPECT_EQ(TranslateKey(0x0D, false, false, false).modifiers, 0u);
  EXPECT_EQ(TranslateKey(0x0D, true, false, false).modifiers, unsigned{ui::ModShift});
  EXPECT_EQ(TranslateKey(0x41, false, true, false).modifiers, unsigned{ui::ModCtrl});
  EXPECT_EQ(TranslateKey(0x0D, true, true, true).modifiers,
            unsigned{ui::ModShift | ui::ModCtrl | ui::ModAlt});
}

std::vector<std::optional<char32_t>> Decode(std::vector<char16_t> units) {
  CharDecoder decoder;
  std::vector<std::optional<char32_t>> out;
  for (char16_t u : units)
    out.push_back(decoder.Feed(u));
  return out;
}

TEST(Win32CharDecoder, JoinsSurrogatePairsAndReplacesStrayHalves) {
  using Out = std::vector<std::optional<char32_t>>;
  EXPECT_EQ(Decode({u'7', 0xE4, 0x20AC}), (Out{U'7', U'\u00E4', U'\u20AC'}));
  // U+1F600 as a pair.
  EXPECT_EQ(Decode({0xD83D, 0xDE00}), (Out{std::nullopt, U'\U0001F600'}));
  EXPECT_EQ(Decode({0xDE00, u'1'}), (Out{U'\uFFFD', U'1'}));
  EXPECT_EQ(Decode({0xD83D, 0xD83D, 0xDE00}), (Out{std::nullopt, U'\uFFFD', U'\U0001F600'}));
  // A high half followed by a plain unit loses the half, not the unit.
  EXPECT_EQ(Decode({0xD83D, u'2'}), (Out{std::nullopt, U'2'}));
}

} // namespace
