#!/bin/sh
# The main job: builds, writes the synthetic sample reservoir into out/sample,
# replays its command file and writes the final state to out/sample-state.json.
set -e
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p out
build/bin/dovazodo sample out/sample
cd out
../build/bin/dovazodo play sample/sample.xml --log sample-commandlog.xml --state sample-state.json
echo "state: out/sample-state.json, command log: out/sample-commandlog.xml"
