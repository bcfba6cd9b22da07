#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include "EmbedPython.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "BlockCache.h"
#include "ChunkedPutmask.h"
#include "Loger.h"
#include "FusedAssign.h"
#include "MaskedCopy.h"

static_assert(sizeof(int) == 4 && sizeof(float) == 4 && sizeof(bool) == 1,
              "the model store's arrays are 4-byte integers and floats and 1-byte flags");

namespace {

// Holds the GIL for a scope; the interpreter runs with it released between
// calls, so any thread of the host may use a session.
class Gil {
public:
    Gil() : m_state(PyGILState_Ensure()) {}
    ~Gil() { PyGILState_Release(m_state); }
    Gil(const Gil&) = delete;
    Gil& operator=(const Gil&) = delete;

private:
    PyGILState_STATE m_state;
};

// A strong reference released at the end of its scope.
class Ref {
public:
    explicit Ref(PyObject* object = nullptr) : m_object(object) {}
    ~Ref() { Py_XDECREF(m_object); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    PyObject* get() const { return m_object; }
    PyObject** out() { return &m_object; }
    PyObject* release() {
        PyObject* object = m_object;
        m_object = nullptr;
        return object;
    }
    explicit operator bool() const { return m_object != nullptr; }

private:
    PyObject* m_object;
};

std::string Utf8(PyObject* text) {
    if (!text) return std::string();
    const char* utf8 = PyUnicode_AsUTF8(text);
    if (!utf8) {
        PyErr_Clear();
        return std::string();
    }
    return utf8;
}

std::string StrOf(PyObject* object) {
    if (!object) return std::string();
    Ref text(PyObject_Str(object));
    if (!text) {
        PyErr_Clear();
        return std::string();
    }
    return Utf8(text.get());
}

long IntAttr(PyObject* object, const char* name) {
    Ref attr(PyObject_GetAttrString(object, name));
    if (!attr || attr.get() == Py_None) {
        PyErr_Clear();
        return -1;
    }
    long value = PyLong_AsLong(attr.get());
    if (value == -1 && PyErr_Occurred()) PyErr_Clear();
    return value;
}

std::string Trimmed(std::string text) {
    const char* blanks = " \t\r\n\f\v";
    text.erase(0, text.find_first_not_of(blanks));
    text.erase(text.find_last_not_of(blanks) + 1);
    return text;
}

// The pending Python error as "Type: message (line N: source)", cleared.
// The line is that of a syntax error, or of the innermost frame that ran in
// `session` (the user's code, not a library's).
std::string TakeErrorText(PyObject* session) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) return "unknown error";
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref typeRef(type), valueRef(value), tracebackRef(traceback);

    std::string text = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    std::string message = StrOf(value);
    long line = -1;
    std::string source;
    if (value && PyErr_GivenExceptionMatches(type, PyExc_SyntaxError)) {
        Ref msg(PyObject_GetAttrString(value, "msg"));
        if (msg && PyUnicode_Check(msg.get())) message = Utf8(msg.get());
        PyErr_Clear();
        line = IntAttr(value, "lineno");
        Ref code(PyObject_GetAttrString(value, "text"));
        if (code && PyUnicode_Check(code.get())) source = Trimmed(Utf8(code.get()));
        PyErr_Clear();
    } else {
        PyObject* entry = traceback;
        Py_XINCREF(entry);
        while (entry && entry != Py_None) {
            Ref frame(PyObject_GetAttrString(entry, "tb_frame"));
            Ref globals(frame ? PyObject_GetAttrString(frame.get(), "f_globals") : nullptr);
            if (session && globals.get() == session) line = IntAttr(entry, "tb_lineno");
            PyErr_Clear();
            PyObject* next = PyObject_GetAttrString(entry, "tb_next");
            PyErr_Clear();
            Py_DECREF(entry);
            entry = next;
        }
        Py_XDECREF(entry);
    }
    if (!message.empty()) text += ": " + message;
    if (line > 0) {
        text += " (line " + std::to_string(line);
        if (!source.empty()) text += ": " + source;
        text += ")";
    }
    PyErr_Clear();
    return text;
}

void ReportError(PyObject* session, const char* format = AfxTr("执行Python代码失败, 出错信息：%s")) {
    CString message;
    message.Format(format, TakeErrorText(session).c_str());
    AUptr<CLoger> loger = AfxGetLoger();
    if (loger) loger->Message(message, CLoger::Error);
}

