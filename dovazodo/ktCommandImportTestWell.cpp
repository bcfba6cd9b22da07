/*
 * Reads a pair of test profile files and sets the result as the test wells of one well manager.
 * ExecuteCmd finds the manager first, then has BuildTestWellCollection group the data lines into
 * wells, tests by date and layer sections. The manager is touched only after a collection has been
 * built, so a failed read leaves its test wells as they were.
 */
#include "ktCommandImportTestWell.h"

#include "ktCommandFamilies.h"
#include "razu.h"
#include "vovi.h"

KT_IMPLEMENT_COMMAND(ktCommandImportTestWell)

namespace {

const ktPairDecl kIDs[] = {
    kModelIDSpec,
    kWellManagerIDSpec,
    ktAs(ktPairRole::FilePath, {"PathName", ktArrayOf(ktPairType::Text, 2, true),
                                "the injectors' and the producers' test profile files"}),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandImportTestWell, Specs(kIDs), {})

bool ktCommandImportTestWell::ExecuteCmd() {
    // The viewer comes first because the logger is taken from it; without a viewer the command
    // returns false and logs nothing.
    IViewer* viewer = GetActiveViewer(this);
    if (!viewer) return false;
    AUptr<CLoger> loger = AfxGetLoger(viewer);

    CString modelID, wellManagerID;
    CStringArray paths;
    if (!ReadIDs(this, loger, kIDs, {{"ModelID", modelID}, {"WellManagerID", wellManagerID}, {"PathName", paths}}))
        return false;

    AUptr<ktWellManager> wellManager = FindStoreWellManager(this, modelID, wellManagerID, loger);
    if (!wellManager) return false;

    // The order of the two paths matters: the first is read as the injectors' file, the second as
    // the producers'.
    AUptr<ktTestWellCollection> collection = BuildTestWellCollection(paths[0], paths[1], loger);
    if (!collection) return false;
    wellManager->SetTestWellCollection(collection);

    LogInfo(loger, FormatString(AfxTr("从 %s和%s 输入测试剖面数据 到 %s 成功"), paths[0].GetString(), paths[1].GetString(),
                                wellManagerID.GetString()));
    return true;
}

AUptr<ktTestWellCollection> ktCommandImportTestWell::BuildTestWellCollection(const CString& injectorPath,
                                                                             const CString& producerPath,
                                                                             AUptr<CLoger> loger) {
    ktTestProfileFile file(injectorPath, producerPath);
    if (!file.Read()) {
        LogError(AfxGetLoger(),
                 FormatString(AfxTr("读取测试剖面文件 %s或%s 失败"), injectorPath.GetString(), producerPath.GetString()));
        return AUptr<ktTestWellCollection>();
    }

    AUptr<ktTestWellCollection> collection(new ktTestWellCollection);
    for (int i = 0; i < file.GetTotalLines(); ++i) {
        AUptr<stDataLine> line = file.GetDataLineAt(i);
        // Wells are looked up by name before one is made, and tests by date within the well. Three
        // lines for one well on two dates thus give one well with two tests, one of them with two
        // layer sections.
        AUptr<ktTestWell> well = collection->Find(line->wellName);
        if (!well) {
            well = AUptr<ktTestWell>(new ktTestWell(line->wellName));
            collection->AddWell(well);
        }
        const ktTime date(line->date.year, line->date.month, line->date.day);
        AUptr<ktTestWellTimeStep> test = well->Find(date);
        if (!test) {
            // The first line for a well and date fixes the kind of the test: type 0 makes an
            // injector test, any other value a producer test. Later lines for that date are
            // measured against it.
            test = AUptr<ktTestWellTimeStep>(new ktTestWellTimeStep(
                date, line->type != 0 ? ktTestWellTimeStep::Producer : ktTestWellTimeStep::Injector));
            well->AddTimeStep(test);
        }
        // A test holds one kind of profile: a line of the other kind for the
        // same well and date does not fit it.
        if (line->valueCount != test->GetProfileDataCount() || (line->valueCount > 0 && !line->values)) {
            LogError(loger, FormatString(AfxTr("测试剖面数据 %s %s 有 %d 个剖面数据，与该井该日期已有测试的 %d 个不符，此行被忽略"),
                                         line->wellName.GetString(), date.ToString().GetString(), line->valueCount,
                                         test->GetProfileDataCount()));
            // Only this line is dropped; the well and the test found or made above stay in the
            // collection, and reading goes on with the next line.
            continue;
        }
        // Each accepted line adds one section, from its top to its bottom, with its own profile
        // values.
        test->AddLayerSection(AUptr<ktTestWellLayerSection>(
            new ktTestWellLayerSection(line->top, line->bottom, line->values, line->valueCount)));
    }
    return collection;
}
