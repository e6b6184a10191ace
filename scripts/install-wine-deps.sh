#!/usr/bin/env bash
# Installs what the Wine runs need, if any of it is missing: the MinGW-w64
# cross compiler for 32-bit Windows, a 32-bit Wine (which needs Debian's
# i386 architecture) and the header-only libraries of tlmpu.exe.
set -euo pipefail
packages=(g++-mingw-w64-i686 wine wine32:i386 libcli11-dev nlohmann-json3-dev)
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo_cmd dpkg --add-architecture i386
fi
$sudo_cmd apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
