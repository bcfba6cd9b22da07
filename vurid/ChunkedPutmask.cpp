// The chunked masked assignment: "putmask(PORO_I, mask, PORO_I * 1.1)"
// evaluated and stored a cache-sized piece at a time.
//
// Evaluated whole, the value array of such a statement is as large as the
// property: written once to memory and read back by the masked copy, it
// costs more than the arithmetic. Element-wise arithmetic (+ - * /, signs)
// over arrays of the target's length and numbers gives element i from the
// operands' element i alone, so the same code run on slices gives the same
// bytes; run slice by slice, with each slice stored before the next is
// evaluated, the values never leave the cache. A slice is read before it
// is written, so the target may be one of the operands.
//
// The statement keeps its meaning otherwise:
// - anything else (other operators or calls, broadcasting, arrays that
//   overlap the target elsewhere, values of another type than the target's
//   and so a conversion, small arrays, a putmask rebound by the user, an
//   error) runs the statement as written; nothing is stored before the
//   first slice has shown that the form applies;
// - floating-point errors: slices are evaluated with numpy's error handling
//   recording instead of warning; at the first slice with an error the rest
//   of the array is evaluated in one piece under the user's own handling, so
//   a warning comes once, as for the whole array. Handling that could raise
//   ('raise', 'call', 'log' or warnings turned into errors) is no case for
//   slices at all: the whole array must fail before anything is stored;
// - an interruption while slices run completes the assignment first.
//
// Where every array is of the target's type and every number one that
// numpy converts to it (its own rules for the result's type decide), each
// of numpy's operations rounds to that type, and the same arithmetic done
// in C++ gives the same bits: such statements skip the slices and run in
// one pass (FusedAssign.h), each operand read once. Numbers alone are
// computed by Python first, as in the statement. Blocks in which a watched
// floating-point error was raised are left unstored by that pass and are
// then evaluated together under the user's handling, so that numpy warns
// once for each operation, as for the whole array.
#include "ChunkedPutmask.h"

const char* const kChunkedFunction = "__dovazodo_putmask_chunks__";

const char* const kChunkedPutmaskSource = R"(
import ast as _ast
import warnings as _warnings
from copy import deepcopy as _deepcopy

# Bytes of the widest operand per slice: slices, values and target stay in
# the cache, the slices are few enough for their overhead not to count, and
# the values' memory is reused from the block cache (see BlockCache.h).
_SLICE_BYTES = 1 << 20
_ARITHMETIC = (_ast.Add, _ast.Sub, _ast.Mult, _ast.Div)
_SIGNS = (_ast.UAdd, _ast.USub)
_CHUNKED = '__dovazodo_putmask_chunks__'
_NUMBERS = (int, float, bool)
# numpy error handling that never raises.
_QUIET_MODES = ('ignore', 'warn', 'print')
_codes = {}
_compiled = {}

def _is_reference(node):
    """A name, or one subscripted by names and integer literals: reading it twice is harmless."""
    if isinstance(node, _ast.Name):
        return True
    if isinstance(node, _ast.Subscript):
        index = node.slice
        plain = isinstance(index, _ast.Name) or (isinstance(index, _ast.Constant) and type(index.value) is int)
        return plain and _is_reference(node.value)
    return False

def _operands(node, leaves):
    """The arithmetic of node over placeholders _v0, _v1... for its references (appended to leaves); None for another form."""
    if _is_reference(node):
        leaves.append(node)
        return _ast.Name(id='_v%d' % (len(leaves) - 1), ctx=_ast.Load())
    if isinstance(node, _ast.BinOp) and isinstance(node.op, _ARITHMETIC):
        left = _operands(node.left, leaves)
        right = left and _operands(node.right, leaves)
        return right and _ast.BinOp(left=left, op=node.op, right=right)
    if isinstance(node, _ast.UnaryOp) and isinstance(node.op, _SIGNS):
        operand = _operands(node.operand, leaves)
        return operand and _ast.UnaryOp(op=node.op, operand=operand)
    if isinstance(node, _ast.Constant) and type(node.value) in (int, float):
        return _ast.Constant(value=node.value)
    return None

