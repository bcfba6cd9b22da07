/*
 * Applies a list of settings to one model display: its property manager, IJK box, threshold
 * switch, hidden local grids and time animation. OnExecute finds the named object's two
 * interfaces, puts them in a Display and passes it to ApplyPairs with the property list and the
 * table kPairs. Each rule in that table ties a pair name to the code that carries out the setting,
 * so a new setting is added as a new rule there.
 */
#include "ktCommandModelGroupObjSet.h"

#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandModelGroupObjSet)

namespace {

// What the rules' lambdas work on. OnExecute makes one per run on its stack; the pointers are
// borrowed and nothing here deletes them. The command and the logger are there for the error text
// of TooShort.
struct Display {
    const ktCommand* command;
    AUptr<CLoger> loger;
    IModelGroupObj* group;
    ITimeAnimate* animate;
};

// A box or date array shorter than its record: the pair is not applied and
// the command stops there.
bool TooShort(const Display& display, const ktPropPair& pair) {
    LogError(display.loger, FormatString(AfxTr("命令%s的参数 %s 元素个数不足"), display.command->GetClassName().GetString(),
                                         pair.GetName().GetString()));
    // Constantly false, so a rule can log and refuse its pair with one return statement.
    return false;
}

// The same ID name is repeated in the ktStateAt calls below; rename it in all of them together.
const ktPairDecl kIDs[] = {{"ModelGroupObjID", ktScalar(ktPairType::Text), "the model display"}};

using P = ktPairs<Display>;
// Integer and Boolean rules get a decoded value and return nothing. Custom rules decode the pair
// themselves and return a bool, where false means the pair was refused. An Action rule gets no
// value at all.
const P::Rule kPairs[] = {
    P::Integer("ActivePropertyManagerIndex", [](Display& d, int index) { d.group->SetActivePropertyManagerIndex(index); },
               "the property manager (and its well manager) shown; the animation keeps its date"),
    ktReadsBack(ktStateAt("ModelGroupObjID", "/settings/extentsEnabled"),
                P::Boolean("EnableExtents", [](Display& d, bool on) { d.group->EnableExtents(on); },
                           "cut the display to the IJK box")),
    ktReadsBack(ktStateAt("ModelGroupObjID", "/settings/threshold/enabled"),
                P::Boolean("EnableThreshold",
                           [](Display& d, bool on) {
                               // The threshold switch is not part of IModelGroupObj; it belongs to
                               // a further interface that the group is asked for by name.
                               IThreshold* threshold = dynamic_cast<IThreshold*>(d.group->GetInterface("IThreshold"));
                               ASSERT(threshold);
                               threshold->EnableThreshold(on);
                           },
                           "thresholding as a whole")),
    ktReadsBack(ktStateAt("ModelGroupObjID", "/settings/ijkExtents", ktReadBack::BoxOrGrid),
                P::Custom("IJKExtents", ktArrayOf(ktPairType::Integer, 6, true),
                          [](Display& d, const ktPropPair& pair) {
                              CArray<int> v;
                              pair.GetValue(v);
                              // Must come before the indexing below, which reads up to v[5].
                              // Elements after the sixth are ignored.
                              if (v.GetSize() < 6) return TooShort(d, pair);
                              IJKExtents extents;
                              extents.iFrom = v[0];
                              extents.jFrom = v[2];
                              extents.kFrom = v[4];
                              extents.iTo = v[1];
                              extents.jTo = v[3];
                              extents.kTo = v[5];
                              d.group->SetIJKExtents(extents);
                              return true;
                          },
                          "the box: I from, I to, J from, J to, K from, K to (0-based); fewer stop the command")),
    P::Custom("HiddenLocalGrids", ktArrayOf(ktPairType::Text),
              [](Display& d, const ktPropPair& pair) {
                  CArray<CString> names;
                  pair.GetValue(names);
                  std::vector<CString> hidden;
                  // Empty names are left out, so a list holding only an empty text acts like {}
                  // and hides nothing.
                  for (int n = 0; n < names.GetSize(); ++n)
                      if (!names[n].IsEmpty()) hidden.push_back(names[n]);
                  d.group->SetHiddenLocalGrids(hidden);
                  return true;
              },
              "the local grids (by name) not drawn in place of the cells they refine; {} shows every one"),
    ktReadsBack(ktStateAt("ModelGroupObjID", "/settings/timeAnimation/activeTime", ktReadBack::Date),
                P::Custom("ActiveTime", ktArrayOf(ktPairType::Integer, 3, true),
                          [](Display& d, const ktPropPair& pair) {
                              CArray<int> v;
                              pair.GetValue(v);
                              // Guards v[2] below; with only a year and a month the active time is
                              // not set.
                              if (v.GetSize() < 3) return TooShort(d, pair);
                              // {2015, 6, 30} asks for 30 June 2015.
                              d.animate->SetActiveTime(ktTime(v[0], v[1], v[2]));
                              return true;
                          },
                          "year, month, day: the recurrent step of that date or the latest before; fewer stop the "
                          "command")),
    P::Boolean("ReverseOn", [](Display& d, bool on) { d.animate->SetReverseOn(on); }, "the animation runs backwards"),
    P::Boolean("CycleOn", [](Display& d, bool on) { d.animate->SetCycleOn(on); }, "stepping past the end wraps around"),
    P::Integer("Delay", [](Display& d, int delay) { d.animate->SetDelay(delay); },
               "milliseconds between animation frames"),
    // Accepted and decoded; no animation setting follows it.
    P::Boolean("TimeLoopOn", [](Display&, bool) {}, "read; no setting follows it"),
    P::Boolean("StepInto", [](Display& d, bool forward) { d.animate->StepInto(forward); },
               "one step: true in the animation's direction, anything else against it"),
    P::Action("GotoStart", [](Display& d) { d.animate->GotoStart(); }, "the first recurrent step"),
    P::Action("GotoEnd", [](Display& d) { d.animate->GotoEnd(); }, "the last recurrent step"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandModelGroupObjSet, Specs(kIDs), Specs(kPairs))

bool ktCommandModelGroupObjSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger();
    CString objectName;
    if (!ReadIDs(this, loger, kIDs, {{"ModelGroupObjID", objectName}})) return false;

    // Both interfaces are required, whatever the list holds.
    Display display{this, loger, FindObjectInterface<IModelGroupObj>(viewer, objectName, "IModelGroupObj"),
                    FindObjectInterface<ITimeAnimate>(viewer, objectName, "ITimeAnimate")};
    // Checked before the first pair is applied, so a display that lacks either interface is left
    // unchanged. Both cases are logged as the object not being found, even if only one interface
    // is absent.
    if (!display.group || !display.animate) {
        LogObjectNotFound(loger, objectName);
        return false;
    }
    // The result of the pairs is the result of the command. The table's lambdas get display by
    // reference, so it has to outlive this call, as a local variable does.
    return ApplyPairs(m_Param.propList, display, kPairs);
}
