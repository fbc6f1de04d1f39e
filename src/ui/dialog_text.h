#pragma once

#include <string>
#include <string_view>

namespace ui {

// How much of a text a dialog shows. A user's text can be a paste of any length, one endless
// word or thousands of lines: the dialog shows at most the first and the last 400 characters,
// each within six lines, joined by an ellipsis, so that the dialog and its buttons stay within
// the screen and appear at once. Lines longer than 80 characters are broken, at a blank where
// there is one, so that both widget sets show the same lines and neither has to search a long
// word for its breaks. The whole text still goes to assistive technology.
std::string ShownText(std::string_view text);

// The Latin letter a button's caption marks as its mnemonic with "&", in lower case, or 0 for
// none ("&&" is a literal "&"). Both widget sets answer it by the key's place, as Ctrl+A is
// found: Alt and the key at O's place answer "&OK" on a Russian or Greek layout too.
char MnemonicLetter(std::string_view caption);

} // namespace ui
