#include "ktCommandPropertyEdit.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include "DataFile.h"
#include "DebugAssert.h"
#include "PythonRewrite.h"
#include "TempFiles.h"
#include "ktCommandFamilies.h"
#include "razu.h"
#include "EngineInterfaces.h"
#include "ktSCResult.h"

KT_IMPLEMENT_COMMAND(ktCommandPropertyEdit)

namespace {

// UpdateData flag: cell property values changed.
const int kPropertyValuesChanged = 16;

const char* const kSCResultNames[4] = {"kt_bSCReslt_All", "kt_bSCResult_ModelROI", "kt_bSCResult_IJKSC",
                                       "kt_bSCResult_UserSpecialRegion"};

// The rewritten copy of a Python file: a temporary file of the process
// (0600 from the start, removed by its guard, on SIGINT and SIGTERM, and by
// a later run when this process was killed), written as text.
class TempFile {
public:
    explicit TempFile(const char* prefix) : m_file(prefix) {}
    ~TempFile() {
        if (m_stream) std::fclose(m_stream);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return m_file.Path(); }
    // The file opened for writing text; null when it could not be made.
    FILE* Open() {
        if (!m_stream && m_file.Descriptor() >= 0) {
            m_stream = fdopen(m_file.Descriptor(), "w");
            if (m_stream) m_file.Release();
        }
        return m_stream;
    }
    bool Close() {
        if (!m_stream) return false;
        const bool ok = std::fclose(m_stream) == 0;
        m_stream = nullptr;
        return ok;
    }

private:
    AfxTempFile m_file;
    FILE* m_stream = nullptr;
};

}  // namespace

ktCommandPropertyEdit::ktCommandPropertyEdit(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}

ktCommandPropertyEdit::ktCommandPropertyEdit(const ktCommandPropertyEdit& other)
    : ktCommandViewer(other), m_Param(other.m_Param), m_pPython(other.m_pPython),
      m_pbIsRecurPropAllTimeAvail(other.m_pbIsRecurPropAllTimeAvail) {
    for (int i = 0; i < VarUnlisted; ++i) m_Names[i].Copy(other.m_Names[i]);
}

ktCommandPropertyEdit& ktCommandPropertyEdit::operator=(const ktCommandPropertyEdit& other) {
    if (this == &other) return *this;
    ktCommandViewer::operator=(other);
    m_Param = other.m_Param;
    m_pPython = other.m_pPython;
    for (int i = 0; i < VarUnlisted; ++i) m_Names[i].Copy(other.m_Names[i]);
    m_pbIsRecurPropAllTimeAvail = other.m_pbIsRecurPropAllTimeAvail;
    return *this;
}

ktCommandPropertyEdit::~ktCommandPropertyEdit() {
    // The interpreter's arrays point into the flags: end the session first.
    m_pPython.Release();
}

bool ktCommandPropertyEdit::NewValue(const CString& name, int value, VarType type, AUptr<CLoger> loger) {
    ASSERT(!m_pPython.IsEmpty());
    if (!m_pPython->NewValue(name, value)) {
        loger->Message(FormatString(AfxTr("创建预定义变量%s失败"), name.GetString()), CLoger::Error);
        return false;
    }
    if (type != VarUnlisted) m_Names[type].Add(name);
    return true;
}

template <class T>
bool ktCommandPropertyEdit::NewArray(const CString& name, T* data, int count, std::shared_ptr<const void> owner,
                                     VarType type, AUptr<CLoger> loger) {
    ASSERT(!m_pPython.IsEmpty());
    if (!m_pPython->NewArray(name, data, count, std::move(owner))) {
        loger->Message(FormatString(AfxTr("创建预定义数组%s失败"), name.GetString()), CLoger::Error);
        return false;
    }
    if (type != VarUnlisted) m_Names[type].Add(name);
    return true;
}

bool ktCommandPropertyEdit::CombineArray(const CStringArray& names, const CString& name, VarType type,
                                         AUptr<CLoger> loger) {
    ASSERT(!m_pPython.IsEmpty());
    if (!m_pPython->CombineArray(names, name)) {
        loger->Message(FormatString(AfxTr("创建预定义列表%s失败"), name.GetString()), CLoger::Error);
        return false;
    }
    if (type != VarUnlisted) m_Names[type].Add(name);
    return true;
}

