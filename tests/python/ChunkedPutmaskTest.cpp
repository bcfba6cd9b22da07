// Masked assignments run slice by slice against the same statements run
// whole: the same bytes in the target, the same errors and warnings, and
// the statements that must run whole left to run whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "EmbedPython.h"
#include "TestHost.h"

namespace {

// Puts a newline after each text, so an empty list gives an empty string. The tests stream the
// result into ASSERT_TRUE, which evaluates the message only on failure, so the log is read after
// the script has run and holds what it reported.
std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t + "\n";
    return all;
}

// Runs a statement in a copy of a namespace twice: compiled as Python does
// (the whole array) and as the calculator does (one fused pass or slices
// where the form applies), recording which way it went.
const char* const kHarness = R"(
import numpy as np, warnings
helpers = putmask.__globals__
sliced = helpers['__dovazodo_putmask_chunks__']
fused_assign = helpers['_fused_assign']

def fresh(namespace):
    copied = {k: (v.copy() if isinstance(v, np.ndarray) else v) for k, v in namespace.items()}
    for k, v in namespace.items():
        if isinstance(v, list):
            copied[k] = [x.copy() for x in v]
    namespace.get('derive', lambda ns: None)(copied)  # views of the copies
    copied['putmask'] = putmask
    return copied

# way: 'fused' (one pass), 'sliced', 'whole' (the slices' function declined
# and the statement ran as written), None (not of the form: never offered).
def run(source, namespace, chunked):
    taken = []
    fused = []
    def recording(*args):
        taken.append(sliced(*args))
        return taken[-1]
    def recording_fused(*args):
        fused.append(fused_assign(*args))
        return fused[-1]
    ns = fresh(namespace)
    ns['__dovazodo_putmask_chunks__'] = recording
    code = helpers['_compile'](source, '<t>') if chunked else compile(source, '<t>', 'exec')
    error = None
    helpers['_fused_assign'] = recording_fused
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter('always')
            try:
                exec(code, ns)
            except Exception as e:
                error = '%s: %s' % (type(e).__name__, e)
    finally:
        helpers['_fused_assign'] = fused_assign
    way = None
    if taken:
        assert len(taken) == 1, taken
        way = 'whole' if not taken[0] else 'fused' if fused and fused[-1] is not None else 'sliced'
    ns['unstored'] = fused[-1] if fused else None
    return ns, way, error, [str(w.message) for w in caught]

def same(source, namespace, target, expect_way):
    whole, _, whole_error, whole_warnings = run(source, namespace, False)
    ours, way, error, ours_warnings = run(source, namespace, True)
    assert way == expect_way, (source, way)
    assert error == whole_error, (source, error, whole_error)
    assert ours_warnings == whole_warnings, (source, ours_warnings, whole_warnings)
    assert eval(target, ours).tobytes() == eval(target, whole).tobytes(), source
    return error
)";

}  // namespace

