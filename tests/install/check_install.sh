#!/usr/bin/env bash
# Installs a build tree into a scratch prefix, as `make install PREFIX=...` does, and uses it as
# another project would:
#   - the installed files: both libraries, the soname and its links, the headers, zenkor.pc
#     and the CMake package;
#   - the shared library exports the zenkor_* functions and nothing else;
#   - examples/api/drag.c built with pkg-config against the shared library and, with
#     pkg-config --static, against the static one;
#   - examples/api/drag.cpp (and drag.c on Zenkor::zenkor_static) built by a CMake project
#     with find_package(Zenkor);
# each program runs from the installed tree alone and must print tests/install/drag.expected;
# and the README's section on the library shows these programs and that output.
#
# usage: check_install.sh BUILD_DIR SOURCE_DIR LIBDIR CXX_COMPILER SANITIZE(ON|OFF) [CMAKE]
# Exits 77 (skipped) when a tool it needs is missing; CC names the C compiler (default cc).
set -uo pipefail

build=$1 source=$2 libdir_name=$3 cxx=$4 sanitize=$5 cmake=${6:-cmake}
expected=$source/tests/install/drag.expected
examples=$source/examples/api
cc=${CC:-cc}

skip() { echo "SKIPPED: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v pkg-config > /dev/null 2>&1 ||
    skip "pkg-config is missing: make deps installs it as root (Debian pkg-config)"
for tool in "$cc" nm readelf; do
    command -v "$tool" > /dev/null 2>&1 || skip "$tool is missing (Debian gcc and binutils)"
done

# A sanitized build makes sanitized libraries: their users link the sanitizers' runtime too.
flags=()
case $sanitize in ON|on|1|TRUE|true) flags=(-fsanitize=address,undefined) ;; esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zenkor-consumer-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
case $libdir_name in /*) libdir=$libdir_name ;; *) libdir=$prefix/$libdir_name ;; esac

# Runs a built program with nothing of the build tree on its paths and compares its output.
check_run() {  # name program
    local out=$scratch/$1.out
    env -u LD_LIBRARY_PATH "$2" > "$out" 2> "$scratch/$1.err"
    local status=$?
    if [ $status -ne 0 ]; then
        fail "$1 exited with status $status:"; cat "$scratch/$1.err"; return
    fi
    if ! diff -u "$expected" "$out" > "$scratch/$1.diff"; then
        fail "$1 printed other output than $expected:"; cat "$scratch/$1.diff"; return
    fi
    echo "ok: $1"
}
# Runs a build step quietly; shows its output when it fails.
step() {  # name command...
    local name=$1; shift
    if ! "$@" > "$scratch/step.log" 2>&1; then
        fail "$name: $*"; cat "$scratch/step.log"; return 1
    fi
}

# cmake --install copies what was built and builds nothing: make builds the libraries.
step "install (is $build built?)" "$cmake" --install "$build" --prefix "$prefix" || exit 1

# --- The installed files.
before=$failures
for file in "$libdir/libzenkor.so.11.8.0" "$libdir/libzenkor.a" "$prefix/include/zenkor.h" \
            "$prefix/include/zenkor.hpp" "$libdir/pkgconfig/zenkor.pc" \
            "$libdir/cmake/Zenkor/ZenkorConfig.cmake" "$libdir/cmake/Zenkor/ZenkorConfigVersion.cmake"; do
    [ -f "$file" ] || fail "not installed: ${file#"$prefix"/}"
done
for link in libzenkor.so.11:libzenkor.so.11.8.0 libzenkor.so:libzenkor.so.11; do
    [ "$(readlink "$libdir/${link%%:*}")" = "${link#*:}" ] ||
        fail "$libdir/${link%%:*} is not a link to ${link#*:}"
done
soname=$(readelf -d "$libdir/libzenkor.so.11.8.0" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libzenkor.so.11 ] || fail "the shared library's soname is '$soname', not libzenkor.so.11"
exported=$(nm -D --defined-only "$libdir/libzenkor.so.11.8.0" | awk '{print $NF}')
[ -n "$exported" ] || fail "the shared library exports nothing"
others=$(grep -v '^zenkor_' <<< "$exported")
[ -z "$others" ] || fail "the shared library exports more than zenkor_*: $(head -5 <<< "$others" | tr '\n' ' ')"
[ $failures -eq $before ] &&
    echo "ok: installed files, soname $soname, $(wc -l <<< "$exported") symbols exported, all zenkor_*"

# --- pkg-config, the shared library and the static one.
export PKG_CONFIG_PATH=$libdir/pkgconfig
cflags=$(pkg-config --cflags zenkor) && libs=$(pkg-config --libs zenkor) &&
    static_libs=$(pkg-config --static --libs zenkor) || fail "pkg-config cannot read zenkor.pc"
version=$(pkg-config --modversion zenkor)
[ "$version" = 11.8.0 ] || fail "zenkor.pc gives version '$version', not 11.8.0"
if step "pkg-config shared build" "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "${flags[@]}" \
        "$examples/drag.c" $cflags $libs -Wl,-rpath,"$(pkg-config --variable=libdir zenkor)" \
        -o "$scratch/drag_pc"; then
    check_run pkg-config.shared "$scratch/drag_pc"
    # The listings are read whole first: grep -q stops at its match, and under pipefail the
    # writer's broken pipe would fail the check.
    grep -q 'NEEDED.*\[libzenkor\.so\.11\]' <<< "$(readelf -d "$scratch/drag_pc")" ||
        fail "the program linked with pkg-config does not need libzenkor.so.11"
fi
# -lzenkor would pick the shared library: the static link names the archive.
if step "pkg-config static build" "$cc" -std=c99 "${flags[@]}" "$examples/drag.c" $cflags \
        ${static_libs//-lzenkor/-l:libzenkor.a} -o "$scratch/drag_pc_static"; then
    check_run pkg-config.static "$scratch/drag_pc_static"
    ! grep -q 'NEEDED.*libzenkor' <<< "$(readelf -d "$scratch/drag_pc_static")" ||
        fail "the statically linked program still needs a libzenkor.so"
fi

# --- The CMake package.
generator=()
command -v ninja > /dev/null 2>&1 && generator=(-G Ninja)
if step "cmake consumer configure" "$cmake" -S "$source/tests/install/consumer" -B "$scratch/consumer" \
        "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" -DZENKOR_EXAMPLES="$examples" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_CXX_FLAGS="${flags[*]}" &&
   step "cmake consumer build" "$cmake" --build "$scratch/consumer"; then
    check_run cmake.shared "$scratch/consumer/drag_cpp"
    check_run cmake.static "$scratch/consumer/drag_c_static"
    grep -q "libzenkor.so.11 => $libdir/" <<< "$(ldd "$scratch/consumer/drag_cpp")" ||
        fail "drag_cpp does not load libzenkor.so.11 from the installed tree"
fi

# --- The README's section shows these programs and what they print.
if command -v python3 > /dev/null 2>&1; then
    python3 - "$source/README.md" "$examples" "$expected" <<'PYTHON' || failures=$((failures + 1))
import re, sys
readme, examples, expected = sys.argv[1:]
text = open(readme).read()
start = text.find("## Zenkor as a library\n")
section = text[start:text.find("\n## ", start + 1)] if start >= 0 else ""
blocks = re.findall(r"^```(\w*)\n(.*?)^```$", section, re.S | re.M)
wrong = []
for lang, name in (("c", "drag.c"), ("cpp", "drag.cpp")):
    shown = [body for kind, body in blocks if kind == lang]
    if not shown or shown[0] not in open(f"{examples}/{name}").read():
        wrong.append(f"its {lang} block is not a part of examples/api/{name}")
if open(expected).read() not in [body for kind, body in blocks if kind == ""]:
    wrong.append("no block of it is the output in tests/install/drag.expected")
for reason in wrong:
    print(f"FAIL: README.md, section Zenkor as a library: {reason}")
if not wrong:
    print("ok: README shows the examples and their output")
sys.exit(1 if wrong else 0)
PYTHON
else
    echo "python3 is missing: the README's blocks were not compared with the examples"
fi

if [ $failures -ne 0 ]; then
    echo "$failures failed; reproduce: bash $0 $*"
    exit 1
fi
echo "all passed"
