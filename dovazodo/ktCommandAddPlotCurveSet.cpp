/*
 * Turns ID patterns into a list of cases, checks that each one can supply the vector, and adds
 * them to the plot as one curve set. NamedCases expands the patterns over the store's models and
 * ensembles, and its order carries through to the plot cases and the parameter values, which are
 * matched by position. Pairs are applied once the set exists, because the style pairs write
 * straight to it. Colouring comes last, from the table read by ReadParameter or from the
 * realisations' own parameters; if it fails, the set is removed again.
 */
#include "ktCommandAddPlotCurveSet.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ktCommandFamilies.h"
#include "ktPlotCommands.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandAddPlotCurveSet)

namespace {

const ktPairDecl kIDs[] = {
    kPlotIDSpec, kCurveIDSpec,
    {"ModelID", ktArrayOf(ktPairType::Text),
     "the cases: IDs of models or ensembles (every realisation) of the active view's store, or patterns of them "
     "('*' any text, '?' one character)"},
    {"Vector", ktScalar(ktPairType::Text), "the summary vector as the cases name it"}};

// The target of the pair rules. Style goes directly to the set, while the parameter and its file
// are only stored, since the two have to be combined after all pairs are read, whatever order they
// come in.
struct Settings {
    IPlotCurveSet* set;
    CString parameterFile, parameter;
};

using P = ktPairs<Settings>;
const P::Rule kPairs[] = {
    P::Integer("Color", [](Settings& s, int v) { s.set->SetColor(v); }, "0xRRGGBB as an integer; -1 the plot's next colour"),
    P::Float("LineWidth", [](Settings& s, float v) { s.set->SetLineWidth(v); }, "pixels (above 0, at most 20)"),
    P::Integer("LineStyle", [](Settings& s, int v) { s.set->SetLineStyle(v); }, "0 solid, 1 dashed, 2 dotted"),
    P::Integer("Axis", [](Settings& s, int v) { s.set->SetAxis(v); }, "0 the left value axis, 1 the right one"),
    P::Text("Label", [](Settings& s, const CString& v) { s.set->SetLabel(v); }, "the statistics' legend text; empty: the vector"),
    P::Boolean("Visible", [](Settings& s, bool v) { s.set->SetVisible(v); }, "drawn (true) or hidden"),
    P::Integer("Index", [](Settings& s, int v) { s.set->SetIndex(v); },
               "the set's place among the plot's series: 0 the first; below 0 or beyond the last, the last"),
    P::Array<CString>("Statistics", [](Settings& s, const CStringArray& v) { s.set->SetStatistics(v); },
                      "statistics over the cases at every date: any of Mean, P10, P50, P90"),
    P::Boolean("ShowCases", [](Settings& s, bool v) { s.set->ShowCases(v); },
               "every case's curve drawn (true, the default) or only the statistics"),
    P::Custom("ParameterFile", ktScalar(ktPairType::Text),
              [](Settings& s, const ktPropPair& pair) {
                  s.parameterFile = pair.GetValue();
                  return true;
              },
              "a table of the cases' parameters: a header line of names, then a line per case, its model ID first",
              ktPairRole::FilePath),
    P::Text("Parameter", [](Settings& s, const CString& v) { s.parameter = v; },
            "the parameter that colours the cases, blue (lowest) to red (highest): a column of the parameter table, "
            "or without one the realisations' own parameters"),
};

// A case of the set, with the parameters its ensemble gives it.
struct NamedCase {
    PlotCase plotCase;
    // Borrowed from the realisation, not a copy; null for a plain model of the store.
    const std::map<CString, double>* parameters = nullptr;
};

// The cases the IDs and patterns name, each once, in the order named: the
// models of those IDs, and every realisation of the ensembles of those IDs
// (named "ENSEMBLE/REALISATION").
std::vector<NamedCase> NamedCases(ktModelManager& store, const CStringArray& names) {
    std::vector<NamedCase> cases;
    auto add = [&](NamedCase c) {
        // Names that overlap select a case once, at its first place: with "A*" and then "A1", the
        // model A1 keeps the position "A*" gave it.
        for (const NamedCase& known : cases)
            if (known.plotCase.name == c.plotCase.name) return;
        cases.push_back(std::move(c));
    };
    for (int n = 0; n < names.GetSize(); ++n) {
        for (int m = 0; m < store.GetModelCount(); ++m) {
            AUptr<ktModel> model = store.GetModelAt(m);
            if (ktSummaryKeyMatches(names[n].GetString(), model->GetObjID().GetString()))
                add({{model->GetObjID(), model->GetSummary()}, nullptr});
        }
        for (int e = 0; e < store.GetEnsembleCount(); ++e) {
            AUptr<ktEnsemble> ensemble = store.GetEnsembleAt(e);
            // The pattern is tested against the ensemble's ID alone, so an ensemble contributes
            // its realisations together or not at all.
            if (!ktSummaryKeyMatches(names[n].GetString(), ensemble->GetObjID().GetString())) continue;
            for (int r = 0; r < ensemble->GetRealisationCount(); ++r) {
                const ktRealisation& realisation = ensemble->GetRealisation(r);
                add({{ensemble->GetObjID() + "/" + realisation.name, realisation.summary}, &realisation.parameters});
            }
        }
    }
    return cases;
}

// The parameter's value of every case from the table; false with the
// message naming the file and line.
bool ReadParameter(const CString& path, const CString& parameter, const std::vector<NamedCase>& cases,
                   std::vector<double>& values, CString& error) {
    std::ifstream in(path.str());
    if (!in) {
        error = FormatString(AfxTr("不能打开参数文件 %s"), path.GetString());
        return false;
    }
    std::string line;
    // The column is -1 until the header has been read; the line number counts blank and comment
    // lines too, so messages give the position in the file.
    int number = 0, column = -1;
    std::map<std::string, double> byCase;
    while (std::getline(in, line)) {
        ++number;
        for (char& c : line)
            if (c == ',' || c == '\t' || c == ';' || c == '\r') c = ' ';
        std::istringstream fields(line);
        std::vector<std::string> cells;
        for (std::string cell; fields >> cell;) cells.push_back(cell);
        if (cells.empty() || cells[0][0] == '#') continue;
        if (column < 0) {
            // Cell 0 heads the model IDs, so the search starts at 1: with the header
            // "case,KV,PORO" and the parameter PORO, column becomes 2, and the line "A1,0.5,0.2"
            // later yields 0.2 for A1.
            for (size_t c = 1; c < cells.size(); ++c)
                if (cells[c] == parameter.str()) column = static_cast<int>(c);
            if (column < 0) {
                error = FormatString(AfxTr("参数文件 %s 没有参数 %s"), path.GetString(), parameter.GetString());
                return false;
            }
            continue;
        }
        char* end = nullptr;
        // A line too short for the column leaves end null, and trailing text such as "0.2x" leaves
        // it before the terminator; the next test refuses both.
        const double v = static_cast<size_t>(column) < cells.size() ? std::strtod(cells[column].c_str(), &end) : 0;
        if (!end || *end != 0) {
            error = FormatString(AfxTr("参数文件 %s 第 %d 行的参数 %s 不是数值"), path.GetString(), number,
                                 parameter.GetString());
            return false;
        }
        // A case listed twice keeps the value of its last line.
        byCase[cells[0]] = v;
    }
    // Values are appended in the order of the cases, and a case without a line is an error; values
    // of models outside the set are not used.
    for (const NamedCase& c : cases) {
        auto found = byCase.find(c.plotCase.name.str());
        if (found == byCase.end()) {
            error = FormatString(AfxTr("参数文件 %s 没有模型 %s 的参数 %s"), path.GetString(), c.plotCase.name.GetString(),
                                 parameter.GetString());
            return false;
        }
        values.push_back(found->second);
    }
    return true;
}

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddPlotCurveSet, Specs(kIDs), Specs(kPairs))