namespace {

// A property's name makes a name that Python source cannot spell when it
// holds anything but letters, digits and "_" (bytes of other scripts are
// letters to Python) or begins with a digit.
bool IsPythonName(const CString& name) {
    const std::string& text = name.str();
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (unsigned char c : text)
        if (!(std::isalnum(c) || c == '_' || c >= 0x80)) return false;
    return true;
}

void WarnIfNotPythonName(const CString& name, const AUptr<CLoger>& loger) {
    if (IsPythonName(name)) return;
    loger->Message(FormatString(AfxTr("预定义数组 %s 不是合法的 Python 名称, 请写作 globals()['%s']"), name.GetString(),
                                name.GetString()),
                   CLoger::Warning);
}

// Integer arrays for DataType 0, float arrays for every other type. Each
// array holds the property's storage: a script that keeps it beyond its run
// (in builtins, in a module) must not read freed memory once the model is
// removed or replaced.
template <class Define>
bool DefinePropertyArray(const ktProperty& property, const CString& name, Define define) {
    AUptrArray<char> data = property.GetData();
    if (property.GetDataType() == ktProperty::IntType)
        return define(name, data.as<int>(), property.GetDataCount(), data.shared());
    return define(name, data.as<float>(), property.GetDataCount(), data.shared());
}

}  // namespace

bool ktCommandPropertyEdit::UpdatePythonNames(IModelGroupObj* group, int scType, AUptr<CLoger> loger) {
    // The lists describe the names of this session only. Keeping those of
    // earlier executions would let them grow with every run of the same
    // command (and the patterns built from them), and would keep names of
    // properties that no longer exist.
    for (CStringArray& names : m_Names) names.RemoveAll();

    AUptr<ktPropertyManager> pPropertyManager = group->GetActivePropertyManager();
    ASSERT(pPropertyManager);
    const int totalTimeSteps = pPropertyManager->GetTotalTimeSteps();
    if (!NewValue("kt_nTotalTimeSteps", totalTimeSteps, VarConstant, loger)) return false;

    AUptr<ktGrid> pGrid = pPropertyManager->GetGrid();
    ASSERT(!pGrid.IsEmpty());
    AUptrArray<int> dims = pGrid->GetDims();
    // The grid's own arrays are shared read-only: nothing may change a grid.
    const int* constDims = dims.get();
    AUptrArray<int> natural2GBDESC = pGrid->GetCellNaturalIndex2GBDESCIndexArray();
    const int* constNatural2GBDESC = natural2GBDESC.get();
    if (!NewValue("kt_nNX", dims[0], VarConstant, loger) || !NewValue("kt_nNY", dims[1], VarConstant, loger) ||
        !NewValue("kt_nNZ", dims[2], VarConstant, loger) ||
        !NewArray("kt_nDIMS", constDims, 3, dims.shared(), VarConstant, loger) ||
        !NewValue("kt_nCells", pGrid->GetCells(), VarConstant, loger) ||
        !NewArray("kt_nNatural2GBDESCIndex", constNatural2GBDESC, dims[0] * dims[1] * dims[2],
                  natural2GBDESC.shared(), VarConstant, loger))
        return false;

    if (!NewValue("kt_nSCType", scType, VarUnlisted, loger)) return false;

    CStringArray scNames;
    for (int kind = 0; kind < 4; ++kind) {
        ktSCResult* pSCResult = group->GetSCResult(kind);
        ASSERT(pSCResult);
        // Read-only: a script must not narrow the viewer's selection that
        // later runs and well selections act on.
        const AUptrArray<bool> flags = pSCResult->GetSelectedArray();
        const bool* constFlags = flags.get();
        if (!NewArray(kSCResultNames[kind], constFlags, pSCResult->GetNCells(), flags.shared(), VarConstant, loger))
            return false;
        scNames.Add(kSCResultNames[kind]);
    }
    if (!CombineArray(scNames, "kt_bSCResult", VarConstant, loger)) return false;

    auto defineIn = [&](VarType type) {
        return [this, type, &loger](const CString& name, auto* data, int count, std::shared_ptr<const void> owner) {
            if (!NewArray(name, data, count, std::move(owner), type, loger)) return false;
            WarnIfNotPythonName(name, loger);
            return true;
        };
    };

    AUptr<ktPropertyCollection> init = pPropertyManager->GetInitPropertyCollection();
    for (int i = 0; init && i < init->GetPropertyCount(); ++i) {
        AUptr<ktProperty> property = init->GetPropertyAt(i);
        if (!DefinePropertyArray(*property, property->GetName() + "_I", defineIn(VarInitArray))) return false;
    }

    if (pPropertyManager->GetTotalTimeSteps() < 1) return true;

    CArray<int> timeSteps;
    pPropertyManager->GetTotalTimeSteps(timeSteps);
    for (int position = 0; position < timeSteps.GetSize(); ++position) {
        AUptr<ktPropertyCollection> pCollection = pPropertyManager->GetRecurPropertyCollection(timeSteps[position]);
        ASSERT(!pCollection.IsEmpty());
        for (int i = 0; i < pCollection->GetPropertyCount(); ++i) {
            AUptr<ktProperty> property = pCollection->GetPropertyAt(i);
            const CString name = FormatString("%s_R%d", property->GetName().GetString(), position);
            if (!DefinePropertyArray(*property, name, defineIn(VarRecurStepArray))) return false;
        }
    }

    AUptr<CStringArray> names = pPropertyManager->GetRecurPropertyNameCollection();
    const int nameCount = names ? names->GetSize() : 0;
    // A manager with time steps but no recurrent names gets an empty array.
    m_pbIsRecurPropAllTimeAvail = AUptrArray<bool>(new bool[nameCount > 0 ? nameCount : 1]);
    bool* available = m_pbIsRecurPropAllTimeAvail.get();
    for (int k = 0; k < nameCount; ++k) {
        available[k] = true;
        for (int l = 0; l < pPropertyManager->GetTotalTimeSteps(); ++l) {
            if (pPropertyManager->FindProperty((*names)[k], timeSteps[l]).IsEmpty()) {
                available[k] = false;
                break;
            }
        }
    }
    if (!NewArray("kt_bIsRecurPropAllTimeAvail", available, nameCount, m_pbIsRecurPropAllTimeAvail.shared(),
                  VarConstant, loger))
        return false;

    for (int k = 0; k < nameCount; ++k) {
        if (!available[k]) continue;
        CStringArray steps;
        for (int l = 0; l < timeSteps.GetSize(); ++l)
            steps.Add(FormatString("%s_R%d", (*names)[k].GetString(), l));
        if (!CombineArray(steps, (*names)[k] + "_R", VarRecurList, loger)) return false;
        WarnIfNotPythonName((*names)[k] + "_R", loger);
    }
    return true;
}

