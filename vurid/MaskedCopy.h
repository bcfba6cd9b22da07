// The masked copy behind the calculator's putmask: every element of a
// target whose flag is set takes the matching element of the values, or
// one value repeated. Elements are copied as bits (NaN payloads stay), with
// no branch per element, and large arrays are split over the processors
// this process may run on.
#pragma once

#include <cstddef>

// `elementBytes` is 1, 2, 4 or 8; `values` holds `count` elements, or one
// when `repeatOne`. The ranges of target and values are either the same or
// disjoint. False for another element size (nothing is written).
bool AfxMaskedCopy(void* target, const bool* mask, const void* values, size_t count, size_t elementBytes,
                   bool repeatOne);
