// The Win32 widget set: native windows, EDIT and STATIC controls and dialogs, raw events
// reported upward.

#include "platform/win32/dialog_win32.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/focus_win32.h"
#include "platform/win32/ime_win32.h"
#include "platform/win32/keys_win32.h"
#include "platform/win32/text_win32.h"
#include "ui/callback_boundary.h"
#include "ui/contrast.h"
#include "ui/program_end.h"
#include "ui/widgetset.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

// windows.h maps CreateWindow to CreateWindowW; ours is the widget-set operation.
#undef CreateWindow

namespace ui::win32 {

namespace {

constexpr const wchar_t* kAppClass = L"machparam.Application";
constexpr const wchar_t* kFormClass = L"machparam.Form";
// Posted to the application window to hand activation on; wParam: activated from a form.
constexpr UINT kHandOn = WM_APP + 1;

// A system colour as 0xRRGGBB.
std::uint32_t Rgb(COLORREF color) {
  return std::uint32_t{GetRValue(color)} << 16 | std::uint32_t{GetGValue(color)} << 8 |
         GetBValue(color);
}

struct Native {
  HWND hwnd = nullptr;
  NativeId window = NoNative;
  bool isWindow = false;
  HFONT ownFont = nullptr; // labels with a font of their own
  std::uint32_t color = 0; // 0xRRGGBB, of a label with a font of its own
};

class Win32WidgetSet final : public WidgetSet {
public:
  Win32WidgetSet() { self_ = this; }

  ~Win32WidgetSet() override {
    if (appWindow_)
      ::DestroyWindow(appWindow_);
    for (HFONT f : ownFonts_)
      DeleteObject(f);
    if (font_)
      DeleteObject(font_);
    self_ = nullptr;
  }

  Win32WidgetSet(const Win32WidgetSet&) = delete;
  Win32WidgetSet& operator=(const Win32WidgetSet&) = delete;

  std::string ExecutablePath() override {
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return Narrow(path);
  }

