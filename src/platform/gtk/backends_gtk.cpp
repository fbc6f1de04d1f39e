#include "platform/gtk/backends_gtk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ui::gtk {

namespace {

// GDK's own table, as far as the program allows it: a "*" tries them in this order.
constexpr const char* GdkOrder[] = {"wayland", "x11"};

// Connects a socket to the address and closes it again.
bool Answers(int family, int type, const sockaddr* address, socklen_t length) {
  int fd = socket(family, type | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  bool connected = connect(fd, address, length) == 0;
  close(fd);
  return connected;
}

bool UnixAnswers(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                       (abstract ? 0 : 1));
  return Answers(AF_UNIX, SOCK_STREAM, reinterpret_cast<sockaddr*>(&address), length);
}

} // namespace

std::vector<std::string> TriedBackends(const char* gdkBackend) {
  std::string_view allowed = AllowedBackends;
  std::string_view list = gdkBackend ? gdkBackend : allowed;
  if (list == "help")
    list = allowed;
  std::vector<std::string> tried;
  auto add = [&](std::string_view name) {
    if (std::find(tried.begin(), tried.end(), name) == tried.end())
      tried.emplace_back(name);
  };
  while (true) {
    std::size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    // GDK skips a name that is no part of the allowed list, then tries the one of that name.
    if (name == "*") {
      for (const char* backend : GdkOrder)
        add(backend);
    } else if (allowed.find(name) != std::string_view::npos) {
      for (const char* backend : GdkOrder)
        if (name == backend)
          add(backend);
    }
    if (comma == std::string_view::npos)
      break;
    list.remove_prefix(comma + 1);
  }
  return tried;
}

bool XServerListens(std::string_view display) {
  // [host]:number[.screen], where an empty host or "unix" is the local socket.
  std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos)
    return false;
  std::string host(display.substr(0, colon));
  std::string_view rest = display.substr(colon + 1);
  std::string number(rest.substr(0, rest.find('.')));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
      number.size() > 5)
    return false;
  if (host.empty() || host == "unix") {
    std::string path = "/tmp/.X11-unix/X" + number;
    return UnixAnswers(path, true) || UnixAnswers(path, false);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(6000 + std::stoi(number));
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
    return false;
  bool answers = false;
  for (addrinfo* a = found; a && !answers; a = a->ai_next)
    answers = Answers(a->ai_family, a->ai_socktype, a->ai_addr, a->ai_addrlen);
  freeaddrinfo(found);
  return answers;
}

} // namespace ui::gtk