// A table of statements over 2,100,001 cells (several slices of every
// element size and a short last one; two threads' ranges and a short last
// block in the fused pass).
TEST(ChunkedPutmask, SlicesGiveTheWholeArraysBytes) {
    // The host is declared before the interpreter and so is destroyed after it. Its log is also
    // where the failure message at the end of the test comes from, so it has to outlive every
    // script run.
    TestHost host;
    EmbedPython python;
    // This has to run first, because the table below calls its same() and uses its np. run() swaps
    // a recorder into the namespace for the slicing function and another into putmask's own
    // globals for the fused pass. A false result from the slicing function means 'whole'; a true
    // one means 'fused' if the fused pass returned something other than None, else 'sliced'. The
    // finally block puts the real fused function back, so recorders do not pile up from one case
    // to the next. same() then requires equal error text, warnings and target bytes.
    ASSERT_TRUE(python.RunString(kHarness));
    // Statements are kept as text and run on fresh copies, so no case sees another's results, and
    // B may be added after the table. derive runs after the copying, so A, R and V alias the
    // copied P and Q; copying them as arrays would lose the overlap under test. Results are
    // compared as bytes because NaN never equals itself. Integer cases must wrap alike: a uint8 of
    // 100 in U * 3 + 200 gives 300, wraps to 44, then ends at 244. deep nests 17 brackets to the
    // right, so all 18 operands are pending before the first multiplication.
    ASSERT_TRUE(python.RunString(R"(
n = 2100001
rng = np.random.default_rng(5)
half = rng.random(n) < 0.5
P = rng.standard_normal(n).astype(np.float32)
P[::97] = np.nan
P[5::1001] = np.inf
P[7::1003] = -np.inf
Q = rng.standard_normal(n).astype(np.float32)
Q[::89] = np.nan
Q[3::89] = -np.float32(np.nan)  # another NaN's bits
base = dict(
    P=P, Q=Q, D=rng.random(n), T=np.zeros(n, np.float32),
    S=rng.integers(-2**31, 2**31 - 1, n, dtype=np.int32), H=rng.integers(-30000, 30000, n, dtype=np.int16),
    H2=rng.integers(-30000, 30000, n, dtype=np.int16), W=np.float32(3.5), F=rng.random(n),
    U=rng.integers(0, 256, n, dtype=np.uint8), G=rng.integers(-2**62, 2**62, n, dtype=np.int64),
    E=Q.astype('>f4'), Y=np.float64(1.1), B1=True,
    L=[rng.random(n).astype(np.float32) for _ in range(3)],
    mask=[half, np.zeros(n, bool), np.ones(n, bool), rng.random(n) < 0.001,
          np.frombuffer(np.where(half, 7, 0).astype(np.uint8).tobytes(), np.bool_)], k=0, np=np)
def derive(ns):
    ns['A'] = ns['P'].view()  # the target's own elements
    ns['R'] = ns['P'][::-1]   # the target's elements elsewhere
    ns['V'] = np.repeat(ns['Q'], 2)[::2]  # strided
base['derive'] = derive
deep = 'P' + ' * (P' * 17 + ')' * 17
cases = [
    # (statement, target, way)
    # One pass: arrays of the target's type and numbers numpy converts to it,
    # under every kind of mask, with NaN and infinities, the target among
    # the operands, integers that wrap.
    ('putmask(P, mask[k],  P * 1.1)', 'P', 'fused'),
    ('putmask(P, mask[1],  P * 1.1)', 'P', 'fused'),
    ('putmask(P, mask[2],  P * 1.1)', 'P', 'fused'),
    ('putmask(P, mask[3],  P * 1.1)', 'P', 'fused'),
    ('putmask(P, mask[4],  P * 1.1)', 'P', 'fused'),
    ('putmask(P, mask[k],  -P * 2.5 - Q / W + 1)', 'P', 'fused'),
    ('putmask(P, mask[k],  Q - P * P)', 'P', 'fused'),
    ('putmask(P, mask[k],  2 / P + (Q + P) / 3)', 'P', 'fused'),
    ('putmask(T, mask[k],  Q * 2)', 'T', 'fused'),
    ('putmask(P, mask[k],  A * 3)', 'P', 'fused'),
    ('putmask(D, mask[k],  D / 3 + D * 1e10)', 'D', 'fused'),
    ('putmask(D, mask[k],  -(D - 0.5) * 1125899906842624)', 'D', 'fused'),
    ('putmask(S, mask[k],  S * 3 - 7)', 'S', 'fused'),
    ('putmask(S, mask[k],  -S * 65537 + S)', 'S', 'fused'),
    ('putmask(H, mask[k],  -H + H2 * 2)', 'H', 'fused'),
    ('putmask(H, mask[k],  H * H2 - 32767)', 'H', 'fused'),
    ('putmask(U, mask[k],  U * 3 + 200)', 'U', 'fused'),
    ('putmask(G, mask[k],  G * 5 - G)', 'G', 'fused'),
    ('putmask(L[2], mask[k],  L[0] * 2 + L[1])', 'L[2]', 'fused'),
    ('putmask(P, mask[k],  P * (1.1))', 'P', 'fused'),
    # Numbers computed by Python first, then converted once.
    ('putmask(P, mask[k],  P * (1.1 * 1.1) + (1 / 3 - 2))', 'P', 'fused'),
    # A numpy float64 number: numpy converts it to float32 here too.
    ('putmask(P, mask[k],  P * Y)', 'P', 'fused'),
    ('putmask(P, mask[k],  P * 65535 - 32768)', 'P', 'fused'),
    # Slices: what the one pass does not take (a Python bool, a strided or
    # byte-swapped operand, more operands than its stack holds).
    ('putmask(P, mask[k],  P * B1)', 'P', 'sliced'),
    ('putmask(P, mask[k],  P + V)', 'P', 'sliced'),
    ('putmask(P, mask[k],  P + E)', 'P', 'sliced'),
    ('putmask(P, mask[k],  ' + deep + ')', 'P', 'sliced'),
    # The whole array: a conversion (a type numpy's rules make wider),
    # broadcasting, an overlap, numbers only.
    ('putmask(P, mask[k],  P * F)', 'P', 'whole'),
    ('putmask(S, mask[k],  S * 1.5)', 'S', 'whole'),
    ('putmask(S, mask[k],  S / 2)', 'S', 'whole'),
    ('putmask(S, mask[k],  S * 2147483648)', 'S', 'whole'),
    ('putmask(H, mask[k],  H * 40000)', 'H', 'whole'),
    ('putmask(U, mask[k],  U - 1 * 3 + -1)', 'U', 'whole'),
    ('putmask(P, mask[k],  P * 1e300)', 'P', 'whole'),
    ('putmask(P, mask[k],  P * 1099511627776)', 'P', 'whole'),
    ('putmask(P, mask[k],  P * 16777217)', 'P', 'whole'),
    ('putmask(P, mask[k],  P * np.ones(1, np.float32)[0:1])', 'P', None),
    ('putmask(P, mask[k],  P * B)', 'P', 'whole'),
    ('putmask(P, mask[k],  R * 2)', 'P', 'whole'),
    ('putmask(P, mask[k],  W * 2)', 'P', 'whole'),
    # Not of the form: another operator, a call, a sliced target.
    ('putmask(P, mask[k],  P ** 2)', 'P', None),
    ('putmask(P, mask[k],  abs(P) * 2)', 'P', None),
    ('putmask(P[:1000], mask[k][:1000],  P[:1000] * 2)', 'P', None),
]
base['B'] = np.ones(1, np.float32)
for source, target, expect in cases:
    same(source, base, target, expect)

# Too small for slices: the whole array, the same bytes.
small = dict(P=np.arange(1000, dtype=np.float32), mask=[np.arange(1000) % 3 == 0], k=0)
same('putmask(P, mask[k],  P * 2)', small, 'P', 'whole')
)")) << Joined(host.loger->Errors());
}

// Errors and warnings as the whole array gives them, and nothing stored
// where the whole array would store nothing.
TEST(ChunkedPutmask, ErrorsAndWarningsAsForTheWholeArray) {
    TestHost host;
    EmbedPython python;
    // The harness is loaded again instead of relying on names left by another test, so each test
    // can run alone or in any order.
    ASSERT_TRUE(python.RunString(kHarness));
    // The expected ranges are whole blocks of 1024 cells. Zeros at 0 and 1500 spoil blocks 0 and
    // 1, joined as (0, 2048); 1000000 lies in the block from 976 * 1024 = 999424; 1100000 and
    // 1100001 share the one from 1099776. The zero at 2099000 spoils the block from 2098176, and
    // the infinity at 2099996 (inf / 1 - inf is invalid) the short last block, so these join up to
    // n. In the raising case the only zero is at 2099998, so comparing P with its original bytes
    // would reveal anything stored before the error was found.
    ASSERT_TRUE(python.RunString(R"(
n = 2100001
P = np.full(n, 2, np.float32)
P[-5] = np.inf
Z = np.ones(n, np.float32)
Z[-3] = 0  # a division by zero in the last slice only
Zs = Z.copy()
Zs[[0, 1500, 1000000, 1100000, 1100001, 2099000]] = 0  # in blocks of both threads
base = dict(P=P, Z=Z, Zs=Zs, mask=[np.ones(n, bool), np.arange(n) % 2 == 0], k=0, np=np)
statement = 'putmask(P, mask[k],  P / Z)'
# numpy's default handling: stored, and one warning, as for the whole array.
same(statement, base, 'P', 'fused')
_, _, _, caught = run(statement, base, True)
assert caught == ['divide by zero encountered in divide'], caught
# Blocks with errors in both threads' ranges, joined where they meet, and
# two kinds of error: one warning each, in numpy's order.
ns, way, _, caught = run('putmask(P, mask[1],  P / Zs - P)', base, True)
assert way == 'fused' and ns['unstored'] == [(0, 2048), (999424, 1000448), (1099776, 1100800), (2098176, n)], \
    ns['unstored']
assert caught == ['divide by zero encountered in divide', 'invalid value encountered in subtract'], caught
same('putmask(P, mask[1],  P / Zs - P)', base, 'P', 'fused')
# Errors numpy ignores, or is told to warn of, as it handles them.
same('with np.errstate(divide="ignore"):\n    putmask(P, mask[k],  P / Zs)', base, 'P', 'fused')
same('putmask(P, mask[k],  P * 3e38)', base, 'P', 'fused')  # every block
same('with np.errstate(under="warn"):\n    putmask(P, mask[k],  P / 3e38)', base, 'P', 'fused')
# Raising handling: the whole array fails and stores nothing.
raising = 'with np.errstate(divide="raise"):\n    putmask(P, mask[k],  P / Z)'
ns, way, error, _ = run(raising, base, True)
assert way == 'whole' and error.startswith('FloatingPointError'), (way, error)
assert ns['P'].tobytes() == P.tobytes()
# The same with warnings turned into errors.
ns, way, error, _ = run('warnings.simplefilter("error")\n' + statement, dict(base, warnings=warnings), True)
assert way == 'whole' and error.startswith('RuntimeWarning'), (way, error)
# A name that is not defined, an array of the wrong type.
assert same('putmask(P, mask[k],  P * NOT_DEFINED)', base, 'P', 'whole').startswith('NameError')
assert same('putmask(P, mask[k],  P * X)', dict(base, X='text'), 'P', 'whole') is not None
# A putmask of the user's own is called as written.
ns, way, error, _ = run('def putmask(a, m, v): a[:] = -1\nputmask(P, mask[k],  P * 2)', base, True)
assert way == 'whole' and error is None and (ns['P'] == -1).all()
# In a function, with a local operand; in a class body (not sliced: its
# names are not seen from the operands' closure).
same('def f():\n    two = 2\n    putmask(P, mask[k],  P * two)\nf()', base, 'P', 'fused')
ns, way, error, _ = run('class C:\n    two = 2\n    putmask(P, mask[k],  P * two)', base, True)
assert way is None and error is None and (ns['P'][:-5] == 4).all()
)")) << Joined(host.loger->Errors());
}

// A file run with execfile takes the slices too, and an error keeps its line.
TEST(ChunkedPutmask, FilesRunWithExecfileTakeTheSlices) {
    TestHost host;
    EmbedPython python;
    // Only the harness's import of np is used here. The script below installs its own recorder,
    // because the statements come from a file and do not pass through run().
    ASSERT_TRUE(python.RunString(kHarness));
    // Named for the process: two builds' suites may run on one machine at once.
    const std::string path = testing::TempDir() + "chunked_putmask-" + std::to_string(::getpid()) + ".py";
    std::ofstream(path) << "x = 1\nputmask(P, mask[0],  P * 2)\nputmask(P, mask[0],  P * UNDEFINED)\n";
    ASSERT_TRUE(python.RunString(CString(R"(
taken = []
real = __dovazodo_putmask_chunks__
def __dovazodo_putmask_chunks__(*args):
    taken.append(real(*args))
    return taken[-1]
P = np.full(2100001, 3, np.float32)
mask = [np.arange(P.size) % 2 == 0]
try:
    execfile()" + std::string(EmbedPython::BytesLiteral(CString(path)).str()) + R"()
    raise AssertionError('the undefined name ran')
except NameError as e:
    frame = e.__traceback__
    while frame.tb_next:
        frame = frame.tb_next
    line = frame.tb_lineno
assert taken == [True, False], taken
assert line == 3, line
assert (P[0::2] == 6).all() and (P[1::2] == 3).all()
)"))) << Joined(host.loger->Errors());
    // execfile has returned by now, so nothing reads the file any more.
    std::remove(path.c_str());
}
