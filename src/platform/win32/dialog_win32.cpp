// A dialog of our own, built from an in-memory template: a standard message box cannot carry
// our button texts.

#include "platform/win32/dialog_win32.h"

#include "platform/win32/error_win32.h"
#include "platform/win32/focus_win32.h"
#include "platform/win32/text_win32.h"
#include "ui/callback_boundary.h"
#include "ui/dialog_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace ui::win32 {

namespace {

constexpr int kFirstButtonId = 100;

struct DialogState {
  const DialogSpec* spec = nullptr;
  HFONT font = nullptr;
  int ppi = 96;
  std::vector<HWND> disabled;
  std::wstring shown; // what the text's control draws
  INT_PTR answer = 0;
  bool ended = false;     // by End
  bool destroyed = false; // without End: by another program, or with the window it belongs to
};

// In the lines the component layer broke the text into.
constexpr UINT kTextFormat = DT_NOPREFIX | DT_EXPANDTABS;

struct alignas(4) Template {
  DLGTEMPLATE dialog;
  WORD menu = 0;
  WORD windowClass = 0;
  WORD title = 0;
};

int Scale(const DialogState& state, int pixelsAt96) {
  return MulDiv(pixelsAt96, state.ppi, 96);
}

struct Extent {
  int cx = 0;
  int cy = 0;
};

Extent Measure(HWND dialog, HFONT font, const std::wstring& text, UINT format, int maxWidth) {
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, maxWidth, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  return Extent{r.right - r.left, r.bottom - r.top};
}

HWND AddChild(HWND dialog, HFONT font, const wchar_t* windowClass, const std::wstring& text,
              DWORD style, int id, RECT r) {
  HWND child = CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left,
                               r.top, r.right - r.left, r.bottom - r.top, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

void Layout(HWND dialog, const DialogState& state) {
  const DialogSpec& spec = *state.spec;
  SetWindowTextW(dialog, Widen(spec.title).c_str());
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);

  int margin = Scale(state, 11);
  int gap = Scale(state, 10);
  int iconSize = spec.icon == DialogIcon::Error ? GetSystemMetrics(SM_CXICON) : 0;
  Extent textSize = Measure(dialog, state.font, state.shown, kTextFormat, 0);

  int buttonHeight = Scale(state, 23);
  std::vector<int> buttonWidths;
  int buttonsWidth = 0;
  for (const std::string& caption : spec.buttons) {
    Extent s = Measure(dialog, state.font, Widen(caption), DT_SINGLELINE, 0);
    buttonWidths.push_back(std::max(Scale(state, 75), s.cx + Scale(state, 16)));
    buttonsWidth += buttonWidths.back() + (buttonWidths.size() > 1 ? Scale(state, 6) : 0);
  }

  // The dialog stays within the work area of the screen it opens on, so that its buttons can
  // always be reached: a text too large for it is cut off at the edge.
  HWND owner = GetWindow(dialog, GW_OWNER);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoW(MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTONEAREST),
                      &monitor))
    work = monitor.rcWork;
  RECT chrome{0, 0, 0, 0};
  AdjustWindowRectEx(&chrome, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  int roomWidth = static_cast<int>(work.right - work.left - (chrome.right - chrome.left));
  int roomHeight = static_cast<int>(work.bottom - work.top - (chrome.bottom - chrome.top));

  int textLeft = margin + (iconSize ? iconSize + gap : 0);
  textSize.cx = std::max(0, std::min(textSize.cx, roomWidth - textLeft - margin));
  textSize.cy = std::max(
      0, std::min(textSize.cy, roomHeight - 2 * margin - gap - Scale(state, 4) - buttonHeight));
  int clientWidth = std::max(textLeft + textSize.cx + margin, buttonsWidth + 2 * margin);
  int bodyHeight = std::max(textSize.cy, iconSize);
  int buttonTop = margin + bodyHeight + gap + Scale(state, 4);
  int clientHeight = buttonTop + buttonHeight + margin;

  if (iconSize) {
    HWND icon = AddChild(dialog, state.font, L"STATIC", L"", SS_ICON, -1,
                         RECT{margin, margin, margin + iconSize, margin + iconSize});
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
  }
  int textTop = margin + (bodyHeight - textSize.cy) / 2;
  // The control holds the whole text, which is what a screen reader reads, and draws what the
  // component layer chose of a long one. The text is the user's: drawn literally, "&" included.
  AddChild(dialog, state.font, L"STATIC", DialogText(spec.text), SS_OWNERDRAW | SS_NOPREFIX, -1,
           RECT{textLeft, textTop, textLeft + textSize.cx, textTop + textSize.cy});

  int x = clientWidth - margin - buttonsWidth;
  HWND defaultButton = nullptr;
  for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
    bool isDefault = i == spec.defaultButton;
    int id = kFirstButtonId + static_cast<int>(i);
    HWND button =
        AddChild(dialog, state.font, L"BUTTON", Widen(spec.buttons[i]),
                 WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i ? 0 : WS_GROUP),
                 id, RECT{x, buttonTop, x + buttonWidths[i], buttonTop + buttonHeight});
    if (isDefault)
      defaultButton = button;
    x += buttonWidths[i] + Scale(state, 6);
  }

  // Size the frame around the client area, centred on the owner (or the work area without
  // one) as far as the work area lets it.
  int width = clientWidth + static_cast<int>(chrome.right - chrome.left);
  int height = clientHeight + static_cast<int>(chrome.bottom - chrome.top);
  RECT around = work;
  if (owner && IsWindowVisible(owner))
    GetWindowRect(owner, &around);
  int left = static_cast<int>(work.left);
  int top = static_cast<int>(work.top);
  int frameLeft =
      std::clamp(static_cast<int>(around.left + (around.right - around.left - width) / 2), left,
                 std::max(left, static_cast<int>(work.right) - width));
  int frameTop =
      std::clamp(static_cast<int>(around.top + (around.bottom - around.top - height) / 2), top,
                 std::max(top, static_cast<int>(work.bottom) - height));
  SetWindowPos(dialog, nullptr, frameLeft, frameTop, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  if (defaultButton)
    SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(defaultButton)), 0);
}