class _Chunked(_ast.NodeTransformer):
    """putmask(T, M, E) as: if not chunks(putmask, T, M, key, lambda: (leaves of E)): putmask(T, M, E)."""

    def __init__(self, filename):
        self.filename = filename
        self.in_class = [False]  # a class body's names are not seen by the lambda

    def _scope(self, node, in_class):
        self.in_class.append(in_class)
        self.generic_visit(node)
        self.in_class.pop()
        return node

    def visit_ClassDef(self, node):
        return self._scope(node, True)

    def visit_FunctionDef(self, node):
        return self._scope(node, False)

    visit_AsyncFunctionDef = visit_FunctionDef

    def visit_Expr(self, node):
        call = node.value
        if (self.in_class[-1] or not isinstance(call, _ast.Call) or not isinstance(call.func, _ast.Name)
                or call.func.id != 'putmask' or len(call.args) != 3 or call.keywords):
            return node
        target, mask, value = call.args
        if not (_is_reference(target) and _is_reference(mask)) or not isinstance(value, (_ast.BinOp, _ast.UnaryOp)):
            return node
        leaves = []
        expression = _operands(value, leaves)
        if expression is None or not leaves:
            return node
        key = (_ast.unparse(expression), self.filename, node.lineno)
        no_arguments = _ast.arguments(posonlyargs=[], args=[], kwonlyargs=[], kw_defaults=[], defaults=[])
        test = _ast.UnaryOp(op=_ast.Not(), operand=_ast.Call(
            func=_ast.Name(id=_CHUNKED, ctx=_ast.Load()),
            args=[_ast.Name(id='putmask', ctx=_ast.Load()), _deepcopy(target), _deepcopy(mask),
                  _ast.Constant(value=key),
                  _ast.Lambda(args=no_arguments,
                              body=_ast.Tuple(elts=[_deepcopy(leaf) for leaf in leaves], ctx=_ast.Load()))],
            keywords=[]))
        chunked = _ast.copy_location(_ast.If(test=test, body=[node], orelse=[]), node)
        return _ast.fix_missing_locations(chunked)

def _compile(source, filename):
    """Code of source with its masked assignments chunked; source compiled as it is when that fails."""
    # A command run again runs the same text: its code is kept (code holds
    # no namespace, so any session may run it).
    key = (source, filename)
    code = _compiled.get(key)
    if code is not None:
        return code
    try:
        tree = _Chunked(filename).visit(_ast.parse(source, filename))
        code = compile(tree, filename, 'exec', dont_inherit=True)
    except Exception:
        # The same errors and messages as without chunking.
        code = compile(source, filename, 'exec', dont_inherit=True)
    if len(_compiled) >= 256:
        _compiled.clear()
    _compiled[key] = code
    return code

def _code(key):
    """The placeholder expression compiled at its statement's file and line, for numpy's warnings."""
    code = _codes.get(key)
    if code is None:
        source, filename, line = key
        tree = _ast.parse(source, filename, 'eval')
        _ast.increment_lineno(tree, line - 1)
        code = compile(tree, filename, 'eval', dont_inherit=True)
        if len(_codes) < 1024:
            _codes[key] = code
    return code

def _address(x):
    return x.__array_interface__['data'][0]

