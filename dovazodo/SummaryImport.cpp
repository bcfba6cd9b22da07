/*
 * Turns summary files on disk into model objects: one case into a ktSummary, or a set of cases
 * into a ktEnsemble with optional parameters from a text table. AfxReadSummary copies the header
 * data and hands the open reader to the summary through SummaryFileSource, so that values can be
 * fetched later. AfxReadEnsemble finds the files, reads them one by one with AfxReadSummary,
 * settles the names and only then matches the parameter table against them. A case that cannot be
 * read becomes a warning there, not a failure.
 */
#include "SummaryImport.h"

#include <glob.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Loger.h"
#include "ktEnsemble.h"
#include "utlstring.h"
#include "ktModel.h"
#include "ktSummaryFile.h"

namespace {

// The reader behind a ktSummary; the summary serialises its loads.
class SummaryFileSource : public ktSummarySource {
public:
    // Takes over the reader, which can then fetch values long after AfxReadSummary has returned.
    explicit SummaryFileSource(std::unique_ptr<ktSummaryFile> file) : m_pFile(std::move(file)) {}
    // The vector numbers pass to the reader unchanged; error is written only when the read fails.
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
    // On failure only error is set; warnings keeps what the caller had in it.
    if (!file->Open(path)) {
        error = file->GetErrorMessage();
        return nullptr;
    }
    // Assigns rather than appends, so a caller that collects warnings over several cases needs a
    // separate list for each.
    warnings = file->GetWarnings();
    std::vector<ktSummaryVector> vectors;
    vectors.reserve(file->GetVectors().size());
    for (const EclSummaryVector& v : file->GetVectors())
        vectors.push_back({v.key, v.keyword, v.name, v.number, v.lgr, v.unit});
    file->ReleaseVectors();  // the summary holds them
    // What is needed from the reader goes into locals before the return statement. Function
    // arguments are evaluated in no fixed order, so a file->GetDays() written beside
    // std::move(file) could run on an emptied pointer.
    const ktTime start(file->GetStartYear(), file->GetStartMonth(), file->GetStartDay());
    const double hours = file->GetStartHours();
    std::vector<double> days = file->GetDays();
    const CString name = file->GetCaseName();
    return MakeAUptr<ktSummary>(name, start, hours, std::move(vectors), std::move(days),
                                std::make_shared<SummaryFileSource>(std::move(file)));
}

void AfxAttachSummary(ktModel& model, const CString& casePath, CLoger& loger) {
    const CString header = ktSummaryFile::FindSpecFile(casePath);
    // A case without a header file is passed over without a message.
    if (header.IsEmpty()) return;
    CString error;
    std::vector<CString> warnings;
    AUptr<ktSummary> summary = AfxReadSummary(header, error, warnings);
    for (const CString& warning : warnings) loger.Message(warning, CLoger::Warning);
    if (!summary) {
        CString message;
        message.Format(AfxTr("读取汇总数据 %s 失败：%s"), header.GetString(), error.GetString());
        loger.Message(message, CLoger::Warning);
        return;
    }
    CString message;
    message.Format(AfxTr("从 %s 读取了 %d 个汇总向量，%d 个时间步"), header.GetString(), summary->GetVectorCount(),
                   summary->GetStepCount());
    loger.Message(message, CLoger::Infomation);
    model.SetSummary(summary);
}

// ---------------------------------------------------------------- ensembles

namespace {

// "real-10" after "real-2": runs of digits compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
    // The two positions advance separately because equal numbers can differ in length: after the
    // digits of "a007b" and "a7b", i is 4 and j is 2.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            // Leading zeros are dropped and the rest is compared by length, then as text, which
            // orders numbers of any size without converting them: "2" comes before "10" because 1
            // < 2 digits, "12" before "15" by text. A run of zeros becomes the empty string and so
            // sorts before other numbers.
            const size_t za = na.find_first_not_of('0'), zb = nb.find_first_not_of('0');
            const std::string ta = za == std::string::npos ? "" : na.substr(za);
            const std::string tb = zb == std::string::npos ? "" : nb.substr(zb);
            if (ta.size() != tb.size()) return ta.size() < tb.size();
            if (ta != tb) return ta < tb;
            i = ei, j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
        }
    }
    // Reached when at least one name is used up: the shorter remainder comes first, so "real"
    // precedes "real-1". Names that differ only in leading zeros are equivalent.
    return a.size() - i < b.size() - j;
}

