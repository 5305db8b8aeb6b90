#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing: Eigen's headers
# (libeigen3-dev). As root with apt-get it installs them; otherwise it says what is missing and
# leaves the stop to CMake, whose message names the package too.
set -uo pipefail

missing=()
[ -f /usr/include/eigen3/Eigen/Core ] || [ -n "${Eigen3_DIR:-}" ] || missing+=(libeigen3-dev)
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