// Escape and the close box end the dialog with no button: an answer past the buttons, since
// -1 is the dialog's failure.
INT_PTR Dismissed(const DialogState& state) {
  return static_cast<INT_PTR>(state.spec->buttons.size());
}

void End(DialogState& state, INT_PTR answer) {
  // Enabled again before the dialog goes, so that the system can hand activation back.
  for (HWND w : state.disabled)
    EnableWindow(w, TRUE);
  state.disabled.clear();
  state.answer = answer;
  state.ended = true;
  // Ended by a message sent from outside, which GetMessage handles without returning: the loop
  // is woken to see the answer.
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

INT_PTR DialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
  case WM_INITDIALOG:
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    Layout(dialog, *reinterpret_cast<DialogState*>(lParam));
    return FALSE; // the focus is set once the dialog is shown
  case WM_SHOWWINDOW:
    // The default button takes the focus once the dialog is shown: taken before, the field
    // that loses it (with a long paste, a costly one) would hold the dialog back.
    if (wParam)
      PostMessageW(dialog, WM_NEXTDLGCTL,
                   reinterpret_cast<WPARAM>(GetDlgItem(
                       dialog, kFirstButtonId + static_cast<int>(state->spec->defaultButton))),
                   TRUE);
    return FALSE;
  case WM_ACTIVATE:
    // The system gives the focus back to the control that had it; the keyboard follows.
    if (LOWORD(wParam) != WA_INACTIVE)
      PostMessageW(dialog, kTakeKeyboard, 0, 0);
    return FALSE;
  case kTakeKeyboard:
    HandKeyboardTo(dialog);
    return TRUE;
  case WM_COMMAND: {
    int id = LOWORD(wParam);
    if (id == IDCANCEL) {
      End(*state, Dismissed(*state));
    } else if (id >= kFirstButtonId &&
               static_cast<std::size_t>(id - kFirstButtonId) < state->spec->buttons.size()) {
      End(*state, id - kFirstButtonId);
    }
    return TRUE;
  }
  case WM_CLOSE:
    End(*state, Dismissed(*state));
    return TRUE;
  case WM_DESTROY:
    // Gone without an answer: dismissed.
    if (!state->ended) {
      state->destroyed = true;
      End(*state, Dismissed(*state));
    }
    return FALSE;
  case WM_DRAWITEM: {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    HGDIOBJ old = SelectObject(item->hDC, state->font);
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, GetSysColor(COLOR_BTNTEXT));
    RECT r = item->rcItem;
    DrawTextW(item->hDC, state->shown.c_str(), static_cast<int>(state->shown.size()), &r,
              kTextFormat);
    SelectObject(item->hDC, old);
    return TRUE;
  }
  default:
    return FALSE;
  }
}

// The system calls it: no exception may unwind through its C frames. The dialog's title is the
// application title.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = message == WM_INITDIALOG
                    ? reinterpret_cast<DialogState*>(lParam)
                    : reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!state)
    return FALSE;
  return AtCallbackBoundary(state->spec->title,
                            [&] { return DialogMessage(dialog, message, wParam, lParam); });
}

} // namespace

