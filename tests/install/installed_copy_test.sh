#!/bin/sh
# An installed copy as an ordinary user meets it: the build is installed
# into a scratch prefix; then, as the user nobody when this runs as root
# (else as the current user), with a scratch HOME and no KALMO_HOME or XDG
# variables, kalmo makes a key pair, lists it, encrypts and decrypts without
# --keydir, and the window (through its probe, when given) finds the keys.
# Everything must land under HOME in private directories, nothing beside the
# programs.
#
#   installed_copy_test.sh BUILD_DIR [WINDOW_PROBE]     exit code 77: skipped
set -eu
build=$1
probe=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
prefix=$scratch/prefix
home=$scratch/home
fail() {
  echo "installed copy: $*" >&2
  for f in out err; do [ -s "$scratch/$f" ] && sed "s/^/$f: /" "$scratch/$f" >&2; done
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir -p "$home" "$scratch/run"
printf 'tea for two\n' >"$scratch/pass"
chmod 644 "$scratch/pass"
as_user=""
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null 2>&1 || { echo "setpriv not found: skipped"; exit 77; }
  chown 65534:65534 "$home" "$scratch/run"
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
chmod 700 "$home" "$scratch/run"
run() {
  env -u KALMO_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
    HOME="$home" XDG_RUNTIME_DIR="$scratch/run" $as_user "$@"
}
installed=$(cd "$prefix" && find . | sort)
kalmo=$prefix/bin/kalmo
keys=$home/.local/share/kalmoclipboard/keys
tab=$(printf '\t')

run "$kalmo" keygen -a new@example.com -n "New User" --bits 2048 --passphrase-file "$scratch/pass" \
  >"$scratch/out" 2>"$scratch/err" || fail "keygen failed"
[ -f "$keys/new@example.com#.privrsa" ] && [ -f "$keys/new@example.com#.pubrsa" ] || fail "no key files in $keys"

run "$kalmo" keys --passphrase-file "$scratch/pass" >"$scratch/out" 2>"$scratch/err" || fail "keys failed"
[ "$(cat "$scratch/out")" = "new@example.com${tab}private
new@example.com${tab}public" ] || fail "keys listed something else"
[ "$(cat "$scratch/err")" = "kalmo: keys are read from $keys/" ] || fail "keys named another directory"

printf 'to myself' | run "$kalmo" encrypt -r new@example.com >"$scratch/block" 2>"$scratch/err" ||
  fail "encrypt failed"
run "$kalmo" decrypt --passphrase-file "$scratch/pass" <"$scratch/block" >"$scratch/out" 2>"$scratch/err" ||
  fail "decrypt failed"
[ "$(cat "$scratch/out")" = "to myself" ] || fail "decrypt gave another text"

if [ -n "$probe" ]; then
  cp "$probe" "$prefix/bin/kalmo_window_probe"
  chmod 755 "$prefix/bin/kalmo_window_probe"
  run env QT_QPA_PLATFORM=offscreen "$prefix/bin/kalmo_window_probe" "tea for two" \
    >"$scratch/out" 2>"$scratch/err" || fail "the window did not start"
  rm "$prefix/bin/kalmo_window_probe"
  [ "$(cat "$scratch/out")" = "private new@example.com
public new@example.com
status Keys loaded" ] || fail "the window found other keys"
fi

seed=$home/.local/state/kalmoclipboard/zuviruriv.rnd
[ "$(wc -l <"$seed")" -eq 256 ] || fail "no seed file in $seed"
for path in .local .local/share .local/share/kalmoclipboard .local/share/kalmoclipboard/keys \
  .local/state .local/state/kalmoclipboard; do
  [ "$(stat -c %a "$home/$path")" = 700 ] || fail "$path is not private: $(stat -c %a "$home/$path")"
done
for path in "$seed" "$keys/new@example.com#.privrsa"; do
  [ "$(stat -c %a "$path")" = 600 ] || fail "$path is not private"
done
[ "$(cd "$prefix" && find . | sort)" = "$installed" ] || fail "something was written beside the programs"
echo "installed copy: keygen, keys, encrypt, decrypt and the window worked from $home"
