// Logging, progress reporting and trace of the host's utility module.
#pragma once

#include "AUptr.h"
#include "Messages.h"
#include "afxstr.h"

class IViewer;

class CLoger {
public:
    enum MsgType { Infomation = 0, Question = 1, Warning = 2, Error = 3 };

    virtual ~CLoger() = default;
    int Message(const CString& text, MsgType type);

protected:
    virtual int OnInfomation(const CString& text) = 0;
    virtual int OnQuestion(const CString& text) = 0;
    virtual int OnWarning(const CString& text) = 0;
    virtual int OnError(const CString& text) = 0;
};

class CProgresser {
public:
    virtual ~CProgresser() = default;
    virtual void BeginReport(const CString& text) = 0;
    virtual void Reporting(const CString& text, int percent) = 0;
    virtual void EndReport(const CString& text) = 0;
};

// The host's default logger and progress reporter; never empty once the host
// has set them (a silent pair is installed until then).
AUptr<CLoger> AfxGetLoger();
AUptr<CProgresser> AfxGetProgresser();
void AfxSetDefaultLoger(AUptr<CLoger> loger);
void AfxSetDefaultProgresser(AUptr<CProgresser> progresser);

// Per-viewer services; a viewer without its own falls back to the default.
AUptr<CLoger> AfxGetLoger(IViewer* viewer);
AUptr<CLoger> AfxSetLoger(IViewer* viewer, AUptr<CLoger> loger);
AUptr<CProgresser> AfxGetProgresser(IViewer* viewer);
AUptr<CProgresser> AfxSetProgresser(IViewer* viewer, AUptr<CProgresser> progresser);

// Diagnostic trace line (stderr unless the host installs a sink).
using TraceSink = void (*)(const CString& text);
void AfxSetTraceSink(TraceSink sink);
void MyTrace(const CString& text);
