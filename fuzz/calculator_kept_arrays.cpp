// The calculator over models that come and go while Python keeps their
// arrays: each input byte is one step (show a model, run a script that keeps
// arrays in builtins, read or write every kept array, remove a model, forget
// the kept arrays). Kept arrays hold their storage, so that reading and
// writing them after their model is gone must stay inside live memory; the
// sanitizers check every access.
#include <sanitizer/lsan_interface.h>

#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "ModelFixture.h"
#include "TestHost.h"
#include "ktcommand.h"

namespace {

const char* const kKeep =
    "import builtins\n"
    "builtins.kt_kept = getattr(builtins, 'kt_kept', [])\n"
    "builtins.kt_kept += [PORO_I, SATNUM_I, SWAT_R, kt_bSCResult[0], kt_nNatural2GBDESCIndex]";
const char* const kRead =
    "import builtins\n"
    "for a in getattr(builtins, 'kt_kept', []):\n"
    "    for b in (a if isinstance(a, list) else [a]):\n"
    "        b.sum()";
const char* const kWrite =
    "import builtins\n"
    "for a in getattr(builtins, 'kt_kept', []):\n"
    "    for b in (a if isinstance(a, list) else [a]):\n"
    "        if b.flags.writeable: b[:] = 7";
const char* const kForget = "import builtins\nbuiltins.kt_kept = []";

struct Scene {
    ktModelManager store;
    TestHost host{{"View1"}, &store};
};

Scene& TheScene() {
    static Scene* scene = new Scene;  // lives for the process, like the interpreter
    return *scene;
}

bool Run(const char* className, ktProp id, ktProp prop = ktProp()) {
    AUptr<ktCommand> command = MakeCommand(className, id, prop);
    return command && command->Execute(false);
}

bool Calc(const CString& model, const char* text) {
    ktProp id = Pairs({{"ViewerID", "View1"}, {"SCResultType", "0"}});
    id.AddPair("ModelGroupObjID", model);
    ktProp prop;
    prop.AddPair("PythonExpression", CString(text));
    return Run("ktCommandPropertyEdit", id, prop);
}

bool Shown(const CString& model) { return !TheScene().store.Find(model).IsEmpty(); }

void Remove(const CString& model) {
    ktProp id;
    id.AddPair("ModelID", model);
    FUZZ_CHECK(Run("ktCommandRemoveModel", id));
}

}  // namespace

// The interpreter is started once for the process and never finalised, and
// NumPy and the modules the scripts use are imported on first use: done here,
// before the first input, with the leak check told to ignore what this
// thread allocates meanwhile (the interpreter's state and its imports live
// to the end by design, and part of it is held where the check cannot look),
// so that only what an input itself leaves behind is reported. Python
// allocates with malloc, so that the check sees into every object an input
// makes (its own arenas are mapped memory that the check does not scan).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("PYTHONMALLOC", "malloc", 1);
    __lsan_disable();
    Scene& scene = TheScene();
    AddBoxModel(scene.store, "M0", BoxModelOptions{1, 2, 2, 2, {}});
    FUZZ_CHECK(Run("ktCommandAddModelToView", Pairs({{"ViewerID", "View1"}, {"ModelID", "M0"}, {"ModelGroupObjID", "M0"}})));
    for (const char* text : {kKeep, kRead, kWrite, kForget}) FUZZ_CHECK(Calc("M0", text));
    Remove("M0");
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene& scene = TheScene();
    for (size_t i = 0; i < size && i < 64; ++i) {
        const int step = data[i] % 6;
        const CString model = (data[i] >> 3) % 2 ? "M1" : "M0";
        switch (step) {
            case 0: {  // show a model of a size from the byte, replacing one of that ID
                if (Shown(model)) Remove(model);
                const BoxModelOptions options{1 + (data[i] >> 4) % 8, 2, 2, 2, {}};
                AddBoxModel(scene.store, model, options);
                ktProp id = Pairs({{"ViewerID", "View1"}});
                id.AddPair("ModelID", model);
                id.AddPair("ModelGroupObjID", model);
                FUZZ_CHECK(Run("ktCommandAddModelToView", id));
                break;
            }
            case 1:
                if (Shown(model)) FUZZ_CHECK(Calc(model, kKeep));
                break;
            case 2:
            case 3: {
                if (!Shown(model)) break;
                FUZZ_CHECK(Calc(model, step == 2 ? kRead : kWrite));
                break;
            }
            case 4:
                if (Shown(model)) Remove(model);
                break;
            case 5:
                if (Shown(model)) FUZZ_CHECK(Calc(model, kForget));
                break;
        }
    }
    // Forgetting the kept arrays at the end of every input releases their
    // storage: LeakSanitizer does not see references held in Python's own
    // arenas, and inputs must not depend on each other.
    if (!Shown("M0")) {
        AddBoxModel(scene.store, "M0", BoxModelOptions{1, 1, 1, 0, {}});
        ktProp id = Pairs({{"ViewerID", "View1"}, {"ModelID", "M0"}, {"ModelGroupObjID", "M0"}});
        FUZZ_CHECK(Run("ktCommandAddModelToView", id));
    }
    FUZZ_CHECK(Calc("M0", "import builtins, gc\nbuiltins.kt_kept = []\ngc.collect()"));
    for (const char* model : {"M0", "M1"})
        if (Shown(model)) Remove(model);
    return 0;
}
