#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages, only when
# something is missing. Safe to run again; quick when all is there.
set -euo pipefail

need=()
have() { command -v "$1" >/dev/null 2>&1; }
pkg_ok() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686)
have wine || need+=(wine wine64)
pkg_ok wine32:i386 || need+=(wine32:i386)
# Wine's TLS (its SChannel) needs GnuTLS; the TLS tests make certificates.
pkg_ok libgnutls30:i386 || need+=(libgnutls30:i386)
have openssl || need+=(openssl)
have Xvfb || need+=(xvfb xauth)
pkg_ok fonts-wine || need+=(fonts-wine)
# Locales for the tests that start Wine with another ANSI code page.
pkg_ok locales-all || need+=(locales-all)
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have clang++ || need+=(clang)
[ -d /usr/src/googletest/googletest ] || need+=(googletest)
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
have python3 || need+=(python3)
have xwd || need+=(x11-apps)
# The network tests' and the network benchmark's real server.
pkg_ok dovecot-imapd || need+=(dovecot-imapd)
pkg_ok dovecot-pop3d || need+=(dovecot-pop3d)
# The OAuth token answer is read with nlohmann/json (header only).
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
# The setup screenshots (scripts/setup-screens.sh) also cut pictures out.
if [ "${1:-}" = screens ]; then
  [ -x /usr/bin/convert ] || need+=(imagemagick)
fi

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${need[*]}"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
# One installer at a time: several checkouts may run their tests at once.
exec 9>/tmp/tidbell-apt.lock
flock 9
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
