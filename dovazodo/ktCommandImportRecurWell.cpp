/*
 * Reads a recurrent file into a model that must already be in the store with its property manager
 * and well manager. ExecuteCmd resolves these objects, chooses a reader by the file's kind and
 * passes it with the result of its Read to the template Import. Import builds and checks one
 * property collection and one well collection per time step, and hands them to the managers only
 * once all steps have passed. For the binary family, the arrays of the local grids and the
 * reader's warnings follow after a successful import.
 */
#include "ktCommandImportRecurWell.h"

#include <algorithm>
#include <vector>

#include "ktCommandFamilies.h"
#include "razu.h"
#include "vovi.h"

KT_IMPLEMENT_COMMAND(ktCommandImportRecurWell)

namespace {

// ExecuteCmd repeats these names as keys in its ReadIDs call, including the spelling
// "PropManangerID"; a name changed in one place has to change in the other.
const ktPairDecl kIDs[] = {
    {"Vendor", ktScalar(ktPairType::Text), "must be there; the value is not used"},
    ktAs(ktPairRole::FilePath, {"PathName", ktScalar(ktPairType::Text), "the recurrent file"}),
    kModelIDSpec,
    {"PropManangerID", ktScalar(ktPairType::Text), "the model's property manager that gets the property collections"},
    kWellManagerIDSpec,
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandImportRecurWell, Specs(kIDs), {})

namespace {

// Recurrent properties are held as 4-byte floats; a block of integers gets
// its values converted, so that the values stay what the file says.
AUptrArray<char> FloatData(const TORVPropBlock& block) {
    // Real values, and a block without data, are returned as they are, so the result may be empty;
    // only integer blocks with data go through the conversion below.
    if (!block.IsIntType() || !block.data) return block.data;
    // One float per value: a block of 1,000 integers gets an array of 4,000 bytes.
    AUptrArray<char> floats(new char[static_cast<size_t>(block.count) * sizeof(float)]);
    const int* from = block.data.as<int>();
    float* to = floats.as<float>();
    // The number is converted, not its bit pattern: integer 3 becomes 3.0f. A float has 24
    // significant bits, so integers up to 16,777,216 in magnitude come through exactly.
    for (int v = 0; v < block.count; ++v) to[v] = static_cast<float>(from[v]);
    return floats;
}

}  // namespace

namespace {

// The local grids' solution arrays of each step, into the model's local
// grids of those names (as floats, like the main grid's); a local grid the
// model does not have, or of another size, is named in a warning.
void ImportLocalGrids(const ktEclRestartFile& file, const CString& pathName, ktModel& model, AUptr<CLoger> loger) {
    // Names already warned about. The list lives outside the step loop, so a local grid that is
    // refused in 50 steps gives one warning, not 50.
    std::vector<CString> refused;
    for (int i = 0; i < file.GetTotalTimeSteps(); ++i) {
        const TORVDate date = file.GetTime(i);
        for (const EclLocalStep& step : file.GetLocalGrids(i)) {
            AUptr<ktLocalGrid> local = model.FindLocalGrid(step.name);
            // The test for an empty local comes first because the size test goes through it. Both
            // cases share this branch, and the message below is chosen by whether local was found.
            if (!local || local->GetGrid()->GetCells() != step.cells) {
                if (std::find(refused.begin(), refused.end(), step.name) == refused.end()) {
                    refused.push_back(step.name);
                    loger->Message(
                        local ? FormatString(AfxTr("文件 %s 中局部网格 %s 有 %d 个活动单元，模型中的有 %d 个，其动态属性未输入"),
                                             pathName.GetString(), step.name.GetString(), step.cells,
                                             local->GetGrid()->GetCells())
                              : FormatString(AfxTr("文件 %s 中的局部网格 %s 不在模型中，其动态属性未输入"), pathName.GetString(),
                                             step.name.GetString()),
                        CLoger::Warning);
                }
                // Leaves out this local grid for this step only; the step's other local grids are
                // still imported.
                continue;
            }
            // Takes the same step number and date as the main grid's collection for step i, so the
            // two can be matched by time.
            AUptr<ktPropertyCollection> collection(
                new ktPropertyCollection(file.GetTimeStep(i), ktTime(date.year, date.month, date.day)));
            for (const AUptr<TORVPropBlock>& block : step.properties)
                collection->AddProperty(AUptr<ktProperty>(new ktProperty(
                    block->name, block->unit, FloatData(*block), block->count, ktProperty::FloatType, block->timeStep)));
            local->AddRecurrentProperties(collection);
        }
    }
}

}  // namespace

// The IDs, the model and both managers are settled before the file is read, so a wrong name ends
// the command without any change to the model. The result is that of Import; nothing reported
// about local grids or warnings afterwards alters it.
bool ktCommandImportRecurWell::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString vendor, pathName, modelID, propManagerID, wellManagerID;
    if (!ReadIDs(this, loger, kIDs,
                 {{"Vendor", vendor},
                  {"PathName", pathName},
                  {"ModelID", modelID},
                  {"PropManangerID", propManagerID},
                  {"WellManagerID", wellManagerID}}))
        return false;

