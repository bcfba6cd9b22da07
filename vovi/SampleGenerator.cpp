/*
 * Generates a synthetic reservoir from a seed and writes it as a set of consistent files with a
 * command file that loads and displays them. WriteSample checks the options, then has a Sample
 * build the grid, rock and wells, write the static file, and step through time for the recurrent,
 * profile and summary data. The steps share one random sequence and the arrays of active cells, so
 * their order is fixed. The observed rates derive from the summary, while the ensemble has
 * formulas of its own. The command list comes last, as it names the files and wells made before.
 */
#include "SampleGenerator.h"

#include "Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EclRecordWriter.h"
#include "TORVWriter.h"
#include "ktTestProfileFile.h"

// The command list refers to the sample's objects by these texts, so the import commands and the
// later ones have to use the same ones.
const char* const kSampleModelID = "SAMPLE";
const char* const kSamplePropManagerID = "SAMPLE_PROP";
const char* const kSampleWellManagerID = "SAMPLE_WELL";
const char* const kSampleViewerID = "View1";

namespace fs = std::filesystem;

// Computes names without touching the disk. They are absolute, so the paths put into the command
// file do not depend on the working directory of a replay. The order of the initialisers has to
// follow the members of SampleFiles.
SampleFiles GetSampleFiles(const std::string& dir) {
    fs::path base = fs::absolute(fs::path(dir)).lexically_normal();
    auto file = [&](const char* name) { return (base / name).string(); };
    return {file("SAMPLE.INIT"),   file("SAMPLE.RECU"),   file("SAMPLE_INJ.PRF"), file("SAMPLE_PRD.PRF"),
            file("sample.xml"),    file("calc.py"),       file("SAMPLE.SMSPEC"),  file("SAMPLE.UNSMRY"),
            file("SAMPLE_OBS.txt"), file("ensemble")};
}

namespace {

// Random numbers from std::mt19937 (the same sequence on every library)
// turned into values with our own arithmetic, since the standard
// distributions differ between libraries.
class SampleRandom {
public:
    // The same seed gives the same sequence, and so the same sample, as long as the order of the
    // draws does not change.
    explicit SampleRandom(unsigned seed) : m_engine(seed) {}
    // [0, 1) from 32 random bits.
    double Uniform() { return static_cast<double>(m_engine()) / 4294967296.0; }
    // low is included, high is not, up to rounding.
    double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
    // low .. high inclusive, by rejection so that every value is as likely.
    int Int(int low, int high) {
        // Needs low <= high. The difference is taken as int and widened before 1 is added.
        const uint64_t range = static_cast<uint64_t>(high - low) + 1;
        // The largest multiple of range within 2^32. For range 10 it is 4294967290, and the six
        // values from there up are drawn again; a plain remainder would favour the small results.
        const uint64_t limit = (uint64_t(1) << 32) / range * range;
        uint64_t value;
        do value = m_engine();
        while (value >= limit);
        return low + static_cast<int>(value % range);
    }
    // Approximately standard normal: the sum of 12 uniforms minus 6.
    double Normal() {
        // A uniform number has variance 1/12, so the sum of twelve has variance 1 and mean 6. The
        // result stays within -6 and 6, which bounds the noise added to the rock properties.
        double sum = 0;
        for (int i = 0; i < 12; ++i) sum += Uniform();
        return sum - 6.0;
    }

private:
    std::mt19937 m_engine;
};

double Clamp(double v, double low, double high) { return std::min(high, std::max(low, v)); }
double Round2(double v) { return std::round(v * 100.0) / 100.0; }

const double kDX = 100.0, kDY = 100.0;  // cell sizes in metres
const double kCrest = 2000.0;           // depth of the crest in metres
const double kAmplitude = 80.0;         // crest to flank
const double kSwc = 0.2;                // connate water saturation

// The date of recurrent step t: three months apart from 2010/01/01.
TORVDate StepDate(int t) { return TORVDate(2010, 1, 1).AddMonths(3 * t); }

// A well is vertical: one column i, j and a list of cells in it. Everything but cumOil is fixed by
// PlaceWells.
struct Well {
    int index = 0;
    CString name;
    bool producer = true;
    int type = 1;  // 1 oil producer, 2 gas injector, 3 water injector
    // Counted from 0; the tables written to the files count from 1.
    int i = 0, j = 0;
    std::vector<int> perfCells;  // natural indices, top down
    // The first step at which the well works; before it WellOpen is false and the well has no
    // effect on the cells.
    int startStep = 0;
    // Carried from step to step by WriteRecurrent, which is why that method changes the wells.
    double cumOil = 0;
};

// Call Build first, then WriteInit, WriteRecurrent and WriteSummary in this order. The first three
// draw from the same generator, so an added or moved draw changes everything generated after it.
class Sample {
public:
    Sample(const SampleOptions& o) : m_o(o), m_rand(o.seed) {}
    bool Build(std::string& error);
    bool WriteInit(const CString& path, std::string& error);
    bool WriteRecurrent(const CString& path, const CString& injPath, const CString& prodPath, std::string& error);
    // The summary of the run, after WriteRecurrent: the field's rates and
    // average pressure and each well's oil rate and bottom-hole pressure at
    // every step, as a header (SMSPEC) and a unified values file.
    bool WriteSummary(const CString& specPath, const CString& valuesPath, std::string& error) const;
    const std::vector<Well>& GetWells() const { return m_wells; }
    const std::vector<std::vector<float>>& GetSummary() const { return m_summary; }

private:
    int Natural(int i, int j, int k) const { return i + (j + k * m_o.ny) * m_o.nx; }
    // Nodes are the corners of the columns, so a row has nx + 1 of them. Using the cell formula
    // here would mix up rows.
    int Node(int i, int j) const { return i + j * (m_o.nx + 1); }
    // k is a layer boundary from 0 to nz, not a layer. Depth grows downwards: the top surface plus
    // the thickness so far, stretched by the local factor.
    double NodeZ(int i, int j, int k) const { return m_top[Node(i, j)] + m_cumThick[k] * m_lateral[Node(i, j)]; }
    double Dome(double x, double y) const;
    double CellTop(int n) const;
    double CellBottom(int n) const;
    double CellDepth(int n) const { return 0.5 * (CellTop(n) + CellBottom(n)); }
    double CellThickness(int n) const { return CellBottom(n) - CellTop(n); }
    // The centre of the column, in metres from the grid's corner: column 4 lies at 450.
    double CellX(int n) const { return (n % m_o.nx + 0.5) * kDX; }
    double CellY(int n) const { return (n / m_o.nx % m_o.ny + 0.5) * kDY; }
    // Horizontal distance from the cell's centre to the centre of the well's column; depth plays
    // no part.
    double Distance(int n, const Well& w) const {
        return std::hypot(CellX(n) - (w.i + 0.5) * kDX, CellY(n) - (w.j + 0.5) * kDY);
    }
    bool PlaceWells(std::string& error);
    bool WellOpen(const Well& w, int step) const;

    // The index of the last producer, or -1 when there are none, which no well index equals.
    int m_lastProducer = -1;
    // Per step of WriteRecurrent: days, FOPR, FWPR, FGPR, FPR, then WOPR
    // and WBHP of every well.
    std::vector<std::vector<float>> m_summary;

    SampleOptions m_o;
    SampleRandom m_rand;
    std::vector<double> m_top, m_lateral, m_cumThick;
    // This and m_active are inverse to each other: m_position[m_active[p]] == p. Build fills both
    // together.
    std::vector<int> m_position;  // natural index → active position or -1
    std::vector<int> m_active;    // active position → natural index
    // Indexed by active position, as are the property arrays written to the files.
    std::vector<float> m_poro, m_ntg, m_permx;
    std::vector<Well> m_wells;
    // Depths of the water-oil and the gas-oil contact at the start; WriteRecurrent moves them with
    // time.
    double m_owc = 0, m_goc = 0;
};

double Sample::Dome(double x, double y) const {
    const double lx = m_o.nx * kDX, ly = m_o.ny * kDY;
    const double u = (x - 0.5 * lx) / (0.55 * lx), v = (y - 0.5 * ly) / (0.55 * ly);
    const double r2 = u * u + v * v;
    return r2 < 1.0 ? (1.0 - r2) * (1.0 - r2) : 0.0;
}

// The mean depth of the four corner nodes on the upper boundary of the layer.
double Sample::CellTop(int n) const {
    const int i = n % m_o.nx, j = n / m_o.nx % m_o.ny, k = n / (m_o.nx * m_o.ny);
    return 0.25 * (NodeZ(i, j, k) + NodeZ(i + 1, j, k) + NodeZ(i, j + 1, k) + NodeZ(i + 1, j + 1, k));
}

// The same on the lower boundary, hence k + 1. It is the upper boundary of the next layer, so
// cells above each other meet without gap or overlap.
double Sample::CellBottom(int n) const {
    const int i = n % m_o.nx, j = n / m_o.nx % m_o.ny, k = n / (m_o.nx * m_o.ny) + 1;
    return 0.25 * (NodeZ(i, j, k) + NodeZ(i + 1, j, k) + NodeZ(i, j + 1, k) + NodeZ(i + 1, j + 1, k));
}

// Works from coarse to fine: layers, surfaces, contacts, active cells, rock, wells. Each stage
// reads what the earlier ones stored; PlaceWells needs m_position.
bool Sample::Build(std::string& error) {
    const int nx = m_o.nx, ny = m_o.ny, nz = m_o.nz;
    // Layers: thickness, porosity and net-to-gross of each.
    std::vector<double> layerPoro(nz), layerNtg(nz);
    // One entry more than layers: entry k is the top of layer k, and the last is the total
    // thickness at a factor of 1.
    m_cumThick.assign(nz + 1, 0.0);
    for (int k = 0; k < nz; ++k) {
        m_cumThick[k + 1] = m_cumThick[k] + m_rand.Uniform(2.0, 8.0);
        layerPoro[k] = m_rand.Uniform(0.14, 0.26);
        layerNtg[k] = m_rand.Uniform(0.65, 0.95);
    }
    // Top surface: a dome with a slight tilt; layers thicken towards the crest.
    m_top.resize(size_t(nx + 1) * (ny + 1));
    m_lateral.resize(m_top.size());
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double x = i * kDX, y = j * kDY, dome = Dome(x, y);
            // Depth 2000 m where the dome is 1 and 2080 m where it is 0, plus a tilt from -5 m at
            // x = 0 to +5 m at the far side.
            m_top[Node(i, j)] = kCrest + kAmplitude * (1.0 - dome) + 10.0 * (x / (nx * kDX) - 0.5);
            // The thickness factor runs from 0.85 off the dome to 1.15 at its crest.
            m_lateral[Node(i, j)] = 0.85 + 0.3 * dome;
        }
    const double thickness = m_cumThick[nz];
    // Both contacts are set from the layer thickness, so they cut the structure whatever was
    // drawn. For 50 m in total the gas contact lies at 2012.5 m and the water contact at 2080 m.
    m_goc = kCrest + 0.25 * thickness;
    m_owc = kCrest + 0.5 * kAmplitude + 0.8 * thickness;

