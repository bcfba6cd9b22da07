/*
 * Edits the threshold that a model display holds for one property. OnExecute reads the display,
 * property name and property type, finds the display's IThreshold interface and runs the property
 * list over the three as one Threshold value. Every rule forwards to the engine with the same name
 * and type, so one command can reach only one property's threshold.
 */
#include "ktCommandThresholdSet.h"

#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandThresholdSet)

namespace {

// The threshold of one property of a display.
struct Threshold {
    // Belongs to the display as a whole, not to one property; name and type travel with it because
    // each engine call needs them to pick the threshold.
    IThreshold* threshold;
    CString name;
    CString type;
};

const ktPairDecl kIDs[] = {
    {"ModelGroupObjID", ktScalar(ktPairType::Text), "the model display"},
    {"PropertyName", ktScalar(ktPairType::Text), "the property"},
    {"PropertyType", ktScalar(ktPairType::Text), "its type"},
};

// The engine's answers (no threshold of that name and type) are its own;
// the command reports nothing about them.
using P = ktPairs<Threshold>;
// Add and remove are actions and take no value, while the other pairs carry one. ktReadsBack names
// the place in the threshold state where each of those values can be found again.
const P::Rule kPairs[] = {
    P::Action("AddThreshold", [](Threshold& t) { t.threshold->AddThreshold(t.name, t.type); },
              "adds a threshold for the property (nothing when it exists)"),
    P::Action("RemoveThreshold", [](Threshold& t) { t.threshold->RemoveThreshold(t.name, t.type); }, "removes it"),
    ktReadsBack(ktStateAt("threshold", "/enabled"),
                P::Boolean("EnableThreshold",
                           [](Threshold& t, bool on) { t.threshold->EnablePropertyThreshold(t.name, t.type, on); },
                           "the threshold on or off")),
    ktReadsBack(ktStateAt("threshold", "/exclusive"),
                P::Boolean("ExclusiveThreshold",
                           [](Threshold& t, bool on) { t.threshold->SetThresholdExclusive(t.name, t.type, on); },
                           "cells pass when their value lies outside the range")),
    ktReadsBack(ktStateAt("threshold", "/range"),
                P::Fixed<float>("SetThreshold", 2,
                                [](Threshold& t, const CArray<float>& r) {
                                    // The two indexes rely on the count of 2 given to P::Fixed.
                                    // The bounds are not sorted, so 5 and 2 are passed on as 5 and
                                    // 2.
                                    t.threshold->SetThresholdRange(t.name, t.type, r[0], r[1]);
                                },
                                "the range, stored as given")),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandThresholdSet, Specs(kIDs), Specs(kPairs))

bool ktCommandThresholdSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger();
    CString objectName;
    Threshold target{nullptr, CString(), CString()};
    if (!ReadIDs(this, loger, kIDs,
                 {{"ModelGroupObjID", objectName}, {"PropertyName", target.name}, {"PropertyType", target.type}}))
        return false;
    target.threshold = FindObjectInterface<IThreshold>(viewer, objectName, "IThreshold", loger);
    if (!target.threshold) return false;
    return ApplyPairs(m_Param.propList, target, kPairs);
}
