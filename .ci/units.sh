#!/usr/bin/env bash
# Fails when systemd rates a shipped service unit's confinement worse than "OK"
# (an exposure of 4 or more): the units are filled in as an installation would
# fill them and judged offline, without installing anything.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v systemd-analyze >/dev/null || { echo "units: systemd-analyze is missing (Debian package systemd)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bad=0
for unit in zq64@.service zq64-maint.service zq64-backup.service zq64-web.service; do
  sed -e 's|@ZQ64_BIN_DIR@|/usr/local/bin|g' -e 's|@ZQ64_GAME_DIR@|/var/lib/zq64|g' \
      -e 's|@ZQ64_DOC_DIR@|/usr/local/share/doc/zq64|g' -e 's|@ZQ64_LIBEXEC_DIR@|/usr/local/libexec/zq64|g' \
      -e 's|@ZQ64_BACKUP_DIR@|/var/lib/zq64-backup|g' \
      -e 's|@ZQ64_GAME_STATE@|StateDirectory=zq64\nStateDirectoryMode=0770|' \
      -e 's|@ZQ64_BACKUP_STATE@|StateDirectory=zq64 zq64-backup\nStateDirectoryMode=0770|' \
      "contrib/systemd/$unit.in" >"$tmp/$unit"
  level=$(systemd-analyze security --offline=yes --no-pager "$tmp/$unit" 2>&1 |
          sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  if [ -z "$level" ] || awk -v l="$level" 'BEGIN { exit !(l >= 4) }'; then
    echo "units: $unit is rated ${level:-unknown} by systemd-analyze security (must be below 4)" >&2
    bad=1
  else
    echo "units: $unit $level"
  fi
done
exit $bad
