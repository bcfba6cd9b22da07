// Writers of the TORV init and recurrent files. They write what they are
// given, unchecked beyond what writing needs, so that damaged files can be
// made on purpose; the readers decide what is acceptable.
#pragma once

#include <vector>

#include "TORVFormat.h"

// Helpers to build property blocks from plain values.
TORVPropBlock MakeFloatPropBlock(const CString& name, const CString& unit, const std::vector<float>& values);
TORVPropBlock MakeIntPropBlock(const CString& name, const CString& unit, const std::vector<int>& values);

struct TORVInitContent {
    CString title;
    int dims[3] = {0, 0, 0};
    std::vector<float> coords;  // x, y, z per corner node
    std::vector<int> gbdesc;    // 9 per active cell
    std::vector<TORVPropBlock> properties;
    // Active cells in the file header; -1 writes gbdesc.size() / 9.
    int cells = -1;
};

class ktTORVInitWriter {
public:
    static bool Write(const CString& pathName, const TORVInitContent& content, CString& error);
};

// The wells of one time step in their packed form (see docs/file-formats.md).
struct TORVWellTable {
    int wellDescWidth = 12;
    int perfDescWidth = 6;
    int maxPerfs = 0;    // perforation slots per well
    int totalPerfs = 0;
    std::vector<CString> wellNames;  // up to 16 characters each
    // Up to 8 characters each; one name and one unit per dynamic value.
    std::vector<CString> wellDynNames, wellDynUnits;
    std::vector<CString> perfDynNames, perfDynUnits;
    std::vector<int> wellDesc;    // wells · wellDescWidth
    std::vector<int> perfDesc;    // wells · maxPerfs · perfDescWidth
    std::vector<float> wellDyn;   // wells · wellDynNames.size()
    std::vector<float> perfDyn;   // wells · maxPerfs · perfDynNames.size()
};

struct TORVStepContent {
    int timeStep = 0;
    TORVDate date;
    float elapsedDays = 0.0f;
    std::vector<TORVPropBlock> properties;
    TORVWellTable wells;
};

struct TORVRecurrentContent {
    int dims[3] = {0, 0, 0};
    int cells = 0;
    std::vector<TORVStepContent> steps;
};

class ktTORVRecurrentWriter {
public:
    static bool Write(const CString& pathName, const TORVRecurrentContent& content, CString& error);
    // The integer parameter array the writer stores for a step.
    static std::vector<int> MakeIntePar(const TORVRecurrentContent& content, const TORVStepContent& step);
};
