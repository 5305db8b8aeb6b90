#!/usr/bin/env bash
# Installs the Debian packages of the web build when they are missing, for the make targets
# that need them alone (they come to about a gigabyte, so the plain make and make test do not
# install them; make test runs the web tests when they are there, and skips them saying so):
#   build   make web: emscripten (with its LLVM and binaryen) and node-acorn, the acorn module
#           its JavaScript optimiser loads; nodejs when there is no node
#   test    make test-web: those, Debian's chromium (the browser of the page test) and npm
#           (playwright-core comes from web/package-lock.json through npm ci)
#   bench   make bench-web: those of build, and npm (@lume/kiwi from the lock file)
# As root with apt-get it installs them; otherwise it says what is missing, and the build or
# the test that needs one stops or skips, naming it.
set -uo pipefail

kind=${1:-build}
missing=()
command -v emcc > /dev/null 2>&1 || missing+=(emscripten)
[ -f /usr/share/nodejs/acorn/package.json ] || node -e "require('acorn')" > /dev/null 2>&1 ||
    missing+=(node-acorn)
command -v node > /dev/null 2>&1 || missing+=(nodejs)
case "$kind" in
    build) ;;
    test)
        command -v chromium > /dev/null 2>&1 || missing+=(chromium)
        command -v npm > /dev/null 2>&1 || missing+=(npm) ;;
    bench)
        command -v npm > /dev/null 2>&1 || missing+=(npm) ;;
    *)
        echo "usage: ensure_web_packages.sh build|test|bench" >&2
        exit 2 ;;
esac
source "$(dirname "${BASH_SOURCE[0]}")/apt_install.sh"
apt_install_missing
exit 0