namespace {

const char* const kOtherModels = "kt_Models";

CString GridSize(const ktGrid& grid) {
    const AUptrArray<int> dims = grid.GetDims();
    return FormatString(AfxTr("%d x %d x %d，%d 个活动单元"), dims[0], dims[1], dims[2], grid.GetCells());
}

// True when the recurrent property of that name exists at every one of the
// manager's steps.
bool AtEveryStep(const ktPropertyManager& manager, const CString& name, const CArray<int>& timeSteps) {
    for (int l = 0; l < timeSteps.GetSize(); ++l)
        if (manager.FindProperty(name, timeSteps[l]).IsEmpty()) return false;
    return true;
}

}  // namespace

bool ktCommandPropertyEdit::DefineOtherModel(IModelGroupObj* group, const CString& id, AUptr<CLoger> loger) {
    AUptr<ktModel> other = FindStoreModel(this, id, loger);
    if (!other) return false;
    // Position p must be the same cell in both models, or a calculation
    // over both would mix cells without a word.
    AUptr<ktGrid> own = group->GetActivePropertyManager()->GetGrid();
    AUptr<ktGrid> grid = other->GetGrid();
    if (!SameGridCells(*own, *grid)) {
        const CString ownID = group->GetModel() ? group->GetModel()->GetObjID() : CString("");
        loger->Message(FormatString(AfxTr("模型 %s 的网格（%s）与计算的模型 %s 的网格（%s）不同，计算不能读取它的数组"),
                                    id.GetString(), GridSize(*grid).GetString(), ownID.GetString(),
                                    GridSize(*own).GetString()),
                       CLoger::Error);
        return false;
    }
    if (!m_pPython->EnterDict(kOtherModels, id)) return false;
    struct Leave {
        EmbedPython& python;
        ~Leave() { python.LeaveDict(); }
    } leave{*m_pPython};
    // Protected like the other predefined names: `kt_Models = ...` is refused.
    CStringArray& constants = m_Names[VarConstant];
    bool listed = false;
    for (int i = 0; i < constants.GetSize() && !listed; ++i) listed = constants[i] == kOtherModels;
    if (!listed) constants.Add(kOtherModels);

    const AUptrArray<int> dims = grid->GetDims();
    if (!NewValue("kt_nNX", dims[0], VarUnlisted, loger) || !NewValue("kt_nNY", dims[1], VarUnlisted, loger) ||
        !NewValue("kt_nNZ", dims[2], VarUnlisted, loger) ||
        !NewValue("kt_nCells", grid->GetCells(), VarUnlisted, loger))
        return false;
    AUptr<ktPropertyManager> manager = other->GetPropertyManagerCount() > 0 ? other->GetPropertyManager(0) : nullptr;
    if (!manager) return NewValue("kt_nTotalTimeSteps", 0, VarUnlisted, loger);
    if (!NewValue("kt_nTotalTimeSteps", manager->GetTotalTimeSteps(), VarUnlisted, loger)) return false;

    // Read-only views of the store's arrays, under the names the model's
    // own calculation would give them.
    const auto readOnly = [this, &loger](const CString& name, auto* data, int count, std::shared_ptr<const void> owner) {
        using Element = std::remove_pointer_t<decltype(data)>;
        return NewArray(name, static_cast<const Element*>(data), count, std::move(owner), VarUnlisted, loger);
    };
    AUptr<ktPropertyCollection> init = manager->GetInitPropertyCollection();
    for (int i = 0; init && i < init->GetPropertyCount(); ++i) {
        AUptr<ktProperty> property = init->GetPropertyAt(i);
        if (!DefinePropertyArray(*property, property->GetName() + "_I", readOnly)) return false;
    }
    if (manager->GetTotalTimeSteps() < 1) return true;
    CArray<int> timeSteps;
    manager->GetTotalTimeSteps(timeSteps);
    for (int position = 0; position < timeSteps.GetSize(); ++position) {
        AUptr<ktPropertyCollection> collection = manager->GetRecurPropertyCollection(timeSteps[position]);
        for (int i = 0; collection && i < collection->GetPropertyCount(); ++i) {
            AUptr<ktProperty> property = collection->GetPropertyAt(i);
            const CString name = FormatString("%s_R%d", property->GetName().GetString(), position);
            if (!DefinePropertyArray(*property, name, readOnly)) return false;
        }
    }
    AUptr<CStringArray> names = manager->GetRecurPropertyNameCollection();
    for (int k = 0; names && k < names->GetSize(); ++k) {
        if (!AtEveryStep(*manager, (*names)[k], timeSteps)) continue;
        CStringArray steps;
        for (int l = 0; l < timeSteps.GetSize(); ++l) steps.Add(FormatString("%s_R%d", (*names)[k].GetString(), l));
        if (!CombineArray(steps, (*names)[k] + "_R", VarUnlisted, loger)) return false;
    }
    return true;
}