// Output of print() reaches the host's streams after every run, since the
// interpreter is never finalised.
void FlushStreams() {
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* stream = PySys_GetObject(name);  // borrowed
        if (stream && stream != Py_None) {
            Ref result(PyObject_CallMethod(stream, "flush", nullptr));
        }
        PyErr_Clear();
    }
}

// The compiler of code with masked assignments (ChunkedPutmask.h); set once
// with NumPy, kept for the process.
PyObject* g_chunkedCompile = nullptr;

// Code of calculator source that may hold masked assignments: when it names
// putmask and the namespace it runs in holds the chunked assignment, through
// the chunked compiler; otherwise null (nothing set) and Python's own
// compiler is the one to use.
PyObject* CompileChunked(const char* source, size_t length, PyObject* filename, PyObject* globals) {
    if (!g_chunkedCompile || std::string_view(source, length).find("putmask") == std::string_view::npos ||
        !PyDict_GetItemString(globals, kChunkedFunction))
        return nullptr;
    Ref bytes(PyBytes_FromStringAndSize(source, static_cast<Py_ssize_t>(length)));
    return bytes ? PyObject_CallFunctionObjArgs(g_chunkedCompile, bytes.get(), filename, nullptr) : nullptr;
}

// execfile(path[, globals[, locals]]): runs a source file, by default in the
// namespace of the session that owns the function (its `self`).
PyObject* Execfile(PyObject* self, PyObject* args) {
    PyObject* path = nullptr;
    PyObject* globals = Py_None;
    PyObject* locals = Py_None;
    if (!PyArg_ParseTuple(args, "O|OO:execfile", &path, &globals, &locals)) return nullptr;
    if (globals == Py_None) globals = self;
    if (locals == Py_None) locals = globals;
    if (!PyDict_Check(globals)) {
        PyErr_SetString(PyExc_TypeError, "execfile() globals must be a dict");
        return nullptr;
    }
    Ref fsPath;
    if (!PyUnicode_FSConverter(path, fsPath.out())) return nullptr;
    const char* file = PyBytes_AS_STRING(fsPath.get());

    std::string source;
    FILE* stream = std::fopen(file, "rb");
    if (!stream) return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) source.append(buffer, got);
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);

    // compile() of bytes honours coding declarations and refuses NUL bytes.
    PyObject* compile = PyDict_GetItemString(PyEval_GetBuiltins(), "compile");  // borrowed
    if (!compile) {
        PyErr_SetString(PyExc_RuntimeError, "compile() is not available");
        return nullptr;
    }
    Ref bytes(PyBytes_FromStringAndSize(source.data(), static_cast<Py_ssize_t>(source.size())));
    Ref name(PyUnicode_DecodeFSDefault(file));
    if (!bytes || !name) return nullptr;
    PyObject* chunked = CompileChunked(source.data(), source.size(), name.get(), globals);
    if (!chunked && PyErr_Occurred()) return nullptr;
    Ref code(chunked ? chunked : PyObject_CallFunction(compile, "OOs", bytes.get(), name.get(), "exec"));
    if (!code) return nullptr;
    return PyEval_EvalCode(code.get(), globals, locals);
}

PyMethodDef kExecfileDef = {"execfile", Execfile, METH_VARARGS,
                            "execfile(path[, globals[, locals]]): run a Python source file"};

// The namespaces' putmask: numpy.putmask with the values converted to the
// type of the target first (numpy itself refuses float64 values for a
// float32 array, and int64 values for an int32 one). Floats go to an integer
// target truncated toward zero; NaN, infinities and values outside the
// target's range are refused with an error before anything is written.
// Only the values that the mask selects are checked when values and target
// have the same shape (otherwise numpy repeats the values, and all are).
const char* const kPutmaskSource = R"(
import numpy as _numpy
_numpy_putmask = _numpy.putmask

