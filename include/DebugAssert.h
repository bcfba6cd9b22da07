// Assertions guard programming errors only. A failed assertion formats
// "<file> : Line <n> :: ASSERT(<condition>) Failured!", writes it with MyTrace,
// shows it through the host's message-box hook and ends the process.
#pragma once

#include "afxstr.h"

using MessageBoxHook = void (*)(const CString& text);

// The host decides how a message box is shown; without a hook the text goes
// to stderr.
void AfxSetMessageBoxHook(MessageBoxHook hook);
[[noreturn]] void AfxAssertFailed(const char* file, int line, const char* condition);

#define ASSERT(condition)                                               \
    do {                                                                \
        if (!(condition)) AfxAssertFailed(__FILE__, __LINE__, #condition); \
    } while (0)
