#!/bin/sh
# The desktop entry and the AppStream metadata pass their validators without
# a remark. Exit code 77: a validator is not installed, skipped.
set -u
resources=$1
command -v desktop-file-validate >/dev/null 2>&1 || { echo "desktop-file-validate not found: skipped"; exit 77; }
command -v appstreamcli >/dev/null 2>&1 || { echo "appstreamcli not found: skipped"; exit 77; }
status=0
said=$(desktop-file-validate "$resources/kalmoclipboard.desktop" 2>&1) || status=1
if [ -n "$said" ]; then
  echo "$said"
  status=1
fi
appstreamcli validate --no-net "$resources/org.kalmoclipboard.KalmoClipBoard.metainfo.xml" || status=1
exit $status
