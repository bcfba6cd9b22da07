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

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t + "\n";
    return all;
}

// Runs a statement in a copy of a namespace twice: compiled as Python does
// (the whole array) and as the calculator does (slices where the form
// applies), recording whether the slices were taken.
const char* const kHarness = R"(
import numpy as np, warnings
helpers = putmask.__globals__
sliced = helpers['__dovazodo_putmask_chunks__']

def fresh(namespace):
    copied = {k: (v.copy() if isinstance(v, np.ndarray) else v) for k, v in namespace.items()}
    for k, v in namespace.items():
        if isinstance(v, list):
            copied[k] = [x.copy() for x in v]
    namespace.get('derive', lambda ns: None)(copied)  # views of the copies
    copied['putmask'] = putmask
    return copied

def run(source, namespace, chunked):
    taken = []
    def recording(*args):
        taken.append(sliced(*args))
        return taken[-1]
    ns = fresh(namespace)
    ns['__dovazodo_putmask_chunks__'] = recording
    code = helpers['_compile'](source, '<t>') if chunked else compile(source, '<t>', 'exec')
    error = None
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter('always')
        try:
            exec(code, ns)
        except Exception as e:
            error = '%s: %s' % (type(e).__name__, e)
    return ns, taken, error, [str(w.message) for w in caught]

# expect_slices: True (slices), False (run whole by the slices' function),
# None (not of the form, run whole as compiled).
def same(source, namespace, target, expect_slices):
    whole, _, whole_error, whole_warnings = run(source, namespace, False)
    ours, taken, error, ours_warnings = run(source, namespace, True)
    assert taken == ([] if expect_slices is None else [expect_slices]), (source, taken)
    assert error == whole_error, (source, error, whole_error)
    assert ours_warnings == whole_warnings, (source, ours_warnings, whole_warnings)
    assert eval(target, ours).tobytes() == eval(target, whole).tobytes(), source
    return error
)";

}  // namespace

