#include "ktCommandSelectProperty.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "EngineInterfaces.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandSelectProperty)

namespace {

const ktPairDecl kIDs[] = {{"ModelGroupObjID", ktScalar(ktPairType::Text), "the model display"}};

// One value at a time, in the list's order; whether the model has such a
// property is the engine's concern.
using P = ktPairs<IActiveProp>;
const P::Rule kPairs[] = {
    P::Text("ActivePropName", &IActiveProp::SetActivePropName, "name of the property the display is coloured by"),
    P::Text("ActivePropType", &IActiveProp::SetActivePropType, "its type"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandSelectProperty, Specs(kIDs), Specs(kPairs))

namespace {

int EditDistance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The property name of the manager closest to `name`: the same but for
// case first, then the fewest edits; empty when the manager has none.
CString ClosestPropertyName(const ktPropertyManager& manager, const CString& name, bool& exists) {
    exists = false;
    CString best;
    int bestScore = 0;
    for (int c = 0; c < manager.GetPropertyCollectionCount(); ++c) {
        AUptr<ktPropertyCollection> collection = manager.GetPropertyCollectionAt(c);
        for (int p = 0; p < collection->GetPropertyCount(); ++p) {
            const CString candidate = collection->GetPropertyAt(p)->GetName();
            if (candidate == name) exists = true;
            const int score = Upper(candidate.str()) == Upper(name.str())
                                  ? 0
                                  : 1 + EditDistance(Upper(candidate.str()), Upper(name.str()));
            if (best.IsEmpty() || score < bestScore) best = candidate, bestScore = score;
        }
    }
    return best;
}

}  // namespace

bool ktCommandSelectProperty::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    if (!ApplyToTarget(this, viewer, loger, kIDs, "IActiveProp", m_Param.propList, kPairs)) return false;
    // A name that the model does not have still becomes the active name, as
    // the command has always done; it is said, with the nearest name there.
    const AUptr<ktPropPair> id = m_Param.idList.GetPair(kIDs[0].name, false);
    if (!id || !m_Param.propList.GetPair("ActivePropName", false)) return true;
    IActiveProp* active = FindObjectInterface<IActiveProp>(viewer, id->GetValue(), "IActiveProp");
    IModelGroupObj* display = FindObjectInterface<IModelGroupObj>(viewer, id->GetValue(), "IModelGroupObj");
    if (!active) return true;
    const CString name = active->GetActivePropName();
    AUptr<ktPropertyManager> manager = display ? display->GetActivePropertyManager() : AUptr<ktPropertyManager>();
    if (!manager) return true;
    bool exists = false;
    const CString closest = ClosestPropertyName(*manager, name, exists);
    if (exists) return true;
    loger->Message(closest.IsEmpty()
                       ? FormatString(AfxTr("模型中没有名为 \"%s\" 的属性"), name.GetString())
                       : FormatString(AfxTr("模型中没有名为 \"%s\" 的属性；最接近的属性名是 \"%s\""), name.GetString(),
                                      closest.GetString()),
                   CLoger::Warning);
    return true;
}
