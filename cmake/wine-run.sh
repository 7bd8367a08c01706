#!/bin/sh
# Runs a Windows program under wine, creating the wine prefix first if it
# does not exist yet: $WINEPREFIX, by default $HOME/.wine-qtp (as in CI), so
# that the tests never change a user's own ~/.wine. ctest starts several wine tests at once, and a wine
# started while another is still creating the prefix fails at once (its
# server directory is not there yet), so the first start creates the prefix
# and waits for its server to finish while the others wait on a lock.
# With --win64 first, the program is an x64 one: wine runs it only in a
# 64-bit prefix (which runs 32-bit programs too, and is what wine makes
# where wine64 is installed), so a 32-bit prefix is refused with a message.
# A test that hangs is ended by ctest at its timeout, and the program with
# it (wine runs it in this very process, which ctest started); wine's server
# and system programs, which wine detaches, end by themselves seconds after
# the prefix's last program. Nothing here kills them (wineserver -k): the
# prefix is shared by every wine test running at once, and theirs would end.
win64=
if [ "$1" = --win64 ]; then
  win64=1
  shift
fi
prefix="${WINEPREFIX:-$HOME/.wine-qtp}"
export WINEPREFIX="$prefix"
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
if [ -n "$win64" ] && ! grep -q '^#arch=win64' "$prefix/system.reg"; then
  echo "wine-run: $prefix is not a 64-bit wine prefix; x64 programs need one (install wine64 and use a new WINEPREFIX)" >&2
  exit 1
fi
exec wine "$@"
