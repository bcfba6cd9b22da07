/*
 * Adds to a model's property manager a property holding A minus B for the time steps where both
 * models have the source property at the same date. ExecuteCmd finds both managers, checks that
 * the grids agree, and pairs the steps by date; Difference then wraps each pair in a property that
 * carries the function computing its values, with ValueAt reading integer or float data alike.
 * Subtraction goes value by value at the same index, which is why the grid check comes before the
 * pairing.
 */
#include "ktCommandCreateDifferenceProperty.h"

#include <cmath>
#include <new>

#include "LargeArray.h"
#include "ktCommandFamilies.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandCreateDifferenceProperty)

namespace {

struct DifferenceSettings {
    CString name;
};
using P = ktPairs<DifferenceSettings>;

const ktPairDecl kIDs[] = {
    kModelIDSpec,
    {"PropManangerID", ktScalar(ktPairType::Text), "the model's property manager that gets the difference"},
    {"OtherModelID", ktScalar(ktPairType::Text), "the model whose values are subtracted"},
    {"OtherPropManangerID", ktScalar(ktPairType::Text), "that model's property manager"},
    {"PropertyName", ktScalar(ktPairType::Text), "the recurrent property of both"},
};

const P::Rule kPairs[] = {
    P::Text("DifferenceName", [](DifferenceSettings& s, const CString& name) { s.name = name; },
            "name of the new property (default: PropertyName followed by \"_DIFF\")"),
};

// Whatever is not IntType is read as float. Integers are converted before the subtraction, so
// beyond 2^24 neighbouring values can merge: 16777217 becomes 16777216.
float ValueAt(const ktProperty& property, const AUptrArray<char>& data, int p) {
    return property.GetDataType() == ktProperty::IntType ? static_cast<float>(data.as<int>()[p]) : data.as<float>()[p];
}

// A - B, made when first shown: a difference of many steps holds nothing
// until a step's values are asked for.
AUptr<ktProperty> Difference(const CString& name, AUptr<ktProperty> a, AUptr<ktProperty> b, int timeStep) {
    const int count = a->GetDataCount();
    return AUptr<ktProperty>(new ktProperty(
        name, a->GetUnit(),
        [a, b, count]() {
            // At least one element is allocated, so an empty property asks for 4 bytes instead of
            // 0.
            AUptrArray<char> out = AfxNewLargeArray(static_cast<size_t>(std::max(count, 1)) * sizeof(float));
            if (!out) throw std::bad_alloc();
            // The function captured a and b by value, so it can still ask them for their data
            // after the command has returned.
            const AUptrArray<char> da = a->GetData(), db = b->GetData();
            float* to = out.as<float>();
            for (int p = 0; p < count; ++p) to[p] = ValueAt(*a, da, p) - ValueAt(*b, db, p);
            return out;
        },
        count, ktProperty::FloatType, timeStep));
}

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandCreateDifferenceProperty, Specs(kIDs), Specs(kPairs))

bool ktCommandCreateDifferenceProperty::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString modelID, managerID, otherModelID, otherManagerID, propertyName;
    if (!ReadIDs(this, loger, kIDs,
                 {{"ModelID", modelID},
                  {"PropManangerID", managerID},
                  {"OtherModelID", otherModelID},
                  {"OtherPropManangerID", otherManagerID},
                  {"PropertyName", propertyName}}))
        return false;
    DifferenceSettings settings;
    // The default has to be in place before the pairs are applied, so that DifferenceName can
    // override it: PRES becomes PRES_DIFF when the pair is absent.
    settings.name = propertyName + "_DIFF";
    if (!ApplyPairs(m_Param.propList, settings, kPairs)) return false;

    AUptr<ktModel> model, other;
    AUptr<ktPropertyManager> manager = FindStorePropertyManager(this, modelID, managerID, loger, model);
    if (!manager) return false;
    AUptr<ktPropertyManager> otherManager = FindStorePropertyManager(this, otherModelID, otherManagerID, loger, other);
    if (!otherManager) return false;
    const CString failed = FormatString(AfxTr("创建差值属性 %s 失败："), settings.name.GetString());
    if (!SameGridCells(*model->GetGrid(), *other->GetGrid())) {
        LogError(loger, failed + FormatString(AfxTr("模型 %s 与 %s 的网格或活动单元不同"), modelID.GetString(),
                                              otherModelID.GetString()));
        return false;
    }
    // With equal names the replacement step below would put the difference in the place of the
    // property it is computed from.
    if (settings.name == propertyName) {
        LogError(loger, failed + AfxTr("新属性不能与被减的属性同名"));
        return false;
    }

    // Steps of both at the same date; the other case's first step of a date
    // when it has several.
    int made = 0, unmatched = 0;
    for (int c = 0; c < manager->GetPropertyCollectionCount(); ++c) {
        AUptr<ktPropertyCollection> collection = manager->GetPropertyCollectionAt(c);
        if (collection->GetTimeStep() == ktProperty::nNullTimeStep) continue;
        AUptr<ktProperty> a = collection->FindProperty(propertyName);
        if (!a) continue;
        AUptr<ktProperty> b;
        // The search goes on past a step of the right date that lacks the property, so b is the
        // first match that has it.
        for (int o = 0; !b && o < otherManager->GetPropertyCollectionCount(); ++o) {
            AUptr<ktPropertyCollection> candidate = otherManager->GetPropertyCollectionAt(o);
            if (candidate->GetTimeStep() != ktProperty::nNullTimeStep && candidate->GetTime() == collection->GetTime())
                b = candidate->FindProperty(propertyName);
        }
        // A differing value count is tallied like a missing date. Steps where the first model
        // itself lacks the property are left out of both tallies.
        if (!b || b->GetDataCount() != a->GetDataCount()) {
            ++unmatched;
            continue;
        }
        AUptr<ktProperty> difference = Difference(settings.name, a, b, collection->GetTimeStep());
        // Made again: the property of that name at this step is replaced.
        bool replaced = false;
        for (int p = 0; p < collection->GetPropertyCount() && !replaced; ++p)
            if (collection->GetPropertyAt(p)->GetName() == settings.name) collection->SetAt(p, difference), replaced = true;
        if (!replaced) collection->AddProperty(difference);
        ++made;
    }
    // Nothing has been added or replaced when this fails. One matching step is enough to succeed:
    // three steps in the first model, two of them matched in the other, give made = 2 and
    // unmatched = 1.
    if (made == 0) {
        LogError(loger, failed + FormatString(AfxTr("模型 %s 与 %s 没有同一日期都有的动态属性 %s"), modelID.GetString(),
                                              otherModelID.GetString(), propertyName.GetString()));
        return false;
    }
    LogInfo(loger, FormatString(AfxTr("创建差值属性 %s = %s(%s) - %s(%s) 成功：%d 个时间步，%d 个时间步在 %s 中没有同一日期的值"),
                                settings.name.GetString(), propertyName.GetString(), modelID.GetString(),
                                propertyName.GetString(), otherModelID.GetString(), made, unmatched,
                                otherModelID.GetString()));
    return true;
}
