// The calculator's putmask against numpy's own on the same data: the fast
// masked copy where it applies, numpy where it does not, the same bytes in
// the target either way; and the block cache behind large temporaries.
#include <gtest/gtest.h>

#include <cstring>

#include "BlockCache.h"
#include "EmbedPython.h"
#include "TestHost.h"

namespace {

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t + "\n";
    return all;
}

}  // namespace

// Each case: target, mask, values, and whether the fast copy takes it.
// 3,000,001 elements split over several threads where the machine has them,
// with a last chunk of odd length.
TEST(MaskedCopy, PutmaskGivesNumpysBytes) {
    TestHost host;
    EmbedPython python;
    ASSERT_TRUE(python.RunString(R"(
import numpy as np
fast = putmask.__globals__['_masked_copy']
rng = np.random.default_rng(3)
n = 3000001
mask = rng.random(n) < 0.5
f32 = rng.standard_normal(n).astype(np.float32)
nan_payload = np.full(n, 0x7fc00123, np.uint32).view(np.float32)
cases = [
    # (name, target, mask, values, fast copy expected)
    ('float32 array', f32, mask, f32 * np.float32(1.1), True),
    ('float32 scalar', f32, mask, 2.5, True),
    ('float32 NaN payloads', f32, mask, nan_payload, True),
    ('float64 values to float32', f32, mask, f32.astype(np.float64) * 3, True),
    ('int32 array', rng.integers(-9, 9, n, dtype=np.int32), mask, rng.integers(0, 5, n, dtype=np.int32), True),
    ('int16 scalar', np.arange(n, dtype=np.int16), mask, np.int16(-4), True),
    ('bool array', mask.copy(), ~mask, rng.random(n) < 0.1, True),
    ('float64 array', rng.random(n), mask, rng.random(n), True),
    ('mask all false', f32, np.zeros(n, bool), f32 + 1, True),
    ('mask nonzero bytes', f32, np.frombuffer(np.where(mask, 7, 0).astype(np.uint8).tobytes(), np.bool_), f32 - 1, True),
    ('small', np.arange(5, dtype=np.float32), np.array([1, 0, 1, 0, 1], bool), np.float32(9), True),
    ('values repeated', np.arange(7, dtype=np.int32), np.array([1, 1, 0, 1, 0, 1, 1], bool), np.array([10, 20], np.int32), False),
    ('integer mask', np.arange(6, dtype=np.float32), np.array([0, 2, 0, 3, 0, 1]), np.float32(-1), False),
    ('complex128', np.arange(4, dtype=np.complex128), np.array([1, 0, 1, 0], bool), np.complex128(2j), False),
]
for name, target, m, values, expect_fast in cases:
    ours, theirs = target.copy(), target.copy()
    v = np.asarray(values)
    if v.dtype != ours.dtype:
        v = v.astype(ours.dtype)
    assert bool(fast(ours.copy(), m, v)) == expect_fast, name
    putmask(ours, m, values)
    np.putmask(theirs, m, v)
    assert ours.tobytes() == theirs.tobytes(), name

# A strided target is numpy's to do.
a = np.arange(12, dtype=np.float32)
b = a.copy()
m = np.array([1, 0, 1, 1, 0, 1], bool)
assert not fast(a[::2], m, np.float32(5))
putmask(a[::2], m, np.float32(5))
np.putmask(b[::2], m, np.float32(5))
assert a.tobytes() == b.tobytes()
# Values that are a shifted view of the target overlap it: numpy copies
# them first, and so must we.
a = np.arange(10, dtype=np.float32)
b = a.copy()
m = np.ones(9, bool)
assert not fast(a[1:], m, a[:-1])
putmask(a[1:], m, a[:-1])
np.putmask(b[1:], m, b[:-1])
assert a.tobytes() == b.tobytes()
# Values that are the target itself change nothing.
c = f32.copy()
putmask(c, mask, c)
assert c.tobytes() == f32.tobytes()
)")) << Joined(host.loger->Errors());
}

// The assignment as the calculator rewrites it, over arrays shared with the
// caller, on more elements than one thread takes.
TEST(MaskedCopy, RewrittenAssignmentWritesOnlySelectedCells) {
    TestHost host;
    EmbedPython python;
    const int cells = 2500000;
    std::vector<float> poro(cells, 0.25f);
    std::unique_ptr<bool[]> selected(new bool[cells]);
    for (int i = 0; i < cells; ++i) selected[i] = i % 3 == 0;
    ASSERT_TRUE(python.NewArray("PORO_I", poro.data(), cells));
    ASSERT_TRUE(python.NewArray("sel", selected.get(), cells));
    CStringArray masks;
    masks.Add("sel");
    ASSERT_TRUE(python.CombineArray(masks, "kt_bSCResult"));
    ASSERT_TRUE(python.NewValue("kt_nSCType", 0));
    ASSERT_TRUE(python.RunString("putmask(PORO_I, kt_bSCResult[kt_nSCType],  PORO_I * 2)"))
        << Joined(host.loger->Errors());
    for (int i : {0, 1, 2, 3, cells - 2, cells - 1}) EXPECT_EQ(poro[i], i % 3 == 0 ? 0.5f : 0.25f) << i;
}

TEST(BlockCache, LargeBlocksAreKeptAndHandedOutAgain) {
    CBlockCache cache;
    const size_t large = CBlockCache::kLargeBytes * 3;
    char* first = static_cast<char*>(cache.Allocate(large));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5a, large);
    cache.Free(first);
    EXPECT_EQ(cache.KeptBlocks(), 1u);

    // A request of about that size takes the kept block; a zeroed one is zeroed.
    char* again = static_cast<char*>(cache.AllocateZeroed(large - 100, 1));
    EXPECT_EQ(again, first);
    EXPECT_EQ(cache.KeptBlocks(), 0u);
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[large - 101], 0);

    // Growing keeps the contents; a much smaller request does not take a
    // large block; small requests never enter the cache.
    again[0] = 'x';
    char* grown = static_cast<char*>(cache.Reallocate(again, large * 4));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 'x');
    EXPECT_EQ(cache.KeptBlocks(), 1u);  // `again`, given back by the move
    cache.Free(grown);
    EXPECT_EQ(cache.KeptBlocks(), 2u);
    void* other = cache.Allocate(CBlockCache::kLargeBytes);
    EXPECT_NE(other, grown);
    void* small = cache.Allocate(100);
    cache.Free(small);
    EXPECT_EQ(cache.KeptBlocks(), 2u);
    cache.Free(other);
    EXPECT_EQ(cache.KeptBlocks(), 3u);

    // At most kKeptBlocks free blocks stay.
    std::vector<void*> blocks;
    for (size_t i = 0; i < CBlockCache::kKeptBlocks + 3; ++i) blocks.push_back(cache.Allocate(large * 10));
    for (void* block : blocks) cache.Free(block);
    EXPECT_EQ(cache.KeptBlocks(), CBlockCache::kKeptBlocks);
    cache.Trim();
    EXPECT_EQ(cache.KeptBlocks(), 0u);
}
