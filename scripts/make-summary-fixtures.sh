#!/bin/sh
# Regenerates the summary fixtures in tests/data/summary/ by running Debian's
# `flow` (package libopm-simulators-bin, a test-time tool) on variants of the
# tiny deck and on the cut SPE1 deck of tests/data/ecl: a case with vectors
# of every kind flow writes, the same run as separate and as formatted
# files, a restart run that continues it, and a small ensemble whose
# realisations differ in permeability (parameters.txt lists the factors).
set -e
cd "$(dirname "$0")/.."
OUT=tests/data/summary
ECL=tests/data/ecl
command -v flow >/dev/null || { echo "flow is not installed (apt-get install libopm-simulators-bin)"; exit 1; }

# run folder deck-file [files to keep, by extension]
run() {
  dir=$OUT/$1
  work=$(mktemp -d)
  cp "$dir"/*.DATA "$work/"
  [ -n "$BASE_FILES" ] && cp $BASE_FILES "$work/"
  (cd "$work" && flow "$2" --output-dir=. >flow.log 2>&1) || { cat "$work/flow.log"; exit 1; }
  base=${2%.DATA}
  shift 2
  for ext in "$@"; do cp "$work"/$base.$ext "$dir/"; done
  rm -rf "$work"
}

rm -rf $OUT
mkdir -p $OUT/tiny $OUT/spe1 $OUT/ensemble
cp $ECL/spe1/SPE1CASE1.DATA $ECL/spe1/README.md $ECL/spe1/odbl-10.txt $ECL/spe1/dbcl-10.txt $OUT/spe1/

# The tiny deck with vectors of every kind: field, group, well, region,
# block, connection and aquifer (a Fetkovich aquifer on the bottom layer).
SUMMARY_KEYWORDS="FOPR\nFOPT\nFWPR\nFWIR\nFWIT\nFPR\nFOIP\nGOPR\n  'G1' /\nWBHP\n  'INJ' 'PROD' /\nWOPR\n  'PROD' /\nWWCT\n  'PROD' /\nWWIR\n  'INJ' /\nRPR\n  1 /\nROIP\n  1 /\nBPR\n  1 1 1 /\n  5 5 3 /\n/\nBOSAT\n  3 3 2 /\n/\nCOPR\n  'PROD' 5 5 1 /\n/\nCWIR\n  'INJ' 1 1 3 /\n/\nAAQP\n  1 /\nAAQR\n  1 /\nTIMESTEP\n"
AQUIFER="AQUDIMS\n  1* 1* 1 1 /\n"
AQUIFER_SOLUTION="AQUFETP\n  1 2050 200 1E8 5E-5 20 1 /\n/\nAQUANCON\n  1 1 5 1 5 3 3 'K+' /\n/\n"
sed -e "s|^UNIFOUT$|UNIFOUT\n$AQUIFER|" \
    -e "s|^SUMMARY$|SUMMARY\n$SUMMARY_KEYWORDS|" \
    -e "s|^SOLUTION$|SOLUTION\n$AQUIFER_SOLUTION|" \
    $ECL/tiny/TINY553.DATA > $OUT/tiny/TINYSUM.DATA
# The same run as separate files (S0001 ...) and as formatted files.
sed '/^UNIFOUT$/d' $OUT/tiny/TINYSUM.DATA > $OUT/tiny/TINYSEP.DATA
sed 's|^UNIFOUT$|UNIFOUT\nFMTOUT|' $OUT/tiny/TINYSUM.DATA > $OUT/tiny/TINYFMT.DATA
# A restart from the base run's third report step.
sed -e "s|^SOLUTION$|SOLUTION\nRESTART\n  'TINYSUM' 3 /|" \
    -e "s|^UNIFOUT$|UNIFOUT\nUNIFIN|" \
    -e '/^EQUIL$/,/^ *2000 .*\/$/d' \
    -e 's|^SCHEDULE$|SCHEDULE\nSKIPREST|' \
    $OUT/tiny/TINYSUM.DATA > $OUT/tiny/TINYRST.DATA

run tiny TINYSUM.DATA SMSPEC UNSMRY UNRST
run tiny TINYSEP.DATA SMSPEC 'S[0-9][0-9][0-9][0-9]'
run tiny TINYFMT.DATA FSMSPEC FUNSMRY
BASE_FILES="$OUT/tiny/TINYSUM.UNRST $OUT/tiny/TINYSUM.SMSPEC $OUT/tiny/TINYSUM.UNSMRY" run tiny TINYRST.DATA SMSPEC UNSMRY
rm $OUT/tiny/TINYSUM.UNRST
run spe1 SPE1CASE1.DATA SMSPEC UNSMRY

# The ensemble: five realisations of the tiny deck, permeability scaled.
printf 'REAL PERMFACTOR\n' > $OUT/ensemble/parameters.txt
r=0
for factor in 0.5 0.8 1.0 1.5 2.5; do
  mkdir -p $OUT/ensemble/real-$r
  sed "s|^PORO$|MULTIPLY\n  PERMX $factor /\n  PERMY $factor /\n/\nPORO|" $ECL/tiny/TINY553.DATA > $OUT/ensemble/real-$r/CASE.DATA
  # MULTIPLY acts on arrays given before it: move it after PERMZ.
  sed -i -e '/^MULTIPLY$/,/^\/$/d' -e "s|^PROPS$|MULTIPLY\n  PERMX $factor /\n  PERMY $factor /\n/\n\nPROPS|" $OUT/ensemble/real-$r/CASE.DATA
  run ensemble/real-$r CASE.DATA SMSPEC UNSMRY
  printf '%s %s\n' $r $factor >> $OUT/ensemble/parameters.txt
  r=$((r + 1))
done
du -sh $OUT
