#!/bin/sh
# Installs the build into a temporary prefix and uses it as an integrator
# would: the installed headers alone, each compiling on its own; the
# consumer example of docs/embedding.md built with CMake and with
# pkg-config and run; the installed program serving the installed page,
# found beside it after the tree has been moved. Arguments: the source
# tree, the build tree, a scratch folder.
set -e
source_dir=$1 build_dir=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build_dir" --prefix "$scratch/first" >/dev/null
# A moved tree must still work: nothing may point into where it was made.
mv "$scratch/first" "$scratch/prefix"
prefix=$scratch/prefix

headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
[ "$headers" = "./dovazodo/Host.h ./dovazodo/Version.h " ] || { echo "installed headers: $headers"; exit 1; }
for header in Host.h Version.h; do
  echo "#include <dovazodo/$header>" | g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -x c++ -I"$prefix/include" -
done
[ -f "$prefix/share/doc/dovazodo/LICENSE" ] || { echo "no LICENSE installed"; exit 1; }

"$prefix/bin/dovazodo" sample "$scratch/sample" >/dev/null

cmake -S "$source_dir/examples/embedding" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
(cd "$scratch" && ./consumer/show-case sample/sample.xml cmake.png >cmake.txt)
grep -q "^model SAMPLE: 1505 cells" "$scratch/cmake.txt" || { cat "$scratch/cmake.txt"; exit 1; }
[ -s "$scratch/cmake.png" ]

PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --exists dovazodo
g++ -std=c++17 "$source_dir/examples/embedding/main.cpp" -o "$scratch/show-case-pc" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs dovazodo)
(cd "$scratch" && ./show-case-pc sample/sample.xml pc.png >pc.txt)
grep -q "^model SAMPLE: 1505 cells" "$scratch/pc.txt" || { cat "$scratch/pc.txt"; exit 1; }

# The installed page, marked so that no other copy can pass for it.
echo "<!-- installed copy -->" >>"$prefix/share/dovazodo/web/index.html"
/usr/bin/python3 "$source_dir/tests/install/fetch_page.py" "$prefix/bin/dovazodo" "installed copy"
echo "installed tree at $prefix works"