// A table of statements over 2,100,001 cells (several slices of every
// element size and a short last one).
TEST(ChunkedPutmask, SlicesGiveTheWholeArraysBytes) {
    TestHost host;
    EmbedPython python;
    ASSERT_TRUE(python.RunString(kHarness));
    ASSERT_TRUE(python.RunString(R"(
n = 2100001
rng = np.random.default_rng(5)
half = rng.random(n) < 0.5
P = rng.standard_normal(n).astype(np.float32)
P[::97] = np.nan
P[5::1001] = np.inf
base = dict(
    P=P, Q=rng.standard_normal(n).astype(np.float32), D=rng.random(n), T=np.zeros(n, np.float32),
    S=rng.integers(-2**31, 2**31 - 1, n, dtype=np.int32), H=rng.integers(-30000, 30000, n, dtype=np.int16),
    H2=rng.integers(-30000, 30000, n, dtype=np.int16), W=np.float32(3.5), F=rng.random(n),
    L=[rng.random(n).astype(np.float32) for _ in range(3)],
    mask=[half, np.zeros(n, bool), np.ones(n, bool), rng.random(n) < 0.001,
          np.frombuffer(np.where(half, 7, 0).astype(np.uint8).tobytes(), np.bool_)], k=0, np=np)
def derive(ns):
    ns['A'] = ns['P'].view()  # the target's own elements
    ns['R'] = ns['P'][::-1]   # the target's elements elsewhere
base['derive'] = derive
cases = [
    # (statement, target, taken in slices)
    ('putmask(P, mask[k],  P * 1.1)', 'P', True),
    ('putmask(P, mask[1],  P * 1.1)', 'P', True),
    ('putmask(P, mask[2],  P * 1.1)', 'P', True),
    ('putmask(P, mask[3],  P * 1.1)', 'P', True),
    ('putmask(P, mask[4],  P * 1.1)', 'P', True),
    ('putmask(P, mask[k],  -P * 2.5 - Q / W + 1)', 'P', True),
    ('putmask(T, mask[k],  Q * 2)', 'T', True),
    ('putmask(P, mask[k],  A * 3)', 'P', True),
    ('putmask(D, mask[k],  D / 3 + D * 1e10)', 'D', True),
    ('putmask(S, mask[k],  S * 3 - 7)', 'S', True),
    ('putmask(H, mask[k],  -H + H2 * 2)', 'H', True),
    ('putmask(L[2], mask[k],  L[0] * 2 + L[1])', 'L[2]', True),
    ('putmask(P, mask[k],  P * (1.1))', 'P', True),
    # The whole array: a conversion, broadcasting, an overlap, numbers only.
    ('putmask(P, mask[k],  P * F)', 'P', False),
    ('putmask(S, mask[k],  S * 1.5)', 'S', False),
    ('putmask(P, mask[k],  P * np.ones(1, np.float32)[0:1])', 'P', None),
    ('putmask(P, mask[k],  P * B)', 'P', False),
    ('putmask(P, mask[k],  R * 2)', 'P', False),
    ('putmask(P, mask[k],  W * 2)', 'P', False),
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
same('putmask(P, mask[k],  P * 2)', small, 'P', False)
)")) << Joined(host.loger->Errors());
}

// Errors and warnings as the whole array gives them, and nothing stored
// where the whole array would store nothing.
TEST(ChunkedPutmask, ErrorsAndWarningsAsForTheWholeArray) {
    TestHost host;
    EmbedPython python;
    ASSERT_TRUE(python.RunString(kHarness));
    ASSERT_TRUE(python.RunString(R"(
n = 2100001
P = np.full(n, 2, np.float32)
Z = np.ones(n, np.float32)
Z[-3] = 0  # a division by zero in the last slice only
base = dict(P=P, Z=Z, mask=[np.ones(n, bool)], k=0, np=np)
statement = 'putmask(P, mask[k],  P / Z)'
# numpy's default handling: stored, and one warning, as for the whole array.
same(statement, base, 'P', True)
_, _, _, caught = run(statement, base, True)
assert caught == ['divide by zero encountered in divide'], caught
# Raising handling: the whole array fails and stores nothing.
raising = 'with np.errstate(divide="raise"):\n    putmask(P, mask[k],  P / Z)'
ns, taken, error, _ = run(raising, base, True)
assert taken == [False] and error.startswith('FloatingPointError'), (taken, error)
assert ns['P'].tobytes() == P.tobytes()
# The same with warnings turned into errors.
ns, taken, error, _ = run('warnings.simplefilter("error")\n' + statement, dict(base, warnings=warnings), True)
assert taken == [False] and error.startswith('RuntimeWarning'), (taken, error)
# A name that is not defined, an array of the wrong type.
assert same('putmask(P, mask[k],  P * NOT_DEFINED)', base, 'P', False).startswith('NameError')
assert same('putmask(P, mask[k],  P * X)', dict(base, X='text'), 'P', False) is not None
# A putmask of the user's own is called as written.
ns, taken, error, _ = run('def putmask(a, m, v): a[:] = -1\nputmask(P, mask[k],  P * 2)', base, True)
assert taken == [False] and error is None and (ns['P'] == -1).all()
# In a function, with a local operand; in a class body (not sliced: its
# names are not seen from the operands' closure).
same('def f():\n    two = 2\n    putmask(P, mask[k],  P * two)\nf()', base, 'P', True)
ns, taken, error, _ = run('class C:\n    two = 2\n    putmask(P, mask[k],  P * two)', base, True)
assert taken == [] and error is None and (ns['P'] == 4).all()
)")) << Joined(host.loger->Errors());
}

// A file run with execfile takes the slices too, and an error keeps its line.
TEST(ChunkedPutmask, FilesRunWithExecfileTakeTheSlices) {
    TestHost host;
    EmbedPython python;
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
    std::remove(path.c_str());
}
