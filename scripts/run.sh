#!/usr/bin/env bash
# Installs what is needed, builds, and starts the suite (its launcher) with a settings folder
# of its own (.demo/ in the repository), so the user's real settings are untouched.
#
#   bash scripts/run.sh [launcher arguments]
#   bash scripts/run.sh --prepare    sets the demo up and says what it did,
#                                    without starting a program
#
# PYROVANE_BUILD_DIR  the build folder (default build)
# PYROVANE_DEMO_DIR   the demo folder (default .demo of the repository)
# PYROVANE_SKIP_BUILD when set, the programs already built are used as they are
set -euo pipefail
cd "$(dirname "$0")/.."
prepare_only=
if [ "${1:-}" = "--prepare" ]; then
  prepare_only=1
  shift
fi
if [ -z "${PYROVANE_SKIP_BUILD:-}" ]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh
fi
build_dir=${PYROVANE_BUILD_DIR:-build}
demo=${PYROVANE_DEMO_DIR:-$PWD/.demo}
mkdir -p "$demo/appdata"
export APPDATA="$demo/appdata"

# Without an optical drive the suite works on the virtual recorder E of the
# demo folder. Whenever its drive is empty, or its tray is open with the
# disc of an earlier run (an ejected disc), a fresh blank DVD+R goes in.
if ! ls /dev/sr[0-9]* >/dev/null 2>&1; then
  export PYROVANE_VIRTUAL_RECORDERS="$demo/recorders"
  vrec="$build_dir/bin/pyrovane-vrec"
  recorder="$PYROVANE_VIRTUAL_RECORDERS/E"
  if [ ! -d "$recorder" ]; then
    mkdir -p "$PYROVANE_VIRTUAL_RECORDERS"
    "$vrec" create "$PYROVANE_VIRTUAL_RECORDERS" E --vendor Pyrovane --product "Virtual Recorder" \
      || echo "note: the virtual recorder could not be set up"
  fi
  if [ -d "$recorder" ]; then
    state=$("$vrec" show "$recorder" 2>/dev/null | head -n 1 | tr '[:upper:]' '[:lower:]') || state=
    case "$state" in
      "no medium"* | *tray*open*)
        if "$vrec" insert "$recorder" DVD+R >/dev/null; then
          echo "A fresh blank DVD+R is in the virtual recorder E ($recorder)."
        else
          echo "note: no blank disc could be put into the virtual recorder E"
        fi
        ;;
    esac
  fi
fi
if [ -n "$prepare_only" ]; then
  exit 0
fi
exec "$build_dir/bin/pyrovane" "$@"
