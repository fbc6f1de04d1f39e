/*
 * Supports input method editors in an edit field: it recognises their messages, places their
 * windows, and reads or completes the composition. The functions that need the field's input
 * context hold it through Context for one call only, and do nothing without one.
 */
#include "platform/win32/ime_win32.h"

#include <imm.h>

namespace ui::win32 {

namespace {

constexpr LPARAM kResultFlags =
    GCS_RESULTSTR | GCS_RESULTCLAUSE | GCS_RESULTREADSTR | GCS_RESULTREADCLAUSE;

// The field's input context, released when it goes out of scope.
class Context {
public:
  explicit Context(HWND edit) : edit_(edit), himc_(ImmGetContext(edit)) {}
  ~Context() {
    if (himc_)
      ImmReleaseContext(edit_, himc_);
  }
  // A copy would release the same context twice.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  HIMC get() const { return himc_; }

private:
  HWND edit_;
  HIMC himc_;
};

} // namespace

bool IsImeMessage(UINT message) {
  return message == WM_IME_STARTCOMPOSITION || message == WM_IME_COMPOSITION ||
         message == WM_IME_ENDCOMPOSITION || message == WM_IME_CHAR;
}

void PlaceImeWindows(HWND edit) {
  Context context(edit);
  if (!context.get())
    return;
  RECT field{};
  GetClientRect(edit, &field);
  POINT caret{};
  // Without a caret position the composition starts at the field's top left corner.
  if (!GetCaretPos(&caret))
    caret = {field.left, field.top};
  COMPOSITIONFORM composition{};
  composition.dwStyle = CFS_POINT;
  composition.ptCurrentPos = caret;
  ImmSetCompositionWindow(context.get(), &composition);
  // Below the field's left edge, never over the field itself.
  CANDIDATEFORM candidate{};
  candidate.dwIndex = 0;
  candidate.dwStyle = CFS_EXCLUDE;
  candidate.ptCurrentPos = {field.left, field.bottom};
  // The area to keep clear, in the field's client coordinates like the point above.
  candidate.rcArea = field;
  ImmSetCandidateWindow(context.get(), &candidate);
}

std::wstring ResultString(HWND edit, LPARAM lParam) {
  if (!(lParam & GCS_RESULTSTR))
    return {};
  Context context(edit);
  if (!context.get())
    return {};
  // With no buffer the call returns the size in bytes, not characters: 6 bytes make 3 wchar_t.
  // Negative values are errors.
  LONG bytes = ImmGetCompositionStringW(context.get(), GCS_RESULTSTR, nullptr, 0);
  if (bytes <= 0)
    return {};
  std::wstring text(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
  bytes = ImmGetCompositionStringW(context.get(), GCS_RESULTSTR, text.data(),
                                   static_cast<DWORD>(text.size() * sizeof(wchar_t)));
  // The second call may fail or copy less, so its own count sets the final length.
  text.resize(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(wchar_t) : 0);
  return text;
}

LPARAM WithoutResult(LPARAM lParam) {
  // Other bits, such as GCS_COMPSTR, stay set.
  return lParam & ~kResultFlags;
}

void CompleteComposition(HWND edit) {
  Context context(edit);
  // Only a composition that has text is completed; zero or an error code leaves the editor alone.
  if (context.get() && ImmGetCompositionStringW(context.get(), GCS_COMPSTR, nullptr, 0) > 0)
    ImmNotifyIME(context.get(), NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
}

} // namespace ui::win32