bool IsSpecFile(const std::filesystem::path& path) {
    // The extension is compared in upper case, so "case.smspec" counts too; a folder with such a
    // name does not.
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return (ext == ".SMSPEC" || ext == ".FSMSPEC") && std::filesystem::is_regular_file(path);
}

// The header files (SMSPEC) the pattern names (see AfxReadEnsemble).
bool FindRealisationFiles(const CString& pattern, std::vector<std::string>& files, CString& error,
                          std::vector<CString>& warnings) {
    std::error_code ec;
    if (std::filesystem::is_directory(pattern.str(), ec)) {
        // Looks one level down: header files lying directly in the folder are not taken, and a
        // subfolder without one is skipped with no warning.
        for (const auto& entry : std::filesystem::directory_iterator(pattern.str(), ec)) {
            if (!entry.is_directory()) continue;
            std::vector<std::string> specs;
            for (const auto& file : std::filesystem::directory_iterator(entry.path(), ec))
                if (IsSpecFile(file.path())) specs.push_back(file.path().string());
            if (specs.size() == 1) {
                files.push_back(specs[0]);
            } else if (specs.size() > 1) {
                // A directory is listed in no specified order; sorting makes the choice
                // repeatable.
                std::sort(specs.begin(), specs.end());
                warnings.push_back(FormatString(AfxTr("文件夹 %s 有 %d 个汇总文件，取了其中的 %s"), entry.path().c_str(),
                                                static_cast<int>(specs.size()), specs[0].c_str()));
                files.push_back(specs[0]);
            }
        }
    } else {
        // POSIX glob: the pattern is matched against names, never run.
        glob_t found{};
        // Unsorted, because NaturalLess orders the list below. When glob fails or matches nothing,
        // rc is not 0 and files stays empty for the error below; found is zeroed, so globfree gets
        // a defined structure then too.
        const int rc = glob(pattern.GetString(), GLOB_NOSORT, nullptr, &found);
        for (size_t i = 0; rc == 0 && i < found.gl_pathc; ++i)
            if (IsSpecFile(found.gl_pathv[i])) files.push_back(found.gl_pathv[i]);
        globfree(&found);
    }
    if (files.empty()) {
        error.Format(AfxTr("%s 没有找到任何算例的汇总文件（.SMSPEC）"), pattern.GetString());
        return false;
    }
    std::sort(files.begin(), files.end(), NaturalLess);
    return true;
}

// The number a realisation's name ends in ("real-12" → "12"); empty when none.
std::string TrailingNumber(const std::string& name) {
    size_t start = name.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
    if (start == name.size()) return "";
    // Padding is removed so that differently written numbers meet on one key: "real-007" gives
    // "7", and "real-000" gives "0".
    const size_t nonZero = name.find_first_not_of('0', start);
    return nonZero == std::string::npos ? "0" : name.substr(nonZero);
}

