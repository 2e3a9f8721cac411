#!/usr/bin/env bash
# Runs a Windows executable under Wine, in a prefix of the project's own and without Wine's
# debug lines. The first run creates the prefix while parallel runs wait for it.
# Usage: wine-run.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/corvane/windows/wine"
wine=/usr/lib/wine/wine64

if [ ! -f "$WINEPREFIX/.corvane-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.corvane-ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1
      touch "$WINEPREFIX/.corvane-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
