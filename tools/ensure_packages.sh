#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing: Eigen's headers
# (libeigen3-dev) and libedit for line editing on a terminal (libedit-dev). As root with
# apt-get it installs them; otherwise it says what is missing and leaves the rest to CMake,
# which stops with a message naming libeigen3-dev, and builds without line editing when
# libedit-dev is missing.
set -uo pipefail

missing=()
[ -f /usr/include/eigen3/Eigen/Core ] || [ -n "${Eigen3_DIR:-}" ] || missing+=(libeigen3-dev)
[ -f /usr/include/histedit.h ] || missing+=(libedit-dev)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get > /dev/null 2>&1; then
    echo "installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    log=$(mktemp)
    if { apt-get install -y -qq "${missing[@]}" ||
         { apt-get update -qq && apt-get install -y -qq "${missing[@]}"; }; } > "$log" 2>&1; then
        rm -f "$log"
        exit 0
    fi
    echo "could not install ${missing[*]}; apt-get said:" >&2
    tail -5 "$log" >&2
    rm -f "$log"
else
    echo "missing: ${missing[*]} (install it with apt-get as root)" >&2
fi
exit 0
