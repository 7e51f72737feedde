#!/usr/bin/env bash
# Configures and builds Pyrovane into build/ (the programs land in build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PYROVANE_BUILD_DIR:-build}
generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ]; then generator=(-G Ninja); fi
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="${PYROVANE_BUILD_TYPE:-Release}"
cmake --build "$build_dir" -j"$(nproc)"