def _converted(values, target, mask):
    kind = target.dtype.kind
    if kind in 'iu' or kind == 'f':
        checked = values
        if values.shape == target.shape:
            checked = values[_numpy.asarray(mask, dtype=bool)]
        if kind in 'iu':
            info = _numpy.iinfo(target.dtype)
            if values.dtype.kind == 'f':
                if not _numpy.isfinite(checked).all():
                    raise ValueError('NaN or an infinite value cannot be stored in an integer property')
                checked = _numpy.trunc(checked)
        else:
            info = _numpy.finfo(target.dtype)
            checked = checked[_numpy.isfinite(checked)]
        if checked.size and (checked.min() < info.min or checked.max() > info.max):
            bad = checked.min() if checked.min() < info.min else checked.max()
            raise OverflowError('value %r is outside the range of a %s property (%s to %s)'
                                % (bad.item(), target.dtype.name, info.min, info.max))
        with _numpy.errstate(all='ignore'):
            if kind in 'iu' and values.dtype.kind == 'f':
                values = _numpy.where(_numpy.isfinite(values), values, 0)
            if kind in 'iu' or values.dtype.kind != 'f':
                values = _numpy.clip(values, info.min, info.max)
            return values.astype(target.dtype)
    return values.astype(target.dtype)

def putmask(a, mask, values):
    """numpy.putmask(a, mask, values), the values converted to the type of a."""
    if isinstance(a, _numpy.ndarray):
        v = _numpy.asarray(values)
        if v.dtype != a.dtype and v.dtype.kind in 'biuf' and a.dtype.kind in 'biuf':
            values = v = _converted(v, a, mask)
        if _masked_copy(a, mask, v):
            return None
    return _numpy_putmask(a, mask, values)
)";

// _masked_copy(a, mask, values): numpy.putmask's work for the common case,
// done without a branch per element and on several processors; True when
// done, False (nothing written) when the case is another one and
// numpy.putmask must do it: `a` a writable contiguous array of numbers or
// flags, `mask` a contiguous flag array of a's size, `values` of a's type,
// contiguous, with a's size or a single element, and no array overlapping
// another unless values is `a` itself.
PyObject* MaskedCopy(PyObject*, PyObject* args) {
    PyObject *a = nullptr, *mask = nullptr, *values = nullptr;
    if (!PyArg_ParseTuple(args, "OOO:_masked_copy", &a, &mask, &values)) return nullptr;
    if (!PyArray_Check(a) || !PyArray_Check(mask) || !PyArray_Check(values)) Py_RETURN_FALSE;
    auto* target = reinterpret_cast<PyArrayObject*>(a);
    auto* flags = reinterpret_cast<PyArrayObject*>(mask);
    auto* source = reinterpret_cast<PyArrayObject*>(values);
    const int type = PyArray_TYPE(target);
    const npy_intp count = PyArray_SIZE(target);
    const npy_intp sourceCount = PyArray_SIZE(source);
    const int carray = NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED;
    if (!(PyTypeNum_ISNUMBER(type) || PyTypeNum_ISBOOL(type)) || !PyArray_CHKFLAGS(target, carray | NPY_ARRAY_WRITEABLE) ||
        PyArray_TYPE(flags) != NPY_BOOL || PyArray_SIZE(flags) != count || !PyArray_CHKFLAGS(flags, carray) ||
        !PyArray_EquivTypes(PyArray_DESCR(target), PyArray_DESCR(source)) || !PyArray_CHKFLAGS(source, carray) ||
        (sourceCount != count && sourceCount != 1) || count == 0)
        Py_RETURN_FALSE;
    const size_t element = static_cast<size_t>(PyArray_ITEMSIZE(target));
    auto overlap = [](PyArrayObject* x, PyArrayObject* y) {
        const char* xb = PyArray_BYTES(x);
        const char* yb = PyArray_BYTES(y);
        return xb < yb + PyArray_NBYTES(y) && yb < xb + PyArray_NBYTES(x);
    };
    if (overlap(flags, target) || overlap(flags, source) ||
        (overlap(source, target) && (PyArray_BYTES(source) != PyArray_BYTES(target) || sourceCount != count)))
        Py_RETURN_FALSE;
    bool done = false;
    Py_BEGIN_ALLOW_THREADS
    done = AfxMaskedCopy(PyArray_DATA(target), static_cast<const bool*>(PyArray_DATA(flags)), PyArray_DATA(source),
                         static_cast<size_t>(count), element, sourceCount != count);
    Py_END_ALLOW_THREADS
    return PyBool_FromLong(done);
}