    // Inactive cells (no pore volume): outside the reservoir boundary, a
    // tight patch of the middle layer, and a few scattered ones.
    const int64_t total = int64_t(nx) * ny * nz;
    // -1 marks an inactive cell; those found active below overwrite it.
    m_position.assign(static_cast<size_t>(total), -1);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                // Cell centres scaled to the range -1 to 1. On a 10 by 10 grid a corner cell has
                // 0.81 + 0.81 = 1.62 and is cut off, while the middle of an edge has 0.82 and
                // stays.
                const double p = (i + 0.5) / nx * 2.0 - 1.0, q = (j + 0.5) / ny * 2.0 - 1.0;
                bool active = p * p + q * q <= 1.3;
                // Needs at least three layers, so that there is one above and one below the patch.
                if (nz >= 3 && k == nz / 2 && q > 0.2) active = false;
                // Drawn for cells already ruled out as well, so the number of draws depends on the
                // grid size alone and not on the shape of the boundary.
                if (m_rand.Uniform() < 0.02) active = false;
                if (active) {
                    // The position is the size before the append, so the two arrays stay in step.
                    m_position[Natural(i, j, k)] = static_cast<int>(m_active.size());
                    m_active.push_back(Natural(i, j, k));
                }
            }
    // Rock properties of the active cells.
    m_poro.resize(m_active.size());
    m_ntg.resize(m_active.size());
    m_permx.resize(m_active.size());
    for (size_t p = 0; p < m_active.size(); ++p) {
        const int n = m_active[p], k = n / (nx * ny);
        const double dome = Dome(CellX(n), CellY(n));
        // The layer's porosity times 0.9 off the dome up to 1.1 at the crest, with noise of about
        // 0.01. For a layer of 0.20 the crest is near 0.22. The limits keep a rare large deviation
        // physical.
        const double poro = Clamp(layerPoro[k] * (0.9 + 0.2 * dome) + 0.01 * m_rand.Normal(), 0.03, 0.35);
        m_poro[p] = static_cast<float>(poro);
        m_ntg[p] = static_cast<float>(Clamp(layerNtg[k] + 0.03 * m_rand.Normal(), 0.3, 1.0));
        // Permeability follows the cube of porosity, with 20% scatter: porosity 0.2 gives 5 + 160
        // times 0.8 to 1.2, about 133 to 197. The 5 keeps tight cells above zero.
        m_permx[p] = static_cast<float>(5.0 + 20000.0 * poro * poro * poro * m_rand.Uniform(0.8, 1.2));
    }
    return PlaceWells(error);
}

// Gives each well a column of its own and the cells it is open to. It fails when there are fewer
// columns with active cells than wells.
bool Sample::PlaceWells(std::string& error) {
    const int nx = m_o.nx, ny = m_o.ny, nz = m_o.nz;
    struct Column {
        int i, j;
        double r2;
    };
    std::vector<Column> columns;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            bool any = false;
            for (int k = 0; k < nz && !any; ++k) any = m_position[Natural(i, j, k)] >= 0;
            if (!any) continue;
            // The same scaled radius as in Dome, taken at the column's centre, so r2 tells crest
            // from flank.
            const double u = ((i + 0.5) / nx - 0.5) / 0.55, v = ((j + 0.5) / ny - 0.5) / 0.55;
            columns.push_back({i, j, u * u + v * v});
        }
    // A chosen column is removed from the list, so there must be at least as many as wells. This
    // also keeps the list from running empty in the loop below.
    if (m_o.wells > static_cast<int>(columns.size())) {
        error = AfxTr("井数多于含有活动单元的网格柱数");
        return false;
    }
    // About two fifths inject: 10 wells give 4 injectors, 5 give 2, and 2 give 1 because of the
    // minimum. A single well is a producer.
    const int injectors = m_o.wells >= 2 ? std::max(1, m_o.wells * 2 / 5) : 0;
    const int producers = m_o.wells - injectors;
    // Producers take the first indices, so this is the last of them, and -1 without any.
    m_lastProducer = producers - 1;
    for (int w = 0; w < m_o.wells; ++w) {
        Well well;
        well.index = w;
        well.producer = w < producers;
        // Numbered from 1 within each kind: with three producers, w = 3 becomes I01.
        const int number = well.producer ? w + 1 : w - producers + 1;
        // Two digits with a leading zero up to 99, then as many as needed: P07, P99, P100.
        well.name = FormatString(number < 100 ? "%s%02d" : "%s%d", well.producer ? "P" : "I", number);
        // The third of every three injectors takes gas, the others water; with fewer than three
        // there is no gas injector.
        well.type = well.producer ? 1 : ((w - producers) % 3 == 2 ? 2 : 3);
        // Producers on the crest, injectors on the flanks, when there is room.
        std::vector<size_t> candidates;
        for (size_t c = 0; c < columns.size(); ++c)
            if (well.producer ? columns[c].r2 < 0.35 : (columns[c].r2 >= 0.35 && columns[c].r2 < 1.2))
                candidates.push_back(c);
        // On a small grid no column may be left in the wanted zone. Then any free column will do,
        // which the check above guarantees to exist.
        if (candidates.empty())
            for (size_t c = 0; c < columns.size(); ++c) candidates.push_back(c);
        const size_t chosen = candidates[static_cast<size_t>(m_rand.Int(0, static_cast<int>(candidates.size()) - 1))];
        well.i = columns[chosen].i;
        well.j = columns[chosen].j;
        // Removed so that no two wells share a column.
        columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(chosen));

        // The first layer opened lies in the upper part, down to nz / 3 for producers and nz / 2
        // for injectors.
        const int k1 = m_rand.Int(0, well.producer ? nz / 3 : nz / 2);
        // Injectors are open to the bottom. Producers end at a random layer that is neither above
        // k1 nor above the middle. With a single layer both ends are 0.
        const int k2 = well.producer ? m_rand.Int(std::max(k1, nz / 2), nz - 1) : nz - 1;
        for (int k = k1; k <= k2; ++k)
            if (m_position[Natural(well.i, well.j, k)] >= 0) well.perfCells.push_back(Natural(well.i, well.j, k));
        // The chosen layers may all be inactive in this column. Falling back to the active cells
        // of the whole column ensures at least one perforation, which WriteRecurrent relies on
        // when it takes the first one and divides by their number.
        if (well.perfCells.empty())
            for (int k = 0; k < nz; ++k)
                if (m_position[Natural(well.i, well.j, k)] >= 0) well.perfCells.push_back(Natural(well.i, well.j, k));
        // With more than two steps injection starts one step after production, so the first step
        // shows the field without it.
        well.startStep = (!well.producer && m_o.steps > 2) ? 1 : 0;
        m_wells.push_back(well);
    }
    return true;
}

// With 8 steps the last producer is shut at step 6 and open again at step 7. Runs of fewer than 4
// steps have no such shut-in.
bool Sample::WellOpen(const Well& w, int step) const {
    if (step < w.startStep) return false;
    // The last producer is shut for a workover one step before the end.
    return !(w.index == m_lastProducer && m_o.steps >= 4 && step == m_o.steps - 2);
}

// Writes the static part: node coordinates, neighbour table and rock properties. It draws the
// vertical and second horizontal permeability, so it belongs between Build and WriteRecurrent.
bool Sample::WriteInit(const CString& path, std::string& error) {
    const int nx = m_o.nx, ny = m_o.ny, nz = m_o.nz;
    TORVInitContent content;
    content.title = "SYNTHETIC ANTICLINE SAMPLE";
    content.dims[0] = nx;
    content.dims[1] = ny;
    content.dims[2] = nz;
    // Starting with size_t makes the whole product be computed in that type.
    content.coords.reserve(size_t(3) * (nx + 1) * (ny + 1) * (nz + 1));
    // Runs over nodes, hence the <= in all three loops, with x fastest, then y, then depth.
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                content.coords.push_back(static_cast<float>(i * kDX));
                content.coords.push_back(static_cast<float>(j * kDY));
                content.coords.push_back(static_cast<float>(NodeZ(i, j, k)));
            }
    // GBDESC: the active neighbours at -I, +I, -J, +J, -K, +K (1-based
    // positions, 0 for none), the cell's own position, 0, the natural index.
    content.gbdesc.reserve(m_active.size() * 9);
    // A neighbour outside the grid gives 0 directly, an inactive one gives -1 + 1 = 0, so both
    // read as none.
    auto neighbour = [&](int i, int j, int k) {
        if (i < 0 || j < 0 || k < 0 || i >= nx || j >= ny || k >= nz) return 0;
        return m_position[Natural(i, j, k)] + 1;
    };
    for (size_t p = 0; p < m_active.size(); ++p) {
        const int n = m_active[p], i = n % nx, j = n / nx % ny, k = n / (nx * ny);
        const int record[9] = {neighbour(i - 1, j, k), neighbour(i + 1, j, k), neighbour(i, j - 1, k),
                               neighbour(i, j + 1, k), neighbour(i, j, k - 1), neighbour(i, j, k + 1),
                               static_cast<int>(p) + 1, 0, n + 1};
        content.gbdesc.insert(content.gbdesc.end(), record, record + 9);
    }
    std::vector<float> permy(m_active.size()), permz(m_active.size());
    std::vector<int> satnum(m_active.size());
    for (size_t p = 0; p < m_active.size(); ++p) {
        // Both are fractions of the first permeability: 85 to 95% across and 5 to 15% vertically.
        // The two draws alternate cell by cell, so splitting this loop would change the sample.
        permy[p] = static_cast<float>(m_permx[p] * m_rand.Uniform(0.85, 0.95));
        permz[p] = static_cast<float>(m_permx[p] * m_rand.Uniform(0.05, 0.15));
        // Divides the layers into three regions from top to bottom. With five layers the integer
        // division gives 1, 1, 2, 2, 3.
        satnum[p] = 1 + 3 * (m_active[p] / (nx * ny)) / nz;
    }
    content.properties.push_back(MakeFloatPropBlock("PORO", "FRAC", m_poro));
    content.properties.push_back(MakeFloatPropBlock("PERMX", "MD", m_permx));
    content.properties.push_back(MakeFloatPropBlock("PERMY", "MD", permy));
    content.properties.push_back(MakeFloatPropBlock("PERMZ", "MD", permz));
    content.properties.push_back(MakeFloatPropBlock("NTG", "FRAC", m_ntg));
    content.properties.push_back(MakeIntPropBlock("SATNUM", "NULL", satnum));
    CString message;
    if (!ktTORVInitWriter::Write(path, content, message)) {
        error = message.str();
        return false;
    }
    return true;
}