std::wstring DialogText(std::string_view text) {
  std::wstring wide = Widen(text);
  std::wstring out;
  std::size_t start = 0;
  while (start <= wide.size()) {
    std::size_t end = std::min(wide.find(L'\n', start), wide.size());
    std::wstring_view line(wide.data() + start, end - start);
    if (!line.empty() && line.back() == L'\r')
      line.remove_suffix(1);
    out += line;
    if (end < wide.size())
      out += L"\r\n";
    start = end + 1;
  }
  return out;
}

namespace {

// A press of a mouse button, or its wheel: what starts something in the window it is for. The
// moves and releases that follow go where they were going, so that a control that took the
// mouse at the press sees it go.
bool Press(UINT message) {
  switch (message) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONDBLCLK:
  case WM_XBUTTONDOWN:
  case WM_XBUTTONDBLCLK:
  case WM_MOUSEWHEEL:
  case WM_MOUSEHWHEEL:
  case WM_NCLBUTTONDOWN:
  case WM_NCLBUTTONDBLCLK:
  case WM_NCRBUTTONDOWN:
  case WM_NCRBUTTONDBLCLK:
  case WM_NCMBUTTONDOWN:
  case WM_NCMBUTTONDBLCLK:
  case WM_NCXBUTTONDOWN:
  case WM_NCXBUTTONDBLCLK:
    return true;
  default:
    return false;
  }
}

} // namespace

bool RouteInput(MSG& message, HWND dialog) {
  bool keys = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
  bool press = Press(message.message);
  if (!keys && !press)
    return true;
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (press)
    return !root || IsWindowEnabled(root);
  // Wine queues a key for the window that had the focus when it arrived; Windows hands it to
  // the one that has the focus when it is taken, which is where the user sees it go.
  HWND focus = GetFocus();
  if (dialog && (!focus || GetAncestor(focus, GA_ROOT) != dialog))
    focus = dialog;
  if (focus)
    message.hwnd = focus;
  else if (root && !IsWindowEnabled(root))
    return false;
  return true;
}

// Alt and a letter key answer the button whose mnemonic it is by the key's virtual-key code,
// which is the letter at the key's place on a layout without Latin letters: the dialog manager
// would match the Cyrillic or Greek character the key types against the Latin mnemonic.
bool AnswerMnemonic(const MSG& message, HWND dialog, const DialogSpec& spec) {
  bool alt = (message.lParam & (1 << 29)) != 0;
  if (message.message != WM_SYSKEYDOWN || !alt || (GetKeyState(VK_CONTROL) & 0x8000) ||
      message.wParam < 'A' || message.wParam > 'Z')
    return false;
  char letter = static_cast<char>(message.wParam - 'A' + 'a');
  for (std::size_t i = 0; i < spec.buttons.size(); ++i)
    if (MnemonicLetter(spec.buttons[i]) == letter) {
      SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(kFirstButtonId + static_cast<int>(i)),
                   0);
      return true;
    }
  return false;
}

std::optional<std::size_t> RunDialog(HWND owner, const std::vector<HWND>& windows, HFONT font,
                                     int ppi, const DialogSpec& spec) {
  DialogState state{&spec, font, ppi, {}, DialogText(spec.shown)};
  for (HWND w : windows)
    if (IsWindowEnabled(w)) {
      state.disabled.push_back(w);
      EnableWindow(w, FALSE);
    }

  Template t{};
  t.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.dialog.dwExtendedStyle = WS_EX_DLGMODALFRAME;
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &t.dialog, owner, DialogProc,
                                           reinterpret_cast<LPARAM>(&state));
  if (!dialog) {
    DWORD error = GetLastError();
    for (HWND w : state.disabled)
      EnableWindow(w, TRUE);
    SetLastError(error);
    ThrowLastError("cannot show a dialog");
  }
  ShowWindow(dialog, SW_SHOW);
  // The dialog's own loop rather than the system's, which hands a key queued for a disabled
  // window on to it: typed ahead, a second Return would open a second dialog from inside the
  // first, and a paste would reach the field behind the dialog.
  MSG message;
  while (!state.ended) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: the loop it runs in sees the quit as well.
      if (got == 0)
        PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (!RouteInput(message, dialog) || AnswerMnemonic(message, dialog, spec) ||
        IsDialogMessageW(dialog, &message))
      continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  for (HWND w : state.disabled)
    EnableWindow(w, TRUE);
  // Active before the dialog goes, so that no moment is left without an active window: Wine
  // drops a key that arrives then.
  if (owner && IsWindowVisible(owner) && GetActiveWindow() == dialog)
    SetActiveWindow(owner);
  // A WM_DESTROY sent from outside leaves the window itself.
  if (IsWindow(dialog))
    DestroyWindow(dialog);
  if (state.destroyed || static_cast<std::size_t>(state.answer) >= spec.buttons.size())
    return std::nullopt;
  return static_cast<std::size_t>(state.answer);
}

} // namespace ui::win32