PyMethodDef kMaskedCopyDef = {"_masked_copy", MaskedCopy, METH_VARARGS,
                              "_masked_copy(a, mask, values): putmask's common case; False when not done"};

// _fused_assign(a, mask, program, arrays, numbers, watched): the fused
// masked assignment (FusedAssign.h) of a program over arrays of a's type
// and numbers (floats for a float target, ints for an integer one), with
// `watched` the FE_* flags that keep a block unstored; the list of unstored
// (begin, end) ranges, or None when the case is not one for it (nothing
// written). The caller has checked that numpy gives the same bytes; this
// checks only what memory safety needs: every array contiguous, aligned, of
// a's type and size, and the target itself or disjoint from it.
PyObject* FusedAssign(PyObject*, PyObject* args) {
    PyObject *a = nullptr, *mask = nullptr, *arrays = nullptr, *numbers = nullptr;
    const char* program = nullptr;
    int watched = 0;
    if (!PyArg_ParseTuple(args, "OOsO!O!i:_fused_assign", &a, &mask, &program, &PyTuple_Type, &arrays,
                          &PyTuple_Type, &numbers, &watched))
        return nullptr;
    if (!PyArray_Check(a) || !PyArray_Check(mask)) Py_RETURN_NONE;
    auto* target = reinterpret_cast<PyArrayObject*>(a);
    auto* flags = reinterpret_cast<PyArrayObject*>(mask);
    const int carray = NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED;
    const npy_intp count = PyArray_SIZE(target);
    PyArray_Descr* type = PyArray_DESCR(target);
    if (!PyArray_CHKFLAGS(target, carray | NPY_ARRAY_WRITEABLE) || !PyArray_ISNBO(type->byteorder) ||
        PyArray_TYPE(flags) != NPY_BOOL || PyArray_SIZE(flags) != count || !PyArray_CHKFLAGS(flags, carray))
        Py_RETURN_NONE;
    FusedAssignment assignment;
    const bool real = PyTypeNum_ISFLOAT(type->type_num);
    if (real && type->elsize == 4)
        assignment.type = FusedType::Float32;
    else if (real && type->elsize == 8)
        assignment.type = FusedType::Float64;
    else if (!PyTypeNum_ISINTEGER(type->type_num))
        Py_RETURN_NONE;
    else if (type->elsize == 1)
        assignment.type = FusedType::Int8;
    else if (type->elsize == 2)
        assignment.type = FusedType::Int16;
    else if (type->elsize == 4)
        assignment.type = FusedType::Int32;
    else if (type->elsize == 8)
        assignment.type = FusedType::Int64;
    else
        Py_RETURN_NONE;
    const char* begin = PyArray_BYTES(target);
    const char* end = begin + PyArray_NBYTES(target);
    auto overlaps = [&](PyArrayObject* x) {
        const char* xb = PyArray_BYTES(x);
        return xb < end && begin < xb + PyArray_NBYTES(x);
    };
    if (overlaps(flags)) Py_RETURN_NONE;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(arrays); ++i) {
        PyObject* item = PyTuple_GET_ITEM(arrays, i);
        if (!PyArray_Check(item)) Py_RETURN_NONE;
        auto* array = reinterpret_cast<PyArrayObject*>(item);
        if (!PyArray_EquivTypes(PyArray_DESCR(array), type) || PyArray_SIZE(array) != count ||
            !PyArray_CHKFLAGS(array, carray) || (overlaps(array) && PyArray_BYTES(array) != begin))
            Py_RETURN_NONE;
        assignment.arrays.push_back(PyArray_DATA(array));
    }
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(numbers); ++i) {
        PyObject* item = PyTuple_GET_ITEM(numbers, i);
        FusedNumber number;
        if (real && PyFloat_CheckExact(item)) {
            number.real = PyFloat_AS_DOUBLE(item);
        } else if (!real && PyLong_CheckExact(item)) {
            // The low bits, as the element type wraps them.
            number.integer = PyLong_AsUnsignedLongLongMask(item);
            if (PyErr_Occurred()) return nullptr;
        } else {
            Py_RETURN_NONE;
        }
        assignment.numbers.push_back(number);
    }
    assignment.target = PyArray_DATA(target);
    assignment.mask = static_cast<const bool*>(PyArray_DATA(flags));
    assignment.count = static_cast<size_t>(count);
    assignment.program = program;
    assignment.watchedFlags = watched;
    std::vector<std::pair<size_t, size_t>> unstored;
    bool done = false;
    Py_BEGIN_ALLOW_THREADS
    done = AfxFusedAssign(assignment, unstored);
    Py_END_ALLOW_THREADS
    if (!done) Py_RETURN_NONE;
    Ref ranges(PyList_New(0));
    for (const auto& range : unstored) {
        Ref pair(ranges ? Py_BuildValue("(nn)", Py_ssize_t(range.first), Py_ssize_t(range.second)) : nullptr);
        if (!pair || PyList_Append(ranges.get(), pair.get()) != 0) return nullptr;
    }
    return ranges.release();
}