// Computes the steps one after the other, then writes the recurrent file and both profile files.
// It appends to m_summary and adds to the wells' cumOil, so it is meant to be called once per
// Sample, before WriteSummary.
bool Sample::WriteRecurrent(const CString& path, const CString& injPath, const CString& prodPath,
                            std::string& error) {
    const size_t cells = m_active.size();
    TORVRecurrentContent content;
    content.dims[0] = m_o.nx;
    content.dims[1] = m_o.ny;
    content.dims[2] = m_o.nz;
    content.cells = static_cast<int>(cells);
    std::vector<stDataLine> injLines, prodLines;
    std::vector<int> testSteps;
    if (m_o.steps > 0) {
        // Profiles are measured in the middle and at the end: with 8 steps at 4 and 7. With one or
        // two steps both are the same step, which is then taken once.
        testSteps.push_back(m_o.steps / 2);
        if (m_o.steps - 1 != m_o.steps / 2) testSteps.push_back(m_o.steps - 1);
    }
    int maxPerfs = 0;
    // The perforation tables have the same number of rows for every well, so the longest well sets
    // it.
    for (const Well& w : m_wells) maxPerfs = std::max(maxPerfs, static_cast<int>(w.perfCells.size()));

    const TORVDate start = StepDate(0);
    int timeStep = 0;
    double previousDays = 0;
    for (int t = 0; t < m_o.steps; ++t) {
        TORVStepContent step;
        step.date = StepDate(t);
        step.elapsedDays = static_cast<float>(step.date.DayNumber() - start.DayNumber());
        // Counts the simulator's own steps: 1 at first, then 5 to 15 more at each report, so it
        // rises strictly.
        timeStep = t == 0 ? 1 : timeStep + m_rand.Int(5, 15);
        step.timeStep = timeStep;
        // The elapsed share of the run, from 0 at the first step to 1 at the last; 0 when there is
        // just one step, which avoids dividing by zero.
        const double f = m_o.steps > 1 ? double(t) / (m_o.steps - 1) : 0.0;
        // The share of the run since this well started. With 8 steps and a start at step 1 it is
        // 3/7 at step 4. Before the start it is held at 0.
        auto openFraction = [&](const Well& w) {
            return m_o.steps > 1 ? std::max(0.0, double(t - w.startStep) / (m_o.steps - 1)) : 0.0;
        };

        std::vector<float> pressure(cells), swat(cells), soil(cells), sgas(cells);
        // Five field values, then the oil rates of all wells, then their pressures. WriteSummary
        // lists its keywords in the same order.
        std::vector<float> summary(5 + 2 * m_wells.size(), 0.0f);
        summary[0] = step.elapsedDays;
        // Over the run the water contact rises by 6 m and the gas contact sinks by 4 m; a smaller
        // depth is higher up.
        const double owc = m_owc - 6.0 * f, goc = m_goc + 4.0 * f;
        for (size_t p = 0; p < cells; ++p) {
            const int n = m_active[p];
            const double d = CellDepth(n);
            // The weight of a water column, 0.0981 bar per metre, on top of one atmosphere: about
            // 197 bar at 2000 m, less 15 bar by the end of the run.
            double pr = 1.01325 + 0.0981 * d - 15.0 * f;
            // Full water below the contact, connate water from 10 m above it, and a straight line
            // between. At 4 m above the contact this gives 0.2 + 0.8 * 0.6 = 0.68.
            double sw = d >= owc ? 1.0 : (d > owc - 10.0 ? kSwc + (1.0 - kSwc) * (d - (owc - 10.0)) / 10.0 : kSwc);
            // The gas cap. Its 0.6 may be reduced below to what the water leaves.
            double sg = d < goc ? 0.6 : 0.0;
            for (const Well& w : m_wells) {
                // Looks at the start only: a producer shut for its workover keeps its mark on
                // pressure and saturation.
                if (t < w.startStep) continue;
                // The influence of a well falls off with distance: full in its own column, half at
                // 400 m.
                const double r = Distance(n, w), g = 1.0 / (1.0 + (r / 400.0) * (r / 400.0));
                const double fw = openFraction(w);
                if (w.producer) {
                    pr -= 20.0 * fw * g;
                } else {
                    pr += 15.0 * fw * g;
                    // The swept radius grows from 100 m to at most 600 m.
                    const double front = 100.0 + 500.0 * fw;
                    // The maximum keeps injection from lowering a saturation that is already
                    // higher, near the contact for example. The gas line does the same.
                    if (r < front && w.type == 3) sw = std::max(sw, kSwc + 0.6 * (1.0 - r / front));
                    if (r < front && w.type == 2) sg = std::max(sg, 0.4 * (1.0 - r / front));
                }
            }
            // The order matters: water is limited first, gas then gets at most the room left, and
            // oil is the remainder. So the three lie between 0 and 1 and add up to 1 but for
            // rounding.
            sw = Clamp(sw, 0.0, 1.0);
            sg = Clamp(std::min(sg, 1.0 - sw), 0.0, 1.0);
            pressure[p] = static_cast<float>(pr);
            swat[p] = static_cast<float>(sw);
            sgas[p] = static_cast<float>(sg);
            soil[p] = static_cast<float>(std::max(0.0, 1.0 - sw - sg));
        }
        step.properties.push_back(MakeFloatPropBlock("PRESSURE", "BARSA", pressure));
        step.properties.push_back(MakeFloatPropBlock("SWAT", "FRAC", swat));
        step.properties.push_back(MakeFloatPropBlock("SOIL", "FRAC", soil));
        step.properties.push_back(MakeFloatPropBlock("SGAS", "FRAC", sgas));

        // Wells: descriptors, then rates shared among the open
        // perforations by their permeability-thickness.
        TORVWellTable& table = step.wells;
        table.maxPerfs = maxPerfs;
        // The order of these eight names is that of the dyn array below, and the units follow it.
        table.wellDynNames = {"WOPR", "WWPR", "WGPR", "WWIR", "WGIR", "WBHP", "WOPT", "WWCT"};
        table.wellDynUnits = {"SM3/DAY", "SM3/DAY", "SM3/DAY", "SM3/DAY", "SM3/DAY", "BARSA", "SM3", "FRAC"};
        // The order of these five is that of v[0] to v[4] below.
        table.perfDynNames = {"COPR", "CWPR", "CWIR", "CGIR", "CPRES"};
        table.perfDynUnits = {"SM3/DAY", "SM3/DAY", "SM3/DAY", "SM3/DAY", "BARSA"};
        const int perfDyn = static_cast<int>(table.perfDynNames.size());
        const bool testStep = std::find(testSteps.begin(), testSteps.end(), t) != testSteps.end();
        for (size_t w = 0; w < m_wells.size(); ++w) {
            // A reference, because cumOil is carried on to the next step.
            Well& well = m_wells[w];
            const bool open = WellOpen(well, t);
            const int perfs = static_cast<int>(well.perfCells.size());
            // A closed well has all perforations closed; an open one may still lose some to water.
            std::vector<int> perfStatus(perfs, open ? 1 : 0);
            std::vector<double> kh(perfs), waterCut(perfs);
            double khOpen = 0, bhp = 0;
            for (int s = 0; s < perfs; ++s) {
                // The position is valid without a test, since PlaceWells collects active cells
                // alone.
                const int n = well.perfCells[s], p = m_position[n];
                // Below 1e-6 is float rounding of the connate saturation, not water.
                double sNorm = Clamp((swat[p] - kSwc) / 0.6, 0.0, 1.0);
                if (sNorm < 1e-6) sNorm = 0.0;
                // Simple relative permeability curves; 0.5 below is the ratio that weighs oil
                // against water. At sNorm 0.5 they give 0.1 and 0.25, so the water cut is 0.1 /
                // 0.225 = 0.44. The sum is never zero, as kro is 1 where krw is 0.
                const double krw = 0.4 * sNorm * sNorm, kro = (1.0 - sNorm) * (1.0 - sNorm);
                waterCut[s] = krw / (krw + 0.5 * kro);
                // Permeability times net thickness, the weight by which the well's rate is shared
                // out.
                kh[s] = m_permx[p] * m_ntg[p] * CellThickness(n);
                // Watered-out producer layers are shut; the top one stays open.
                if (well.producer && s > 0 && waterCut[s] > 0.95) perfStatus[s] = 0;
                // Sums the open layers alone, so their shares of the rate add up to 1.
                if (perfStatus[s]) khOpen += kh[s];
                // Builds up the mean pressure of the perforated cells, closed ones included, so a
                // shut well has a pressure too.
                bhp += pressure[p] / perfs;
            }
            // A producer's rate falls from 300 to 180 over the run, while water and gas injectors
            // keep theirs. A shut well has 0.
            const double rate = !open ? 0.0 : well.producer ? 300.0 * (1.0 - 0.4 * f) : well.type == 3 ? 400.0 : 40000.0;
            // Sized for maxPerfs rows and filled with zeros, so the rows after the well's own
            // perforations are already right.
            std::vector<float> perfValues(size_t(maxPerfs) * perfDyn, 0.0f);
            double oil = 0, water = 0;
            for (int s = 0; s < perfs; ++s) {
                const int p = m_position[well.perfCells[s]];
                // With nothing open khOpen is 0, and the test on it avoids the division.
                const double q = perfStatus[s] && khOpen > 0 ? rate * kh[s] / khOpen : 0.0;
                float* v = &perfValues[size_t(s) * perfDyn];
                if (well.producer) {
                    v[0] = static_cast<float>(q * (1.0 - waterCut[s]));
                    v[1] = static_cast<float>(q * waterCut[s]);
                    oil += v[0];
                    water += v[1];
                } else {
                    // Water injection goes into the third column and gas injection into the
                    // fourth; the producers' columns stay 0.
                    v[well.type == 3 ? 2 : 3] = static_cast<float>(q);
                }
                v[4] = pressure[p];
            }
            // The gas-oil ratio rises from 80 to 200 during the run.
            const double gas = oil * (80.0 + 120.0 * f);
            // This step's rate counts for the time since the previous step. At the first step that
            // time is 0, so the total starts at 0.
            well.cumOil += oil * (step.elapsedDays - previousDays);
            // The bottom-hole pressure lies 25 bar below the mean cell pressure for producers and
            // 30 bar above it for injectors. Without production the water cut is set to 0 instead
            // of dividing by zero.
            const float dyn[8] = {static_cast<float>(oil),
                                  static_cast<float>(water),
                                  static_cast<float>(gas),
                                  static_cast<float>(open && well.type == 3 ? rate : 0.0),
                                  static_cast<float>(open && well.type == 2 ? rate : 0.0),
                                  static_cast<float>(bhp + (well.producer ? -25.0 : 30.0)),
                                  static_cast<float>(well.cumOil),
                                  static_cast<float>(oil + water > 0 ? water / (oil + water) : 0.0)};
            table.wellNames.push_back(well.name);
            // Injectors add 0 here, so these sums are the field's production of oil, water and
            // gas.
            summary[1] += dyn[0], summary[2] += dyn[1], summary[3] += dyn[2];
            summary[5 + w] = dyn[0];
            summary[5 + m_wells.size() + w] = dyn[5];
            const int wellNumber = static_cast<int>(w) + 1;
            // perfCells is never empty and goes from the top down, so its first entry is the
            // topmost layer; counted from 1 like the other indices in this record.
            const int firstK = well.perfCells.front() / (m_o.nx * m_o.ny) + 1;
            const int desc[12] = {well.i + 1, well.j + 1, firstK, wellNumber, perfs, 0,
                                  well.type,  0,          1,      0,          open ? 1 : 0, 0};
            table.wellDesc.insert(table.wellDesc.end(), desc, desc + 12);
            // Writes maxPerfs records for each well, zeros after the real ones, to match the rows
            // of perfValues.
            for (int s = 0; s < maxPerfs; ++s) {
                int record[6] = {0, 0, 0, 0, 0, 0};
                if (s < perfs) {
                    const int n = well.perfCells[s];
                    record[0] = s + 1;
                    record[1] = well.i + 1;
                    record[2] = well.j + 1;
                    record[3] = n / (m_o.nx * m_o.ny) + 1;
                    record[4] = wellNumber;
                    record[5] = perfStatus[s];
                }
                table.perfDesc.insert(table.perfDesc.end(), record, record + 6);
            }
            table.wellDyn.insert(table.wellDyn.end(), dyn, dyn + 8);
            table.perfDyn.insert(table.perfDyn.end(), perfValues.begin(), perfValues.end());
            // Counts the real perforations, not the rows added to fill the table.
            table.totalPerfs += perfs;

            // Test profiles of the open layers of open producers and water
            // injectors on the test dates.
            if (!testStep || !open || khOpen <= 0 || well.type == 2) continue;
            // The measured share is the simulated one with 20% scatter, so that measured and
            // computed profiles differ visibly. Closed layers keep 0.
            std::vector<double> share(perfs, 0.0);
            double shareSum = 0;
            for (int s = 0; s < perfs; ++s)
                if (perfStatus[s]) shareSum += share[s] = kh[s] * m_rand.Uniform(0.8, 1.2);
            // shareSum is positive here, since khOpen > 0 means that at least one layer is open.
            for (int s = 0; s < perfs; ++s) {
                if (!perfStatus[s]) continue;
                const int n = well.perfCells[s];
                stDataLine line;
                line.type = well.producer ? stDataLine::nProducerType : stDataLine::nInjectorType;
                line.wellName = well.name;
                line.date = step.date;
                line.top = static_cast<float>(Round2(CellTop(n)));
                line.bottom = static_cast<float>(Round2(CellBottom(n)));
                // The number of values depends on the type, which must be set before. Below, a
                // producer fills three of them and an injector two.
                line.valueCount = ktTestProfileFile::GetValueCount(line.type);
                line.values = AUptrArray<float>(new float[static_cast<size_t>(line.valueCount)]);
                const double layerShare = share[s] / shareSum;
                if (well.producer) {
                    // Liquid and oil in t/d (oil 0.85 t/m3, water 1 t/m3), water cut in %.
                    const double liquid = rate * layerShare;
                    const double oilRate = liquid * (1.0 - waterCut[s]) * 0.85;
                    line.values[0] = static_cast<float>(Round2(liquid * waterCut[s] + oilRate));
                    line.values[1] = static_cast<float>(Round2(oilRate));
                    line.values[2] = static_cast<float>(Round2(100.0 * waterCut[s]));
                    prodLines.push_back(line);
                } else {
                    // The layer's share in percent first, then its rate; the shares of a well's
                    // open layers add up to 100 but for rounding.
                    line.values[0] = static_cast<float>(Round2(100.0 * layerShare));
                    line.values[1] = static_cast<float>(Round2(rate * layerShare));
                    injLines.push_back(line);
                }
            }
        }
        double pressureSum = 0;
        for (float p : pressure) pressureSum += p;
        // The plain mean over the active cells, not weighted by volume; 0 for a grid without any.
        summary[4] = cells ? static_cast<float>(pressureSum / cells) : 0.0f;
        m_summary.push_back(std::move(summary));
        // Set after the wells are done, as each of them uses the previous step's time for its
        // total.
        previousDays = step.elapsedDays;
        content.steps.push_back(std::move(step));
    }
    CString message;
    // The files are written in this order up to the first failure, whose message is returned.
    // Files already finished stay on the disk.
    if (!ktTORVRecurrentWriter::Write(path, content, message) ||
        !ktTestProfileWriter::Write(injPath, stDataLine::nInjectorType, injLines, message) ||
        !ktTestProfileWriter::Write(prodPath, stDataLine::nProducerType, prodLines, message)) {
        error = message.str();
        return false;
    }
    return true;
}