bool ktCommandPropertyEdit::PythonExpressionPreprocess(IViewer* viewer, std::string& text, int /*scType*/) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    std::string error;
    switch (PythonRewrite::Rewrite(m_Names, text, error)) {
        case PythonRewrite::Rewritten:
            return true;
        case PythonRewrite::ConstantAssigned:
            loger->Message(AfxTr("预定义常量不允许修改"), CLoger::Error);
            return false;
        case PythonRewrite::BadPattern:
            loger->Message(CString(error), CLoger::Error);
            return false;
    }
    return false;
}

bool ktCommandPropertyEdit::ExecutePythonFile(IViewer* viewer, IModelGroupObj* /*group*/, const CString& path,
                                              int scType) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    // A FIFO or a device would block or never end: refused before opening.
    CString notRegular;
    const bool regular = AfxCheckRegularFile(path, notRegular);
    std::ifstream source;
    if (regular) source.open(path.GetString());
    if (!regular || !source) {
        loger->Message(FormatString(AfxTr("打开文件%s失败"), path.GetString()), CLoger::Error);
        if (!regular) loger->Message(notRegular, CLoger::Error);
        return false;
    }
    TempFile temp("PYT");
    FILE* out = temp.Open();
    if (!out) {
        loger->Message(FormatString(AfxTr("执行文件%s失败"), path.GetString()), CLoger::Error);
        return false;
    }
    // Line by line, so that a value never runs past its own line and the
    // line numbers of Python's messages are those of the source file.
    std::string line;
    for (int number = 1;; ++number) {
        const DataLine read = AfxReadDataLine(source, line);
        if (read == DataLine::End) break;
        if (read == DataLine::TooLong) {
            loger->Message(AfxLineTooLongMessage(path, number), CLoger::Error);
            loger->Message(FormatString(AfxTr("执行文件%s失败"), path.GetString()), CLoger::Error);
            return false;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!PythonExpressionPreprocess(viewer, line, scType)) {
            loger->Message(FormatString(AfxTr("执行文件%s失败"), path.GetString()), CLoger::Error);
            return false;
        }
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
            loger->Message(FormatString(AfxTr("执行文件%s失败"), path.GetString()), CLoger::Error);
            return false;
        }
    }
    if (source.bad() || !temp.Close()) {
        loger->Message(FormatString(AfxTr("执行文件%s失败"), path.GetString()), CLoger::Error);
        return false;
    }
    // The path goes in as an escaped bytes literal: no path can change the
    // statement.
    const CString statement = "execfile(" + EmbedPython::BytesLiteral(CString(temp.Path())) + ")";
    return m_pPython->RunSimpleString(statement);
}

