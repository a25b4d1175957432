#!/usr/bin/env bash
# Regenerates every sound into a scratch folder and compares the bytes with
# the committed ones: the generator must be deterministic and the committed
# files must be what it makes.
#   check_reproducible.sh REPO_ROOT SCRATCH_DIR
set -euo pipefail
root="$1"
out="$2"
rm -rf "$out"
mkdir -p "$out"
"$root/tools/assetgen/sounds/generate.sh" "$out" >/dev/null
status=0
for f in "$out"/ingame.mp3 "$out"/SFX/*; do
  rel="${f#"$out"/}"
  if ! cmp -s "$f" "$root/assets/$rel"; then
    echo "differs from the committed file: $rel"
    status=1
  fi
done
n=$(find "$out" -type f | wc -l)
if [ "$n" -lt 24 ]; then
  echo "generator wrote only $n files"
  status=1
fi
[ $status -eq 0 ] && echo "all $n generated files match the committed ones"
exit $status