// Writes what WriteRecurrent collected; before that call the values file would have no steps. The
// header describes the columns and the second file holds one row per step.
bool Sample::WriteSummary(const CString& specPath, const CString& valuesPath, std::string& error) const {
    std::vector<CString> keywords = {"TIME", "FOPR", "FWPR", "FGPR", "FPR"};
    // The field's vectors belong to no well and get this filler as their name, one per keyword so
    // that the lists stay equally long.
    std::vector<CString> names(keywords.size(), ":+:+:+:+");
    std::vector<CString> units = {"DAYS", "SM3/DAY", "SM3/DAY", "SM3/DAY", "BARSA"};
    // The keyword is the outer loop: first the oil rates of all wells, then all pressures, exactly
    // as the rows were filled. Swapping the loops would assign values to the wrong wells.
    for (const char* keyword : {"WOPR", "WBHP"})
        for (const Well& w : m_wells) {
            keywords.push_back(keyword);
            names.push_back(w.name);
            units.push_back(std::string(keyword) == "WOPR" ? "SM3/DAY" : "BARSA");
        }
    const TORVDate start = StepDate(0);
    EclRecordWriter spec;
    if (!spec.Open(specPath)) {
        error = spec.GetError().str();
        return false;
    }
    // Starts with the number of vectors, which is the length of each PARAMS record below.
    spec.WriteInts("DIMENS", {static_cast<int>(keywords.size()), m_o.nx, m_o.ny, m_o.nz, 0, -1});
    spec.WriteTexts("KEYWORDS", keywords);
    spec.WriteTexts("WGNAMES", names);
    spec.WriteInts("NUMS", std::vector<int>(keywords.size(), 0));
    spec.WriteTexts("UNITS", units);
    spec.WriteInts("STARTDAT", {start.day, start.month, start.year});
    EclRecordWriter values;
    // The header is closed before the values file is opened. If either fails, the error is taken
    // from the header's writer when it has one, otherwise from the other.
    if (!spec.Close() || !values.Open(valuesPath)) {
        error = (spec.GetError().IsEmpty() ? values.GetError() : spec.GetError()).str();
        return false;
    }
    // One sequence header precedes all steps in this file, unlike the ensemble's files, which have
    // one per step.
    values.WriteInts("SEQHDR", {1});
    for (size_t t = 0; t < m_summary.size(); ++t) {
        values.WriteInts("MINISTEP", {static_cast<int>(t)});
        values.WriteFloats("PARAMS", m_summary[t]);
    }
    // The writes above are not checked one by one; their failure is asked for here.
    if (!values.Close()) {
        error = values.GetError().str();
        return false;
    }
    return true;
}

// ------------------------------------------------------------ command file

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Command = CommandRecord;

// Pair values in the text encodings the commands decode.
std::string Bool(bool value) { return value ? "true" : "false"; }
// Plain decimal, for colours as well: 0x202020 is written as 2105376.
std::string Int(int value) { return std::to_string(value); }
// Six decimals whatever the value: 0.3 becomes 0.300000.
std::string Float(double value) { return FormatString("%f", value).str(); }
// Gives "{a,b,c}", and "{}" for no items. The items are not escaped, so none may contain a comma
// or a brace; WriteSample refuses folders that do.
std::string Array(const std::vector<std::string>& items) {
    std::string text = "{";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    return text + "}";
}
std::string Ints(const std::vector<int>& values) {
    std::vector<std::string> items;
    for (int v : values) items.push_back(Int(v));
    return Array(items);
}
std::string Floats(const std::vector<double>& values) {
    std::vector<std::string> items;
    for (double v : values) items.push_back(Float(v));
    return Array(items);
}

// An opaque palette, continuous at every point, in its one-line text form:
// name;colour mode;discrete;count and points;decimals;left;right.
struct PalettePoint {
    // The palettes here use positions from 0 to 1 in rising order, and colour parts from 0 to 255.
    double position;
    int red, green, blue;
};
// Hexadecimal with fixed widths, so the number of points must fit two digits. The point {0.3, 60,
// 180, 230} becomes 0.3000003CB4E6FF3CB4E6FF: the position, then the colour with opacity FF twice.
// Giving both the same colour makes the palette continuous there.
std::string PaletteText(const std::string& name, int colorMode, const std::vector<PalettePoint>& points) {
    std::string field = FormatString("%02X", static_cast<int>(points.size())).str();
    for (const PalettePoint& p : points)
        field += FormatString("%8.6f%02X%02X%02X%02X%02X%02X%02X%02X", p.position, p.red, p.green, p.blue, 255, p.red,
                              p.green, p.blue, 255)
                     .str();
    return name + ";" + Int(colorMode) + ";0;" + field + ";2;0.000000;1.000000";
}

