#!/usr/bin/env bash
# Installs what is needed, builds, and starts the suite (its launcher) with a settings folder
# of its own (.demo/ in the repository), so the user's real settings are untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${PYROVANE_BUILD_DIR:-build}
demo=$PWD/.demo
mkdir -p "$demo/appdata"
export APPDATA="$demo/appdata"
# Without an optical drive the suite works on a virtual recorder.
if ! ls /dev/sr[0-9]* >/dev/null 2>&1; then
  export PYROVANE_VIRTUAL_RECORDERS="$demo/recorders"
  if [ ! -d "$PYROVANE_VIRTUAL_RECORDERS/E" ]; then
    mkdir -p "$PYROVANE_VIRTUAL_RECORDERS"
    "$build_dir/bin/pyrovane-vrec" create "$PYROVANE_VIRTUAL_RECORDERS" E --vendor Pyrovane --product "Virtual Recorder" \
      && "$build_dir/bin/pyrovane-vrec" insert "$PYROVANE_VIRTUAL_RECORDERS/E" DVD+R \
      || echo "note: the virtual recorder could not be set up"
  fi
fi
exec "$build_dir/bin/pyrovane" "$@"
