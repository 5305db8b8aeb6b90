# Pieces the benchmark drivers share; sourced, with `work` (a scratch folder) and `here` (the
# bench folder) set by the driver.

# Installs a Debian package with apt-get when run as root, quietly (the log goes to
# $work/apt.log); says so on standard error with the driver's name. Nothing otherwise.
apt_install_when_root() {  # PACKAGE WHO
    [ "$(id -u)" -eq 0 ] && command -v apt-get > /dev/null 2>&1 || return 0
    echo "$2: installing $1 for the peer" >&2
    export DEBIAN_FRONTEND=noninteractive
    { apt-get install -y -qq "$1" ||
        { apt-get update -qq && apt-get install -y -qq "$1"; }; } > "$work/apt.log" 2>&1
}

# Builds the libslvs peer $here/NAME.c into $work/NAME, installing libslvs1-dev when missing
# and possible; sets peer to 1 when it built, else 0 with a line saying so.
build_slvs_peer() {  # NAME WHO
    local cc=${CC:-cc}
    local build=("$cc" -O2 -o "$work/$1" "$here/$1.c" -lslvs -lm)
    peer=1
    if ! command -v "$cc" > /dev/null 2>&1; then
        peer=0
    elif ! "${build[@]}" > "$work/peer-build.log" 2>&1; then
        apt_install_when_root libslvs1-dev "$2"
        "${build[@]}" > "$work/peer-build.log" 2>&1 || peer=0
    fi
    if [ "$peer" -eq 0 ]; then
        echo "SolveSpace's libslvs is missing: peer not measured"
        [ -s "$work/peer-build.log" ] && sed -n 1p "$work/peer-build.log" | sed 's/^/  (build: /; s/$/)/'
    fi
    return 0
}

# Builds the pipe driver pipe_drag.cpp into $work/pipe_drag; sets pipe to 1 when it built, else
# 0 with a line on standard error naming what is not timed.
build_pipe_drag() {  # WHO WHAT-IS-NOT-TIMED
    local cxx=${CXX:-c++}
    pipe=1
    if ! command -v "$cxx" > /dev/null 2>&1 ||
        ! "$cxx" -O2 -std=c++17 -o "$work/pipe_drag" "$here/pipe_drag.cpp" > "$work/pipe-build.log" 2>&1; then
        pipe=0
        echo "$1: pipe_drag.cpp did not build, $2 not timed" >&2
    fi
}

# A run of the program that failed: what it was, its exit code and the end of $work/out and
# $work/err.
report_failure() {  # WHAT RC
    echo "  $1 failed (exit $2); the end of its output and of its errors:"
    tail -n 5 "$work/out" | sed 's/^/    /'
    tail -n 5 "$work/err" | sed 's/^/    /'
}

# The chain, the lattice and the boxes that the drag benchmarks share, their last line the
# "new" line:
#   chain N  x0 .. xN, each 1 more than the one before, x0 dragged;
#   grid N   points pI_J (I, J < N), 10 apart on both axes, rows and columns lined up;
#   boxes N  boxes lK..rK 20 wide, at least 10 apart, l0 >= 0, the last r <= 1,000,000.
shared_model() {  # SHAPE N
    case "$1" in
        chain) awk -v n="$2" 'BEGIN {
            for (k = 0; k < n; k++) printf "add 1 x%d.v -1 x%d.v = 1\n", k + 1, k;
            print "new x0.v" }' ;;
        grid) awk -v n="$2" 'BEGIN {
            for (i = 0; i < n; i++) for (j = 0; j < n; j++) {
                if (i + 1 < n) printf "add 1 p%d_%d.x -1 p%d_%d.x = 10\n", i + 1, j, i, j;
                if (j + 1 < n) printf "add 1 p%d_%d.y -1 p%d_%d.y = 10\n", i, j + 1, i, j;
                if (j + 1 < n) printf "add 1 p%d_%d.x -1 p%d_%d.x = 0\n", i, j + 1, i, j;
                if (i + 1 < n) printf "add 1 p%d_%d.y -1 p%d_%d.y = 0\n", i + 1, j, i, j;
            }
            print "new p0_0.x p0_0.y" }' ;;
        boxes) awk -v n="$2" 'BEGIN {
            print "add 1 l0.v >= 0";
            for (k = 0; k < n; k++) printf "add 1 r%d.v -1 l%d.v = 20\n", k, k;
            for (k = 0; k + 1 < n; k++) printf "add 1 l%d.v -1 r%d.v >= 10\n", k + 1, k;
            printf "add 1 r%d.v <= 1000000\n", n - 1;
            print "new l0.v" }' ;;
        *) return 1 ;;
    esac
}

# The drags of those shapes, COUNT "val" lines: the chain's x0 and the first box to 1, 2, 3, ...;
# the grid's corner by (1, 1) each time.
shared_drags() {  # SHAPE COUNT
    case "$1" in
        grid) awk -v d="$2" 'BEGIN { for (i = 1; i <= d; i++) printf "val %d %d\n", i, i }' ;;
        *) awk -v d="$2" 'BEGIN { for (i = 1; i <= d; i++) printf "val %d\n", i }' ;;
    esac
}

# The python3 that imports kiwisolver (Debian's python3-kiwisolver), on standard output; fails
# without one. Debian's package goes to /usr/lib/python3/dist-packages, which a python3 of its
# own earlier on the PATH (pyenv, a venv) does not see: Debian's interpreter is tried first.
find_kiwi_python() {
    local candidate
    for candidate in /usr/bin/python3 "$(command -v python3 2> /dev/null)" /usr/local/bin/python3; do
        [ -n "$candidate" ] && [ -x "$candidate" ] || continue
        if "$candidate" -c "import kiwisolver" > /dev/null 2>&1; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}