def _plan(a, mask, leaves):
    """(indices of the array leaves, elements per slice) when slices give whole-array bytes; None otherwise."""
    if (type(a) is not _numpy.ndarray or a.ndim != 1 or a.dtype.kind not in 'biuf'
            or not (a.flags.c_contiguous and a.flags.aligned and a.flags.writeable)):
        return None
    if (type(mask) is not _numpy.ndarray or mask.dtype != _numpy.bool_ or mask.shape != a.shape
            or not mask.flags.c_contiguous or _numpy.may_share_memory(mask, a)):
        return None
    arrays = []
    itemsize = a.itemsize
    for i, x in enumerate(leaves):
        if type(x) is _numpy.ndarray and x.ndim:
            if x.shape != a.shape or x.dtype.kind not in 'biuf':
                return None
            # Element i of an operand may share memory with element i of the target only.
            if _numpy.may_share_memory(x, a) and (_address(x) != _address(a) or x.strides != a.strides):
                return None
            arrays.append(i)
            itemsize = max(itemsize, x.itemsize)
        elif not (type(x) in _NUMBERS or (isinstance(x, (_numpy.ndarray, _numpy.generic)) and x.dtype.kind in 'biuf')):
            return None
    if not arrays:
        return None
    return arrays, max(1, _SLICE_BYTES // itemsize)

# The fused assignment (FusedAssign.h): the forms whose arithmetic it does
# as numpy does, in one pass without slices.
_FUSED_OPERATORS = {_ast.Add: '+', _ast.Sub: '-', _ast.Mult: '*', _ast.Div: '/'}
_PYTHON_ARITHMETIC = {_ast.Add: lambda x, y: x + y, _ast.Sub: lambda x, y: x - y,
                      _ast.Mult: lambda x, y: x * y, _ast.Div: lambda x, y: x / y}
# Fewer elements are quicker as written than the one pass's preparation.
_FUSED_ELEMENTS = 1 << 16
_trees = {}

class _NotFused(Exception):
    pass

def _tree(source):
    tree = _trees.get(source)
    if tree is None:
        tree = _ast.parse(source, mode='eval').body
        if len(_trees) < 1024:
            _trees[source] = tree
    return tree

def _leaf(node, leaves):
    return leaves[int(node.id[2:])]

def _has_array(node, leaves):
    return any(isinstance(n, _ast.Name) and type(_leaf(n, leaves)) is _numpy.ndarray and _leaf(n, leaves).ndim
               for n in _ast.walk(node))

def _python_number(node, leaves):
    """An array-free part of Python numbers, computed as Python computes it."""
    if isinstance(node, _ast.Constant):
        value = node.value
    elif isinstance(node, _ast.Name):
        value = _leaf(node, leaves)
    elif isinstance(node, _ast.BinOp):
        try:
            value = _PYTHON_ARITHMETIC[type(node.op)](_python_number(node.left, leaves),
                                                      _python_number(node.right, leaves))
        except ArithmeticError:
            raise _NotFused()  # run as written, for the error
    else:
        operand = _python_number(node.operand, leaves)
        value = -operand if isinstance(node.op, _ast.USub) else +operand
    if type(value) not in (int, float):
        raise _NotFused()
    return value

def _number(node, leaves, a):
    """The value numpy combines with an array of a's type for an array-free part, as a Python number."""
    if isinstance(node, _ast.Name) and isinstance(_leaf(node, leaves), _numpy.generic):
        value = _leaf(node, leaves)  # a numpy number alone: numpy's own arithmetic for others
        if value.dtype.kind not in 'iuf' or value.dtype.itemsize > 8:
            raise _NotFused()
    else:
        value = _python_number(node, leaves)
    # numpy's rule for the result's type (value-based before numpy 2, the
    # array's type for Python numbers since): the target's type throughout.
    if _numpy.result_type(a, value) != a.dtype:
        raise _NotFused()
    integer = isinstance(value, (int, _numpy.integer))
    if a.dtype.kind == 'f':
        if integer:
            value = int(value)
            if abs(value) > 2 ** 53:  # converted to a double exactly, then once to the type
                raise _NotFused()
        value = float(value)
        info = _numpy.finfo(a.dtype)
        if value != 0 and abs(value) < info.tiny or info.max < abs(value) < float('inf'):
            raise _NotFused()  # its conversion itself overflows or underflows, for numpy to report
        return value
    info = _numpy.iinfo(a.dtype)
    if not integer or not info.min <= int(value) <= info.max:
        raise _NotFused()
    return int(value)

def _fused_program(node, leaves, a, code, arrays, numbers):
    """Appends node's postfix program; node holds an array."""
    if isinstance(node, _ast.Name):
        x = _leaf(node, leaves)
        if x.dtype != a.dtype or not (x.flags.c_contiguous and x.flags.aligned):
            raise _NotFused()
        code.append('a')
        arrays.append(x)
        return
    if isinstance(node, _ast.UnaryOp):
        _fused_program(node.operand, leaves, a, code, arrays, numbers)
        if isinstance(node.op, _ast.USub):
            code.append('n')
        return  # the unary plus gives the same bits
    if isinstance(node.op, _ast.Div) and a.dtype.kind != 'f':
        raise _NotFused()  # another type
    for side in (node.left, node.right):
        if _has_array(side, leaves):
            _fused_program(side, leaves, a, code, arrays, numbers)
        else:
            code.append('s')
            numbers.append(_number(side, leaves, a))
    code.append(_FUSED_OPERATORS[type(node.op)])

def _fused(a, mask, key, leaves, modes):
    """putmask(a, mask, E) in one pass: the unstored (begin, end) ranges, or None (nothing stored)."""
    if not a.dtype.isnative or a.dtype.kind not in 'iuf':
        return None
    code, arrays, numbers = [], [], []
    try:
        _fused_program(_tree(key[0]), leaves, a, code, arrays, numbers)
    except _NotFused:
        return None
    if not any(c in '+-*/n' for c in code):
        return None
    watched = 0
    for kind, mode in modes.items():
        if mode != 'ignore':
            watched |= _FLOATING_POINT_FLAGS[kind]
    return _fused_assign(a, mask, ''.join(code), tuple(arrays), tuple(numbers), watched)

def _store_ranges(code, globals_, names, leaves, arrays, a, mask, ranges):
    """The ranges' elements evaluated together under the caller's error handling (numpy warns as for the
    whole array: the other elements raised no flag it watches) and stored."""
    index = _numpy.concatenate([_numpy.arange(begin, end) for begin, end in ranges])
    scope = dict(zip(names, leaves))
    for i in arrays:
        scope[names[i]] = leaves[i][index]
    values = eval(code, globals_, scope)
    chosen = mask[index].view(_numpy.uint8) != 0
    a[index[chosen]] = values[chosen]

def _store_rest(run, start):
    """The slices from start on, evaluated in one piece under the caller's error handling (numpy warns as
    for the whole array) and stored."""
    code, globals_, scope, names, leaves, arrays, a, mask = run
    for i in arrays:
        scope[names[i]] = leaves[i][start:]
    putmask(a[start:], mask[start:], eval(code, globals_, scope))

def __dovazodo_putmask_chunks__(function, a, mask, key, operands):
    """putmask(a, mask, E) done slice by slice; False (nothing stored) when the statement must run as written."""
    if function is not putmask:
        return False
    try:
        leaves = operands()
    except Exception:
        return False
    plan = _plan(a, mask, leaves)
    if not plan:
        return False
    arrays, size = plan
    n = a.shape[0]
    if n < min(4 * size, _FUSED_ELEMENTS):
        return False
    modes = _numpy.geterr()
    if any(mode not in _QUIET_MODES for mode in modes.values()) or any(f[0] == 'error' for f in _warnings.filters):
        return False
    names = ['_v%d' % i for i in range(len(leaves))]
    scope = dict(zip(names, leaves))
    # The statement's namespace as globals: numpy's warnings are registered there, as for the whole array.
    code, globals_ = _code(key), operands.__globals__
    unstored = _fused(a, mask, key, leaves, modes) if n >= _FUSED_ELEMENTS else None
    if unstored is not None:
        interrupted = None
        while unstored:
            try:
                _store_ranges(code, globals_, names, leaves, arrays, a, mask, unstored)
                unstored = None
            except KeyboardInterrupt as failure:
                interrupted = failure  # stored first, as below
        if interrupted is not None:
            raise interrupted
        return True
    if n < 4 * size:
        return False
    errors = []
    recording = {kind: 'ignore' if mode == 'ignore' else 'call' for kind, mode in modes.items()}
    start = 0
    interrupted = None
    try:
        with _numpy.errstate(call=lambda kind, flag: errors.append(kind), **recording):
            while start < n:
                end = min(n, start + size)
                for i in arrays:
                    scope[names[i]] = leaves[i][start:end]
                values = eval(code, globals_, scope)
                if errors:
                    break
                # The first slice shows whether the form applies; nothing is stored before.
                if start == 0 and not (type(values) is _numpy.ndarray and values.dtype == a.dtype
                                       and values.shape == (end,)):
                    return False
                if not _masked_copy(a[start:end], mask[start:end], values):
                    _numpy_putmask(a[start:end], mask[start:end], values)
                start = end
    except BaseException as failure:
        if start == 0:
            if isinstance(failure, Exception):
                return False
            raise
        # Stored slices are never left half-done: an interruption ends the assignment first.
        interrupted = failure
    if start == 0:
        return False
    if start < n:
        _store_rest((code, globals_, scope, names, leaves, arrays, a, mask), start)
    if interrupted is not None:
        raise interrupted
    return True
)";