PyMethodDef kFusedAssignDef = {"_fused_assign", FusedAssign, METH_VARARGS,
                               "_fused_assign(a, mask, program, arrays, numbers, watched): unstored ranges, or None"};

// NumPy's memory for new arrays while calculator code runs: large blocks
// from the process's block cache (see BlockCache.h), the rest from malloc.
void* HandlerAllocate(void*, size_t bytes) { return CBlockCache::Process().Allocate(bytes); }
void* HandlerAllocateZeroed(void*, size_t count, size_t size) {
    return CBlockCache::Process().AllocateZeroed(count, size);
}
void* HandlerReallocate(void*, void* block, size_t bytes) { return CBlockCache::Process().Reallocate(block, bytes); }
void HandlerFree(void*, void* block, size_t) { CBlockCache::Process().Free(block); }

PyDataMem_Handler kArrayMemory = {
    "dovazodo_block_cache", 1, {nullptr, HandlerAllocate, HandlerAllocateZeroed, HandlerReallocate, HandlerFree}};

// Process-wide state: started once, never shut down.
struct Runtime {
    bool ready = false;
    std::string failure;
    PyObject* putmask = nullptr;  // the converting putmask above, kept for the process
    PyObject* chunked = nullptr;  // the chunked assignment (ChunkedPutmask.h), kept for the process
    PyObject* memory = nullptr;   // capsule of kArrayMemory, kept for the process
};

std::atomic<bool> g_started{false};

// SIGINT while Python code runs interrupts it: Python's own SIGINT handler
// (default_int_handler, KeyboardInterrupt) is registered inside Python,
// while the process keeps the host's disposition outside the runs.
bool g_interruptible = false;
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
    PyErr_SetInterruptEx(SIGINT);
}

// Registers KeyboardInterrupt as Python's SIGINT handler and gives the
// process its disposition back; the GIL is held. Python accepts this on the
// main thread only; elsewhere runs cannot be interrupted.
void RegisterInterrupt() {
    struct sigaction host;
    if (sigaction(SIGINT, nullptr, &host) != 0) return;
    Ref module(PyImport_ImportModule("_signal"));
    Ref handler(module ? PyObject_GetAttrString(module.get(), "default_int_handler") : nullptr);
    Ref done(handler ? PyObject_CallMethod(module.get(), "signal", "iO", SIGINT, handler.get()) : nullptr);
    g_interruptible = static_cast<bool>(done);
    PyErr_Clear();
    sigaction(SIGINT, &host, nullptr);
}

// SIGINT interrupts Python for the life of the scope.
class InterruptibleRun {
public:
    InterruptibleRun() : m_active(g_interruptible) {
        if (!m_active) return;
        g_interrupted = 0;
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        m_active = sigaction(SIGINT, &action, &m_host) == 0;
    }
    ~InterruptibleRun() {
        if (!m_active) return;
        sigaction(SIGINT, &m_host, nullptr);
        // A SIGINT that came as the code ended must not interrupt the next run.
        if (g_interrupted && PyErr_CheckSignals() < 0) PyErr_Clear();
    }
    InterruptibleRun(const InterruptibleRun&) = delete;
    InterruptibleRun& operator=(const InterruptibleRun&) = delete;

private:
    bool m_active;
    struct sigaction m_host = {};
};

// Extension modules such as NumPy's resolve the interpreter's symbols
// globally; make libpython global even when a host loaded us locally.
void PromoteInterpreterLibrary() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&Py_InitializeFromConfig), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
}

