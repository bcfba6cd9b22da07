"""Loads every array with data of each file given with opm.io.ecl, for comparison with
our import (bench_import_ecl runs it). Prints the time per file and the peak
resident memory of this process."""
import resource
import sys
import time

if not sys.argv[1:] or {"-h", "--help"} & set(sys.argv[1:]):
    print("usage: ecl_load.py FILE...\n\n" + __doc__)
    sys.exit(0 if sys.argv[1:] else 2)

from opm.io.ecl import EclFile, eclArrType

for path in sys.argv[1:]:
    start = time.perf_counter()
    f = EclFile(path)
    # MESS arrays (markers without data) cannot be loaded; they hold nothing.
    arrays = [f[i] for i, a in enumerate(f.arrays) if a[1] != eclArrType.MESS]
    seconds = time.perf_counter() - start
    print(f"  {path.rsplit('/', 1)[-1]}: {len(arrays)} arrays in {1e3 * seconds:.0f} ms")
    del arrays, f
print(f"  peak resident memory of the script: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1e3:.0f} MB")
