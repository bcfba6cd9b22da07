// Adds to a plot observed values read from a text table (date, value,
// error), drawn as points with error bars.
#pragma once

#include <vector>

#include "EngineInterfaces.h"
#include "ktCommand.h"

class ktCommandAddPlotObserved : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandAddPlotObserved)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandAddPlotObserved(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    KT_DECLARE_PARAM_LISTS()
};

// Reads a table of observed values: a line per value with its date
// (YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD), the value and an optional error,
// separated by blanks, tabs, commas or semicolons; '#' starts a comment
// line, and a first line that does not start with a date is a header.
// False with a message naming the file and line otherwise.
bool ReadObservedTable(const CString& path, std::vector<PlotObservation>& points, CString& error);
