/*
 * Sends trace text and failed assertions to replaceable process-wide hooks, or to stderr while
 * those are null; a failed assertion is traced, then shown, then aborts the process.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DebugAssert.h"
#include "Loger.h"

namespace {
TraceSink g_traceSink = nullptr;
MessageBoxHook g_messageBoxHook = nullptr;
}  // namespace

void AfxSetTraceSink(TraceSink sink) { g_traceSink = sink; }

void MyTrace(const CString& text) {
    if (g_traceSink) {
        g_traceSink(text);
        return;
    }
    std::fprintf(stderr, "trace: %s\n", text.GetString());
}

void AfxSetMessageBoxHook(MessageBoxHook hook) { g_messageBoxHook = hook; }

void AfxAssertFailed(const char* file, int line, const char* condition) {
    // Keeps what follows the last '/', so "src/a.cpp" is reported as "a.cpp".
    const char* slash = std::strrchr(file, '/');
    CString message;
    message.Format("%s : Line %d :: ASSERT(%s) Failured!", slash ? slash + 1 : file, line, condition);
    MyTrace(message);
    if (g_messageBoxHook)
        g_messageBoxHook(message);
    else
        std::fprintf(stderr, "%s\n", message.GetString());
    // Reached once the hook returns; abort runs no destructors or atexit handlers.
    std::abort();
}
