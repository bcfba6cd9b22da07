// The embedded Python interpreter of the property calculator.
//
// The interpreter (with NumPy) is started once per process, on first use,
// and is never shut down: NumPy cannot be loaded twice into one process nor
// into sub-interpreters. An EmbedPython object is one session: a namespace
// of its own that holds `putmask` (numpy's, converting the values to the
// target's type), an `execfile` that runs a file in
// the session's namespace, and the names the caller defines. Arrays defined
// here share the caller's storage (nothing is copied); an array given the
// owner of its storage keeps it alive for as long as Python holds the array,
// otherwise the storage must outlive every use of the session. Python errors are reported as errors
// through the host's default logger, with their type, message and line.
//
// Python's headers stay private to this module.
#pragma once

#include <memory>
#include <stdexcept>

#include "afxstr.h"

class EmbedPython {
public:
    // Python or NumPy could not be loaded; what() tells why.
    class PyBad_Import : public std::runtime_error {
    public:
        explicit PyBad_Import(const std::string& cause) : std::runtime_error(cause) {}
    };

    // Starts the interpreter when this is the first session of the process.
    EmbedPython();
    EmbedPython(const EmbedPython&) = delete;
    EmbedPython& operator=(const EmbedPython&) = delete;
    virtual ~EmbedPython();

    // True once the interpreter of this process has been started (by the
    // first session); nothing starts it before.
    static bool IsStarted();
    // Writes out what Python holds in the buffers of sys.stdout and
    // sys.stderr (every run ends with this too), for a caller about to move
    // the process's standard output; nothing when Python has not started.
    static void FlushStandardStreams();

    bool NewValue(const CString& name, int value);
    // One-dimensional arrays over `count` elements at `data`, writable in
    // place (int32, float32, bool). The const overloads make read-only arrays.
    // With an `owner`, the array holds it for as long as Python holds the
    // array, so that an array a script keeps (in a module, in builtins)
    // keeps its storage alive after the caller has let go of it.
    bool NewArray(const CString& name, int* data, int count, std::shared_ptr<const void> owner = nullptr);
    bool NewArray(const CString& name, float* data, int count, std::shared_ptr<const void> owner = nullptr);
    bool NewArray(const CString& name, bool* data, int count, std::shared_ptr<const void> owner = nullptr);
    bool NewArray(const CString& name, const int* data, int count, std::shared_ptr<const void> owner = nullptr);
    bool NewArray(const CString& name, const float* data, int count, std::shared_ptr<const void> owner = nullptr);
    bool NewArray(const CString& name, const bool* data, int count, std::shared_ptr<const void> owner = nullptr);
    // A list of that name whose items are the named objects themselves.
    bool CombineArray(const CStringArray& names, const CString& name);

    // Until LeaveDict, the names defined (and those CombineArray looks up)
    // are the items of a new dictionary, kept as dict[key] in the namespace's
    // dictionary `dict` (made when missing), instead of names of the
    // namespace itself; one of that key is replaced.
    bool EnterDict(const CString& dict, const CString& key);
    void LeaveDict();

    // Run Python source (several statements) or one statement in the
    // session's namespace; false when Python raises an error. SIGINT during
    // a run interrupts the code (KeyboardInterrupt, reported like any
    // error); at other times SIGINT keeps the host's disposition.
    bool RunString(const CString& text);
    bool RunSimpleString(const CString& text);

    // A Python bytes literal that denotes exactly the given bytes (a path of
    // any content), for building statements such as execfile(b"...").
    static CString BytesLiteral(const CString& bytes);

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};
