#!/usr/bin/env bash
# Loads and saves the 256 KB ATmega2560 image with holes as Intel HEX and as
# S-records in process, and runs srec_cat's conversion of the same files beside
# it. Prints the medians of the paired runs: our load + save, srec_cat's time
# with its process start-up taken off, and the ratio of the two.
# srec_cat (Debian's srecord) is installed here when it is missing, as
# scripts/setup-deps does for the tests that read files beside it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TELVARI_BUILD_DIR:-$here/build}"

if ! command -v srec_cat >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y srecord
fi

cmake --build "$build" --target FileFormatsBench
"$build/bench/FileFormatsBench" --benchmark_filter='LoadAndSave|VersusSrecCat' --benchmark_counters_tabular=true "$@"
