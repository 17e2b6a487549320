#!/usr/bin/env bash
# Runs the Windows host checks under Wine: esegui_wine.sh <wine64> <prove_host.exe> <prefix>.
# Skips (code 77) only where Wine is absent. Without a display it starts its own Xvfb.
set -euo pipefail
wine="$1"; prove="$2"; prefix="$3"
if [ -z "$wine" ] || [ ! -x "$wine" ]; then
  echo "SKIP: wine64 assente, prove del host Windows non eseguite"
  exit 77
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all LANG=C.UTF-8
mkdir -p "$prefix"
cd "$(dirname "$prove")"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$wine" "$prove"
fi
exec "$wine" "$prove"
