#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
          zlib1g-dev g++-mingw-w64-i686 clang-format doxygen
          libcli11-dev nlohmann-json3-dev  # the tool and its simulated machine only
          libpugixml-dev)  # benchmarks only: the XML parser the scanner is measured against
# Packaging: the consumers built against the installed tree and the archive.
packages+=(pkgconf zip unzip lld)
# The tool's manual page is rendered in the tests (man, troff, col).
packages+=(man-db groff-base bsdextrautils)
# Reliability: libFuzzer and the thread sanitizer's runtime for clang, and
# the coverage report (scripts/coverage.sh).
packages+=(libclang-rt-14-dev gcovr)
# Performance: the instruction counts under callgrind (scripts/check-instructions.sh).
packages+=(valgrind)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