bool ktCommandAddPlotCurveSet::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID, curveID, vector;
    CStringArray names;
    if (!ReadIDs(this, loger, kIDs,
                 {{"PlotID", plotID}, {"CurveID", curveID}, {"ModelID", names}, {"Vector", vector}})) return false;
    IPlot* plot = FindPlotOrLog(plotID, loger);
    if (!plot) return false;
    ktModelManager* store = GetActiveModelManager(this, loger);
    if (!store) return false;
    const std::vector<NamedCase> cases = NamedCases(*store, names);
    if (cases.empty()) {
        LogStoreObjectNotFound(loger, ktPropPair("", names).GetValue());
        return false;
    }
    std::vector<PlotCase> plotCases;
    // Every case is checked and its values read before the plot is touched, so one case without
    // the vector fails the command and adds nothing.
    for (const NamedCase& c : cases) {
        const PlotCase& pc = c.plotCase;
        if (!pc.summary || pc.summary->FindVector(vector) < 0) {
            LogError(loger, FormatString(AfxTr("模型 %s 没有汇总向量 %s"), pc.name.GetString(), vector.GetString()));
            return false;
        }
        if (!ReadSeriesValues(pc.name, *pc.summary, vector, loger)) return false;
        plotCases.push_back(pc);
    }
    IPlotCurveSet* set = plot->AddCurveSet(curveID, plotCases, vector);
    if (!set) {
        LogError(loger, FormatString(AfxTr("添加曲线 %s 失败：曲线图 %s 已有同名曲线"), curveID.GetString(), plotID.GetString()));
        return false;
    }
    Settings settings{set, "", ""};
    ApplyPairs(m_Param.propList, settings, kPairs);
    set->SetSource(names, settings.parameterFile);
    // Without a parameter nothing is coloured, and a parameter file named alone is not opened.
    if (!settings.parameter.IsEmpty()) {
        std::vector<double> values;
        CString error;
        if (settings.parameterFile.IsEmpty()) {
            // The parameters the realisations' ensemble read with them.
            for (const NamedCase& c : cases) {
                // The default iterator only fills the other branch for a case without parameters;
                // the null test below comes first, so it is never compared.
                auto found = c.parameters ? c.parameters->find(settings.parameter) : std::map<CString, double>::const_iterator();
                if (!c.parameters || found == c.parameters->end()) {
                    error = FormatString(AfxTr("模型 %s 没有参数 %s（参数文件 ParameterFile 可给出）"), c.plotCase.name.GetString(),
                                         settings.parameter.GetString());
                    break;
                }
                values.push_back(found->second);
            }
        } else {
            ReadParameter(settings.parameterFile, settings.parameter, cases, values, error);
        }
        // The error text is the failure signal for both sources: each false return of
        // ReadParameter sets it, which is why its result is not tested above.
        if (!error.IsEmpty()) {
            LogError(loger, error);
            // The set is already in the plot by now, so it has to be taken out for a failed
            // command to leave no curve set behind.
            plot->RemoveSeries(curveID);
            return false;
        }
        set->SetParameter(settings.parameter, values);
    }
    LogInfo(loger, FormatString(AfxTr("添加曲线组 %s 成功：%d 个模型"), curveID.GetString(), static_cast<int>(cases.size())));
    return true;
}