// Data of the command file, not messages: unlike the error texts they do not go through AfxTr.
const char* const kStaticType = "静态属性";
const char* const kRecurrentType = "动态属性";

// IDs of the objects the session creates. A command that adds one and those that change it later
// must give the same ID.
const char* const kWellObjectID = "SAMPLE_WELLS";
const char* const kSliceID = "IJK_SLICES";
const char* const kPreviewID = "ISO_PREVIEW";
const char* const kFaultFacesID = "FAULT_FACES";
const char* const kSectionID = "WELL_SECTION";
const char* const kCompareModelID = "SAMPLE_CMP";

// A low and a high cell index of one axis: the interior without the outer
// ring where there is one.
std::vector<int> InteriorRange(int n) { return n > 2 ? std::vector<int>{1, n - 2} : std::vector<int>{0, n - 1}; }

// The plots of the session: the field's rates on the left axis and its
// average pressure on the right, with observed oil rates, the time cursor
// on the display's step; a plot of the producers' oil rates; a curve set
// and a plot made and removed again.
void PlotCommands(std::vector<Command>& c, const SampleFiles& files, const SampleOptions& o,
                  const std::vector<Well>& wells) {
    // Puts the plot's name first among the ID pairs, as the viewer lambda in SessionCommands does
    // with the viewer's.
    auto plot = [](const char* name, Pairs more = {}) {
        more.insert(more.begin(), {"PlotID", name});
        return more;
    };
    // Appends one curve of the sample's model to a plot. The plot's own command has to precede it.
    auto curve = [&](const char* plotID, const std::string& id, const std::string& vector, Pairs style) {
        c.push_back({"ktCommandAddPlotCurve",
                     plot(plotID, {{"CurveID", id}, {"ModelID", kSampleModelID}, {"Vector", vector}}), style});
    };
    // Creation comes before everything that names the plot, since the commands are replayed in
    // order.
    c.push_back({"ktCommandAddPlot", plot("Field"), {{"Title", "SAMPLE field rates and pressure"}}});
    curve("Field", "oil", "FOPR", {{"Color", Int(0x2CA02C)}, {"LineWidth", Float(2.0)}});
    curve("Field", "water", "FWPR", {{"Color", Int(0x1F77B4)}, {"LineWidth", Float(2.0)}});
    curve("Field", "pressure", "FPR", {{"Color", Int(0xD62728)}, {"LineStyle", Int(1)}, {"Axis", Int(1)}});
    c.push_back({"ktCommandAddPlotObserved", plot("Field", {{"CurveID", "oil observed"}, {"PathName", files.observed}}),
                 {{"Color", Int(0x000000)}, {"Label", "FOPR observed"}}});
    c.push_back({"ktCommandPlotAxisSet", plot("Field", {{"AxisID", "Left"}}), {{"Minimum", Float(0)}, {"Title", "rates"}}});
    c.push_back({"ktCommandPlotAxisSet", plot("Field", {{"AxisID", "Right"}}), {{"Title", "FPR"}, {"Unit", "BARSA"}}});
    // The value names a viewer and a display in it; the display bears the model's ID, as set in
    // SessionCommands.
    c.push_back({"ktCommandPlotSet", plot("Field"),
                 {{"FollowDisplay", "{" + std::string(kSampleViewerID) + "," + kSampleModelID + "}"},
                  {"ShowLegend", Bool(true)}}});
    // The gas rate is a hundred times the others: shown alone on the right
    // axis it would flatten them, so it goes again.
    curve("Field", "gas", "FGPR", {});
    c.push_back({"ktCommandRemovePlotCurve", plot("Field", {{"CurveID", "gas"}}), {}});
    // Needs at least one step, otherwise this would be a date before the start. SessionCommands
    // calls the function for such runs only.
    const TORVDate last = StepDate(o.steps - 1);
    c.push_back({"ktCommandPlotCursorSet", plot("Field"), {{"Date", Ints({last.year, last.month, last.day})}}});

    c.push_back({"ktCommandAddPlot", plot("Wells"), {{"Title", "SAMPLE producers"}}});
    // A vector of a well is written as keyword and name, WOPR:P01 for example; the names are those
    // in the summary header.
    for (const Well& w : wells)
        if (w.producer) curve("Wells", w.name.str(), "WOPR:" + w.name.str(), {});
    // The braces make an array of one pattern, which takes in the models whose IDs begin with
    // SAMPLE.
    c.push_back({"ktCommandAddPlotCurveSet",
                 plot("Wells", {{"CurveID", "all"}, {"ModelID", "{SAMPLE*}"}, {"Vector", "FOPR"}}),
                 {{"Statistics", "{Mean,P50}"}, {"ShowCases", Bool(false)}}});
    c.push_back({"ktCommandPlotCurveSet", plot("Wells", {{"CurveID", "all"}}), {{"Visible", Bool(false)}}});
    c.push_back({"ktCommandRemovePlotCurve", plot("Wells", {{"CurveID", "all"}}), {}});
    c.push_back({"ktCommandAddPlot", plot("Scratch"), {}});
    c.push_back({"ktCommandRemovePlot", plot("Scratch"), {}});
}

// Observed oil rates of the field: the summary's FOPR at every other step,
// off by a few percent, with a 5% error.
std::string ObservedTable(const std::vector<std::vector<float>>& summary) {
    std::string text = "date value error\n";
    // A generator of its own with a fixed seed: the table depends on the summary alone, and these
    // draws do not disturb the sample's sequence.
    SampleRandom random(11);
    // Every other step from the first on: 8 steps give rows for 0, 2, 4 and 6.
    for (size_t t = 0; t < summary.size(); t += 2) {
        const TORVDate date = StepDate(static_cast<int>(t));
        // Column 1 of a summary row is FOPR, after the time in column 0.
        const double value = summary[t][1] * random.Uniform(0.95, 1.05);
        text += FormatString("%04d-%02d-%02d %.1f %.1f\n", date.year, date.month, date.day, value, 0.05 * value).str();
    }
    return text;
}

