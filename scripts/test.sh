#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${PYROVANE_BUILD_DIR:-build}
# Tests never reach a real desktop session, D-Bus or the user's settings.
export QT_QPA_PLATFORM=offscreen
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset DBUS_SYSTEM_BUS_ADDRESS
APPDATA=$(mktemp -d)
export APPDATA
trap 'rm -rf "$APPDATA"' EXIT
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)" --timeout 900