// One run of the calculator: what its pair rules work with.
struct ktPropertyEditRun {
    ktCommandPropertyEdit* command;
    IViewer* viewer;
    IModelGroupObj* group;
    int scType;

    // After each code pair the display learns that values changed.
    bool Changed(bool ok) const {
        if (ok) group->UpdateData(kPropertyValuesChanged);
        return ok;
    }
    static bool Expression(ktPropertyEditRun& run, const ktPropPair& pair) {
        std::string text = pair.GetValue().str();
        if (!run.command->PythonExpressionPreprocess(run.viewer, text, run.scType)) return false;
        return run.Changed(run.command->m_pPython->RunString(CString(text)));
    }
    static bool File(ktPropertyEditRun& run, const ktPropPair& pair) {
        return run.Changed(run.command->ExecutePythonFile(run.viewer, run.group, pair.GetValue(), run.scType));
    }
    static bool OtherModel(ktPropertyEditRun& run, const ktPropPair& pair) {
        return run.command->DefineOtherModel(run.group, pair.GetValue(), AfxGetLoger(run.viewer));
    }
};

namespace {

const ktPairDecl kIDs[] = {
    kModelGroupObjIDSpec,
    {"SCResultType", ktScalar(ktPairType::Integer),
     "the selection whose cells are calculated: 0 all, 1 region of interest, 2 IJK box, 3 user region"},
};

// In list order, in one interpreter: what one pair defines the next sees. A
// failing pair stops the command.
using P = ktPairs<ktPropertyEditRun>;
const P::Rule kPairs[] = {
    P::Custom("PythonExpression", ktScalar(ktPairType::Text), ktPropertyEditRun::Expression,
              "Python statements, checked, rewritten and run", ktPairRole::PythonCode),
    P::Custom("PythonFile", ktScalar(ktPairType::Text), ktPropertyEditRun::File,
              "path of a Python source file, checked, rewritten and run", ktPairRole::FilePath),
    P::Custom("OtherModelID", ktScalar(ktPairType::Text), ktPropertyEditRun::OtherModel,
              "a model of the active view's store on the same grid, read-only as kt_Models[ID] by the pairs after it"),
};

// A pair text "name | value" is cut at its last "|", so Python code holding
// a "|" arrives as a pair named "PythonExpression | code ..." with the rest
// as its value.
bool IsCutCodePair(const CString& name) {
    for (const P::Rule& rule : kPairs) {
        const char* known = rule.decl.name;
        const size_t length = std::strlen(known);
        if (name.str().size() > length && name.str().compare(0, length, known) == 0) return true;
    }
    return false;
}

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandPropertyEdit, Specs(kIDs), Specs(kPairs))

bool ktCommandPropertyEdit::CheckPairNames(AUptr<CLoger> loger) const {
    for (int i = 0; i < m_Param.propList.GetPairNumber(); ++i) {
        AUptr<ktPropPair> pair = m_Param.propList.GetPair(i, false);
        if (!pair || !IsCutCodePair(pair->GetName())) continue;
        loger->Message(FormatString(AfxTr("命令%s的属性参数 \"%s\" 不是 PythonExpression 或 PythonFile: 值中的 \"|\" "
                                    "被当作名称与值的分隔符, 按位或请写 numpy.bitwise_or(a, b)"),
                                    GetClassName().GetString(), pair->GetName().GetString()),
                       CLoger::Error);
        return false;
    }
    return true;
}

bool ktCommandPropertyEdit::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName;
    int scType = 0;
    if (!ReadIDs(this, loger, kIDs, {{"ModelGroupObjID", groupName}, {"SCResultType", scType}})) return false;

    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    if (!CheckPairNames(loger)) return false;

    try {
        // Replacing the handle ends the previous session, before the names
        // of the new one replace the storage its arrays point into.
        m_pPython = AUptr<EmbedPython>(new EmbedPython());
    } catch (const EmbedPython::PyBad_Import& e) {
        AfxGetLoger()->Message(FormatString(AfxTr("初始化Python引擎失败, 出错信息：%s"), e.what()), CLoger::Error);
        return false;
    }
    if (!UpdatePythonNames(group, scType, loger)) {
        loger->Message(AfxTr("初始化Python预定义变量失败!"), CLoger::Error);
        return false;
    }

    ktPropertyEditRun run{this, viewer, group, scType};
    return ApplyPairs(m_Param.propList, run, kPairs);
}