// The session a reservoir engineer replays after loading the sample: the
// viewer set up and frozen while it is built, the wells with labels and
// profiles, the model cut to its interior, thresholded and coloured by the
// oil saturation of the last step, slices, contact surfaces, a well-to-well
// section, legend, title and axes, two computed properties, the scene
// framed in 3-D, a comparison model opened and closed again. Only what the
// data allows: without recurrent steps there are no wells (a well-group
// object needs them) and no animation, and porosity colours the model.
std::vector<Command> SessionCommands(const SampleFiles& files, const SampleOptions& o,
                                     const std::vector<Well>& wells) {
    // Decides throughout which commands are given: with no steps there is no date, no saturation
    // and no well object to refer to.
    const bool recurrent = o.steps > 0;
    // The display has the same ID as the model, so this one text stands for both ModelGroupObjID
    // and, below, VisObjID.
    const std::string display = kSampleModelID;
    std::vector<Command> c;
    // The viewer commands name the viewer first.
    auto viewer = [](Pairs ids) {
        ids.insert(ids.begin(), {"ViewerID", kSampleViewerID});
        return ids;
    };
    // Used for the sample and for the comparison copy, both read from the same file under other
    // IDs. The parameter wells is the ID of a well manager and hides the function's list of wells.
    auto importGrid = [&](const std::string& model, const std::string& properties, const std::string& wells,
                          bool withProperties) {
        c.push_back({"ktCommandImportGridInit",
                     {{"Vendor", "TORV"},
                      {"PathName", files.init},
                      {"ModelID", model},
                      {"PropManangerID", properties},
                      {"WellManagerID", wells},
                      {"IsImportInitProp", Bool(withProperties)}},
                     {}});
    };

    importGrid(kSampleModelID, kSamplePropManagerID, kSampleWellManagerID, true);
    // Given without steps too, since WriteSample writes this file and the profile files in any
    // case.
    c.push_back({"ktCommandImportRecurWell",
                 {{"Vendor", "TORV"},
                  {"PathName", files.recurrent},
                  {"ModelID", kSampleModelID},
                  {"PropManangerID", kSamplePropManagerID},
                  {"WellManagerID", kSampleWellManagerID}},
                 {}});
    // Both profile files in one array, which is why a comma or brace in the path would break it.
    c.push_back({"ktCommandImportTestWell",
                 {{"ModelID", kSampleModelID},
                  {"WellManagerID", kSampleWellManagerID},
                  {"PathName", "{" + files.injectorProfile + "," + files.producerProfile + "}"}},
                 {}});
    // Later commands address the display, so it has to exist before the scene is set up.
    c.push_back({"ktCommandAddModelToView", viewer({{"ModelID", kSampleModelID}, {"ModelGroupObjID", display}}), {}});
    // The folder and its parameter file come from WriteSampleEnsemble.
    c.push_back({"ktCommandImportEnsemble",
                 {{"EnsembleID", "SAMPLE_ENSEMBLE"}, {"PathName", files.ensemble}},
                 {{"ParameterFile", files.ensemble + "/parameters.txt"}}});
    // A difference of two cases; the sample has one, so against itself.
    if (o.steps > 0)
        c.push_back({"ktCommandCreateDifferenceProperty",
                     {{"ModelID", kSampleModelID},
                      {"PropManangerID", kSamplePropManagerID},
                      {"OtherModelID", kSampleModelID},
                      {"OtherPropManangerID", kSamplePropManagerID},
                      {"PropertyName", "PRESSURE"}},
                     {{"DifferenceName", "PRESSURE_DIFF"}}});

    // The scene is built in the viewer of the active view.
    c.push_back({"ktCommandSetActiveViewer", viewer({}), {}});
    // No redrawing while the scene is built.
    c.push_back({"ktCommandFreezeViewer", viewer({}), {{"Freeze", Bool(true)}}});
    c.push_back({"ktCommandViewerSet", viewer({}),
                 {{"TransformMode", Int(0)},
                  {"Lighting", Bool(true)},
                  {"LightingBidirectional", Bool(true)},
                  {"Perspective", Bool(true)}}});
    c.push_back({"ktCommandSetBackground", viewer({}),
                 {{"EnableSingleColorMode", Bool(false)},
                  {"SingleColor", Int(0x101820)},
                  {"FadeColor", Ints({0x1E2A44, 0x1E2A44, 0x6F7F99, 0x6F7F99})}}});

    // Wells: the first child of the display, drawn with labels, status and
    // profiles; open wells of every type pass the conditions.
    if (recurrent) {
        c.push_back(
            {"ktCommandAddWellSC", viewer({{"ModelGroupObjID", display}, {"WellObjID", kWellObjectID}}), {}});
        // Refers to the object added just before by its ID.
        c.push_back({"ktCommandWellGroupObjSet", viewer({{"WellObjID", kWellObjectID}}),
                     {{"Visible", Bool(true)},
                      {"EnableShowConnections", Bool(true)},
                      {"EnableShowLabels", Bool(true)},
                      {"EnableShowWellStatus", Bool(true)},
                      {"EnableShowProfile", Bool(true)},
                      {"EnableShowTestProfile", Bool(true)},
                      {"HeightFactor", Float(1.5)},
                      {"WidthFactor", Float(2.0)},
                      {"LevelofDetails", Int(3)},
                      {"TestProfileSurfTransparence", Float(0.25)},
                      {"SimProfileSurfTransparence", Float(0.5)}}});
        // The cell condition (the shown cells) is prepared but left off, so
        // that wells on the cut-away outer ring keep their labels.
        c.push_back({"ktCommandWellGroupSCSet", viewer({{"WellObjID", kWellObjectID}}),
                     {{"DisplayAllWells", Bool(false)},
                      {"SCResultType", Int(1)},
                      {"EnableSCResultType", Bool(false)},
                      {"WellStatusSC", Ints({1})},
                      {"EnableWellStatusSC", Bool(true)},
                      {"WellTypeSC", Ints({1, 2, 3})},
                      {"EnableWellTypeSC", Bool(true)},
                      {"WellNameSC", "P*;I*"},
                      {"EnableWellNameSC", Bool(true)}}});
        // COPR and CWIR have to be among the perforation names that WriteRecurrent puts into the
        // well table. The two Chinese names are those of the measured values, liquid rate and
        // relative injectivity.
        c.push_back({"ktCommandWellProfileSet", viewer({{"WellObjID", kWellObjectID}}),
                     {{"ProducePerfName", "COPR"},
                      {"InjectorPerfName", "CWIR"},
                      {"ProduceTestPerfName", "产液量"},
                      {"InjectorTestPerfName", "相对吸水量"},
                      {"ProfileAnagle", Float(30.0)},
                      {"ProfileWidthFactor", Float(1.5)},
                      {"TestDateDelta", Float(31.0)}}});
        // Producer profiles as each layer's share of the well's oil rate.
        c.push_back({"ktCommandWellProfileCalcSet",
                     viewer({{"WellObjID", kWellObjectID}, {"PerfDynName", "COPR"}, {"PerfType", Int(0)}}),
                     {{"EnableDivide", Bool(true)}}});
    }
    if (recurrent && !wells.empty()) {
        // Nicknames by kind (OP oil producer, WI water and GI gas injector)
        // for the labels; the first producer and injector are then renamed
        // after where they stand.
        std::vector<std::string> names, nickNames, picked, pickedNickNames;
        for (const Well& w : wells) {
            const std::string name = w.name.str();
            names.push_back(name);
            nickNames.push_back((w.type == 1 ? "OP-" : w.type == 2 ? "GI-" : "WI-") + name.substr(1));
        }
        // Takes the first well of the wanted kind and adds nothing when there is none. Name and
        // nickname are appended together, so the two arrays stay equally long.
        auto pick = [&](bool producer, const char* nickName) {
            for (const Well& w : wells)
                if (w.producer == producer) {
                    picked.push_back(w.name.str());
                    pickedNickNames.push_back(nickName);
                    return;
                }
        };
        pick(true, "Crest-1");
        pick(false, "Flank-1");
        // The IDs and the nicknames are matched by place in their arrays.
        c.push_back({"ktCommandSetWellNickName",
                     {{"ModelID", kSampleModelID},
                      {"WellManagerID", kSampleWellManagerID},
                      {"WellNameID", Array(names)}},
                     {{"WellNickName", Array(nickNames)}}});
        // Must follow the command above, whose nicknames it replaces for the picked wells. Visible
        // gets one entry per picked well.
        c.push_back({"ktCommandSingleWellProfileSet",
                     viewer({{"WellObjID", kWellObjectID}, {"WellName", Array(picked)}}),
                     {{"WellNickName", Array(pickedNickNames)},
                      {"Visible", Array(std::vector<std::string>(picked.size(), Bool(true)))},
                      {"TestWellName", Array(picked)}}});
    }

    // The display cut to its interior (which is also the IJK selection the
    // calculator works in), tight rock hidden.
    const std::vector<int> iRange = InteriorRange(o.nx), jRange = InteriorRange(o.ny);
    // Index ranges count from 0 with both ends included: 10 columns give 1 to 8, two columns 0 to
    // 1. All layers are kept.
    c.push_back({"ktCommandModelGroupObjSet", viewer({{"ModelGroupObjID", display}}),
                 {{"ActivePropertyManagerIndex", Int(0)},
                  {"IJKExtents", Ints({iRange[0], iRange[1], jRange[0], jRange[1], 0, o.nz - 1})},
                  {"EnableExtents", Bool(true)},
                  {"EnableThreshold", Bool(true)}}});
    // The pairs are applied in order: the threshold is added before its range is set. 0.35 is also
    // the highest porosity Build allows, so just the lower bound cuts anything off.
    c.push_back({"ktCommandThresholdSet",
                 viewer({{"ModelGroupObjID", display}, {"PropertyName", "PORO"}, {"PropertyType", kStaticType}}),
                 {{"AddThreshold", ""},
                  {"SetThreshold", Floats({0.1, 0.35})},
                  {"ExclusiveThreshold", Bool(false)},
                  {"EnableThreshold", Bool(true)}}});
    if (recurrent) {
        // The aquifer hidden while the scene is built; removed at the end.
        c.push_back({"ktCommandThresholdSet",
                     viewer({{"ModelGroupObjID", display}, {"PropertyName", "SWAT"}, {"PropertyType", kRecurrentType}}),
                     {{"AddThreshold", ""}, {"SetThreshold", Floats({0.0, 0.95})}, {"EnableThreshold", Bool(true)}}});
        // The step in the middle, given as a date; the display goes to the last step further down.
        const TORVDate middle = StepDate(o.steps / 2);
        c.push_back({"ktCommandModelGroupObjSet", viewer({{"ModelGroupObjID", display}}),
                     {{"Delay", Int(500)},
                      {"CycleOn", Bool(true)},
                      {"ReverseOn", Bool(false)},
                      {"TimeLoopOn", Bool(false)},
                      {"GotoStart", ""},
                      {"StepInto", Bool(true)},
                      {"ActiveTime", Ints({middle.year, middle.month, middle.day})}}});
    }

    // Coloured by the oil saturation (porosity without recurrent steps).
    const std::string property = recurrent ? "SOIL" : "PORO";
    // The chosen property also names the palette, the isosurface and the isovolume below, so they
    // differ between runs with and without steps.
    c.push_back({"ktCommandSelectProperty", viewer({{"ModelGroupObjID", display}}),
                 {{"ActivePropName", property}, {"ActivePropType", recurrent ? kRecurrentType : kStaticType}}});
    // From blue for little to brown for much, with positions covering the whole range from 0 to 1.
    const std::vector<PalettePoint> colours = {
        {0.0, 30, 60, 200}, {0.3, 60, 180, 230}, {0.55, 120, 200, 80}, {0.8, 240, 200, 40}, {1.0, 150, 60, 20}};
    c.push_back({"ktCommandVisObjSet", viewer({{"VisObjID", display}}),
                 {{"Visible", Bool(true)}, {"Colorpalette", PaletteText(property + "_COLOURS", 0, colours)}}});

    // Slices through the middle column rows; the top layer slice is kept
    // but switched off.
    c.push_back({"ktCommandAddIJKSliceSC", viewer({{"ModelGroupObjID", display}, {"IJKSliceID", kSliceID}}), {}});
    // Counts from 0, so 10 columns give slice 5. Adding a slice set uses the key IJKSliceID,
    // changing it uses SliceID, for the same ID.
    c.push_back({"ktCommandSetIJKSliceSC", viewer({{"SliceID", kSliceID}}),
                 {{"ISlices", Ints({o.nx / 2})},
                  {"JSlices", Ints({o.ny / 2})},
                  {"KSlices", Ints({0})},
                  {"ISlicesEnable", Bool(true)},
                  {"JSlicesEnable", Bool(true)},
                  {"KSlicesEnable", Bool(false)},
                  {"IJCombineType", Int(0)},
                  {"KCombineType", Int(1)},
                  {"SurfaceVisible", Bool(true)},
                  {"SurfaceTransparency", Float(0.3)},
                  {"OutlineVisible", Bool(true)},
                  {"OutlineWidth", Int(2)},
                  {"OutlineSmooth", Bool(true)},
                  {"OutlineJetter", Int(1)},
                  {"OutlineColor", Int(0x202020)},
                  {"CacheSize", Int(64)},
                  {"EnableAlternateObject", Bool(false)},
                  {"EnableUsingNodeData", Bool(true)}}});

    // A trial level looked at and deleted; then the contact surface and the
    // oil leg (computed, but hidden in the picture).
    const double preview = recurrent ? 0.3 : 0.15, level = recurrent ? 0.5 : 0.2;
    // Two bounds, low and high. For porosity the upper one is again the limit from Build.
    const std::vector<double> leg = recurrent ? std::vector<double>{0.6, 1.0} : std::vector<double>{0.22, 0.35};
    const std::string isosurface = property + "_ISO", isovolume = property + "_VOL";
    // Made, set and deleted under an ID of its own, so the surface kept afterwards is not
    // affected.
    c.push_back({"ktCommandAddIsosurface", viewer({{"ModelGroupObjID", display}, {"IsosurfaceID", kPreviewID}}), {}});
    c.push_back({"ktCommandIsosurfaceSet", viewer({{"IsosurfaceID", kPreviewID}}), {{"IsoLevel", Float(preview)}}});
    c.push_back({"ktCommandDeleteVisObject", viewer({{"VisObjID", kPreviewID}}), {}});
    c.push_back({"ktCommandAddIsosurface", viewer({{"ModelGroupObjID", display}, {"IsosurfaceID", isosurface}}), {}});
    c.push_back({"ktCommandIsosurfaceSet", viewer({{"IsosurfaceID", isosurface}}), {{"IsoLevel", Float(level)}}});
    // The ID of an isovolume goes under the key IsosurfaceID as well; it differs from the
    // surface's by its ending.
    c.push_back({"ktCommandAddIsovolume", viewer({{"ModelGroupObjID", display}, {"IsosurfaceID", isovolume}}), {}});
    c.push_back({"ktCommandIsovolumeSet", viewer({{"IsosurfaceID", isovolume}}), {{"IsoLevel", Floats(leg)}}});
    c.push_back({"ktCommandVisObjSet", viewer({{"VisObjID", isovolume}}), {{"Visible", Bool(false)}}});

    // A section through the wells, injector to producer to injector (the
    // grid's diagonal with fewer than two wells).
    std::vector<double> line;
    // Adds the centre of the well's column in metres: column 4, row 2 gives 450, 250.
    auto through = [&](const Well& w) {
        line.push_back((w.i + 0.5) * kDX);
        line.push_back((w.j + 0.5) * kDY);
    };
    std::vector<const Well*> producers, injectors;
    for (const Well& w : wells) (w.producer ? producers : injectors).push_back(&w);
    if (!producers.empty() && !injectors.empty()) {
        // A line from injector to producer, carried on to a second injector if there is one, so
        // the producer lies between them.
        through(*injectors[0]);
        through(*producers[0]);
        if (injectors.size() > 1) through(*injectors[1]);
    } else {
        // From one corner of the grid to the opposite one, for runs where one of the two kinds is
        // absent.
        line = {0.0, 0.0, o.nx * kDX, o.ny * kDY};
    }
    c.push_back({"ktCommandAddRSlice", viewer({{"ModelGroupObjID", display}, {"RSliceID", kSectionID}}), {}});
    // The section is added under the key RSliceID but changed under SliceID; both carry the same
    // ID.
    c.push_back({"ktCommandSetRSlice", viewer({{"SliceID", kSectionID}}),
                 {{"Thickness", Float(50.0)}, {"RLine", Floats(line)}}});
    // The faces of faults by their connections' transmissibility: the
    // sample's grid has no faults, so they show nothing here; on a case
    // with non-neighbour connections the same command shows them.
    c.push_back({"ktCommandAddFaultFaces", viewer({{"ModelGroupObjID", display}, {"FaultFacesID", kFaultFacesID}}), {}});

    // Legend on the right, title, axes; light text on the dark background.
    const std::string legend = display + "_Legend", title = display + "_Title", axes = display + "_Axis3D";
    // Sets the font of an object that belongs to the display, whose ID is the display's with an
    // ending. It has to come after the command that shows or adds that object.
    auto font = [&](const std::string& object, int style, int size, int colour, bool shadow) {
        c.push_back({"ktCommandFontSet", viewer({{"ObjectID", object}}),
                     {{"FontName", "DejaVu Sans"},
                      {"FontStyle", Int(style)},
                      {"FontSize", Int(size)},
                      {"FontColor", Int(colour)},
                      {"EnableUnderLine", Bool(false)},
                      {"EnableDropShadow", Bool(shadow)}}});
    };
    c.push_back({"ktCommandShowLegend", viewer({{"ModelGroupObjID", display}}), {{"EnableShow", Bool(true)}}});
    c.push_back({"ktCommandLegendSet", viewer({{"LegendID", legend}}),
                 {{"Position", Floats({0.81, 0.2, 0.86, 0.8})}, {"TextColor", Int(0xFFFFFF)}, {"Direction", Int(0)}}});
    font(legend, 0, 11, 0xFFFFFF, false);
    c.push_back({"ktCommandAddTitle", viewer({{"ModelGroupObjID", display}}), {}});
    font(title, 1, 18, 0xFFFFFF, true);
    c.push_back({"ktCommandShowAxis3D", viewer({{"ModelGroupObjID", display}}), {{"EnableShow", Bool(true)}}});
    font(axes, 2, 10, 0xD0D0D0, false);

    // Net porosity from an expression and, from the script, the movable oil
    // of every step (horizontal permeability without steps), both only in
    // the IJK selection.
    auto newProperty = [&](const char* name, const char* type, const char* unit) {
        // Declares the property by name, type and unit; the edit commands below then fill it.
        c.push_back({"ktCommandCreateNewProperty",
                     {{"ModelID", kSampleModelID},
                      {"PropManangerID", kSamplePropManagerID},
                      {"PropertyType", type},
                      {"PropertyName", name},
                      {"PropertyUnit", unit},
                      {"DataType", Int(1)}},
                     {}});
    };
    // Shared by both edits, so they work on the same selection.
    const Pairs calculator = viewer({{"ModelGroupObjID", display}, {"SCResultType", Int(2)}});
    newProperty("PHINET", kStaticType, "FRAC");
    // The ending _I marks a static property in an expression and _R a recurrent one, as in the
    // script.
    c.push_back({"ktCommandPropertyEdit", calculator, {{"PythonExpression", "PHINET_I = PORO_I * NTG_I"}}});
    if (recurrent)
        newProperty("MOVOIL", kRecurrentType, "FRAC");
    else
        newProperty("PERMH", kStaticType, "MD");
    // The script assigns to the property declared just above. CalculatorScript chooses between
    // MOVOIL and PERMH by the same condition, and the two must agree.
    c.push_back({"ktCommandPropertyEdit", calculator, {{"PythonFile", files.calculatorScript}}});

    if (recurrent) {
        // Takes away the water threshold added earlier, so the finished picture shows the aquifer
        // too.
        c.push_back({"ktCommandThresholdSet",
                     viewer({{"ModelGroupObjID", display}, {"PropertyName", "SWAT"}, {"PropertyType", kRecurrentType}}),
                     {{"RemoveThreshold", ""}}});
        c.push_back({"ktCommandModelGroupObjSet", viewer({{"ModelGroupObjID", display}}), {{"GotoEnd", ""}}});
    }

    // Framing: reset, fit, then five times vertical exaggeration, seen from
    // the south-west and 30 degrees above the horizon, a little smaller
    // than the fit to leave room for the legend.
    c.push_back({"ktCommandNormalizeCenter", viewer({}), {{"RNC", ""}, {"Fit2Window", ""}}});
    // The third scale factor stretches the depth five times: the dome rises about 80 m over
    // columns 100 m wide and would look nearly flat.
    c.push_back({"ktCommandRotateScale", viewer({}),
                 {{"Scale", Floats({1.0, 1.0, 5.0})},
                  {"Rotate", Floats({-60.0, 0.0, 30.0})},
                  {"RotateScaleCenter", Floats({0.0, 0.0, 0.0})}}});
    c.push_back({"ktCommandNormalize", viewer({}), {{"Factor", Float(0.8)}, {"AutoNormalize", Bool(true)}}});

    // A grid-only copy opened for comparison and closed again.
    importGrid(kCompareModelID, std::string(kCompareModelID) + "_PROP", std::string(kCompareModelID) + "_WELL", false);
    // Added under its own ID, so the sample's display is not touched.
    c.push_back({"ktCommandAddModelToView",
                 viewer({{"ModelID", kCompareModelID}, {"ModelGroupObjID", kCompareModelID}}), {}});
    c.push_back({"ktCommandRemoveModel", {{"ModelID", kCompareModelID}}, {}});

    // Placed after the comparison model is gone, so the pattern SAMPLE* in the curve set no longer
    // meets it.
    if (recurrent) PlotCommands(c, files, o, wells);

    // Given on every path and last, so that the viewer is not left frozen.
    c.push_back({"ktCommandFreezeViewer", viewer({}), {{"Freeze", Bool(false)}}});
    return c;
}

