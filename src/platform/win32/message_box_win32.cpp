#include "platform/win32/message_box_win32.h"

#include <algorithm>

namespace ui::win32 {

namespace {

thread_local HHOOK hook = nullptr;

// The frame's width that shows title whole, with room for what a window manager's caption bar
// adds (openbox: a bold title beside the icon and three buttons): the text in the caption font
// made bold, four caption buttons' width with their edges, the frame's and a margin.
int WidthForTitle(HWND box) {
  wchar_t title[256] = {};
  int length = GetWindowTextW(box, title, 256);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (length == 0 || !SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    return 0;
  metrics.lfCaptionFont.lfWeight = FW_BOLD;
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC dc = GetDC(box);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, title, length, &size);
  int ppi = GetDeviceCaps(dc, LOGPIXELSX);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  DeleteObject(font);
  return static_cast<int>(size.cx) +
         4 * (GetSystemMetrics(SM_CXSIZE) + 2 * GetSystemMetrics(SM_CXEDGE)) +
         2 * GetSystemMetrics(SM_CXFRAME) + MulDiv(48, ppi, 96);
}

BOOL CALLBACK MoveChild(HWND child, LPARAM dx) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  SetWindowPos(child, nullptr, r.left + static_cast<int>(dx), r.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// Widened about its centre within the work area, its contents kept in the middle.
void FitTitle(HWND box) {
  RECT frame;
  GetWindowRect(box, &frame);
  int width = static_cast<int>(frame.right - frame.left);
  int wanted = WidthForTitle(box);
  if (wanted <= width)
    return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  wanted = std::min(wanted, static_cast<int>(work.right - work.left));
  int left = std::clamp(static_cast<int>(frame.left) - (wanted - width) / 2,
                        static_cast<int>(work.left), static_cast<int>(work.right) - wanted);
  EnumChildWindows(box, MoveChild, (wanted - width) / 2);
  SetWindowPos(box, nullptr, left, frame.top, wanted, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Once the box has laid itself out for its text (it may be shown and active before that).
LRESULT CALLBACK AfterInit(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_INITDIALOG) {
    UnhookWindowsHookEx(hook);
    hook = nullptr;
    FitTitle(sent->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

int MessageBoxFittingTitle(const std::wstring& text, const std::wstring& title, UINT flags) {
  // The box is the first dialog this thread initialises from now on.
  hook = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterInit, nullptr, GetCurrentThreadId());
  int answer = MessageBoxW(nullptr, text.c_str(), title.c_str(), flags);
  if (hook) {
    UnhookWindowsHookEx(hook);
    hook = nullptr;
  }
  return answer;
}

} // namespace ui::win32
