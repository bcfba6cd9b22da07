// Imports a simulator grid as a new model: the grid, one property manager
// with the static properties (the file's arrays and four generated index
// properties) and one empty well manager. "PathName" names a TORV init
// file, the grid (.EGRID) or init (.INIT) file of a case in the binary
// record format, or a GRDECL text grid; the first bytes tell which.
#pragma once

#include <vector>

#include "ktCommand.h"

class ktGrid;
class ktLocalGrid;
struct EclLocalGrid;
class ktModelManager;
class ktPropertyCollection;
struct TORVPropBlock;

class ktCommandImportGridInit : public ktCommand {
    KT_DECLARE_COMMAND(ktCommandImportGridInit)
public:
    typedef ktCommand::ktListParam ktParam;
    explicit ktCommandImportGridInit(const ktParam& param) : m_Param(param) {}
    bool ExecuteCmd() override;

    // The model name an init file gets: the file name without its folder and
    // its last extension ("/" counts as "\"); empty when the file name has no
    // extension.
    static CString GetPathTitle(const CString& pathName);

private:
    // "Cells", "IIndex", "JIndex", "KIndex": 1-based natural, I, J and K
    // index of every active cell.
    // A local grid of a case for the store; empty when its arrays make no grid.
    static AUptr<ktLocalGrid> MakeLocalGrid(const EclLocalGrid& local);
    static void AddDefaultInitProp(AUptr<ktGrid> grid, AUptr<ktPropertyCollection> collection);
    static void AddInitProp(AUptr<ktPropertyCollection> collection,
                            const std::vector<AUptr<TORVPropBlock>>& blocks);

    KT_DECLARE_PARAM_LISTS()
};