// The calculator script of the session: per line, assignments to property
// arrays change only the selected cells.
std::string CalculatorScript(bool recurrent) {
    // The names with _R are arrays per step. An oil saturation of 0.8 gives 0.55, and 0.1 gives 0
    // because of the maximum. The property must have been declared before, which SessionCommands
    // does.
    if (recurrent)
        return "# Movable oil saturation: the oil above the residual saturation,\n"
               "# at every recurrent step.\n"
               "import numpy\n"
               "residual = 0.25\n"
               "for step in range(kt_nTotalTimeSteps):\n"
               "    MOVOIL_R[step] = numpy.maximum(SOIL_R[step] - residual, 0.0)\n";
    return "# Horizontal permeability: the geometric mean of PERMX and PERMY.\n"
           "import numpy\n"
           "PERMH_I = numpy.sqrt(PERMX_I * PERMY_I)\n";
}

// True for an empty text. The cast is needed where char is signed, as bytes from 0x80 up would be
// negative and pass the test.
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Replaces an existing file. A stream that failed to open ignores the write, and closing first
// brings out errors of the last flush, so the one test below covers all three.
bool WriteText(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        error = FormatString(AfxTr("无法写文件 %s"), path.c_str()).str();
        return false;
    }
    return true;
}
}  // namespace

// ASCII is valid UTF-8, so the second test is needed for other texts only.
bool IsCommandFileText(const std::string& text) {
    return IsAscii(text) || xmlCheckUTF8(reinterpret_cast<const xmlChar*>(text.c_str()));
}

