#include "MaskedCopy.h"

#include "Processors.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Below this many elements one thread is faster than starting others.
const size_t kElementsPerThread = size_t(1) << 20;

// A select through an all-ones or all-zeros mask: the compiler makes it
// vector code, where a conditional store would stay a branch. The flags are
// read as bytes: a flag is any byte but zero, as for numpy, and the
// compiler widens bytes much better than bools. AVX2 where the processor
// has it.
// GCC makes an AVX2 clone of each instance; clang takes the attribute on
// plain functions only and builds the portable code alone.
#if defined(__clang__)
#define DOVAZODO_AVX2_CLONE
#else
#define DOVAZODO_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif

template <typename Bits>
DOVAZODO_AVX2_CLONE void CopyRange(
    Bits* __restrict__ target, const uint8_t* __restrict__ mask, const Bits* __restrict__ values, bool repeatOne,
    size_t begin, size_t end) {
    if (repeatOne) {
        const Bits value = values[0];
        for (size_t i = begin; i < end; ++i) {
            const Bits select = Bits(Bits(0) - Bits(mask[i] != 0));
            target[i] = Bits((value & select) | (target[i] & ~select));
        }
    } else {
        for (size_t i = begin; i < end; ++i) {
            const Bits select = Bits(Bits(0) - Bits(mask[i] != 0));
            target[i] = Bits((values[i] & select) | (target[i] & ~select));
        }
    }
}

template <typename Bits>
void Copy(void* target, const bool* flags, const void* values, size_t count, bool repeatOne) {
    const uint8_t* mask = reinterpret_cast<const uint8_t*>(flags);
    Bits* out = static_cast<Bits*>(target);
    const Bits* in = static_cast<const Bits*>(values);
    if (in == out && !repeatOne) return;  // every element takes its own value
    const size_t threads = std::min<size_t>(AfxUsableProcessors(), std::max<size_t>(1, count / kElementsPerThread));
    if (threads == 1) {
        CopyRange(out, mask, in, repeatOne, 0, count);
        return;
    }
    // Chunks of whole cache lines, so that no two threads write one line.
    const size_t align = 64;
    size_t chunk = (count + threads - 1) / threads;
    chunk = (chunk + align - 1) / align * align;
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (size_t begin = chunk; begin < count; begin += chunk) {
        try {
            workers.emplace_back(CopyRange<Bits>, out, mask, in, repeatOne, begin, std::min(count, begin + chunk));
        } catch (const std::system_error&) {
            CopyRange(out, mask, in, repeatOne, begin, count);  // no more threads: the rest here
            break;
        }
    }
    CopyRange(out, mask, in, repeatOne, 0, std::min(count, chunk));
    for (std::thread& worker : workers) worker.join();
}

}  // namespace

bool AfxMaskedCopy(void* target, const bool* mask, const void* values, size_t count, size_t elementBytes,
                   bool repeatOne) {
    switch (elementBytes) {
        case 1: Copy<uint8_t>(target, mask, values, count, repeatOne); return true;
        case 2: Copy<uint16_t>(target, mask, values, count, repeatOne); return true;
        case 4: Copy<uint32_t>(target, mask, values, count, repeatOne); return true;
        case 8: Copy<uint64_t>(target, mask, values, count, repeatOne); return true;
        default: return false;
    }
}
