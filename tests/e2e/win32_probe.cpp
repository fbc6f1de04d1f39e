// A test tool run under Wine beside the program. Each command line on standard input is
// answered with one JSON line:
//   state       the program's top-level windows as Win32 sees them (geometry, styles, owner,
//               texts, children with the names a screen reader reads through MSAA,
//               focus), which X alone cannot tell, and the popup menus open on the desktop
//   clipboard   the clipboard's sequence number and whether a program holds it open, read
//               without opening it (which would make the program's own copy or paste fail)
//   read        the clipboard's text, null while another program holds it open
//   write HEX   puts the text whose UTF-8 bytes HEX spells (two hex digits a byte) on the
//               clipboard: any text, line breaks and control characters too, fits on a line
//   resources   the kernel handles and GDI and USER objects of the process that owns the
//               program's main window, as Windows counts them; null where Wine does not
//   do HWND     carries out the control's default action through MSAA, as a screen reader's
//               user does
//   taskbar     the buttons of the desktop's taskbar (Wine's explorer desktop): the window each
//               stands for and its place on the screen
//   key VK      whether the desktop holds the virtual key VK (decimal) down, as the input the
//               program was last given has it
//   foreground  the foreground window of any program: its X window, class, title, process,
//               frame, a point of its close box (null without one), and the focus and active
//               window of its thread
//   idle PID    waits (10 s at most) until the process PID waits for input with none pending

#include "platform/win32/text_win32.h"

#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using ui::win32::Narrow;
using ui::win32::Widen;

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Number(unsigned long long value) {
  return std::to_string(value);
}

std::string Handle(HWND hwnd) {
  return Number(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
}

std::string ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return Narrow(name);
}

// WM_GETTEXT is marshalled across processes, unlike GetWindowText for controls.
std::string TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
    return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  text.resize(copied);
  return Narrow(text);
}

// MSAA's standard proxy derives a control's name from its window (an EDIT's from the label
// before it), as it does for any program.
std::string AccessibleName(HWND hwnd) {
  IAccessible* accessible = nullptr;
  // __uuidof: the IID_IAccessible that mingw-w64's import library provides is not IAccessible's.
  if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&accessible))) ||
      !accessible)
    return {};
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::string out;
  if (accessible->get_accName(self, &name) == S_OK && name)
    out = Narrow(std::wstring(name, SysStringLen(name)));
  SysFreeString(name);
  accessible->Release();
  return out;
}

std::string DefaultAction(HWND hwnd) {
  IAccessible* accessible = nullptr;
  HRESULT result =
      AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                 reinterpret_cast<void**>(&accessible));
  if (SUCCEEDED(result) && accessible) {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    result = accessible->accDoDefaultAction(self);
    accessible->Release();
  }
  return "{\"result\":" + std::to_string(static_cast<long>(result)) + "}";
}

std::string Rect4(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) + "]";
}

std::string Styles(HWND hwnd) {
  return "\"style\":" + Number(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE))) +
         ",\"exstyle\":" + Number(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
}

// An EDIT's selection, start and end: the caret alone where they are equal.
std::string Selection(HWND edit) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(edit, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result))
    return "null";
  return "[" + std::to_string(LOWORD(result)) + "," + std::to_string(HIWORD(result)) + "]";
}

BOOL CALLBACK AddChild(HWND child, LPARAM lParam) {
  auto& out = *reinterpret_cast<std::vector<std::string>*>(lParam);
  HWND parent = GetParent(child);
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  std::string windowClass = ClassOf(child);
  std::string selection =
      lstrcmpiA(windowClass.c_str(), "edit") == 0 ? ",\"selection\":" + Selection(child) : "";
  out.push_back("{\"hwnd\":" + Handle(child) + ",\"class\":" + Quote(windowClass) + selection +
                ",\"text\":" + Quote(TextOf(child)) + ",\"name\":" + Quote(AccessibleName(child)) +
                "," + Styles(child) + ",\"id\":" + std::to_string(GetDlgCtrlID(child)) +
                ",\"visible\":" + (IsWindowVisible(child) ? "true" : "false") +
                ",\"rect\":" + Rect4(r) + "}");
  return TRUE;
}

