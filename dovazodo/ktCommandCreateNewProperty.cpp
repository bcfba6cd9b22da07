#include "ktCommandCreateNewProperty.h"

#include "DebugAssert.h"
#include "ktCommandFamilies.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandCreateNewProperty)

namespace {

const ktPairDecl kIDs[] = {
    kModelIDSpec,
    {"PropManangerID", ktScalar(ktPairType::Text), "the model's property manager (the spelling is the file format's)"},
    {"PropertyType", ktScalar(ktPairType::Text), "static or recurrent property type name"},
    {"PropertyName", ktScalar(ktPairType::Text), "name of the new property"},
    {"PropertyUnit", ktScalar(ktPairType::Text), "its unit text"},
    {"DataType", ktScalar(ktPairType::Integer), "0 integer values, 1 float values"},
};

// A property over a new array of `count` 4-byte values, all zero, so that a
// property nobody has computed yet reads as zeros rather than as garbage.
AUptr<ktProperty> NewProperty(const CString& name, const CString& unit, int count, int dataType, int timeStep) {
    AUptrArray<char> data(new char[static_cast<size_t>(count) * 4]());
    return AUptr<ktProperty>(
        new ktProperty(name, unit, data, count, static_cast<ktProperty::DataType>(dataType), timeStep));
}

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandCreateNewProperty, Specs(kIDs), {})

bool ktCommandCreateNewProperty::ExecuteCmd() {
    AUptr<CLoger> pLoger = AfxGetLoger();
    ASSERT(!pLoger.IsEmpty());

    CString modelID, managerID, propertyType, propertyName, propertyUnit;
    int dataType = 0;
    if (!ReadIDs(this, pLoger, kIDs,
                 {{"ModelID", modelID},
                  {"PropManangerID", managerID},
                  {"PropertyType", propertyType},
                  {"PropertyName", propertyName},
                  {"PropertyUnit", propertyUnit},
                  {"DataType", dataType}}))
        return false;
    // The store knows integer and float values only; a property of another
    // type would be stored under a type it does not have.
    if (dataType != ktProperty::IntType && dataType != ktProperty::FloatType) {
        pLoger->Message(FormatString(AfxTr("创建新属性 %s 失败, 数据类型 %d 不是 0 (整数) 或 1 (浮点数)"),
                                     propertyName.GetString(), dataType),
                        CLoger::Error);
        return false;
    }

    // Without an active view or store the command fails with a message: a
    // command file must not be able to end the process.
    AUptr<ktModel> model;
    AUptr<ktPropertyManager> manager = FindStorePropertyManager(this, modelID, managerID, pLoger, model);
    if (!manager) return false;
    const int count = model->GetGrid()->GetCells();

    if (propertyType == ktProperty::GetInitTypeName()) {
        manager->GetInitPropertyCollection()->AddProperty(
            NewProperty(propertyName, propertyUnit, count, dataType, ktProperty::nNullTimeStep));
    } else if (propertyType == ktProperty::GetRecurTypeName()) {
        CArray<int> timeSteps;
        manager->GetTotalTimeSteps(timeSteps);
        if (timeSteps.IsEmpty()) {
            pLoger->Message(FormatString(AfxTr("创建新属性 %s 失败, 属性管理器 %s 没有动态时间步"), propertyName.GetString(),
                                         managerID.GetString()),
                            CLoger::Error);
            return false;
        }
        for (int timeStep : timeSteps)
            manager->GetRecurPropertyCollection(timeStep)->AddProperty(
                NewProperty(propertyName, propertyUnit, count, dataType, timeStep));
    } else {
        return false;
    }
    pLoger->Message(FormatString(AfxTr("创建新属性 %s 成功"), propertyName.GetString()), CLoger::Infomation);
    return true;
}
