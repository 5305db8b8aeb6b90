# Sourced by the ensure_*_packages scripts: apt_install_missing installs the Debian packages
# named in the array `missing` when we are root and have apt-get (quietly, an update first only
# when the first try fails), or says what is missing. It never fails: what stays missing is
# named again by the build or the test that needs it.
apt_install_missing() {
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get > /dev/null 2>&1; then
        echo "installing ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        local log
        log=$(mktemp)
        if { apt-get install -y -qq "${missing[@]}" ||
             { apt-get update -qq && apt-get install -y -qq "${missing[@]}"; }; } > "$log" 2>&1; then
            rm -f "$log"
            return 0
        fi
        echo "could not install ${missing[*]}; apt-get said:" >&2
        tail -5 "$log" >&2
        rm -f "$log"
    else
        echo "missing: ${missing[*]} (install it with apt-get as root)" >&2
    fi
    return 0
}
