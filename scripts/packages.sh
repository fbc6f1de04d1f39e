# Installs the Debian packages named as arguments that are not installed yet.
# Sourced by the project's scripts; uses sudo when not run as root.
install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends \
    "${missing[@]}"
}

# What building the GTK program needs.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtk-3-dev libx11-dev librsvg2-bin optipng)
# What a release needs on top: the Windows build, Python to order the .zip, and the tools that
# make the Debian package and date it from the last commit.
RELEASE_PACKAGES=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 icoutils python3 dpkg-dev file
  git)
# What the tests need on top of both: unit tests, the X server and its tools (keyboard layouts,
# a generated right-to-left locale), a headless Wayland compositor with its keyboard and
# clipboard tools, Wine, a private D-Bus session with AT-SPI, an input method (ibus with a
# Japanese and a Korean engine, and its GTK module), valgrind, clang with libFuzzer,
# the tools that check the Debian package, its manual page (mandoc) and the desktop metadata,
# and diffoscope to show where two builds differ; devscripts has hardening-check. dbus-bin asks
# a test's own bus who is on it; tint2 is a task bar that the tests read; kwin-x11 is KDE's
# window manager.
TEST_PACKAGES=(libgtest-dev libgmock-dev python3 xvfb xauth openbox wmctrl xdotool xclip libxtst6
  x11-utils x11-xserver-utils x11-xkb-utils locales imagemagick adwaita-icon-theme
  icewm xsettingsd sway wtype wl-clipboard wine wine64 mutter xfwm4 xfconf xterm
  dbus-daemon at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
  ibus ibus-anthy ibus-hangul ibus-gtk3 valgrind
  dbus-bin tint2 kwin-x11
  clang libclang-rt-14-dev
  lintian mandoc appstream desktop-file-utils diffoscope-minimal devscripts)
# What bench/run needs on top of the build and the tests: the peer program, the benchmark
# library, Xlib headers for the floors and the probes, the tools that size and trace, and what
# the dialog's row drives the program with (the end-to-end harness's window manager and tools);
# valgrind counts the GTK programs' instructions to the map.
BENCH_PACKAGES=(gcc zenity libbenchmark-dev libx11-dev libxtst-dev strace binutils linux-perf
  openbox xdotool xclip x11-utils wmctrl valgrind)