// Imports NumPy's C API and putmask; the GIL is held.
bool LoadNumpy(Runtime& runtime) {
    if (_import_array() < 0) {
        runtime.failure = "cannot load NumPy: " + TakeErrorText(nullptr);
        return false;
    }
    runtime.memory = PyCapsule_New(&kArrayMemory, "mem_handler", nullptr);
    Ref globals(PyDict_New());
    Ref maskedCopy(PyCFunction_NewEx(&kMaskedCopyDef, nullptr, nullptr));
    Ref fusedAssign(PyCFunction_NewEx(&kFusedAssignDef, nullptr, nullptr));
    // numpy's kinds of floating-point error as the flags the fused assignment watches.
    Ref flags(Py_BuildValue("{s:i,s:i,s:i,s:i}", "divide", FE_DIVBYZERO, "over", FE_OVERFLOW, "under",
                            FE_UNDERFLOW, "invalid", FE_INVALID));
    if (runtime.memory && globals && maskedCopy && fusedAssign && flags &&
        PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) == 0 &&
        PyDict_SetItemString(globals.get(), "_masked_copy", maskedCopy.get()) == 0 &&
        PyDict_SetItemString(globals.get(), "_fused_assign", fusedAssign.get()) == 0 &&
        PyDict_SetItemString(globals.get(), "_FLOATING_POINT_FLAGS", flags.get()) == 0 &&
        PyDict_SetItemString(globals.get(), "__name__", Ref(PyUnicode_FromString("dovazodo_putmask")).get()) == 0) {
        Ref done(PyRun_String(kPutmaskSource, Py_file_input, globals.get(), globals.get()));
        Ref chunked(done ? PyRun_String(kChunkedPutmaskSource, Py_file_input, globals.get(), globals.get()) : nullptr);
        if (chunked) {
            // Kept for the process, as the helpers' namespace is.
            runtime.putmask = PyDict_GetItemString(globals.get(), "putmask");
            runtime.chunked = PyDict_GetItemString(globals.get(), kChunkedFunction);
            g_chunkedCompile = PyDict_GetItemString(globals.get(), "_compile");
            if (runtime.chunked && g_chunkedCompile) {
                Py_XINCREF(runtime.putmask);
                Py_INCREF(runtime.chunked);
                Py_INCREF(g_chunkedCompile);
            } else {
                runtime.putmask = nullptr;
            }
        }
    }
    if (!runtime.putmask) {
        runtime.failure = "cannot load NumPy: " + TakeErrorText(nullptr);
        return false;
    }
    return true;
}

Runtime Start() {
    Runtime runtime;
    if (Py_IsInitialized()) {
        // The host runs Python itself: use its interpreter.
        Gil gil;
        runtime.ready = LoadNumpy(runtime);
        return runtime;
    }
    PromoteInterpreterLibrary();
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.install_signal_handlers = 0;  // signals belong to the host
    config.parse_argv = 0;
    PyStatus status = PyStatus_Ok();
#ifdef DOVAZODO_PYTHON_EXECUTABLE
    // Find the standard library of the interpreter we were built against,
    // not of whichever python3 comes first on PATH.
    struct stat info;
    if (stat(DOVAZODO_PYTHON_EXECUTABLE, &info) == 0)
        status = PyConfig_SetBytesString(&config, &config.program_name, DOVAZODO_PYTHON_EXECUTABLE);
#endif
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        runtime.failure = std::string("cannot start Python: ") + (status.err_msg ? status.err_msg : "unknown error");
        if (status.func) runtime.failure += std::string(" (") + status.func + ")";
        return runtime;
    }
    runtime.ready = LoadNumpy(runtime);
    if (runtime.ready) RegisterInterrupt();
    // From here on every use takes the GIL through PyGILState_Ensure.
    PyEval_SaveThread();
    return runtime;
}

Runtime& TheRuntime() {
    static std::once_flag once;
    static Runtime runtime;
    std::call_once(once, [] {
        runtime = Start();
        g_started = true;
    });
    return runtime;
}

const char* const kDefineFailed = AfxTrNoop("创建Python对象失败, 出错信息：%s");

const char* const kOwnerCapsule = "dovazodo.storage_owner";

