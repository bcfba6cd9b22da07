#!/bin/sh
# Installs the Python package of python/ with pip into a fresh virtual
# environment of Debian's Python (seeing Debian's numpy), as docs/python.md
# says, then runs its tests there. Arguments: the source tree, a scratch
# folder, the dovazodo program.
set -e
source_dir=$1 scratch=$2 program=$3
rm -rf "$scratch"
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
# A copy of the package folder: the build writes its egg-info beside the
# sources, which stay untouched.
cp -r "$source_dir/python" "$scratch/python"
"$scratch/venv/bin/pip" install --quiet --no-index --no-build-isolation "$scratch/python"
cd "$scratch"
DOVAZODO_BIN="$program" DOVAZODO_SOURCE_DIR="$source_dir" \
  "$scratch/venv/bin/python" -m unittest discover -v -s "$source_dir/tests/package" -p 'test_*.py'
