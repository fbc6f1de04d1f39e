// The Win32 floors: a plain window whose client area is machparam's at 120 pixels per inch;
// built with SAME_CONTROLS (and linked with machparam's manifest, so with the themed common
// controls) also
// what machparam.exe creates before its window is mapped, none of its own code: the message
// font, the hidden application window that owns the form and stands in the taskbar, and the
// form's four controls at their places at 120 pixels per inch.

#include <windows.h>

#ifdef SAME_CONTROLS
#include <commctrl.h>
#endif

namespace {

// DefWindowProcW answers WM_CLOSE by destroying the window, so WM_DESTROY arrives here and the
// posted WM_QUIT ends the loop in WinMain. The form of SameControls uses this procedure too.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

#ifdef SAME_CONTROLS
// Places are in pixels of the parent's client area. The control keeps using the font handle it is
// sent, not a copy, so the font must outlive it.
HWND Control(const wchar_t* kind, const wchar_t* text, DWORD style, DWORD exStyle, int left,
             int top, int width, int height, HWND parent, HFONT font) {
  HWND control =
      CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height,
                      parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// The form as machparam.exe builds it; returns the form, or nullptr.
HWND SameControls(HINSTANCE instance, const wchar_t* formClass) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HDC screen = GetDC(nullptr);
  // The resolution scales only the edits' padding below; the places and the other sizes are fixed
  // pixel numbers.
  int ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  NONCLIENTMETRICSW metrics{};
  // The size must be set before the call: the system uses it to tell which layout of the structure
  // it is to fill.
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  // A copy of the message font that differs only in pitch, family and quality. Only the X1: label
  // gets it; COM: and both edits use the unchanged font.
  LOGFONTW draft = metrics.lfMessageFont;
  draft.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  draft.lfQuality = DRAFT_QUALITY;
  HFONT labelFont = CreateFontIndirectW(&draft);

  WNDCLASSEXW app{};
  app.cbSize = sizeof app;
  app.lpfnWndProc = DefWindowProcW;
  app.hInstance = instance;
  app.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  // A class background may be a system colour number plus one; the one keeps colour number 0 from
  // reading as no brush.
  app.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  app.lpszClassName = L"bare_win32.Application";
  if (!RegisterClassExW(&app))
    return nullptr;
  // A window needs to be visible to get a taskbar button, so this one is shown, but with no size
  // and far off the screen. The form, a tool window, gets no button itself.
  HWND owner = CreateWindowExW(0, app.lpszClassName, L"bare_win32",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, -32000, -32000,
                               0, 0, nullptr, nullptr, instance, nullptr);
  ShowWindow(owner, SW_SHOWNOACTIVATE);

  constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;
  // The client area in screen coordinates. The adjustment grows it outwards, so the client area's
  // corner, not the frame's, lands at 381, 243.
  RECT frame{381, 243, 381 + 631, 243 + 766};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  HWND form = CreateWindowExW(kExStyle, formClass, L"", kStyle, frame.left, frame.top,
                              frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                              instance, nullptr);
  if (!form)
    return nullptr;

  HDC dc = GetDC(nullptr);
  // The text height can be measured only with the font selected into a device context; the old
  // font goes back before the context is released.
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // With a text height of 20, an edge of 2 and 120 pixels per inch this is 20 + 4 + 5 = 29.
  int editHeight = tm.tmHeight + 2 * GetSystemMetrics(SM_CYEDGE) + MulDiv(4, ppi, 96);
  constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | ES_NUMBER;
  constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
  Control(L"STATIC", L"X1:", kLabel, 0, 304, 607, 26, 24, form, labelFont);
  Control(L"EDIT", L"2", kEdit, WS_EX_CLIENTEDGE, 352, 606, 68, editHeight, form, font);
  HWND com = Control(L"EDIT", L"1", kEdit, WS_EX_CLIENTEDGE, 586, 607, 26, editHeight, form, font);
  Control(L"STATIC", L"COM:", kLabel, 0, 536, 609, 41, 29, form, font);
  ShowWindow(form, SW_SHOW);
  // Has the form painted at once instead of when the message loop gets to it.
  UpdateWindow(form);
  SetFocus(com);
  return form;
}
#endif

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"bare_win32";
  if (!RegisterClassW(&windowClass))
    return 1;
#ifdef SAME_CONTROLS
  (void)show;
  if (!SameControls(instance, windowClass.lpszClassName))
    return 1;
#else
  constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU;
  constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;
  // Only the adjusted size is used here, so 381, 243 is the corner of the frame, not of the client
  // area.
  RECT frame{0, 0, 631, 766};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  HWND window = CreateWindowExW(kExStyle, windowClass.lpszClassName, L"", kStyle, 381, 243,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
  if (!window)
    return 1;
  ShowWindow(window, show);
#endif
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with 0 ends the loop on both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Makes the WM_CHAR messages out of key presses, without which the edits would receive no
    // typed text.
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
