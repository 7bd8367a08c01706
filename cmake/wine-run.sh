#!/bin/sh
# Runs a Windows program under wine, creating the wine prefix first if it
# does not exist yet. ctest starts several wine tests at once, and a wine
# started while another is still creating the prefix fails at once (its
# server directory is not there yet), so the first start creates the prefix
# and waits for its server to finish while the others wait on a lock.
prefix="${WINEPREFIX:-$HOME/.wine}"
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 && wineserver --wait || {
      echo "wine-run: could not create the wine prefix $prefix" >&2
      exit 1
    }
  fi
) 9>"$prefix.lock" || exit 1
exec wine "$@"
