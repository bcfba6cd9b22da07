// How many processors this process may run on (its affinity mask, as
// `taskset` sets it), for splitting work over threads.
#pragma once

unsigned AfxUsableProcessors();