// Builds the document in memory and writes it in one go. folder is the folder the commands' paths
// lie in; it decides the encoding. The texts themselves have to be UTF-8, which is what libxml2
// works in whatever encoding it writes.
bool WriteCommandFile(const std::string& path, const std::vector<CommandRecord>& commands,
                      const std::string& folder, std::string& error) {
    if (!IsCommandFileText(folder)) {
        error = AfxTr("路径不是有效的 UTF-8 文本");
        return false;
    }
    // The command log's encoding is GB2312, which holds the ASCII paths and
    // the Chinese texts of the commands; a folder of other characters need
    // not exist in GB2312, so the file is then kept in UTF-8 and declared so.
    const char* encoding = IsAscii(folder) ? "GB2312" : "UTF-8";
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    // The nodes are attached to the document, so freeing it at the end frees them all.
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "CommandLogFile", nullptr);
    xmlDocSetRootElement(doc, root);
    // The saver is not asked to indent, so these text nodes make the line breaks: one pair per
    // line.
    auto lineFeed = [&](xmlNodePtr parent) { xmlAddChild(parent, xmlNewDocText(doc, BAD_CAST "\n")); };
    lineFeed(root);
    xmlNewTextChild(root, nullptr, BAD_CAST "Author", BAD_CAST "author");
    auto pairs = [&](xmlNodePtr node, const char* element, const Pairs& list) {
        for (const auto& pair : list) {
            // The reader cuts at "|", hence the ban on that character in paths.
            const std::string text = pair.first + " | " + pair.second;
            lineFeed(node);
            // xmlNewTextChild escapes the text, so a path with "&" or "<" in it is stored
            // correctly; xmlNewChild would take "&" as the start of an entity.
            xmlNewTextChild(node, nullptr, BAD_CAST element, BAD_CAST text.c_str());
        }
    };
    for (const Command& command : commands) {
        lineFeed(root);
        xmlNodePtr node = xmlNewChild(root, nullptr, BAD_CAST "Command", nullptr);
        lineFeed(node);
        xmlNewTextChild(node, nullptr, BAD_CAST "commandname", BAD_CAST command.name.c_str());
        // IDs before properties, both in the order given, as some commands depend on the order of
        // their pairs.
        pairs(node, "id_pair", command.ids);
        pairs(node, "prop_pair", command.props);
        lineFeed(node);
    }
    lineFeed(root);
    // Written beside its place and renamed over it: a link at `path` is
    // replaced, never followed, and a reader sees the old file or the whole
    // new one. The file is writable by its owner alone, whatever the umask
    // allows, since a command file that others may change is not safe to run.
    std::string temporary = path + ".XXXXXX";
    // Creates the file under a name not yet in use and writes that name back into temporary. It
    // lies in the same folder as path, so the rename stays within one file system and is atomic.
    const int fd = ::mkstemp(temporary.data());
    bool written = fd >= 0;
    if (written) {
        // The umask can be read only by setting it, so it is set to 0 and put back at once. It
        // belongs to the whole process.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        xmlSaveCtxtPtr save = xmlSaveToFd(fd, encoding, XML_SAVE_AS_XML);
        // The context is null when it could not be created, for instance for an unknown encoding.
        written = save && xmlSaveDoc(save, doc) >= 0;
        // The flag stands last so that the call is made even after a failed save: it releases the
        // context. The two lines below follow the same pattern.
        written = save && xmlSaveClose(save) >= 0 && written;
        // mkstemp gives the owner sole access. This widens it to what the umask allows, but not to
        // writing by others: 022 gives 0644 and 077 gives 0600. The data is forced to disk before
        // the rename, so a crash cannot leave the new name on an unfinished file.
        written = ::fchmod(fd, 0644 & ~mask) == 0 && ::fsync(fd) == 0 && written;
        // xmlSaveClose leaves the descriptor open, so it is closed here, and a late write error
        // still counts.
        written = ::close(fd) == 0 && written;
        written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
        // After a failure the file at path is as it was, and the temporary one is removed.
        if (!written) ::unlink(temporary.c_str());
    }
    xmlFreeDoc(doc);
    if (!written) {
        error = FormatString(AfxTr("无法写命令文件 %s"), path.c_str()).str();
        return false;
    }
    return true;
}

// A small ensemble beside the sample: the field's summary vectors of three
// realisations of a run with the sample's dates, their decline set by a
// permeability factor that parameters.txt lists.
bool WriteSampleEnsemble(const std::string& dir, const SampleOptions& o, std::string& error) {
    // Low, middle and high case. The middle factor, 1, gives the formulas below their plain form.
    const double factors[] = {0.7, 1.0, 1.4};
    const char* const keywords[] = {"TIME", "FOPR", "FWPR", "FOPT", "FPR"};
    const char* const units[] = {"DAYS", "SM3/DAY", "SM3/DAY", "SM3", "BARSA"};
    const int vectors = static_cast<int>(std::size(keywords));
    // Not tested here: a stream that could not be opened stays failed, which the check at the end
    // reports. The folder has to exist, which WriteSample sees to.
    std::ofstream table(dir + "/parameters.txt");
    table << "REAL PERMFACTOR\n";
    const TORVDate start = StepDate(0);
    for (int r = 0; r < static_cast<int>(std::size(factors)); ++r) {
        // The number in the folder's name is the one in the first column of parameters.txt, which
        // ties the two together.
        const std::string real = dir + "/real-" + std::to_string(r);
        std::error_code ec;
        fs::create_directories(real, ec);
        EclRecordWriter spec, values;
        // Tests ec, not the result of create_directories, which is false as well when the folder
        // already exists.
        if (ec || !spec.Open((real + "/SAMPLE.SMSPEC").c_str()) || !values.Open((real + "/SAMPLE.UNSMRY").c_str())) {
            error = FormatString(AfxTr("无法写入样例的算例集合 %s"), real.c_str()).str();
            return false;
        }
        // The first number is the count of vectors. The values below follow the order of keywords.
        spec.WriteInts("DIMENS", std::vector<int>({vectors, o.nx, o.ny, o.nz, 0, -1}));
        spec.WriteTexts("KEYWORDS", std::vector<CString>(keywords, keywords + vectors));
        spec.WriteTexts("WGNAMES", std::vector<CString>(vectors, ":+:+:+:+"));
        spec.WriteInts("NUMS", std::vector<int>(vectors, 0));
        spec.WriteTexts("UNITS", std::vector<CString>(units, units + vectors));
        spec.WriteInts("STARTDAT", std::vector<int>({start.day, start.month, start.year, 0, 0, 0}));
        const double f = factors[r];
        double total = 0, lastDay = 0;
        // Goes one step beyond the sample's last, so a run without steps still gets one row, at
        // day 0.
        for (int t = 0; t <= o.steps; ++t) {
            const TORVDate date = StepDate(t);
            const double day = static_cast<double>(date.DayNumber() - start.DayNumber());
            // Exponential decline: factor 1 starts at 800 with a time constant of 900 days. 0.7
            // starts at 560 and declines faster, with 630 days; 1.4 starts at 1120 with 1260 days.
            const double oil = 800.0 * f * std::exp(-day / (900.0 * f));
            // Water rises towards 300, sooner with a high factor: the time constant is 500 days
            // for 1.4 and 1000 for 0.7.
            const double water = 300.0 * (1.0 - std::exp(-day / (700.0 / f)));
            // The present rate times the days since the last step, as for the wells' totals;
            // nothing is added at day 0.
            total += oil * (day - lastDay);
            lastDay = day;
            values.WriteInts("SEQHDR", std::vector<int>({t}));
            values.WriteInts("MINISTEP", std::vector<int>({t}));
            // The pressure falls from 250 by 1 per 40 days at factor 1, and more slowly at a
            // higher one.
            values.WriteFloats("PARAMS", std::vector<float>({static_cast<float>(day), static_cast<float>(oil),
                                                             static_cast<float>(water), static_cast<float>(total),
                                                             static_cast<float>(250.0 - day / (40.0 * f))}));
        }
        if (!spec.Close() || !values.Close()) {
            error = FormatString(AfxTr("无法写入样例的算例集合 %s"), real.c_str()).str();
            return false;
        }
        // Added once both files are closed without error, so the table lists no realisation that
        // failed.
        table << r << " " << f << "\n";
    }
    // A stream that failed once stays failed, so this covers the opening and the rows written so
    // far.
    if (!table) error = FormatString(AfxTr("无法写入 %s"), (dir + "/parameters.txt").c_str()).str();
    return static_cast<bool>(table);
}

// Checks everything that can be checked before it creates the folder. A later failure leaves the
// files already written in place.
bool WriteSample(const std::string& dir, const SampleOptions& options, std::string& error) {
    error.clear();
    // No steps and no wells are allowed; both give a smaller sample. The grid needs at least one
    // cell, which later divisions by nx, ny and nz rely on.
    if (options.nx < 1 || options.ny < 1 || options.nz < 1 || options.steps < 0 || options.wells < 0) {
        error = AfxTr("样例参数无效：网格维数至少为 1，时间步数和井数不能为负");
        return false;
    }
    const int64_t total = int64_t(options.nx) * options.ny * options.nz;
    // The largest records hold 9 integers per cell and 3 coordinates per node, and their lengths
    // have to fit a 32-bit integer. That allows at most 238609294 cells. The products are taken in
    // 64 bits.
    const int64_t nodes = int64_t(options.nx + 1) * (options.ny + 1) * (options.nz + 1);
    if (total * 9 > INT32_MAX || nodes * 3 > INT32_MAX) {
        error = AfxTr("样例网格过大");
        return false;
    }
    // Keeps well names to one letter and at most three digits.
    if (options.wells > 999) {
        error = AfxTr("样例井数不能超过 999");
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(dir), ec);
    if (ec) {
        error = FormatString(AfxTr("无法创建目录 %s：%s"), dir.c_str(), ec.message().c_str()).str();
        return false;
    }
    const SampleFiles files = GetSampleFiles(dir);
    // Pair values are cut at "|", and the profile paths are a text array
    // cut at "{", "," and "}": such a path would not read back.
    const std::string folder = fs::path(files.init).parent_path().string();
    for (char c : folder)
        if (c == '|' || c == '{' || c == '}' || c == ',' || static_cast<unsigned char>(c) < 0x20) {
            error = FormatString(AfxTr("目录路径含有命令文件无法表示的字符（| { } , 或控制字符）：%s"), folder.c_str()).str();
            return false;
        }

    Sample sample(options);
    // The chain stops at the first failure, with its reason in error. The order is that of the
    // random draws and must stay.
    if (!sample.Build(error) || !sample.WriteInit(files.init, error) ||
        !sample.WriteRecurrent(files.recurrent, files.injectorProfile, files.producerProfile, error))
        return false;

    // A summary only for a run with steps: one without has no time.
    if (options.steps > 0 && (!sample.WriteSummary(files.summarySpec, files.summaryValues, error) ||
                              !WriteText(files.observed, ObservedTable(sample.GetSummary()), error)))
        return false;
    // The result is not tested here: if the folder cannot be made, WriteSampleEnsemble fails on
    // its subfolder and reports it.
    fs::create_directories(fs::path(files.ensemble), ec);
    // The command file comes last, so it appears only when the files it names have been written.
    return WriteSampleEnsemble(files.ensemble, options, error) &&
           WriteText(files.calculatorScript, CalculatorScript(options.steps > 0), error) &&
           WriteCommandFile(files.commandFile, SessionCommands(files, options, sample.GetWells()), folder, error);
}
