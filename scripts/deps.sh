# Installs what a fresh Debian 12 machine lacks for building and testing.
# Sourced by the other scripts.

portkit_missing_packages() {
  local missing=()
  command -v cmake >/dev/null || missing+=(cmake)
  command -v ninja >/dev/null || missing+=(ninja-build)
  command -v g++ >/dev/null || missing+=(g++)
  command -v cc >/dev/null || missing+=(gcc)
  command -v cpp >/dev/null || missing+=(cpp)
  command -v file >/dev/null || missing+=(file)
  command -v readelf >/dev/null || missing+=(binutils)
  [ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  [ -e /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
  [ -e /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
  [ -e /usr/include/elfutils/libdwfl.h ] || missing+=(libdw-dev)
  [ -e /usr/include/magic.h ] || missing+=(libmagic-dev)
  [ -e /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
  command -v git >/dev/null || missing+=(git)
  command -v strace >/dev/null || missing+=(strace)
  /usr/bin/python3 -c 'import jsonschema' 2>/dev/null || missing+=(python3-jsonschema)
  /usr/bin/python3 -c 'import yaml' 2>/dev/null || missing+=(python3-yaml)
  command -v unzip >/dev/null || missing+=(unzip)
  command -v npm >/dev/null || missing+=(npm)
  command -v chromium >/dev/null || missing+=(chromium)
  printf '%s\n' "${missing[@]}"
}

portkit_install_deps() {
  local missing
  missing=$(portkit_missing_packages)
  [ -z "$missing" ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: $(echo $missing)" >&2
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq $missing >/dev/null
}

# Installs the SARIF validator the tests run (Microsoft's SARIF Multitool, at
# the versions and hashes of tests/report/package-lock.json) into DIR, once:
# portkit_install_sarif_validator SOURCE DIR. Its package scripts are not
# run; the one it has only marks the program executable.
portkit_sarif_validator() { echo "$1/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"; }
portkit_install_sarif_validator() {
  local src=$1 dir=$2
  [ -x "$(portkit_sarif_validator "$dir")" ] && return 0
  mkdir -p "$dir" &&
    cp "$src/tests/report/package.json" "$src/tests/report/package-lock.json" "$dir/" &&
    npm ci --prefix "$dir" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null &&
    chmod u+x "$(portkit_sarif_validator "$dir")"
}

# Configures and builds one tree: portkit_build SOURCE BUILD [cmake options...]
portkit_build() {
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
    cmake --build "$build"
}