void ReleaseOwner(PyObject* capsule) {
    delete static_cast<std::shared_ptr<const void>*>(PyCapsule_GetPointer(capsule, kOwnerCapsule));
}

// A name as a key of the namespace. Bytes that are no UTF-8 (a name from a
// file in another code page) are kept as surrogates: such a name cannot be
// written in Python source, but it does not stop the other names.
PyObject* Key(const CString& name) {
    return PyUnicode_DecodeUTF8(name.GetString(), name.GetLength(), "surrogateescape");
}

}  // namespace

struct EmbedPython::Session {
    PyObject* globals = nullptr;  // the session's namespace (strong)
    PyObject* target = nullptr;   // where names go: globals, or a dictionary it holds (borrowed)

    // Takes the reference to value.
    bool Set(const CString& name, PyObject* value) {
        Ref owned(value);
        Ref key(Key(name));
        if (!value || !key || PyDict_SetItem(target, key.get(), value) < 0) {
            ReportError(globals, AfxTr(kDefineFailed));
            return false;
        }
        return true;
    }

    // Borrowed; null when the name is not defined.
    PyObject* Get(const CString& name) {
        Ref key(Key(name));
        PyObject* item = key ? PyDict_GetItemWithError(target, key.get()) : nullptr;
        if (!item) PyErr_Clear();
        return item;
    }

    bool Array(const CString& name, void* data, int count, int type, bool writable,
               std::shared_ptr<const void> owner) {
        if (count < 0 || (!data && count > 0)) return false;
        Gil gil;
        npy_intp dims[1] = {count};
        PyObject* array = PyArray_SimpleNewFromData(1, dims, type, data);
        if (array && !writable) PyArray_CLEARFLAGS(reinterpret_cast<PyArrayObject*>(array), NPY_ARRAY_WRITEABLE);
        if (array && owner) {
            // The array's base holds the owner; views of the array hold the
            // array, so every view keeps the storage too.
            auto* held = new std::shared_ptr<const void>(std::move(owner));
            PyObject* capsule = PyCapsule_New(held, kOwnerCapsule, ReleaseOwner);
            if (!capsule) delete held;
            if (!capsule || PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), capsule) < 0) {
                Py_DECREF(array);
                array = nullptr;
            }
        }
        return Set(name, array);
    }

    bool Run(const CString& text) {
        Gil gil;
        InterruptibleRun interruptible;
        // The handler is a context variable: set for this run's thread state only.
        PyObject* hostMemory = PyDataMem_SetHandler(TheRuntime().memory);
        if (!hostMemory) PyErr_Clear();  // numpy's own memory serves as well
        PyObject* result = nullptr;
        // Source ends at a NUL byte, as for PyRun_String.
        const char* source = text.GetString();
        Ref name(PyUnicode_FromString("<string>"));
        Ref code(name ? CompileChunked(source, std::strlen(source), name.get(), globals) : nullptr);
        if (code)
            result = PyEval_EvalCode(code.get(), globals, globals);
        else if (!PyErr_Occurred())
            result = PyRun_StringFlags(source, Py_file_input, globals, globals, nullptr);
        const bool ok = result != nullptr;
        Py_XDECREF(result);
        if (hostMemory) {
            PyObject *type, *value, *traceback;
            PyErr_Fetch(&type, &value, &traceback);
            Ref restored(PyDataMem_SetHandler(hostMemory));
            if (!restored) PyErr_Clear();
            Py_DECREF(hostMemory);
            PyErr_Restore(type, value, traceback);
        }
        if (!ok) ReportError(globals);
        FlushStreams();
        return ok;
    }
};

EmbedPython::EmbedPython() {
    Runtime& runtime = TheRuntime();
    if (!runtime.ready) throw PyBad_Import(runtime.failure);
    auto session = std::make_unique<Session>();
    Gil gil;
    session->globals = PyDict_New();
    PyObject* name = PyUnicode_FromString("__main__");
    PyObject* execfile = PyCFunction_NewEx(&kExecfileDef, session->globals, nullptr);
    const bool ok = session->globals && name && execfile &&
                    PyDict_SetItemString(session->globals, "__builtins__", PyEval_GetBuiltins()) == 0 &&
                    PyDict_SetItemString(session->globals, "__name__", name) == 0 &&
                    PyDict_SetItemString(session->globals, "putmask", runtime.putmask) == 0 &&
                    PyDict_SetItemString(session->globals, kChunkedFunction, runtime.chunked) == 0 &&
                    PyDict_SetItemString(session->globals, "execfile", execfile) == 0;
    Py_XDECREF(name);
    Py_XDECREF(execfile);
    if (!ok) {
        std::string cause = "cannot create a Python namespace: " + TakeErrorText(nullptr);
        if (session->globals) PyDict_Clear(session->globals);
        Py_XDECREF(session->globals);
        throw PyBad_Import(cause);
    }
    session->target = session->globals;
    m_session = std::move(session);
}

