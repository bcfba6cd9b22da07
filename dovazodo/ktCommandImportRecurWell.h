// Imports a simulator recurrent file into a model made by the grid import:
// per time step one property collection and one well collection. "PathName"
// names a TORV recurrent file, a unified restart file (.UNRST) or the first
// file of a restart series (.X0001, ...); the first bytes tell which.
#pragma once

#include "ktCommand.h"

class CLoger;
class ktGrid;
class ktPropertyManager;
class ktWellManager;

class ktCommandImportRecurWell : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandImportRecurWell)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandImportRecurWell(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

private:
    template <class File>
    static bool Import(const File& file, bool read, const CString& pathName, const CString& propManagerID,
                       AUptr<ktGrid> grid, AUptr<ktPropertyManager> propertyManager,
                       AUptr<ktWellManager> wellManager, AUptr<CLoger> loger);

    KT_DECLARE_PARAM_LISTS()
};