BOOL CALLBACK AddWindow(HWND hwnd, LPARAM lParam) {
  std::string windowClass = ClassOf(hwnd);
  // The program's windows, dialogs, and any popup menu (a menu's window is of the system's).
  if (windowClass.rfind("machparam.", 0) != 0 && windowClass != "#32770" && windowClass != "#32768")
    return TRUE;
  auto& out = *reinterpret_cast<std::vector<std::string>*>(lParam);
  RECT frame;
  GetWindowRect(hwnd, &frame);
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &thread);
  std::vector<std::string> children;
  EnumChildWindows(hwnd, AddChild, reinterpret_cast<LPARAM>(&children));
  std::string list;
  for (const std::string& c : children)
    list += (list.empty() ? "" : ",") + c;
  // Wine keeps the X window of a top-level window in this property.
  auto x11 = reinterpret_cast<UINT_PTR>(GetPropA(hwnd, "__wine_x11_whole_window"));
  out.push_back("{\"hwnd\":" + Handle(hwnd) + ",\"class\":" + Quote(windowClass) +
                ",\"title\":" + Quote(TextOf(hwnd)) + "," + Styles(hwnd) +
                ",\"visible\":" + (IsWindowVisible(hwnd) ? "true" : "false") +
                ",\"enabled\":" + (IsWindowEnabled(hwnd) ? "true" : "false") +
                ",\"iconic\":" + (IsIconic(hwnd) ? "true" : "false") +
                ",\"owner\":" + Handle(GetWindow(hwnd, GW_OWNER)) + ",\"x11\":" + Number(x11) +
                ",\"frame\":" + Rect4(frame) + ",\"client\":[" + std::to_string(origin.x) + "," +
                std::to_string(origin.y) + "," + std::to_string(client.right) + "," +
                std::to_string(client.bottom) + "],\"focus\":" + Handle(thread.hwndFocus) +
                ",\"active\":" + Handle(thread.hwndActive) + ",\"children\":[" + list + "]}");
  return TRUE;
}

std::string State() {
  std::vector<std::string> windows;
  EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
  std::string list;
  for (const std::string& w : windows)
    list += (list.empty() ? "" : ",") + w;
  return "{\"foreground\":" + Handle(GetForegroundWindow()) + ",\"windows\":[" + list + "]}";
}

BOOL CALLBACK AddButton(HWND button, LPARAM lParam) {
  auto& out = *reinterpret_cast<std::vector<std::string>*>(lParam);
  RECT r;
  GetWindowRect(button, &r);
  // A taskbar button's id is the window it stands for.
  out.push_back(
      "{\"window\":" + Number(static_cast<ULONG_PTR>(GetWindowLongPtrW(button, GWLP_ID))) +
      ",\"text\":" + Quote(TextOf(button)) + ",\"rect\":" + Rect4(r) + "}");
  return TRUE;
}

std::string Taskbar() {
  std::vector<std::string> buttons;
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr))
    EnumChildWindows(tray, AddButton, reinterpret_cast<LPARAM>(&buttons));
  std::string list;
  for (const std::string& b : buttons)
    list += (list.empty() ? "" : ",") + b;
  return "{\"buttons\":[" + list + "]}";
}

std::string Clipboard() {
  return "{\"sequence\":" + Number(GetClipboardSequenceNumber()) +
         ",\"open\":" + (GetOpenClipboardWindow() ? "true" : "false") + "}";
}

