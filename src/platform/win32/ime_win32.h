#pragma once

// An input method's composition in a text field: where its windows open, what it commits, and
// what becomes of it when the field loses the focus.

#include <windows.h>

#include <string>

namespace ui::win32 {

// The messages of an input method that a text field handles itself, never the EDIT.
bool IsImeMessage(UINT message);

// Opens the composition window at the field's caret and the candidate window below the field,
// clear of it.
void PlaceImeWindows(HWND edit);

// The text that this WM_IME_COMPOSITION commits (GCS_RESULTSTR); empty when it commits none.
std::wstring ResultString(HWND edit, LPARAM lParam);

// The message without its result: what is left for the input method's own window to show.
LPARAM WithoutResult(LPARAM lParam);

// Completes a composition pending in the field: the input method commits it to the field now,
// through WM_IME_COMPOSITION, before the call returns.
void CompleteComposition(HWND edit);

} // namespace ui::win32
