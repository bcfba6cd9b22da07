#include "ktCommandImportGridInit.h"

#include <memory>
#include <new>
#include <vector>


#include "LargeArray.h"
#include "SummaryImport.h"
#include "ktCommandFamilies.h"
#include "razu.h"
#include "vovi.h"

KT_IMPLEMENT_COMMAND(ktCommandImportGridInit)

namespace {

// The files count cells from 1, the store from 0.
std::vector<int> ZeroBased(std::vector<int> cells) {
    for (int& n : cells) --n;
    return cells;
}

}  // namespace

namespace {

const ktPairDecl kIDs[] = {
    {"Vendor", ktScalar(ktPairType::Text), "must be there; the value is not used"},
    ktAs(ktPairRole::FilePath, {"PathName", ktScalar(ktPairType::Text), "the init file"}),
    kModelIDSpec,
    {"PropManangerID", ktScalar(ktPairType::Text), "ID of the new model's property manager"},
    kWellManagerIDSpec,
    {"IsImportInitProp", ktScalar(ktPairType::Boolean), "whether the file's property blocks are imported"},
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandImportGridInit, Specs(kIDs), {})


CString ktCommandImportGridInit::GetPathTitle(const CString& pathName) {
    CString path = pathName;
    path.Replace("/", "\\");
    // For "a/CASE.INIT" the slash is at 1 and the dot at 6, so Mid(2, 4) gives "CASE". Without a
    // slash the position is -1 and the title starts at 0.
    const int slash = path.ReverseFind('\\');
    const int dot = path.ReverseFind('.');
    // A dot before the last slash belongs to a folder: "a.b/CASE" has no extension and gives an
    // empty title, as does a path without a dot.
    if (dot < 0 || dot < slash) return CString();
    return path.Mid(slash + 1, dot - slash - 1);
}

bool ktCommandImportGridInit::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString vendor, pathName, modelID, propManagerID, wellManagerID;
    bool importInitProp = false;
    if (!ReadIDs(this, loger, kIDs,
                 {{"Vendor", vendor},
                  {"PathName", pathName},
                  {"ModelID", modelID},
                  {"PropManangerID", propManagerID},
                  {"WellManagerID", wellManagerID},
                  {"IsImportInitProp", importInitProp}}))
        return false;

    // Checked before the file is read, so that a large file is not read for
    // nothing.
    ktModelManager* store = GetActiveModelManager(this, loger);
    if (!store) return false;

