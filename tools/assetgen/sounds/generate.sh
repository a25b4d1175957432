#!/usr/bin/env bash
# Regenerates every sound and the music.
#   generate.sh [OUTDIR [NAME ...]]   OUTDIR defaults to the repo's assets/
# Needs espeak-ng, sox (with mp3 support), lame and Debian's python3 with numpy
# and scipy. Deterministic: two runs write identical bytes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
# Writing the repo's own resources also leaves spectrograms of every sound in
# out/review/sounds/ (not committed) to look at.
case "${1:-}" in
  -h|--help) exec /usr/bin/python3 "$here/gen_sounds.py" --help ;;
esac
review=()
if [ $# -eq 0 ]; then
  review=(--review "$root/out/review/sounds")
fi
out="${1:-$root/assets}"
shift || true
# Debian's interpreter: it is the one that sees python3-numpy/python3-scipy.
exec /usr/bin/python3 "$here/gen_sounds.py" "${review[@]}" "$out" "$@"
