#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing: Eigen's headers
# (libeigen3-dev), libedit for line editing on a terminal (libedit-dev), and pybind11
# (pybind11-dev, python3-pybind11) with the headers of Debian's python3 (python3-dev, when that
# is the python3 on the PATH) for the in-process Python module. As root with apt-get it installs
# them; otherwise it says what is missing and leaves the rest to CMake, which stops with a
# message naming libeigen3-dev, builds without line editing when libedit-dev is missing, and
# without the Python module (its tests skip) when pybind11 or the headers are missing.
set -uo pipefail

missing=()
[ -f /usr/include/eigen3/Eigen/Core ] || [ -n "${Eigen3_DIR:-}" ] || missing+=(libeigen3-dev)
[ -f /usr/include/histedit.h ] || missing+=(libedit-dev)
[ -f /usr/include/pybind11/pybind11.h ] || missing+=(pybind11-dev)
[ -f /usr/lib/python3/dist-packages/pybind11/__init__.py ] || missing+=(python3-pybind11)
# The module is built for the python3 on the PATH: Debian's (headers in /usr/include) needs
# python3-dev; another interpreter (pyenv, a venv's base) brings its own headers.
python_include=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["include"])' 2> /dev/null)
case "$python_include" in
    /usr/include/*) [ -f "$python_include/Python.h" ] || missing+=(python3-dev) ;;
esac
# pkg-config reads the installed zenkor.pc in the test of the install (install.consumer).
command -v pkg-config > /dev/null 2>&1 || missing+=(pkg-config)
source "$(dirname "${BASH_SOURCE[0]}")/apt_install.sh"
apt_install_missing
exit 0