    // The file's family is told by its first bytes; a grid that the reader
    // accepted but the store cannot use (no valid dimensions, coordinates or
    // active-cell list) is a file that cannot be read, too. A failure gives
    // the fixed message and then the reader's reason.
    const CString title = GetPathTitle(pathName);
    const ktFileKind kind = DetectFileKind(pathName);
    CString reason;
    AUptr<ktGrid> grid;
    std::vector<AUptr<TORVPropBlock>> blocks;
    std::vector<CString> notes, warnings;
    EclGridCase gridCase;
    bool isCase = false;
    if (kind == ktFileKind::Torv) {
        ktTORVInitFile file(pathName);
        if (file.Read(importInitProp)) {
            grid = ktGrid::Create(title, file.GetDims(), file.GetCoords(), file.GetCoordsSize(), file.GetGBDESC(),
                                  file.GetGBDESCSize());
            for (int b = 0; b < file.GetNProperties(); ++b) blocks.push_back(file.GetPropertyAt(b));
        } else {
            reason = file.GetErrorMessage();
            const CString found = DescribeForeignFileStart(pathName);
            if (!found.IsEmpty()) reason += AfxTr("；") + found;
        }
    } else {
        bool read = false;
        // The grid's extents are taken from the corner depths as they are
        // read, not in a second pass over them.
        std::unique_ptr<ktCornerPointExtents> extents;
        if (kind == ktFileKind::BinaryRecords) {
            ktEclGridFile file(pathName);
            file.WatchCornerDepths([&extents](const int dims[3], const int* actnum) {
                extents.reset(new ktCornerPointExtents(dims, actnum, false));
                ktCornerPointExtents* gathering = extents.get();
                return [gathering](const float* depths, long long first, long long count) {
                    gathering->Add(depths, first, count);
                };
            });
            read = file.Read(importInitProp);
            gridCase = file.GetCase();
            reason = file.GetErrorMessage();
        } else {
            ktGrdeclFile file(pathName);
            read = file.Read(importInitProp);
            gridCase = file.GetCase();
            reason = file.GetErrorMessage();
        }
        if (read) {
            isCase = true;
            // The grid's x and y stand on the map where MAPAXES puts them,
            // unless GRIDUNIT's second text says they are map coordinates.
            const std::string unit = gridCase.gridUnit.str();
            const bool inMapUnits = unit.size() > unit.find(' ') && unit.substr(unit.find(' ') + 1) == "MAP";
            const ktMapAxes axes(gridCase.mapAxes);
            if (!inMapUnits) {
                axes.ApplyToPillars(gridCase.coord.get(), gridCase.coordCount);
                for (EclLocalGrid& local : gridCase.localGrids) axes.ApplyToPillars(local.coord.get(), local.coordCount);
            }
            // The grid takes ACTNUM over (its storage becomes the grid's
            // natural-to-GBDESC table when nothing else holds it).
            AUptrArray<int> actnum = gridCase.actnum;
            gridCase.actnum.Release();
            grid = ktGrid::CreateCornerPoint(title, gridCase.dims, gridCase.coord, gridCase.coordCount,
                                             gridCase.zcorn, gridCase.zcornCount, std::move(actnum), extents.get());
            blocks = gridCase.properties;
            notes = gridCase.notes;
            warnings = gridCase.warnings;
        }
    }
    if (!grid && reason.IsEmpty()) reason.Format(AfxTr("文件 %s 的网格数据不能构成网格"), pathName.GetString());
    std::vector<AUptr<ktLocalGrid>> localGrids;
    for (size_t l = 0; grid && l < gridCase.localGrids.size(); ++l) {
        AUptr<ktLocalGrid> local = MakeLocalGrid(gridCase.localGrids[l]);
        if (!local) {
            reason.Format(AfxTr("文件 %s 的局部网格 %s 的网格数据不能构成网格"), pathName.GetString(),
                          gridCase.localGrids[l].name.GetString());
            grid.Release();
        }
        localGrids.push_back(local);
    }
    // Every property is read as one value per active cell.
    for (size_t b = 0; grid && b < blocks.size(); ++b) {
        const AUptr<TORVPropBlock>& block = blocks[b];
        if (block->count != grid->GetCells() || (block->count > 0 && !block->data)) {
            reason.Format(AfxTr("文件 %s 的属性 %s 有 %d 个值，与活动单元个数 %d 不符"), pathName.GetString(),
                          block->name.GetString(), block->count, grid->GetCells());
            grid.Release();
        }
    }
    if (!grid) {
        loger->Message(AfxTr("读取网格和静态数据失败"), CLoger::Error);
        loger->Message(reason, CLoger::Error);
        return false;
    }

    // The model is put into the store only when it is complete, so that the
    // store never holds a half-built model.
    AUptr<ktModel> model(new ktModel(modelID, title, grid));
    if (isCase) {
        if (gridCase.startDate.IsValid())
            model->SetStartDate(ktTime(gridCase.startDate.year, gridCase.startDate.month, gridCase.startDate.day));
        model->SetMapAxes(gridCase.mapAxes);
        model->SetGridUnit(gridCase.gridUnit);
        for (const AUptr<ktLocalGrid>& local : localGrids) model->AddLocalGrid(local);
        for (const EclLocalGridConnections& c : gridCase.localGridConnections)
            localGrids[static_cast<size_t>(c.grid1)]->AddLocalGridConnections(
                gridCase.localGrids[static_cast<size_t>(c.grid2)].name,
                ktNonNeighbourConnections(ZeroBased(c.cells1), ZeroBased(c.cells2), {}));
        model->SetNonNeighbourConnections(
            ktNonNeighbourConnections(ZeroBased(gridCase.nnc1), ZeroBased(gridCase.nnc2), gridCase.nncTransmissibility));
    }
    // A run in the own format may have its summary files beside it too.
    AfxAttachSummary(*model, pathName, *loger);
    AUptr<ktPropertyManager> propertyManager(new ktPropertyManager(propManagerID, grid));
    AUptr<ktWellManager> wellManager(new ktWellManager(wellManagerID, grid));
    model->AddPropertyManager(propertyManager, wellManager);

    AUptr<ktPropertyCollection> collection(
        new ktPropertyCollection(ktProperty::nNullTimeStep, ktTime::GetTickCount()));
    propertyManager->AddPropertyCollection(collection);
    AddDefaultInitProp(grid, collection);
    if (importInitProp) AddInitProp(collection, blocks);

    if (store->AddModel(model)) {
        CString message;
        message.Format(AfxTr("模型 %s 已存在，已被新输入的模型替换"), modelID.GetString());
        loger->Message(message, CLoger::Infomation);
    }

    for (const CString& note : notes) loger->Message(note, CLoger::Infomation);
    for (const CString& warning : warnings) loger->Message(warning, CLoger::Warning);

