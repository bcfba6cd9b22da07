/*
 * Keeps the process-wide loggers and progress reporters, one default of each plus overrides keyed
 * by viewer, and passes a message to the handler for its type. A lookup by viewer falls back to
 * the default when there is no usable entry. The defaults start as silent objects, so a caller
 * gets a working one before the host installs its own. The getters and setters share their state
 * through one function-local static.
 */
#include "Loger.h"

#include <map>

namespace {

class SilentLoger : public CLoger {
protected:
    int OnInfomation(const CString&) override { return 0; }
    int OnQuestion(const CString&) override { return 0; }
    int OnWarning(const CString&) override { return 0; }
    int OnError(const CString&) override { return 0; }
};

class SilentProgresser : public CProgresser {
public:
    void BeginReport(const CString&) override {}
    void Reporting(const CString&, int) override {}
    void EndReport(const CString&) override {}
};

struct HostServices {
    AUptr<CLoger> defaultLoger{new SilentLoger};
    AUptr<CProgresser> defaultProgresser{new SilentProgresser};
    std::map<IViewer*, AUptr<CLoger>> viewerLogers;
    std::map<IViewer*, AUptr<CProgresser>> viewerProgressers;
};

HostServices& Services() {
    // Built on the first call, so code running during static initialisation elsewhere already
    // finds the defaults in place.
    static HostServices services;
    return services;
}

}  // namespace

int CLoger::Message(const CString& text, MsgType type) {
    switch (type) {
        case Infomation: return OnInfomation(text);
        case Question: return OnQuestion(text);
        case Warning: return OnWarning(text);
        case Error: return OnError(text);
    }
    // Reached only by a value outside the four cases, which is then reported as an error.
    return OnError(text);
}

AUptr<CLoger> AfxGetLoger() { return Services().defaultLoger; }
AUptr<CProgresser> AfxGetProgresser() { return Services().defaultProgresser; }

void AfxSetDefaultLoger(AUptr<CLoger> loger) {
    // Null puts a silent logger back, so the default is not left empty.
    Services().defaultLoger = loger ? loger : AUptr<CLoger>(new SilentLoger);
}

void AfxSetDefaultProgresser(AUptr<CProgresser> progresser) {
    Services().defaultProgresser = progresser ? progresser : AUptr<CProgresser>(new SilentProgresser);
}

AUptr<CLoger> AfxGetLoger(IViewer* viewer) {
    auto& map = Services().viewerLogers;
    auto it = map.find(viewer);
    if (it != map.end() && it->second) return it->second;
    return AfxGetLoger();
}

AUptr<CLoger> AfxSetLoger(IViewer* viewer, AUptr<CLoger> loger) {
    auto& map = Services().viewerLogers;
    AUptr<CLoger> previous;
    auto it = map.find(viewer);
    if (it != map.end()) previous = it->second;
    // A null handle is stored, not erased; the getter treats it like a missing entry.
    map[viewer] = loger;
    return previous;
}

AUptr<CProgresser> AfxGetProgresser(IViewer* viewer) {
    auto& map = Services().viewerProgressers;
    auto it = map.find(viewer);
    if (it != map.end() && it->second) return it->second;
    return AfxGetProgresser();
}

AUptr<CProgresser> AfxSetProgresser(IViewer* viewer, AUptr<CProgresser> progresser) {
    auto& map = Services().viewerProgressers;
    AUptr<CProgresser> previous;
    auto it = map.find(viewer);
    if (it != map.end()) previous = it->second;
    map[viewer] = progresser;
    return previous;
}
