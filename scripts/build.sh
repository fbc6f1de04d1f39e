# The one way every script configures and builds a preset, so that they all leave the same
# build behind. Sourced; defines
#   build_preset [--without-tests] PRESET [TARGET...]
# which configures PRESET (quietly) and builds TARGET, or everything when none is named. The
# linux and windows presets are configured with their tests, which the suites, the soaks and
# the screenshots run (the Windows build's probe is one); --without-tests leaves them out, for
# a program or its package alone on a machine with only the build's packages.
build_preset() {
  local tests=ON
  if [ "$1" = --without-tests ]; then
    tests=OFF
    shift
  fi
  local preset=$1
  shift
  case $preset in
    linux | windows) cmake --preset "$preset" -DMACHPARAM_TESTS=$tests >/dev/null || return ;;
    *) cmake --preset "$preset" >/dev/null || return ;;
  esac
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" --target "$@"
  else
    cmake --build --preset "$preset"
  fi
}
