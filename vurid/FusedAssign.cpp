// The fused masked assignment. A block of elements small enough for the
// first-level cache is evaluated operation by operation into scratch
// buffers, then stored under the mask with a select (no branch per
// element); each array is read once from memory and the target written
// once, as by an in-place operation. Every operation rounds to the element
// type, as numpy's loops do for operands of one type, and the file is built
// without contracting a multiply and an add into one rounding.
//
// Floating-point flags are per thread: each thread clears them, and a block
// whose arithmetic raised a watched one is left as it was, for the caller
// to evaluate with numpy's own error handling. Its operands are then still
// intact, as element i depends on the operands' element i alone.
#include "FusedAssign.h"

#include "Processors.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

namespace {

// Elements per block: the scratch buffers of a deep expression still fit
// the first-level cache, and the per-block work (reading the program,
// testing the flags) is small beside the block's arithmetic.
const size_t kBlock = 1024;
// Below this many elements one thread is faster than starting others.
const size_t kElementsPerThread = size_t(1) << 20;
// A few threads take all the memory bandwidth the pass can use; more only
// add threads to wait for on a busy machine.
const size_t kMaxThreads = 4;
// Elements a thread takes at a time: whole blocks, many pieces per thread.
const size_t kPiece = 64 * kBlock;

// GCC makes an AVX2 clone of each instance; clang takes the attribute on
// plain functions only and builds the portable code alone.
#if defined(__clang__)
#define DOVAZODO_AVX2_CLONE
#else
#define DOVAZODO_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif
// The loops are inlined into the cloned block function, so that they are
// built for its processor.
#define DOVAZODO_LOOP inline __attribute__((always_inline))

// Unsigned integers of an element's width that may read any element's bytes.
template <size_t Bytes>
struct BitsOf;
template <>
struct BitsOf<1> {
    typedef uint8_t __attribute__((may_alias)) type;
};
template <>
struct BitsOf<2> {
    typedef uint16_t __attribute__((may_alias)) type;
};
template <>
struct BitsOf<4> {
    typedef uint32_t __attribute__((may_alias)) type;
};
template <>
struct BitsOf<8> {
    typedef uint64_t __attribute__((may_alias)) type;
};

// Arithmetic of an element type. Integers are unsigned and computed at
// least as wide as unsigned int, so that no promotion to int can overflow.
template <typename T>
struct Arithmetic {
    using Wide = std::conditional_t<std::is_floating_point_v<T> || (sizeof(T) >= sizeof(unsigned)), T, unsigned>;
    static T Add(T a, T b) { return T(Wide(a) + Wide(b)); }
    static T Subtract(T a, T b) { return T(Wide(a) - Wide(b)); }
    static T Multiply(T a, T b) { return T(Wide(a) * Wide(b)); }
    static T Negate(T a) {
        if constexpr (std::is_floating_point_v<T>)
            return -a;
        else
            return T(Wide(0) - Wide(a));
    }
};

// An operand on the stack: an array's block, a scratch buffer (`buffer`
// its index) or a number (`data` null).
template <typename T>
struct Slot {
    const T* data;
    T value;
    int buffer;
};

template <typename T>
struct Program {
    std::string code;
    std::vector<const T*> arrays;
    std::vector<T> numbers;
    T* target;
    const uint8_t* mask;
    int watched;
};

template <typename T, typename Op>
DOVAZODO_LOOP void Combine(T* __restrict__ out, const Slot<T>& x, const Slot<T>& y, size_t n, Op op) {
    if (!x.data) {
        const T a = x.value;
        const T* __restrict__ b = y.data;
        for (size_t i = 0; i < n; ++i) out[i] = op(a, b[i]);
    } else if (!y.data) {
        const T* __restrict__ a = x.data;
        const T b = y.value;
        for (size_t i = 0; i < n; ++i) out[i] = op(a[i], b);
    } else {
        const T* __restrict__ a = x.data;
        const T* __restrict__ b = y.data;
        for (size_t i = 0; i < n; ++i) out[i] = op(a[i], b[i]);
    }
}

template <typename T>
DOVAZODO_LOOP void Negate(T* __restrict__ out, const T* __restrict__ a, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = Arithmetic<T>::Negate(a[i]);
}

template <typename T>
DOVAZODO_LOOP void Blend(T* target, const uint8_t* __restrict__ mask, const T* values, size_t n) {
    using Bits = typename BitsOf<sizeof(T)>::type;
    Bits* __restrict__ out = reinterpret_cast<Bits*>(target);
    const Bits* __restrict__ in = reinterpret_cast<const Bits*>(values);
    for (size_t i = 0; i < n; ++i) {
        const Bits select = Bits(Bits(0) - Bits(mask[i] != 0));
        out[i] = Bits((in[i] & select) | (out[i] & ~select));
    }
}

// Evaluates and stores elements [begin, begin + n); false (nothing stored)
// when a watched flag was raised. `scratch` holds kFusedMaxDepth + 1
// buffers of kBlock elements: an operation never writes a buffer it reads.
template <typename T>
DOVAZODO_AVX2_CLONE bool RunBlock(const Program<T>& program, size_t begin, size_t n, T* scratch) {
    Slot<T> stack[kFusedMaxDepth];
    int depth = 0;
    unsigned freeBuffers = (1u << (kFusedMaxDepth + 1)) - 1;
    auto take = [&]() {
        const int index = __builtin_ctz(freeBuffers);
        freeBuffers &= ~(1u << index);
        return index;
    };
    auto release = [&](const Slot<T>& slot) {
        if (slot.buffer >= 0) freeBuffers |= 1u << slot.buffer;
    };
    size_t nextArray = 0, nextNumber = 0;
    for (const char op : program.code) {
        if (op == 'a') {
            stack[depth++] = {program.arrays[nextArray++] + begin, T(), -1};
            continue;
        }
        if (op == 's') {
            stack[depth++] = {nullptr, program.numbers[nextNumber++], -1};
            continue;
        }
        const int buffer = take();
        T* out = scratch + size_t(buffer) * kBlock;
        if (op == 'n') {
            Negate(out, stack[depth - 1].data, n);
            release(stack[depth - 1]);
            stack[depth - 1] = {out, T(), buffer};
            continue;
        }
        const Slot<T>& x = stack[depth - 2];
        const Slot<T>& y = stack[depth - 1];
        using A = Arithmetic<T>;
        if (op == '+') {
            Combine(out, x, y, n, [](T a, T b) { return A::Add(a, b); });
        } else if (op == '-') {
            Combine(out, x, y, n, [](T a, T b) { return A::Subtract(a, b); });
        } else if (op == '*') {
            Combine(out, x, y, n, [](T a, T b) { return A::Multiply(a, b); });
        } else if constexpr (std::is_floating_point_v<T>) {
            Combine(out, x, y, n, [](T a, T b) { return a / b; });
        }
        release(x);
        release(y);
        --depth;
        stack[depth - 1] = {out, T(), buffer};
    }
    // The results are in memory before the flags are read: the scratch is
    // reachable by the library call.
    if (program.watched && std::fetestexcept(program.watched)) {
        std::feclearexcept(FE_ALL_EXCEPT);
        return false;
    }
    Blend(program.target + begin, program.mask + begin, stack[0].data, n);
    return true;
}

// Elements [begin, end), block by block; the unstored blocks' ranges are
// appended to `unstored`, adjacent ones joined.
template <typename T>
void RunRange(const Program<T>& program, size_t begin, size_t end, T* scratch,
              std::vector<std::pair<size_t, size_t>>* unstored) {
    std::feclearexcept(FE_ALL_EXCEPT);
    for (size_t start = begin; start < end; start += kBlock) {
        const size_t n = std::min(kBlock, end - start);
        if (RunBlock(program, start, n, scratch)) continue;
        if (!unstored->empty() && unstored->back().second == start)
            unstored->back().second = start + n;
        else
            unstored->emplace_back(start, start + n);
    }
}

// Whether the program is well formed for `arrays` arrays and `numbers`
// numbers: every operation has operands, at least one of them an array (the
// arithmetic of numbers alone is the caller's), and the result is one
// computed array.
bool Valid(const std::string& code, size_t arrays, size_t numbers, bool division) {
    std::vector<bool> isArray;  // per stack slot
    bool computed = false;
    size_t usedArrays = 0, usedNumbers = 0;
    for (const char op : code) {
        switch (op) {
            case 'a': isArray.push_back(true); ++usedArrays; break;
            case 's': isArray.push_back(false); ++usedNumbers; break;
            case 'n':
                if (isArray.empty() || !isArray.back()) return false;
                computed = true;
                break;
            case '/':
                if (!division) return false;
                [[fallthrough]];
            case '+':
            case '-':
            case '*': {
                if (isArray.size() < 2) return false;
                const bool any = isArray.back() || isArray[isArray.size() - 2];
                if (!any) return false;
                isArray.pop_back();
                isArray.back() = true;
                computed = true;
                break;
            }
            default: return false;
        }
        if (isArray.size() > kFusedMaxDepth) return false;
    }
    return isArray.size() == 1 && computed && usedArrays == arrays && usedNumbers == numbers;
}

// The pieces of one assignment and the threads' progress through them.
// Helper threads are detached and start one another, so that the calling
// thread starts on the work at once and waits only for pieces taken, never
// for a thread the system has not run yet: one that comes late finds no
// piece left and touches nothing but this state, which it shares.
template <typename T>
struct Pieces {
    Program<T> program;
    size_t count = 0;
    size_t pieces = 0;
    std::atomic<size_t> next{0};
    std::atomic<int> helpersToStart{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;                                      // under mutex
    std::vector<std::pair<size_t, size_t>> unstored;     // under mutex
};

template <typename T>
void Work(const std::shared_ptr<Pieces<T>>& shared) {
    if (shared->helpersToStart.fetch_sub(1, std::memory_order_relaxed) > 0) {
        try {
            std::thread(Work<T>, shared).detach();
        } catch (const std::system_error&) {
            // fewer threads
        }
    }
    T scratch[(kFusedMaxDepth + 1) * kBlock];
    std::vector<std::pair<size_t, size_t>> unstored;
    size_t taken = 0;
    for (size_t piece; (piece = shared->next.fetch_add(1, std::memory_order_relaxed)) < shared->pieces; ++taken) {
        const size_t begin = piece * kPiece;
        RunRange(shared->program, begin, std::min(shared->count, begin + kPiece), scratch, &unstored);
    }
    if (!taken) return;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->unstored.insert(shared->unstored.end(), unstored.begin(), unstored.end());
    shared->done += taken;
    if (shared->done == shared->pieces) shared->finished.notify_all();
}

template <typename T>
void Run(const FusedAssignment& assignment, std::vector<std::pair<size_t, size_t>>& unstored) {
    auto shared = std::make_shared<Pieces<T>>();
    Program<T>& program = shared->program;
    program.code = assignment.program;
    for (const void* array : assignment.arrays) program.arrays.push_back(static_cast<const T*>(array));
    for (const FusedNumber& number : assignment.numbers) {
        if constexpr (std::is_floating_point_v<T>)
            program.numbers.push_back(static_cast<T>(number.real));
        else
            program.numbers.push_back(static_cast<T>(number.integer));
    }
    program.target = static_cast<T*>(assignment.target);
    program.mask = reinterpret_cast<const uint8_t*>(assignment.mask);
    program.watched = assignment.watchedFlags & FE_ALL_EXCEPT;
    shared->count = assignment.count;
    shared->pieces = (assignment.count + kPiece - 1) / kPiece;
    const size_t threads =
        std::min<size_t>({AfxUsableProcessors(), kMaxThreads, std::max<size_t>(1, assignment.count / kElementsPerThread)});
    shared->helpersToStart = static_cast<int>(threads) - 1;

    Work(shared);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == shared->pieces; });
    unstored = std::move(shared->unstored);
    lock.unlock();
    std::sort(unstored.begin(), unstored.end());
    size_t kept = 0;
    for (const auto& range : unstored) {
        if (kept && unstored[kept - 1].second == range.first)
            unstored[kept - 1].second = range.second;
        else
            unstored[kept++] = range;
    }
    unstored.resize(kept);
}

}  // namespace

bool AfxFusedAssign(const FusedAssignment& assignment, std::vector<std::pair<size_t, size_t>>& unstored) {
    unstored.clear();
    const bool real = assignment.type == FusedType::Float32 || assignment.type == FusedType::Float64;
    if (!Valid(assignment.program, assignment.arrays.size(), assignment.numbers.size(), real) ||
        !assignment.target || !assignment.mask)
        return false;
    if (assignment.count == 0) return true;
    switch (assignment.type) {
        case FusedType::Float32: Run<float>(assignment, unstored); break;
        case FusedType::Float64: Run<double>(assignment, unstored); break;
        case FusedType::Int8: Run<uint8_t>(assignment, unstored); break;
        case FusedType::Int16: Run<uint16_t>(assignment, unstored); break;
        case FusedType::Int32: Run<uint32_t>(assignment, unstored); break;
        case FusedType::Int64: Run<uint64_t>(assignment, unstored); break;
    }
    return true;
}
