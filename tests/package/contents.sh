#!/usr/bin/env bash
# The package holds exactly the expected files, with the modes and owners Debian wants,
# and its directories are root's, mode 755, and none of them empty. It suggests the
# toolkit's Wayland plugin, which it does not need where there is an X server.
set -uo pipefail
: "${DEB:?}" "${EXPECTED:?}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# "mode owner path" for each entry, without the leading ./ and a directory's slash.
dpkg-deb --contents "$DEB" | awk '{p = $6; sub(/^\.\//, "", p); sub(/\/$/, "", p); if (p != "") print $1, $2, p}' >"$T/all" ||
  { echo "FAIL: dpkg-deb cannot read $DEB"; exit 1; }
grep -v '^d' "$T/all" | sort >"$T/files"
grep -v '^#' "$EXPECTED" | sort >"$T/expected"
if ! diff -u "$T/expected" "$T/files"; then
  echo "FAIL: the package's files differ from $(basename "$EXPECTED") (- expected, + in the package)"
  exit 1
fi

status=0
while read -r mode owner path; do
  [ "$mode $owner" = "drwxr-xr-x root/root" ] || { echo "FAIL: directory $path is $mode $owner"; status=1; }
  grep -q " $path/" "$T/files" || { echo "FAIL: directory $path holds no file"; status=1; }
done < <(grep '^d' "$T/all")
# Every parent of a file must be in the package as a directory of its own.
awk '{print $3}' "$T/files" | while read -r path; do
  while [ "$path" != "${path%/*}" ]; do
    path=${path%/*}
    grep -q "^d[^ ]* [^ ]* $path\$" "$T/all" || { echo "FAIL: no directory entry for $path"; exit 1; }
  done
done || status=1
suggests=$(dpkg-deb --field "$DEB" Suggests)
[ "$suggests" = qt6-wayland ] || { echo "FAIL: the package suggests \"$suggests\""; status=1; }
dpkg-deb --field "$DEB" Depends | grep -q wayland &&
  { echo "FAIL: the package depends on Wayland: $(dpkg-deb --field "$DEB" Depends)"; status=1; }
[ $status -eq 0 ] && echo "PASS: $(wc -l <"$T/files") files"
exit $status
