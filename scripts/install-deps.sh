#!/usr/bin/env bash
# Installs what building and testing tolma needs on Debian, for x86-64 and
# i386 (clang, with the sanitizer and libFuzzer runtimes of
# libclang-rt-14-dev, for the sanitizer build and the fuzz targets; ccache,
# which every build compiles through, cmake/TolmaCompilerCache.cmake;
# clang-format and git, for the layout check of the test command; Debian's
# pytest, pip and setuptools, mono's C# compiler with nunit-console and Free
# Pascal, for the Python, .NET and Pascal bindings and their tests). Safe
# to run again: it only installs what is missing.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

amd64_pkgs=(build-essential cmake pkg-config g++ openssl
            libssl-dev zlib1g-dev libcurl4-openssl-dev
            libgtest-dev libgmock-dev libcpp-httplib-dev tinyproxy
            python3 mono-mcs mono-runtime groff-base man-db
            clang libclang-rt-14-dev ccache clang-format git
            python3-pytest python3-pip python3-setuptools python3-venv
            nunit-console libnunit-framework2.6.3-cil
            fp-compiler fp-units-rtl fp-units-base fp-units-fcl)
i386_pkgs=(g++-multilib libssl-dev:i386 zlib1g-dev:i386
           libcurl4-openssl-dev:i386 libgtest-dev:i386 libgmock-dev:i386
           libcpp-httplib-dev:i386)

missing=()
for p in "${amd64_pkgs[@]}" "${i386_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
# Multiarch needs equal versions on both sides, so both sets go into one command.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
  "${amd64_pkgs[@]}" "${i386_pkgs[@]}"
