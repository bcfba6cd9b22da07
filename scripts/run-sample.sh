#!/bin/sh
# The main job: builds, writes the synthetic sample reservoir into out/sample,
# replays its command file and writes the final state to out/sample-state.json
# and a picture of the viewer to out/sample.png.
set -e
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p out
build/bin/dovazodo sample out/sample
cd out
# Each run records its own session.
rm -f sample-commandlog.xml
../build/bin/dovazodo play sample/sample.xml --log sample-commandlog.xml --state sample-state.json --snapshot sample.png --size 1600x1200
echo "state: out/sample-state.json, command log: out/sample-commandlog.xml, picture: out/sample.png"