EmbedPython::~EmbedPython() {
    Gil gil;
    // Clearing first breaks the cycles through functions defined in the
    // namespace (execfile's and the user's own hold it as their globals).
    PyDict_Clear(m_session->globals);
    Py_DECREF(m_session->globals);
}

bool EmbedPython::NewValue(const CString& name, int value) {
    Gil gil;
    return m_session->Set(name, PyLong_FromLong(value));
}

bool EmbedPython::IsStarted() { return g_started; }

void EmbedPython::FlushStandardStreams() {
    if (!g_started || !TheRuntime().ready) return;
    Gil gil;
    FlushStreams();
}

bool EmbedPython::NewArray(const CString& name, int* data, int count, std::shared_ptr<const void> owner) {
    return m_session->Array(name, data, count, NPY_INT32, true, std::move(owner));
}

bool EmbedPython::NewArray(const CString& name, float* data, int count, std::shared_ptr<const void> owner) {
    return m_session->Array(name, data, count, NPY_FLOAT32, true, std::move(owner));
}

bool EmbedPython::NewArray(const CString& name, bool* data, int count, std::shared_ptr<const void> owner) {
    return m_session->Array(name, data, count, NPY_BOOL, true, std::move(owner));
}

bool EmbedPython::NewArray(const CString& name, const int* data, int count, std::shared_ptr<const void> owner) {
    return m_session->Array(name, const_cast<int*>(data), count, NPY_INT32, false, std::move(owner));
}

bool EmbedPython::NewArray(const CString& name, const float* data, int count, std::shared_ptr<const void> owner) {
    return m_session->Array(name, const_cast<float*>(data), count, NPY_FLOAT32, false, std::move(owner));
}

bool EmbedPython::NewArray(const CString& name, const bool* data, int count, std::shared_ptr<const void> owner) {
    return m_session->Array(name, const_cast<bool*>(data), count, NPY_BOOL, false, std::move(owner));
}

bool EmbedPython::CombineArray(const CStringArray& names, const CString& name) {
    Gil gil;
    PyObject* list = PyList_New(names.GetSize());
    if (!list) return m_session->Set(name, nullptr);
    for (int i = 0; i < names.GetSize(); ++i) {
        PyObject* item = m_session->Get(names[i]);
        if (!item) {
            Py_DECREF(list);
            return false;
        }
        Py_INCREF(item);
        PyList_SET_ITEM(list, i, item);
    }
    return m_session->Set(name, list);
}

bool EmbedPython::EnterDict(const CString& dict, const CString& key) {
    Gil gil;
    Session& session = *m_session;
    session.target = session.globals;
    PyObject* outer = session.Get(dict);
    if (!outer || !PyDict_Check(outer)) {
        if (!session.Set(dict, PyDict_New())) return false;
        outer = session.Get(dict);
    }
    Ref inner(PyDict_New());
    Ref name(Key(key));
    if (!outer || !inner || !name || PyDict_SetItem(outer, name.get(), inner.get()) < 0) {
        ReportError(session.globals, AfxTr(kDefineFailed));
        return false;
    }
    session.target = inner.get();  // held by `outer`
    return true;
}

void EmbedPython::LeaveDict() { m_session->target = m_session->globals; }

bool EmbedPython::RunString(const CString& text) { return m_session->Run(text); }

bool EmbedPython::RunSimpleString(const CString& text) { return m_session->Run(text); }

CString EmbedPython::BytesLiteral(const CString& bytes) {
    std::string literal = "b\"";
    for (unsigned char c : bytes.str()) {
        if (c == '\\' || c == '"') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            literal += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            literal += escaped;
        }
    }
    literal += '"';
    return CString(literal);
}
