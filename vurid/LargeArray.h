// Storage for the large arrays of a model (corner depths, property values,
// index tables). Filling fresh memory costs mostly page faults; a large
// array is therefore mapped with huge pages where the system offers them
// (one fault per 2 MiB instead of one per 4 KiB). The memory is not
// initialised.
#pragma once

#include <cstddef>

#include "AUptr.h"

// `bytes` bytes (at least one), or an empty handle when the memory cannot
// be had.
AUptrArray<char> AfxNewLargeArray(size_t bytes);
