#!/usr/bin/env bash
# Builds the web package: the library compiled with emscripten and the JavaScript around it,
# assembled in BUILD/package (web/CMakeLists.txt says what goes there).
#
# Usage: web/build.sh BUILD [--npm]
#   --npm also installs the development packages of package-lock.json into BUILD/package
#   (npm ci: playwright-core, @lume/kiwi, typescript), when they are missing or the lock file
#   changed; the browser is the system's Chromium, and none is downloaded.
#
# Needs emscripten (Debian emscripten, with node-acorn for its JavaScript optimiser) and node;
# tools/ensure_web_packages.sh installs them. Exits with a message naming what is missing.
set -euo pipefail

build=${1:?usage: web/build.sh BUILD [--npm]}
npm=0
[ "${2:-}" = --npm ] && npm=1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

missing=()
command -v emcmake > /dev/null 2>&1 || missing+=("emscripten (emcmake)")
command -v node > /dev/null 2>&1 || missing+=("node")
[ "$npm" -eq 0 ] || command -v npm > /dev/null 2>&1 || missing+=("npm")
if [ ${#missing[@]} -gt 0 ]; then
    echo "web/build.sh: missing: ${missing[*]} (bash tools/ensure_web_packages.sh installs them)" >&2
    exit 1
fi

generator=()
command -v ninja > /dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    mkdir -p "$build"
    emcmake cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release > "$build/configure.log" 2>&1 ||
        { cat "$build/configure.log" >&2; exit 1; }
fi
cmake --build "$build"

if [ "$npm" -eq 1 ]; then
    package="$build/package"
    if [ ! -d "$package/node_modules" ] || ! cmp -s "$package/package-lock.json" "$package/node_modules/.zenkor-lock"; then
        (cd "$package" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
        cp "$package/package-lock.json" "$package/node_modules/.zenkor-lock"
    fi
fi
