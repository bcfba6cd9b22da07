/*
 * Reads a set of realisations and puts it into the active view's store under the given ID. Pairs
 * and store are checked before the reading, and the ensemble is added only once it is complete, so
 * a failed import leaves the store's ensembles as they were.
 */
#include "ktCommandImportEnsemble.h"

#include "SummaryImport.h"
#include "ktCommandFamilies.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandImportEnsemble)

namespace {

struct EnsembleSettings {
    CString parameterFile;
};
using P = ktPairs<EnsembleSettings>;

const ktPairDecl kIDs[] = {
    {"EnsembleID", ktScalar(ktPairType::Text), "ID of the ensemble in the active view's store"},
    ktAs(ktPairRole::FilePath, {"PathName", ktScalar(ktPairType::Text),
                                "a folder of realisation folders, or a pattern of their summary files"}),
};

const P::Rule kPairs[] = {
    P::Custom("ParameterFile", ktScalar(ktPairType::Text),
              [](EnsembleSettings& s, const ktPropPair& pair) {
                  // Takes the text unchecked; a path that cannot be used can show up only in the
                  // reading.
                  s.parameterFile = pair.GetValue();
                  return true;
              },
              "a table of each realisation's parameters", ktPairRole::FilePath),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandImportEnsemble, Specs(kIDs), Specs(kPairs))

bool ktCommandImportEnsemble::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString ensembleID, pathName;
    if (!ReadIDs(this, loger, kIDs, {{"EnsembleID", ensembleID}, {"PathName", pathName}})) return false;
    EnsembleSettings settings;
    if (!ApplyPairs(m_Param.propList, settings, kPairs)) return false;
    // Looked up before the reading, so that no realisations are read when there is no store to
    // take them.
    ktModelManager* store = GetActiveModelManager(this, loger);
    if (!store) return false;

    CString error;
    std::vector<CString> warnings;
    AUptr<ktEnsemble> ensemble = AfxReadEnsemble(ensembleID, pathName, settings.parameterFile, error, warnings);
    // Logged before the result is tested, so that a failed reading's warnings appear too, ahead of
    // its error.
    for (const CString& warning : warnings) loger->Message(warning, CLoger::Warning);
    if (!ensemble) {
        LogError(loger, FormatString(AfxTr("输入算例集合 %s 失败：%s"), ensembleID.GetString(), error.GetString()));
        return false;
    }
    // True means that an ensemble of this ID was replaced, not that adding worked; both outcomes
    // go on to the success message.
    if (store->AddEnsemble(ensemble))
        LogInfo(loger, FormatString(AfxTr("算例集合 %s 已存在，已被新输入的集合替换"), ensembleID.GetString()));
    LogInfo(loger, FormatString(AfxTr("从 %s 输入算例集合 %s 成功：%d 个实现，%d 个参数"), pathName.GetString(),
                                ensembleID.GetString(), ensemble->GetRealisationCount(),
                                static_cast<int>(ensemble->GetParameterNames().size())));
    return true;
}
