// The readers of the binary record format on arbitrary bytes: the input is
// read as a grid file (ktEclGridFile), as a restart file (ktEclRestartFile)
// and array by array (EclRecordFile). What reads delivers what the imports
// rely on: arrays of the sizes the headers give, a grid the model store
// accepts, one value per active cell in every property.
#include "FuzzSupport.h"
#include "razu.h"
#include "vovi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::Text(data, size);
    const std::string grid = fuzz::WriteFile("CASE.EGRID", text);

    EclRecordFile records;
    if (records.Open(CString(grid))) {
        std::vector<EclArray> arrays;
        if (records.Index(arrays)) {
            for (const EclArray& a : arrays) {
                FUZZ_CHECK(a.endOffset <= records.GetSize());
                AUptrArray<char> values;
                std::vector<CString> texts;
                if (a.type.type == EclType::Inte) records.ReadInts(a, values);
                if (a.type.type == EclType::Real || a.type.type == EclType::Doub) records.ReadFloats(a, values);
                if (a.type.type == EclType::Char || a.type.type == EclType::C0nn)
                    FUZZ_CHECK(!records.ReadTexts(a, texts) || static_cast<int>(texts.size()) == a.count);
            }
        } else {
            FUZZ_CHECK(!records.GetError().IsEmpty());
        }
    }

    ktEclGridFile file{CString(grid)};
    if (file.Read()) {
        const EclGridCase& c = file.GetCase();
        AUptr<ktGrid> g = ktGrid::CreateCornerPoint("F", c.dims, c.coord, c.coordCount, c.zcorn, c.zcornCount,
                                                    c.actnum);
        FUZZ_CHECK(!g.IsEmpty());
        for (const auto& block : c.properties) FUZZ_CHECK(block->count == g->GetCells());
    } else {
        FUZZ_CHECK(!file.GetErrorMessage().IsEmpty());
    }

    ktEclRestartFile restart{CString(fuzz::WriteFile("CASE.UNRST", text))};
    if (restart.Read()) {
        for (int i = 0; i < restart.GetTotalTimeSteps(); ++i) {
            for (int j = 0; j < restart.GetPropertyCount(i); ++j)
                FUZZ_CHECK(restart.GetProperty(i, j)->count == restart.GetCells());
            const TORVWELL& w = restart.GetWell(i);
            ktWellCollection wells(restart.GetTimeStep(i), restart.GetIntePar(i), restart.GetInteParSize(i),
                                   restart.GetCharPar(i), restart.GetCharParSize(i), w.data[0], w.header[0].count,
                                   w.data[1], w.header[1].count, w.data[3], w.header[3].count, w.data[2],
                                   w.header[2].count, w.data[4], w.header[4].count);
            FUZZ_CHECK(wells.IsValid());
        }
    } else {
        FUZZ_CHECK(!restart.GetErrorMessage().IsEmpty() && restart.GetTotalTimeSteps() == 0);
    }
    return 0;
}
