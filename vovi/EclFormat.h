// The binary record format of the industry-standard simulator result files
// (grid, init and restart files): array types and the positions of the
// header and well tables that the readers use, each named once here. The
// layout is described in docs/file-formats.md.
#pragma once

#include <cstdint>

#include "afxstr.h"

// Element types of an array, from the 4-character type text of its header.
enum class EclType { Inte, Real, Doub, Logi, Char, C0nn, Mess, Unknown };

struct EclTypeInfo {
    EclType type = EclType::Unknown;
    int elementSize = 0;      // bytes of one element in the file
    int elementsPerRecord = 0;  // what writers put into one data record
};

// "INTE", "REAL", "DOUB", "LOGI", "CHAR", "C0nn" (nn = 01..99 characters),
// "MESS"; Unknown for any other text.
EclTypeInfo EclTypeOf(const char type[4]);

// Fixed sizes of the framing.
namespace EclRecord {
const int nMarkerBytes = 4;   // big-endian record length before and after each record
const int nKeywordLength = 8;
const int nHeaderBytes = 16;  // keyword, count, type
const int nNumbersPerRecord = 1000;
const int nStringsPerRecord = 105;
}  // namespace EclRecord

// INTEHEAD, the integer header of an init file and of every restart step.
namespace EclIntehead {
enum {
    UnitSystem = 2,  // 1 METRIC, 2 FIELD, 3 LAB, 4 PVT-M
    NX = 8,
    NY = 9,
    NZ = 10,
    ActiveCells = 11,
    Phases = 14,     // bits: 1 oil, 2 water, 4 gas
    Wells = 16,
    MaxConnections = 17,  // connection slots per well (ICON)
    IwelWidth = 24,  // integers per well in IWEL
    XwelWidth = 26,  // doubles per well in XWEL
    ZwelWidth = 27,  // 8-character words per well in ZWEL
    IconWidth = 32,  // integers per connection in ICON
    Day = 64,
    Month = 65,
    Year = 66,
    MinSize = 67
};
const int PhaseOil = 1, PhaseWater = 2, PhaseGas = 4;
}  // namespace EclIntehead

// GRIDHEAD of a grid file.
namespace EclGridhead {
enum { Type = 0, NX = 1, NY = 2, NZ = 3, MinSize = 4 };
const int CornerPoint = 1;
}  // namespace EclGridhead

// IWEL, one record of INTEHEAD[IwelWidth] integers per well.
namespace EclIwel {
enum {
    I = 0,  // head cell, 1-based
    J = 1,
    K = 2,
    Connections = 4,
    Type = 6,    // 1 producer, 2 oil injector, 3 water injector, 4 gas injector
    Status = 10, // 1 open, 0 stopped, -1000 shut, 3 auto (shut until opened automatically)
    MinWidth = 11
};
const int Producer = 1, OilInjector = 2, WaterInjector = 3, GasInjector = 4;
const int Open = 1;
}  // namespace EclIwel

// ICON, INTEHEAD[IconWidth] integers per connection slot; well w owns the
// slots w * MaxConnections .. (w + 1) * MaxConnections - 1.
namespace EclIcon {
enum {
    Index = 0,  // 1-based connection number
    I = 1,
    J = 2,
    K = 3,
    Status = 5,  // > 0 open, otherwise shut
    MinWidth = 6
};
}  // namespace EclIcon

// XWEL, doubles per well: the values the import keeps, with their names.
namespace EclXwel {
enum { OilRate = 0, WaterRate = 1, GasRate = 2, LiquidRate = 3, BottomHolePressure = 6, MinWidth = 7 };
}  // namespace EclXwel

// Unit systems of INTEHEAD[UnitSystem].
enum class EclUnitSystem { Metric = 1, Field = 2, Lab = 3, PvtM = 4 };

// The unit text of a cell property of that name in that unit system
// ("NULL" for dimensionless counts and names the table does not know).
CString EclPropertyUnit(const CString& name, int unitSystem);
// True for the names of cell properties that the unit table knows (PORO,
// PRESSURE, SWAT, ...): arrays of one value per cell wherever they stand.
bool EclIsCellProperty(const CString& name);
// The unit of a well value of XWEL in that unit system.
CString EclWellValueUnit(int xwelIndex, int unitSystem);
// The name of the unit system ("METRIC", "FIELD", "LAB", "PVT-M"); empty
// for another code.
CString EclUnitSystemName(int unitSystem);
