#!/usr/bin/env bash
# Regenerates every committed resource: images, sheets, frame tables and
# particle files, then the sounds (when their generator is present).
# Two runs give identical bytes. Review pictures go to out/review/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for a in "$@"; do
  case "$a" in
    # The images' options; the sounds are regenerated whole.
    -h|--help) exec /usr/bin/python3 "$here/make_images.py" --help ;;
  esac
done
# Debian's python: it sees python3-cairo, python3-pil and python3-numpy.
/usr/bin/python3 "$here/make_images.py" "$@"
if [ -x "$here/sounds/generate.sh" ]; then
  "$here/sounds/generate.sh"
elif [ -f "$here/sounds/generate.sh" ]; then
  bash "$here/sounds/generate.sh"
fi
