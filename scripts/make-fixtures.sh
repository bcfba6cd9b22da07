#!/bin/sh
# Regenerates the simulator fixtures in tests/data/ecl/ by running Debian's
# `flow` (package libopm-simulators-bin, a test-time tool) on the public
# decks of ../shared/data/decks (or DECKS=folder). The long decks are cut to
# their first report steps so that the outputs stay small; each folder keeps
# the deck it was run on and the decks' licence files.
set -e
cd "$(dirname "$0")/.."
DECKS=${DECKS:-../shared/data/decks}
[ -d "$DECKS" ] || DECKS=/work/shared/data/decks
OUT=tests/data/ecl
command -v flow >/dev/null || { echo "flow is not installed (apt-get install libopm-simulators-bin)"; exit 1; }

run() {  # folder deck-file [extensions]
  dir=$OUT/$1
  work=$(mktemp -d)
  flow "$dir/$2" --output-dir="$work" >"$work/flow.log" 2>&1 || { cat "$work/flow.log"; exit 1; }
  base=${2%.DATA}
  for ext in ${3:-EGRID INIT UNRST}; do cp "$work/$base.$ext" "$dir/"; done
  rm -rf "$work"
}

mkdir -p $OUT/tiny $OUT/tinyact $OUT/tinyfmt $OUT/tinynnc $OUT/tinyfault $OUT/spe1 $OUT/spe9
for d in spe1 spe9; do cp "$DECKS/README.md" "$DECKS/odbl-10.txt" "$DECKS/dbcl-10.txt" $OUT/$d/; done
cp "$DECKS/tiny/TINY553.DATA" $OUT/tiny/

# The tiny deck with inactive cells (two in the top row, one in the middle
# layer), for the active-cell list and the arrays given per grid cell.
sed 's|^INIT$|INIT\nACTNUM\n  2*1 2*0 33*1 1*0 37*1 /|' "$DECKS/tiny/TINY553.DATA" > $OUT/tinyact/TINYACT.DATA

# The tiny deck with formatted output (FMTOUT), cut to its first two report
# steps, for the formatted readers (its summary files too).
sed -e 's|^UNIFOUT$|UNIFOUT\nFMTOUT|' -e '/^  5\*30 \/$/,$d' "$DECKS/tiny/TINY553.DATA" > $OUT/tinyfmt/TINYFMT.DATA
printf '  2*30 /\nEND\n' >> $OUT/tinyfmt/TINYFMT.DATA

# The tiny deck with two non-neighbour connections given by NNC (flow
# writes NNC1/NNC2 and TRANNNC for them), cut to its first report step.
sed -e 's|^PERMZ$|NNC\n  1 1 1  3 3 1  0.5 /\n  2 2 2  4 4 3  1.25 /\n/\nPERMZ|' -e '/^  5\*30 \/$/,$d' \
  "$DECKS/tiny/TINY553.DATA" > $OUT/tinynnc/TINYNNC.DATA
printf '  1*30 /\nEND\n' >> $OUT/tinynnc/TINYNNC.DATA

# The tiny deck with a fault: columns I = 3..5 stand 5 m deeper than
# columns 1..2, so that each of their top two layers lies against two
# layers across the fault; flow writes the non-neighbour connections of the
# offset (NNC1/NNC2, TRANNNC). Cut to its first report step.
sed -e 's|^  25\*2000 /$|  2000 2000 2005 2005 2005\n  2000 2000 2005 2005 2005\n  2000 2000 2005 2005 2005\n  2000 2000 2005 2005 2005\n  2000 2000 2005 2005 2005 /|' \
  -e '/^  5\*30 \/$/,$d' "$DECKS/tiny/TINY553.DATA" > $OUT/tinyfault/TINYFAULT.DATA
printf '  1*30 /\nEND\n' >> $OUT/tinyfault/TINYFAULT.DATA

# SPE1 case 1: the first year (12 monthly report steps) of its ten.
sed -n '1,/^TSTEP/p' "$DECKS/spe1/SPE1CASE1.DATA" > $OUT/spe1/SPE1CASE1.DATA
printf '31 28 31 30 31 30 31 31 30 31 30 31 /\n\nEND\n' >> $OUT/spe1/SPE1CASE1.DATA

# SPE9 (corner-point grid from SPE9.GRDECL): the first two report steps.
cp "$DECKS/spe9/SPE9.GRDECL" "$DECKS/spe9/PERMVALUES.DATA" "$DECKS/spe9/SPE9_CP_SHORT_FIX.DATA" $OUT/spe9/
sed 's|^10\*10 /|2*10 /\n\nEND|' "$DECKS/spe9/SPE9_CP_SHORT_FIX.DATA" > $OUT/spe9/SPE9_CP_SHORT.DATA

chmod -R u+w $OUT
run tiny TINY553.DATA
run tinyact TINYACT.DATA
run tinyfmt TINYFMT.DATA "FEGRID FINIT FUNRST FSMSPEC FUNSMRY"
run tinynnc TINYNNC.DATA
run tinyfault TINYFAULT.DATA
run spe1 SPE1CASE1.DATA
run spe9 SPE9_CP_SHORT.DATA
# The tiny case with a local grid and its connections, which flow does not
# write: made from flow's output with opm.io.ecl's writer.
/usr/bin/python3 scripts/make-lgr-fixture.py
du -sh $OUT