  void Initialize(WidgetSetEvents& events, const std::string& title, const Icon& icon) override {
    events_ = &events;
    title_ = title;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // The manifest has made the process aware of the system's density, so this is the real one.
    HDC screen = GetDC(nullptr);
    if (!screen)
      ThrowLastError("cannot read the screen's density");
    ppi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      ThrowLastError("cannot read the system's message font");
    messageFont_ = metrics.lfMessageFont;
    font_ = CreateFontIndirectW(&messageFont_);
    if (!font_)
      ThrowLastError("cannot create the message font");

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = IconOfSize(icon, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    wc.hIconSm = IconOfSize(icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    wc.lpfnWndProc = AppProc;
    wc.lpszClassName = kAppClass;
    if (!RegisterClassExW(&wc))
      ThrowLastError("cannot register the application window class");
    wc.lpfnWndProc = FormProc;
    wc.lpszClassName = kFormClass;
    if (!RegisterClassExW(&wc))
      ThrowLastError("cannot register the form window class");

    // The hidden application window carries the program's single taskbar entry and owns the
    // forms. It has no size and stands off the screen, so it is never seen.
    appWindow_ = CreateWindowExW(0, kAppClass, Widen(title).c_str(),
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, -32000,
                                 -32000, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!appWindow_)
      ThrowLastError("cannot create the application window");
    ::ShowWindow(appWindow_, SW_SHOWNOACTIVATE);
  }

  int ScreenPPI() override { return ppi_; }

  NativeId CreateWindow(const WindowSpec& spec) override {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD exStyle = spec.toolWindow ? WS_EX_TOOLWINDOW : 0;
    RECT r{spec.client.Left, spec.client.Top, spec.client.Left + spec.client.Width,
           spec.client.Top + spec.client.Height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    HWND hwnd = CreateWindowExW(exStyle, kFormClass, Widen(spec.caption).c_str(), style, r.left,
                                r.top, r.right - r.left, r.bottom - r.top, appWindow_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
      ThrowLastError("cannot create a window");
    NativeId id = Add(Native{hwnd, NoNative, true, nullptr, 0});
    natives_[id].window = id;
    return id;
  }

  void SetClientSize(NativeId window, int width, int height) override {
    HWND hwnd = natives_.at(window).hwnd;
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // A static control clips at its own width: the room is a field's alone, its greatest height.
  void SetBounds(NativeId control, const Rect& bounds, int room) override {
    HWND hwnd = natives_.at(control).hwnd;
    wchar_t kind[8] = {};
    GetClassNameW(hwnd, kind, 8);
    bool edit = lstrcmpiW(kind, L"EDIT") == 0;
    MoveWindow(hwnd, bounds.Left, bounds.Top, bounds.Width,
               edit ? std::min(EditHeight(), room) : bounds.Height, TRUE);
  }

  NativeId CreateEdit(NativeId window, const EditSpec& spec) override {
    DWORD style = WS_CHILD | WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL;
    if (spec.numbersOnly)
      style |= ES_NUMBER;
    HWND hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", Widen(spec.text).c_str(), style,
                                spec.bounds.Left, spec.bounds.Top, spec.bounds.Width,
                                std::min(EditHeight(), spec.maxHeight), natives_.at(window).hwnd,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
      ThrowLastError("cannot create a text field");
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetLastError(0);
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    if (!previous) {
      ::DestroyWindow(hwnd);
      ThrowLastError("cannot take over a text field's events");
    }
    // Every EDIT control shares its class's procedure.
    editProc_ = previous;
    return Add(Native{hwnd, window, false, nullptr, 0});
  }

  NativeId CreateLabel(NativeId window, const LabelSpec& spec) override {
    HWND hwnd = CreateWindowExW(
        0, L"STATIC", Widen(spec.caption).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
        spec.bounds.Left, spec.bounds.Top, spec.bounds.Width, spec.bounds.Height,
        natives_.at(window).hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
      ThrowLastError("cannot create a label");
    Native native{hwnd, window, false, nullptr, 0};
    HFONT font = font_;
    if (spec.ownFont) {
      LOGFONTW own = messageFont_;
      if (spec.font.variablePitch)
        own.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
      if (spec.font.draftQuality)
        own.lfQuality = DRAFT_QUALITY;
      native.ownFont = font = CreateFontIndirectW(&own);
      if (!font) {
        ::DestroyWindow(hwnd);
        ThrowLastError("cannot create a label's font");
      }
      native.color = spec.font.color;
    }
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return Add(native);
  }

  void SetLabelFor(NativeId label, NativeId control) override {
    HWND labelHwnd = natives_.at(label).hwnd;
    HWND target = natives_.at(control).hwnd;
    // MSAA names an EDIT after the nearest STATIC before it in z-order: the label goes there.
    HWND before = GetWindow(target, GW_HWNDPREV);
    if (before != labelHwnd)
      SetWindowPos(labelHwnd, before ? before : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  void DestroyWindow(NativeId window) override {
    HWND hwnd = natives_.at(window).hwnd;
    Forget(window);
    ::DestroyWindow(hwnd);
    // Fonts go only once nothing can draw with them any more.
    for (HFONT f : ownFonts_)
      DeleteObject(f);
    ownFonts_.clear();
  }

  void ShowWindow(NativeId window) override {
    HWND hwnd = natives_.at(window).hwnd;
    ::ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
  }

  std::string GetText(NativeId control) override {
    HWND hwnd = natives_.at(control).hwnd;
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(n));
    return Narrow(text);
  }

  void SetText(NativeId control, const std::string& text) override {
    HWND hwnd = natives_.at(control).hwnd;
    SetWindowTextW(hwnd, Widen(text).c_str());
    SendMessageW(hwnd, EM_SETSEL, 0, 0);
  }

  void SelectAll(NativeId control) override {
    SendMessageW(natives_.at(control).hwnd, EM_SETSEL, 0, -1);
  }

  void Focus(NativeId control) override { SetFocus(natives_.at(control).hwnd); }

  std::optional<std::size_t> ShowModal(const DialogSpec& spec) override {
    HWND active = GetActiveWindow();
    std::vector<HWND> windows{appWindow_};
    for (auto& [id, n] : natives_)
      if (n.isWindow)
        windows.push_back(n.hwnd);
    auto owner = natives_.find(spec.owner);
    std::optional<std::size_t> answer = RunDialog(
        owner == natives_.end() ? appWindow_ : owner->second.hwnd, windows, font_, ppi_, spec);
    // Back to the window that was active; its activation hands the focus back to its control.
    if (active && IsWindow(active) && GetActiveWindow() != active)
      SetActiveWindow(active);
    // The keys typed ahead go to the focus as they are taken: it is back before the next.
    if (!GetFocus() && IsForm(active)) {
      NativeId last = events_->FocusedControl(IdOf(active));
      if (natives_.count(last))
        SetFocus(natives_.at(last).hwnd);
    }
    return answer;
  }

  void RunLoop() override {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!RouteInput(message, nullptr))
        continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void QuitLoop() override { PostQuitMessage(0); }

private:
  // Drops the window and its controls: their procedures report nothing more.
  void Forget(NativeId window) {
    for (auto it = natives_.begin(); it != natives_.end();) {
      if (it->second.window == window) {
        SetWindowLongPtrW(it->second.hwnd, GWLP_USERDATA, 0);
        if (it->second.ownFont)
          ownFonts_.push_back(it->second.ownFont);
        if (it->second.hwnd == lastActive_)
          lastActive_ = nullptr;
        it = natives_.erase(it);
      } else {
        ++it;
      }
    }
  }

  NativeId Add(Native native) {
    NativeId id = nextId_++;
    SetWindowLongPtrW(native.hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(id) + 1);
    natives_[id] = native;
    return id;
  }

  static NativeId IdOf(HWND hwnd) {
    return hwnd ? static_cast<NativeId>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) - 1 : NoNative;
  }

  // A text field is as high as its font needs: the text, the sunken edge and a small margin.
  int EditHeight() const {
    HDC dc = GetDC(nullptr);
    if (!dc)
      ThrowLastError("cannot measure the message font");
    HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW tm{};
    BOOL measured = GetTextMetricsW(dc, &tm);
    DWORD error = GetLastError();
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (!measured) {
      SetLastError(error);
      ThrowLastError("cannot measure the message font");
    }
    return tm.tmHeight + 2 * GetSystemMetrics(SM_CYEDGE) + MulDiv(4, ppi_, 96);
  }

  // The image of the icon group that fits the size best; none without an icon.
  static HICON IconOfSize(const Icon& icon, int width, int height) {
    if (icon.image.empty())
      return nullptr;
    auto* directory = reinterpret_cast<BYTE*>(const_cast<char*>(icon.image.data()));
    int image = LookupIconIdFromDirectoryEx(directory, TRUE, width, height, LR_DEFAULTCOLOR);
    HRSRC info = image ? FindResourceW(nullptr, MAKEINTRESOURCEW(image), RT_ICON) : nullptr;
    HGLOBAL loaded = info ? LoadResource(nullptr, info) : nullptr;
    auto* bits = loaded ? static_cast<BYTE*>(LockResource(loaded)) : nullptr;
    if (!bits)
      throw std::runtime_error("the application icon is not a readable image");
    return CreateIconFromResourceEx(bits, SizeofResource(nullptr, info), TRUE, 0x00030000, width,
                                    height, LR_DEFAULTCOLOR);
  }

  static KeyEvent Translate(WPARAM virtualKey) {
    return TranslateKey(static_cast<unsigned>(virtualKey), GetKeyState(VK_SHIFT) < 0,
                        GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0);
  }

  static MouseButton ButtonOf(UINT message) {
    if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP || message == WM_MBUTTONDBLCLK)
      return MouseButton::Middle;
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_RBUTTONDBLCLK)
      return MouseButton::Right;
    return MouseButton::Left;
  }

  static UINT PressOf(MouseButton button) {
    switch (button) {
    case MouseButton::Middle:
      return WM_MBUTTONDOWN;
    case MouseButton::Right:
      return WM_RBUTTONDOWN;
    default:
      return WM_LBUTTONDOWN;
    }
  }

  // The procedures the system calls run their bodies through this: its frames are C, no
  // exception may unwind through them.
  template <class Body> static LRESULT Guard(Body&& body) {
    static const std::string untitled;
    return AtCallbackBoundary(self_ ? self_->title_ : untitled, std::forward<Body>(body));
  }

  static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guard([&] { return EditMessage(hwnd, message, wParam, lParam); });
  }

  static LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guard([&] { return FormMessage(hwnd, message, wParam, lParam); });
  }

  static LRESULT CALLBACK AppProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guard([&] { return AppMessage(hwnd, message, wParam, lParam); });
  }

  static LRESULT EditMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32WidgetSet* self = self_;
    NativeId id = IdOf(hwnd);
    if (!self || id == NoNative || !self->natives_.count(id))
      return CallWindowProcW(editProc_, hwnd, message, wParam, lParam);
    WidgetSetEvents& events = *self->events_;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      self->swallowChar_ = false;
      if (events.KeyDown(id, Translate(wParam))) {
        // The character this press produces is withheld as well.
        self->swallowChar_ = true;
        return 0;
      }
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      events.KeyUp(id, Translate(wParam));
      break;
    case WM_CHAR:
      if (self->swallowChar_) {
        self->swallowChar_ = false;
        return 0;
      }
      self->Type(hwnd, id, static_cast<char16_t>(wParam), lParam);
      return 0;
    case WM_KILLFOCUS:
      // A composition belongs to the field it was typed in, before the field's editing-done.
      CompleteComposition(hwnd);
      break;
    case WM_SETFOCUS: {
      LRESULT result = CallWindowProcW(editProc_, hwnd, message, wParam, lParam);
      // Where an input method asks before its composition starts.
      PlaceImeWindows(hwnd);
      events.FocusMoved(self->natives_.at(id).window, id);
      return result;
    }
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
      events.ButtonDown(id, ButtonOf(message));
      break;
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      // The second press of a quick second click is a press like the first. Only a left
      // double click in the field that has the focus is the EDIT's word selection; into a
      // field without the focus it is the click that enters it, and the EDIT, which would
      // select a word without taking the focus, gets it as the plain press it is.
      MouseButton button = ButtonOf(message);
      events.ButtonDown(id, button);
      if (button == MouseButton::Left && GetFocus() == hwnd)
        break;
      return CallWindowProcW(editProc_, hwnd, PressOf(button), wParam, lParam);
    }
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP: {
      LRESULT result = CallWindowProcW(editProc_, hwnd, message, wParam, lParam);
      if (IdOf(hwnd) == id)
        events.ButtonUp(id, ButtonOf(message));
      return result;
    }
    default:
      if (IsImeMessage(message))
        return self->ImeMessage(hwnd, id, message, wParam, lParam);
      break;
    }
    return CallWindowProcW(editProc_, hwnd, message, wParam, lParam);
  }

