// The fused masked assignment: putmask(T, MASK, arithmetic) with the
// arithmetic evaluated and stored in one pass, a block of elements at a
// time, without a value array (ChunkedPutmask.cpp says when it is used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The element type of the target, of every array operand and of every
// intermediate result. Integers are computed as unsigned numbers of their
// width: + - * and the sign wrap to the same bits for signed ones.
enum class FusedType { Float32, Float64, Int8, Int16, Int32, Int64 };

// A number operand: `real` for the floating-point types (converted to
// float32 as a C cast does, round to nearest), `integer` for the integer
// ones (its low bits).
struct FusedNumber {
    double real = 0;
    uint64_t integer = 0;
};

struct FusedAssignment {
    FusedType type = FusedType::Float32;
    void* target = nullptr;
    const bool* mask = nullptr;  // a flag is any byte but zero
    size_t count = 0;
    // The arithmetic in postfix: 'a' pushes the next array, 's' the next
    // number, '+' '-' '*' '/' combine the top two, 'n' negates the top; the
    // result is an array. Division only for the floating-point types.
    std::string program;
    std::vector<const void*> arrays;  // `count` elements each; each the target itself or disjoint from it
    std::vector<FusedNumber> numbers;
    // FE_* flags (fenv.h) whose raising keeps a block from being stored.
    int watchedFlags = 0;
};

// Largest operand stack a program may need.
const size_t kFusedMaxDepth = 16;

// Runs the assignment on the processors this process may use; false (and
// nothing written) when the program is malformed. Blocks whose arithmetic
// raised a watched flag are left unstored and listed in `unstored` (element
// ranges [begin, end), in order): the caller evaluates them under its own
// error handling.
bool AfxFusedAssign(const FusedAssignment& assignment, std::vector<std::pair<size_t, size_t>>& unstored);