    AUptr<ktModel> model = FindStoreModel(this, modelID, loger);
    if (!model) return false;
    AUptr<ktPropertyManager> propertyManager = model->FindPropertyManager(propManagerID);
    if (!propertyManager) {
        LogStoreObjectNotFound(loger, propManagerID);
        return false;
    }
    AUptr<ktWellManager> wellManager = model->FindWellManager(wellManagerID);
    if (!wellManager) {
        LogStoreObjectNotFound(loger, wellManagerID);
        return false;
    }

    // The file's family is told by its first bytes; both readers deliver
    // the steps in the same shapes.
    if (DetectFileKind(pathName) == ktFileKind::BinaryRecords) {
        // Held in a variable beyond the Import call because the local grid steps and the warnings
        // are taken from the same reader afterwards.
        ktEclRestartFile file(pathName);
        // Read runs while the arguments are evaluated, and file is passed by reference; the body
        // of Import therefore sees the reader as Read left it, with read telling whether it
        // succeeded.
        const bool imported = Import(file, file.Read(), pathName, propManagerID, model->GetGrid(), propertyManager,
                                     wellManager, loger);
        // Runs only after the main grid's data is in. A refused local grid gives a warning and the
        // command still returns true.
        if (imported) ImportLocalGrids(file, pathName, *model, loger);
        // What the reader left out, said after what was imported.
        if (imported)
            for (const CString& warning : file.GetWarnings()) loger->Message(warning, CLoger::Warning);
        return imported;
    }
    // Every kind other than BinaryRecords comes here, an unrecognised one included; if Read then
    // fails, Import adds what it can tell from the start of the file.
    ktTORVRecurrentFile file(pathName);
    return Import(file, file.Read(), pathName, propManagerID, model->GetGrid(), propertyManager, wellManager, loger);
}

