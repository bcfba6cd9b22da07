#include "SummaryImport.h"

#include <memory>
#include <mutex>

#include "Loger.h"
#include "ktModel.h"
#include "ktSummaryFile.h"

namespace {

// The reader behind a ktSummary; the summary serialises its loads.
class SummaryFileSource : public ktSummarySource {
public:
    explicit SummaryFileSource(std::unique_ptr<ktSummaryFile> file) : m_pFile(std::move(file)) {}
    bool Load(const std::vector<int>& vectors, std::vector<std::vector<float>>& values, CString& error) override {
        if (m_pFile->ReadVectors(vectors, values)) return true;
        error = m_pFile->GetErrorMessage();
        return false;
    }

private:
    std::unique_ptr<ktSummaryFile> m_pFile;
};

}  // namespace

AUptr<ktSummary> AfxReadSummary(const CString& path, CString& error, std::vector<CString>& warnings) {
    auto file = std::make_unique<ktSummaryFile>();
    if (!file->Open(path)) {
        error = file->GetErrorMessage();
        return nullptr;
    }
    warnings = file->GetWarnings();
    std::vector<ktSummaryVector> vectors;
    vectors.reserve(file->GetVectors().size());
    for (const EclSummaryVector& v : file->GetVectors())
        vectors.push_back({v.key, v.keyword, v.name, v.number, v.lgr, v.unit});
    const ktTime start(file->GetStartYear(), file->GetStartMonth(), file->GetStartDay());
    const double hours = file->GetStartHours();
    std::vector<double> days = file->GetDays();
    const CString name = file->GetCaseName();
    return MakeAUptr<ktSummary>(name, start, hours, std::move(vectors), std::move(days),
                                std::make_shared<SummaryFileSource>(std::move(file)));
}

void AfxAttachSummary(ktModel& model, const CString& casePath, CLoger& loger) {
    const CString spec = ktSummaryFile::FindSpecFile(casePath);
    if (spec.IsEmpty()) return;
    CString error;
    std::vector<CString> warnings;
    AUptr<ktSummary> summary = AfxReadSummary(spec, error, warnings);
    for (const CString& warning : warnings) loger.Message(warning, CLoger::Warning);
    if (!summary) {
        CString message;
        message.Format("读取汇总数据 %s 失败：%s", spec.GetString(), error.GetString());
        loger.Message(message, CLoger::Warning);
        return;
    }
    CString message;
    message.Format("从 %s 读取了 %d 个汇总向量，%d 个时间步", spec.GetString(), summary->GetVectorCount(),
                   summary->GetStepCount());
    loger.Message(message, CLoger::Infomation);
    model.SetSummary(summary);
}