    const int* dims = grid->GetDims().get();
    CString info;
    info.Format(AfxTr("模型相关信息： NX=%d, NY=%d, NZ=%d, 总单元个数=%d, 非零空隙体积单元个数=%d, 静态属性个数=%d"), dims[0],
                dims[1], dims[2], grid->GetTotalCells(), grid->GetCells(),
                collection->GetPropertyCount() - 4);
    CString message;
    message.Format(AfxTr("从 %s 输入网格和静态数据 到 %s 成功； %s"), pathName.GetString(), propManagerID.GetString(),
                   info.GetString());
    loger->Message(message, CLoger::Infomation);
    return true;
}

AUptr<ktLocalGrid> ktCommandImportGridInit::MakeLocalGrid(const EclLocalGrid& local) {
    AUptrArray<int> dims(new int[3]{local.dims[0], local.dims[1], local.dims[2]});
    AUptr<ktGrid> grid = ktGrid::CreateCornerPoint(local.name, dims, local.coord, local.coordCount, local.zcorn,
                                                   local.zcornCount, local.actnum);
    if (!grid) return AUptr<ktLocalGrid>();
    const long long total = static_cast<long long>(local.dims[0]) * local.dims[1] * local.dims[2];
    std::vector<int> hosts(local.hostnum.get(), local.hostnum.get() + total);
    for (int& n : hosts) --n;
    AUptr<ktPropertyCollection> properties(new ktPropertyCollection(ktProperty::nNullTimeStep, ktTime::GetTickCount()));
    AddInitProp(properties, local.properties);
    AUptr<ktLocalGrid> made(new ktLocalGrid(local.name, grid, std::move(hosts), properties));
    made->SetConnections(ktNonNeighbourConnections(ZeroBased(local.nnc1), ZeroBased(local.nnc2), local.nncTransmissibility),
                         ktNonNeighbourConnections(ZeroBased(local.nncLocal), ZeroBased(local.nncGlobal),
                                                   local.hostTransmissibility));
    return made;
}

namespace {

// The values of one generated index property, 1-based, one per active cell:
// 0 the natural index, 1 I, 2 J, 3 K. Walks the natural indices in order
// through the grid's natural-to-GBDESC table (the inverse of GBDESC entry
// 8), which reads far less memory than the 9-integer records and needs no
// division.
AUptrArray<char> MakeIndexValues(const ktGrid& grid, int which) {
    const int cells = grid.GetGBDESCSize() / 9;
    AUptrArray<char> array = AfxNewLargeArray(static_cast<size_t>(cells) * sizeof(float));
    if (!array) throw std::bad_alloc();
    float* values = array.as<float>();
    const int nx = grid.GetDims()[0], ny = grid.GetDims()[1], nz = grid.GetDims()[2];
    const int* position = grid.GetCellNaturalIndex2GBDESCIndexArray().get();
    int n = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i, ++n) {
                const int p = position[n];
                if (p < 0 || p >= cells) continue;
                const int index[4] = {n, i, j, k};
                values[p] = static_cast<float>(index[which] + 1);
            }
    return array;
}

}  // namespace

// The four index properties cost nothing until their values are asked for:
// most sessions never look at them, and at 10 M cells they are 160 MB.
void ktCommandImportGridInit::AddDefaultInitProp(AUptr<ktGrid> grid, AUptr<ktPropertyCollection> collection) {
    const int cells = grid->GetGBDESCSize() / 9;
    const CString names[4] = {ktProperty::GetCellNaturalIndexName(), ktProperty::GetCellINaturalIndexName(),
                              ktProperty::GetCellJNaturalIndexName(), ktProperty::GetCellKNaturalIndexName()};
    for (int a = 0; a < 4; ++a)
        collection->AddProperty(AUptr<ktProperty>(new ktProperty(
            names[a], "NULL", [grid, a] { return MakeIndexValues(*grid, a); }, cells, ktProperty::FloatType,
            ktProperty::nNullTimeStep)));
}

// Relies on ExecuteCmd having compared each block's count with the active cells, as no length is
// checked here. Each property keeps its block's own time step, unlike the index properties.
void ktCommandImportGridInit::AddInitProp(AUptr<ktPropertyCollection> collection,
                                          const std::vector<AUptr<TORVPropBlock>>& blocks) {
    for (const AUptr<TORVPropBlock>& block : blocks) {
        collection->AddProperty(AUptr<ktProperty>(
            new ktProperty(block->name, block->unit, block->data, block->count,
                           block->IsIntType() ? ktProperty::IntType : ktProperty::FloatType, block->timeStep)));
    }
}
