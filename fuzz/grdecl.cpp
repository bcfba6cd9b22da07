// The GRDECL reader on arbitrary text (INCLUDE of the input itself is a
// cycle, of anything else a missing file). What reads is a grid the model
// store accepts, with one value per active cell in every property.
#include "FuzzSupport.h"
#include "razu.h"
#include "vovi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile("input.GRDECL", fuzz::Text(data, size));
    ktGrdeclFile file{CString(path)};
    if (!file.Read()) {
        FUZZ_CHECK(!file.GetErrorMessage().IsEmpty() && file.GetCase().GetCells() == 0);
        return 0;
    }
    const EclGridCase& c = file.GetCase();
    AUptr<ktGrid> g = ktGrid::CreateCornerPoint("F", c.dims, c.coord, c.coordCount, c.zcorn, c.zcornCount, c.actnum);
    FUZZ_CHECK(!g.IsEmpty());
    for (const auto& block : c.properties) FUZZ_CHECK(block->count == g->GetCells());
    return 0;
}
