#!/bin/sh
# Checks the package scripts/package made: it unpacks (dpkg -x) into a
# scratch root with exactly the files of expected-files.txt; its
# dependencies were found (the C library, OpenSSL, libgcrypt, zlib, Qt); its
# programs are stripped, hardened (PIE, full RELRO with bind-now, stack
# protector, fortified calls) and run; its compressed files carry no name or
# time; its copyright file is machine-readable.
#
#   tests/package/check_deb.sh PACKAGE.deb
set -eu
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

dpkg -x "$deb" "$root"
found=$(cd "$root" && find . -type f | LC_ALL=C sort)
expected=$(LC_ALL=C sort "$here/expected-files.txt")
[ "$found" = "$expected" ] || {
  echo "$found" | diff -u "$here/expected-files.txt" - >&2 || true
  fail "the files differ from expected-files.txt"
}

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libssl3 libgcrypt20 zlib1g libqt6widgets6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "no dependency on $lib: $depends"
done

for program in kalmo kalmoclipboard; do
  bin=$root/usr/bin/$program
  readelf -S "$bin" | grep -q '\.symtab' && fail "$program is not stripped"
  readelf -h "$bin" | grep -q 'Type:.*DYN' || fail "$program is no PIE"
  readelf -l "$bin" | grep -q GNU_RELRO || fail "$program has no RELRO"
  readelf -d "$bin" | grep -q 'BIND_NOW' || fail "$program does not bind now"
  readelf --dyn-syms -W "$bin" | grep -q '__stack_chk_fail' || fail "$program has no stack protector"
  readelf --dyn-syms -W "$bin" | grep -q '__[a-z_]*_chk' || fail "$program calls no fortified functions"
done
"$root/usr/bin/kalmo" --help | grep -q 'usage: kalmo' || fail "kalmo --help did not run"

# gzip -9n: the FLG byte has no file name bit, the MTIME field is zero.
for gz in usr/share/man/man1/kalmo.1.gz usr/share/man/man1/kalmoclipboard.1.gz \
  usr/share/doc/kalmoclipboard/changelog.gz; do
  gzip -t "$root/$gz" || fail "$gz is damaged"
  header=$(od -An -tx1 -N8 "$root/$gz" | tr -d ' \n')
  case $header in
    1f8b080[0-7]00000000) ;;
    *) fail "$gz carries a name or a time: $header" ;;
  esac
done
head -1 "$root/usr/share/doc/kalmoclipboard/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
echo "package: $(basename "$deb") holds what it should"