  // One UTF-16 unit of a typed or committed character: the character goes to the key-press
  // event, and to the EDIT only if it is let through.
  void Type(HWND hwnd, NativeId id, char16_t unit, LPARAM lParam) {
    auto character = decoder_.Feed(unit);
    if (!character || !events_->Char(id, *character) || !natives_.count(id))
      return;
    if (*character > 0xFFFF) {
      char32_t offset = *character - 0x10000;
      CallWindowProcW(editProc_, hwnd, WM_CHAR, 0xD800 + (offset >> 10), lParam);
      CallWindowProcW(editProc_, hwnd, WM_CHAR, 0xDC00 + (offset & 0x3FF), lParam);
    } else {
      CallWindowProcW(editProc_, hwnd, WM_CHAR, *character, lParam);
    }
  }

  // The EDIT never sees an input method's messages: it would show the composition in its text,
  // over the selection, and insert the result itself. The composition shows in the input
  // method's own window, and the result is typed one character at a time.
  LRESULT ImeMessage(HWND hwnd, NativeId id, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_IME_STARTCOMPOSITION:
      PlaceImeWindows(hwnd);
      break;
    case WM_IME_COMPOSITION:
      for (wchar_t unit : ResultString(hwnd, lParam))
        if (natives_.count(id))
          Type(hwnd, id, static_cast<char16_t>(unit), 1);
      lParam = WithoutResult(lParam);
      break;
    case WM_IME_CHAR:
      Type(hwnd, id, static_cast<char16_t>(wParam), 1);
      return 0;
    default:
      break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  static LRESULT FormMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32WidgetSet* self = self_;
    NativeId id = IdOf(hwnd);
    if (!self || id == NoNative || !self->natives_.count(id))
      return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_ACTIVATE: {
      bool active = LOWORD(wParam) != WA_INACTIVE;
      if (active) {
        self->lastActive_ = hwnd;
        PostMessageW(hwnd, kTakeKeyboard, 0, 0);
      }
      self->events_->ActiveChanged(id, active);
      // The focus goes back to the control that had it, not to the window itself.
      NativeId last = active && !HIWORD(wParam) ? self->events_->FocusedControl(id) : NoNative;
      if (self->natives_.count(last)) {
        SetFocus(self->natives_.at(last).hwnd);
        return 0;
      }
      break;
    }
    case kTakeKeyboard:
      HandKeyboardTo(hwnd);
      return 0;
    case WM_CLOSE:
      self->events_->CloseRequested(id);
      return 0;
    case WM_DESTROY:
      // DestroyWindow forgets the window before it destroys it: this one goes without being
      // told to (its owner destroyed, or another program's DestroyWindow). Its fonts go with
      // the widget set.
      self->Forget(id);
      self->events_->WindowDestroyed(id);
      break;
    case WM_CTLCOLORSTATIC: {
      NativeId label = IdOf(reinterpret_cast<HWND>(lParam));
      auto it = self->natives_.find(label);
      if (it != self->natives_.end() && it->second.ownFont) {
        auto dc = reinterpret_cast<HDC>(wParam);
        // Drawn on the dialog face: a colour that cannot be read there (black in a high
        // contrast black theme) gives way to the theme's text colour.
        std::uint32_t shown = ReadableTextColor(it->second.color, Rgb(GetSysColor(COLOR_BTNFACE)),
                                                Rgb(GetSysColor(COLOR_BTNTEXT)));
        SetTextColor(dc, RGB((shown >> 16) & 0xFF, (shown >> 8) & 0xFF, shown & 0xFF));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    }
    default:
      break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  // The taskbar entry stands for the application's windows, which it owns. Activated (the
  // taskbar button clicked, the application restored) it hands activation on to the open modal
  // dialog, else to the window last active; activated from one of those windows, the button
  // was clicked with the application in front, which minimises it and so hides every window.
  // The hand-over waits until the activation is done: within it, Wine ignores another one.
  static LRESULT AppMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32WidgetSet* self = self_;
    if (!self)
      return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
        PostMessageW(hwnd, kHandOn, self->IsForm(reinterpret_cast<HWND>(lParam)), 0);
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_RESTORE) {
        LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        PostMessageW(hwnd, kHandOn, FALSE, 0);
        return result;
      }
      // Move from the taskbar's menu: the entry has nothing to move, and its own move loop
      // would activate it from a form, which minimises. The window it stands for moves instead.
      if ((wParam & 0xFFF0) == SC_MOVE) {
        HWND target = self->ModalDialog();
        if (!target)
          target = self->LastActiveForm();
        if (target) {
          SetActiveWindow(target);
          PostMessageW(target, WM_SYSCOMMAND, SC_MOVE, 0);
        }
        return 0;
      }
      break;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends the process once this returns: the records still waiting are
      // written first, with the patience of any other end, and what cannot be is said.
      if (wParam)
        std::_Exit(FinishProgram(0));
      return 0;
    case kHandOn:
      if (GetActiveWindow() == hwnd && !IsIconic(hwnd))
        self->HandOn(hwnd, wParam != 0);
      return 0;
    case WM_CLOSE:
      for (auto& [id, n] : self->natives_)
        if (n.isWindow) {
          self->events_->CloseRequested(id);
          break;
        }
      return 0;
    default:
      break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  bool IsForm(HWND hwnd) const {
    auto it = natives_.find(IdOf(hwnd));
    return hwnd && it != natives_.end() && it->second.hwnd == hwnd && it->second.isWindow;
  }

  void HandOn(HWND appWindow, bool fromForm) {
    if (HWND dialog = ModalDialog()) {
      SetActiveWindow(dialog);
    } else if (fromForm) {
      // As the system menu's Minimize does: the owned windows are hidden with it.
      SendMessageW(appWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (HWND form = LastActiveForm()) {
      SetActiveWindow(form);
    }
  }

  static HWND ModalDialog() {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindModalDialog, reinterpret_cast<LPARAM>(&dialog));
    return dialog;
  }

  // The form last active, where it can take the keyboard again.
  HWND LastActiveForm() const {
    return IsForm(lastActive_) && IsWindowVisible(lastActive_) && IsWindowEnabled(lastActive_)
               ? lastActive_
               : nullptr;
  }

  // The open modal dialog: shown, enabled and owned by a form.
  static BOOL CALLBACK FindModalDialog(HWND hwnd, LPARAM found) {
    if (!self_->IsForm(GetWindow(hwnd, GW_OWNER)) || !IsWindowVisible(hwnd) ||
        !IsWindowEnabled(hwnd))
      return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }

  static inline Win32WidgetSet* self_ = nullptr;
  static inline WNDPROC editProc_ = nullptr;

  WidgetSetEvents* events_ = nullptr;
  std::string title_;
  std::map<NativeId, Native> natives_;
  std::vector<HFONT> ownFonts_;
  NativeId nextId_ = 0;
  int ppi_ = 96;
  HWND appWindow_ = nullptr;
  HWND lastActive_ = nullptr; // the form last active, which the application window hands on to
  LOGFONTW messageFont_{};
  HFONT font_ = nullptr;
  bool swallowChar_ = false;
  CharDecoder decoder_;
};

} // namespace

} // namespace ui::win32

namespace ui {

std::unique_ptr<WidgetSet> CreateNativeWidgetSet() {
  return std::make_unique<win32::Win32WidgetSet>();
}

} // namespace ui