std::string Read() {
  if (!OpenClipboard(nullptr))
    return "{\"text\":null}";
  std::string text = "\"\"";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = Quote(Narrow(wide));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return "{\"text\":" + text + "}";
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string Write(const std::string& text) {
  std::wstring wide = Widen(text);
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  auto* target = static_cast<wchar_t*>(GlobalLock(data));
  wide.copy(target, wide.size());
  target[wide.size()] = L'\0';
  GlobalUnlock(data);
  bool written =
      OpenClipboard(nullptr) && EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, data);
  CloseClipboard();
  if (!written)
    GlobalFree(data);
  return std::string("{\"written\":") + (written ? "true" : "false") + "}";
}

BOOL CALLBACK FindForm(HWND hwnd, LPARAM lParam) {
  if (ClassOf(hwnd) != "machparam.Form")
    return TRUE;
  *reinterpret_cast<HWND*>(lParam) = hwnd;
  return FALSE;
}

// GetGuiResources answers 0 where it is not implemented: a process with a window has at
// least that window among its USER objects.
std::string Count(DWORD value, bool counted) {
  return counted ? Number(value) : "null";
}

std::string Resources() {
  HWND form = nullptr;
  EnumWindows(FindForm, reinterpret_cast<LPARAM>(&form));
  DWORD pid = 0;
  if (form)
    GetWindowThreadProcessId(form, &pid);
  HANDLE process = pid ? OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid) : nullptr;
  if (!process)
    return "{\"error\":\"no program window\"}";
  DWORD handles = 0;
  bool haveHandles = GetProcessHandleCount(process, &handles) && handles > 0;
  DWORD user = GetGuiResources(process, GR_USEROBJECTS);
  DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
  CloseHandle(process);
  return "{\"pid\":" + Number(pid) + ",\"handles\":" + Count(handles, haveHandles) +
         ",\"user\":" + Count(user, user > 0) + ",\"gdi\":" + Count(gdi, user > 0) + "}";
}

// Windows refuses DestroyWindow from another process: a WM_DESTROY the window did not ask for
// is what another program can send it.
std::string Destroy(HWND hwnd) {
  DWORD_PTR result = 0;
  bool sent = SendMessageTimeoutW(hwnd, WM_DESTROY, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
  return std::string("{\"destroyed\":") + (sent ? "true" : "false") +
         ",\"error\":" + Number(sent ? 0 : GetLastError()) + "}";
}

// The end of the session as the system brings it to a process: every top-level window is
// asked, then told, and once the windows have taken the news the process is ended.
std::string EndSession(HWND hwnd) {
  struct Windows {
    DWORD process = 0;
    std::vector<HWND> found;
  } windows;
  GetWindowThreadProcessId(hwnd, &windows.process);
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto* of = reinterpret_cast<Windows*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == of->process)
          of->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, windows.process);
  bool agreed = !windows.found.empty() && process;
  for (HWND w : windows.found) {
    DWORD_PTR answer = 0;
    agreed = SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000,
                                 &answer) != 0 &&
             answer != 0 && agreed;
  }
  if (agreed) {
    DWORD_PTR ignored = 0;
    for (HWND w : windows.found)
      SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &ignored);
    TerminateProcess(process, 1);
  }
  if (process)
    CloseHandle(process);
  return std::string("{\"agreed\":") + (agreed ? "true" : "false") + "}";
}

std::string KeyDown(int virtualKey) {
  bool down = (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
  return std::string("{\"down\":") + (down ? "true" : "false") + "}";
}

// Sets the system colours a theme sets for dialogs and windows, each 0xRRGGBB: the dialog
// face, its text, the window and its text. Answers with those they had.
std::string Colors(const std::string& colors) {
  const int elements[] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_WINDOW, COLOR_WINDOWTEXT};
  std::string old = "{\"colors\":[";
  COLORREF values[4];
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    COLORREF c = GetSysColor(elements[i]);
    old += (i ? "," : "") + std::to_string(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
    std::size_t end = colors.find(' ', at);
    unsigned long v = std::stoul(colors.substr(at, end - at));
    values[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    at = end + 1;
  }
  SetSysColors(4, elements, values);
  return old + "]}";
}

// A point on the caption bar's row where the window says its close box is, found as the
// system finds it, by asking the window what lies there.
std::string CloseBox(HWND hwnd, const RECT& frame) {
  int y = static_cast<int>(frame.top) + GetSystemMetrics(SM_CYFRAME) +
          GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = static_cast<int>(frame.right) - 1; x > frame.right - 100 && x > frame.left; --x) {
    DWORD_PTR hit = 0;
    if (SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000,
                            &hit) &&
        hit == HTCLOSE)
      return "[" + std::to_string(x - 4) + "," + std::to_string(y) + "]";
  }
  return "null";
}