// Fills in the parameters of the realisations, whose names must be final because rows are matched
// by name. A file that cannot be opened, a short header, a wrong column count or a value that is
// not a number gives false; a row or a realisation without its counterpart only adds a warning.
bool ReadParameters(const CString& path, std::vector<ktRealisation>& realisations, CString& error,
                    std::vector<CString>& warnings) {
    std::ifstream in(path.str());
    if (!in) {
        error.Format(AfxTr("无法打开参数表 %s"), path.GetString());
        return false;
    }
    const auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        std::string cell;
        // The added blank flushes the last cell. Empty cells are not kept, so "real-2, 0.3" and
        // "real-2,,0.3" both give two cells. '\r' separates too, so a CRLF line end does not stick
        // to the last value.
        for (char c : line + " ") {
            if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r') {
                if (!cell.empty()) cells.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        return cells;
    };
    std::string line;
    std::vector<std::string> header;
    // Counts blank and comment lines too, so messages give the line's position in the file.
    int number = 0;
    while (header.empty() && std::getline(in, line)) ++number, header = split(line);
    if (header.size() < 2) {
        error.Format(AfxTr("参数表 %s 第 %d 行：表头至少要有实现名和一个参数名"), path.GetString(), number);
        return false;
    }
    std::map<std::string, size_t> byName, byNumber;
    for (size_t r = 0; r < realisations.size(); ++r) {
        byName[realisations[r].name.str()] = r;
        const std::string n = TrailingNumber(realisations[r].name.str());
        // emplace keeps the first entry: with "a-3" and "b-3", a bare 3 means whichever comes
        // earlier in the list.
        if (!n.empty()) byNumber.emplace(n, r);
    }
    std::vector<bool> given(realisations.size(), false);
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> cells = split(line);
        // split never yields an empty cell, so cells[0][0] exists.
        if (cells.empty() || cells[0][0] == '#') continue;
        if (cells.size() != header.size()) {
            error.Format(AfxTr("参数表 %s 第 %d 行有 %d 列，表头有 %d 列"), path.GetString(), number,
                         static_cast<int>(cells.size()), static_cast<int>(header.size()));
            return false;
        }
        // The realisation's name, or a bare number: the one its name ends in.
        size_t index = realisations.size();
        // The full name is tried first, so a folder called "12" wins over "real-12" for a row
        // starting with 12.
        auto named = byName.find(cells[0]);
        if (named != byName.end()) {
            index = named->second;
        } else if (cells[0].find_first_not_of("0123456789") == std::string::npos) {
            auto numbered = byNumber.find(TrailingNumber(cells[0]));
            if (numbered != byNumber.end()) index = numbered->second;
        }
        // An index equal to the size stands for no match.
        if (index == realisations.size()) {
            warnings.push_back(
                FormatString(AfxTr("参数表 %s 第 %d 行的实现 %s 不在集合中"), path.GetString(), number, cells[0].c_str()));
            continue;
        }
        ktRealisation& real = realisations[index];
        for (size_t c = 1; c < cells.size(); ++c) {
            char* end = nullptr;
            const double value = std::strtod(cells[c].c_str(), &end);
            // The whole cell must be a number: for "0.3x" strtod stops at the x and the table is
            // refused.
            if (end == cells[c].c_str() || *end != '\0') {
                error.Format(AfxTr("参数表 %s 第 %d 行：参数 %s 的值 \"%s\" 不是数"), path.GetString(), number,
                             header[c].c_str(), cells[c].c_str());
                return false;
            }
            real.parameters[CString(header[c])] = value;
        }
        given[index] = true;
    }
    for (size_t r = 0; r < realisations.size(); ++r)
        if (!given[r])
            warnings.push_back(
                FormatString(AfxTr("参数表 %s 没有实现 %s 的参数"), path.GetString(), realisations[r].name.GetString()));
    return true;
}

}  // namespace

AUptr<ktEnsemble> AfxReadEnsemble(const CString& id, const CString& pattern, const CString& parameterFile,
                                  CString& error, std::vector<CString>& warnings) {
    std::vector<std::string> files;
    if (!FindRealisationFiles(pattern, files, error, warnings)) return nullptr;
    std::vector<ktRealisation> realisations;
    std::set<std::string> folders;
    bool foldersRepeat = false;
    for (const std::string& file : files) {
        CString reason;
        // A fresh list for each case, since AfxReadSummary overwrites the one it is given.
        std::vector<CString> notes;
        AUptr<ktSummary> summary = AfxReadSummary(file.c_str(), reason, notes);
        for (const CString& note : notes) warnings.push_back(note);
        if (!summary) {
            warnings.push_back(FormatString(AfxTr("实现 %s 无法读取，未放入集合：%s"), file.c_str(), reason.GetString()));
            continue;
        }
        const std::string folder = std::filesystem::path(file).parent_path().filename().string();
        // "a/r1/X.SMSPEC" and "b/r1/Y.SMSPEC" both give the folder "r1"; the second insert reports
        // that it is already there. Cases that could not be read do not take part.
        foldersRepeat = foldersRepeat || !folders.insert(folder).second;
        realisations.push_back({CString(folder), summary, {}});
    }
    if (realisations.empty()) {
        error.Format(AfxTr("%s 的 %d 个算例都无法读取"), pattern.GetString(), static_cast<int>(files.size()));
        return nullptr;
    }
    // One repeat renames all realisations, not just the clashing ones. This has to precede
    // ReadParameters, which looks the names up.
    if (foldersRepeat)
        for (ktRealisation& r : realisations) r.name = r.summary->GetCaseName();
    if (!parameterFile.IsEmpty() && !ReadParameters(parameterFile, realisations, error, warnings)) return nullptr;
    auto ensemble = MakeAUptr<ktEnsemble>(id);
    for (ktRealisation& r : realisations) ensemble->AddRealisation(std::move(r));
    return ensemble;
}
