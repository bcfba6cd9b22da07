/*
 * Turns the numeric unit system code of a result file into unit texts and system names. Lookups
 * that take the code pass it through KnownSystem first and then use code - 1 as the index into a
 * row of four, so the rows and the list of names must keep the same column order. The tables are
 * constant and no call depends on an earlier one.
 */
#include "EclFormat.h"

#include <cstring>

namespace {

// The unit of one kind of quantity in each unit system, in the order
// METRIC, FIELD, LAB, PVT-M.
struct UnitKind {
    const char* units[4];
};
const UnitKind kLength = {{"METRES", "FEET", "CM", "METRES"}};
const UnitKind kPermeability = {{"MD", "MD", "MD", "MD"}};
const UnitKind kPressure = {{"BARSA", "PSIA", "ATMA", "ATMA"}};
const UnitKind kFraction = {{"FRAC", "FRAC", "FRAC", "FRAC"}};
const UnitKind kReservoirVolume = {{"RM3", "RB", "RCC", "RM3"}};
const UnitKind kTransmissibility = {{"CPM3/D/B", "CPRB/D/PSI", "CPRCC/H/A", "CPM3/D/A"}};
const UnitKind kGasOilRatio = {{"SM3/SM3", "MSCF/STB", "SCC/SCC", "SM3/SM3"}};
const UnitKind kOilGasRatio = {{"SM3/SM3", "STB/MSCF", "SCC/SCC", "SM3/SM3"}};
const UnitKind kTemperature = {{"C", "F", "C", "C"}};
const UnitKind kDensity = {{"KG/M3", "LB/FT3", "GM/CC", "KG/M3"}};
const UnitKind kViscosity = {{"CP", "CP", "CP", "CP"}};
const UnitKind kLiquidRate = {{"SM3/DAY", "STB/DAY", "SCC/HR", "SM3/DAY"}};
const UnitKind kGasRate = {{"SM3/DAY", "MSCF/DAY", "SCC/HR", "SM3/DAY"}};

// Links a name to its row by pointer, so properties can share a row: DX, DY and DZ all point to
// kLength.
struct NamedKind {
    const char* name;
    const UnitKind* kind;
};
// Cell properties of init and restart files whose unit is known.
const NamedKind kProperties[] = {
    {"DEPTH", &kLength},       {"DX", &kLength},
    {"DY", &kLength},          {"DZ", &kLength},
    {"TOPS", &kLength},        {"PERMX", &kPermeability},
    {"PERMY", &kPermeability}, {"PERMZ", &kPermeability},
    {"PORO", &kFraction},      {"NTG", &kFraction},
    {"SWAT", &kFraction},      {"SGAS", &kFraction},
    {"SOIL", &kFraction},      {"SWL", &kFraction},
    {"SWCR", &kFraction},      {"SWU", &kFraction},
    {"SGL", &kFraction},       {"SGCR", &kFraction},
    {"SGU", &kFraction},       {"SOWCR", &kFraction},
    {"SOGCR", &kFraction},     {"PORV", &kReservoirVolume},
    {"TRANX", &kTransmissibility}, {"TRANY", &kTransmissibility},
    {"TRANZ", &kTransmissibility}, {"PRESSURE", &kPressure},
    {"PCOW", &kPressure},      {"PCOG", &kPressure},
    {"RS", &kGasOilRatio},     {"RV", &kOilGasRatio},
    {"TEMP", &kTemperature},   {"OIL_DEN", &kDensity},
    {"WAT_DEN", &kDensity},    {"GAS_DEN", &kDensity},
    {"OIL_VISC", &kViscosity}, {"WAT_VISC", &kViscosity},
    {"GAS_VISC", &kViscosity},
};

// Guards the index unitSystem - 1: codes 1 to 4 become 0 to 3, and zero or a negative code never
// reaches a row.
bool KnownSystem(int unitSystem) { return unitSystem >= 1 && unitSystem <= 4; }

}  // namespace

// PORV in system 2 finds kReservoirVolume and returns units[1], RB. An unknown code or name gives
// the text NULL, not a null pointer.
CString EclPropertyUnit(const CString& name, int unitSystem) {
    if (!KnownSystem(unitSystem)) return "NULL";
    for (const NamedKind& entry : kProperties)
        if (name == entry.name) return entry.kind->units[unitSystem - 1];
    return "NULL";
}

// Searches the same table as EclPropertyUnit, so a row added there also makes arrays of that name
// count as cell properties.
bool EclIsCellProperty(const CString& name) {
    for (const NamedKind& entry : kProperties)
        if (name == entry.name) return true;
    return false;
}

// Oil, water and liquid share one row; gas has its own because FIELD gives it in MSCF/DAY, not
// STB/DAY.
CString EclWellValueUnit(int xwelIndex, int unitSystem) {
    if (!KnownSystem(unitSystem)) return "NULL";
    switch (xwelIndex) {
        case EclXwel::OilRate:
        case EclXwel::WaterRate:
        case EclXwel::LiquidRate: return kLiquidRate.units[unitSystem - 1];
        case EclXwel::GasRate: return kGasRate.units[unitSystem - 1];
        case EclXwel::BottomHolePressure: return kPressure.units[unitSystem - 1];
        default: return "NULL";
    }
}

// An unknown code gives an empty text here, not the NULL text of the unit lookups.
CString EclUnitSystemName(int unitSystem) {
    static const char* const names[4] = {"METRIC", "FIELD", "LAB", "PVT-M"};
    return KnownSystem(unitSystem) ? names[unitSystem - 1] : "";
}