std::string Foreground() {
  HWND hwnd = GetForegroundWindow();
  DWORD process = 0;
  DWORD thread = hwnd ? GetWindowThreadProcessId(hwnd, &process) : 0;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  RECT frame{};
  if (thread) {
    GetGUIThreadInfo(thread, &info);
    GetWindowRect(hwnd, &frame);
  }
  auto x11 = hwnd ? reinterpret_cast<UINT_PTR>(GetPropA(hwnd, "__wine_x11_whole_window")) : 0;
  return "{\"hwnd\":" + Handle(hwnd) + ",\"x11\":" + Number(x11) +
         ",\"class\":" + Quote(hwnd ? ClassOf(hwnd) : "") +
         ",\"title\":" + Quote(hwnd ? TextOf(hwnd) : "") + ",\"pid\":" + Number(process) +
         ",\"frame\":" + Rect4(frame) + ",\"close\":" + (thread ? CloseBox(hwnd, frame) : "null") +
         ",\"focus\":" + Handle(info.hwndFocus) + ",\"active\":" + Handle(info.hwndActive) + "}";
}

std::string Idle(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  DWORD result = process ? WaitForInputIdle(process, 10000) : WAIT_FAILED;
  if (process)
    CloseHandle(process);
  return std::string("{\"idle\":") + (result == 0 ? "true" : "false") + "}";
}

// Left, top, right and bottom.
std::string WorkArea() {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return "{\"workarea\":[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "]}";
}

} // namespace

int main() {
  CoInitialize(nullptr);
  std::string command;
  while (std::getline(std::cin, command)) {
    if (!command.empty() && command.back() == '\r')
      command.pop_back();
    if (command == "state")
      std::cout << State() << std::endl;
    else if (command == "clipboard")
      std::cout << Clipboard() << std::endl;
    else if (command == "taskbar")
      std::cout << Taskbar() << std::endl;
    else if (command == "read")
      std::cout << Read() << std::endl;
    else if (command == "resources")
      std::cout << Resources() << std::endl;
    else if (command == "foreground")
      std::cout << Foreground() << std::endl;
    else if (command.rfind("idle ", 0) == 0)
      std::cout << Idle(static_cast<DWORD>(std::stoul(command.substr(5)))) << std::endl;
    else if (command == "workarea")
      std::cout << WorkArea() << std::endl;
    else if (command.rfind("destroy ", 0) == 0)
      std::cout << Destroy(reinterpret_cast<HWND>(std::stoull(command.substr(8)))) << std::endl;
    else if (command.rfind("endsession ", 0) == 0)
      std::cout << EndSession(reinterpret_cast<HWND>(std::stoull(command.substr(11)))) << std::endl;
    else if (command.rfind("write ", 0) == 0)
      std::cout << Write(FromHex(command.substr(6))) << std::endl;
    else if (command.rfind("colors ", 0) == 0)
      std::cout << Colors(command.substr(7)) << std::endl;
    else if (command.rfind("key ", 0) == 0)
      std::cout << KeyDown(std::stoi(command.substr(4))) << std::endl;
    else if (command.rfind("do ", 0) == 0)
      std::cout << DefaultAction(reinterpret_cast<HWND>(std::stoull(command.substr(3))))
                << std::endl;
    else
      std::cout << "{\"error\":" << Quote("unknown command " + command) << "}" << std::endl;
  }
  return 0;
}