// Works with both reader classes through equally named methods such as GetCells, GetTimeStep,
// GetProperty and GetWell, so a change to one of these calls has to fit both. The body can stay in
// this source file because both uses of it are in ExecuteCmd above.
template <class File>
bool ktCommandImportRecurWell::Import(const File& file, bool read, const CString& pathName,
                                      const CString& propManagerID, AUptr<ktGrid> grid,
                                      AUptr<ktPropertyManager> propertyManager, AUptr<ktWellManager> wellManager,
                                      AUptr<CLoger> loger) {
    // A failure gives the fixed message and then the reader's reason.
    auto readFailed = [&](const CString& reason) {
        CString message;
        message.Format(AfxTr("读取动态属性文件 %s 失败"), pathName.GetString());
        loger->Message(message, CLoger::Error);
        loger->Message(reason, CLoger::Error);
        // Constantly false, so that a failing check can write "return readFailed(...)" and log and
        // leave in one statement.
        return false;
    };
    if (!read) {
        // A file of no known family is named for what it is.
        CString reason = file.GetErrorMessage();
        const CString found = DescribeForeignFileStart(pathName);
        // The description is joined to the reader's own reason; when there is none, that reason
        // stands alone.
        if (!found.IsEmpty()) reason += AfxTr("；") + found;
        return readFailed(reason);
    }

    // The number of active cells has to agree: a grid of 1,200 active cells refuses a file with
    // 1,199. The property values are checked against the same number further down.
    if (!grid || grid->GetCells() != file.GetCells()) {
        CString message;
        message.Format(AfxTr("动态属性文件%s和现有的网格数据不匹配"), pathName.GetString());
        loger->Message(message, CLoger::Error);
        return false;
    }

    // Everything is built and checked before the first collection is added,
    // so that a file the store cannot use leaves the model as it was.
    const int steps = file.GetTotalTimeSteps();
    std::vector<AUptr<ktPropertyCollection>> propertyCollections;
    std::vector<AUptr<ktWellCollection>> wellCollections;
    // Largest count found in a single step, not a sum: steps with 5, 7 and 6 properties are
    // reported as 7.
    int maxProperties = 0, maxWells = 0;
    for (int i = 0; i < steps; ++i) {
        const TORVDate date = file.GetTime(i);
        AUptr<ktPropertyCollection> collection(
            new ktPropertyCollection(file.GetTimeStep(i), ktTime(date.year, date.month, date.day)));
        for (int j = 0; j < file.GetPropertyCount(i); ++j) {
            AUptr<TORVPropBlock> block = file.GetProperty(i, j);
            // Empty data is accepted only with a count of 0, which the first test allows only when
            // the file has no active cells. The message counts steps from 1, so index 0 is
            // reported as step 1.
            if (block->count != file.GetCells() || (block->count > 0 && !block->data))
                return readFailed(FormatString(AfxTr("文件 %s 第 %d 个时间步的属性 %s 的值个数 %d 与活动单元个数 %d 不符"),
                                               pathName.GetString(), i + 1, block->name.GetString(), block->count,
                                               file.GetCells()));
            collection->AddProperty(AUptr<ktProperty>(new ktProperty(block->name, block->unit, FloatData(*block),
                                                                     block->count, ktProperty::FloatType,
                                                                     block->timeStep)));
        }
        maxProperties = std::max(maxProperties, collection->GetPropertyCount());
        propertyCollections.push_back(collection);
    }
    for (int i = 0; i < steps; ++i) {
        const TORVWELL& well = file.GetWell(i);
        // Each table is passed with the count from the header of the same index. The two must stay
        // paired, or the collection would be told a wrong length for that table.
        AUptr<ktWellCollection> collection(new ktWellCollection(
            file.GetTimeStep(i), file.GetIntePar(i), file.GetInteParSize(i), file.GetCharPar(i),
            file.GetCharParSize(i), well.data[TORVWELL::nWellAux], well.header[TORVWELL::nWellAux].GetDataCount(),
            well.data[TORVWELL::nWellDesc], well.header[TORVWELL::nWellDesc].GetDataCount(),
            well.data[TORVWELL::nWellDyn], well.header[TORVWELL::nWellDyn].GetDataCount(),
            well.data[TORVWELL::nPerfDesc], well.header[TORVWELL::nPerfDesc].GetDataCount(),
            well.data[TORVWELL::nPerfDyn], well.header[TORVWELL::nPerfDyn].GetDataCount()));
        // Leaving here drops the property collections of all steps as well, since up to now they
        // are held only by the local vector.
        if (!collection->IsValid())
            return readFailed(FormatString(AfxTr("文件 %s 第 %d 个时间步的井表不完整"), pathName.GetString(), i + 1));
        maxWells = std::max(maxWells, collection->GetTotalWells());
        wellCollections.push_back(collection);
    }

    // A time step that the managers already hold is replaced.
    for (const auto& collection : propertyCollections) propertyManager->AddPropertyCollection(collection);
    // Past the checks there is no failing return left, so property and well collections are handed
    // over for the same set of steps.
    for (const auto& collection : wellCollections) wellManager->AddWellCollection(collection);

    CString info;
    info.Format(AfxTr("动态属性个数=%d, 井数=%d, 时间步=%d"), maxProperties, maxWells, steps);
    CString message;
    message.Format(AfxTr("从 %s 输入动态属性和井 到 %s 成功； 相关信息： %s"), pathName.GetString(),
                   propManagerID.GetString(), info.GetString());
    loger->Message(message, CLoger::Infomation);
    return true;
}
