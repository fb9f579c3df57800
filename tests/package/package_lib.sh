# Sourced by the package tests: fail, need and build_package.

fail() {
  echo "FAIL: $*"
  exit 1
}

# need TOOL...: fails unless every tool is installed.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
  done
}

# build_package CPACK BUILD_DIR OUT_DIR: builds the Debian package from the
# build tree into OUT_DIR and sets deb to its path.
build_package() {
  local cpack=$1 build=$2 out=$3
  if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1; then
    cat "$out.log"
    fail "cpack could not build the package"
  fi
  local debs
  shopt -s nullglob
  debs=("$out"/vrex-setup_*.deb)
  shopt -u nullglob
  [ ${#debs[@]} -eq 1 ] || fail "expected one vrex-setup_*.deb, found: ${debs[*]:-none}"
  deb=${debs[0]}
  echo "built $(basename "$deb")"
}
