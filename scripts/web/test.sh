#!/usr/bin/env bash
# Builds the browser version and runs its tests in headless chromium: the
# page against the bot, its saved record, and a frame online against the
# native game through the real servers (needs the native build in BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/web/build.sh" >/dev/null
cd "$root/tests/web"
exec /usr/bin/python3 -m unittest -v test_web test_online
