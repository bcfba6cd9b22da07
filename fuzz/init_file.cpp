// The init file reader (ktTORVInitFile::Read) on arbitrary bytes. A file that
// reads delivers what the grid import relies on: arrays of the announced
// sizes, a grid the model store accepts, one value per active cell in every
// property block.
#include "FuzzSupport.h"
#include "razu.h"
#include "vovi.h"

namespace {

template <class T>
double Sum(const T* values, int64_t count) {
    double sum = 0;
    for (int64_t i = 0; i < count; ++i) sum += static_cast<double>(values[i]);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile("input.INIT", fuzz::Text(data, size));
    ktTORVInitFile file{CString(path)};
    if (!file.Read()) {
        FUZZ_CHECK(!file.GetErrorMessage().IsEmpty());
        FUZZ_CHECK(file.GetNProperties() == 0 && file.GetCells() == 0);
        return 0;
    }

    AUptrArray<int> dims = file.GetDims();
    FUZZ_CHECK(!dims.IsEmpty() && dims[0] >= 1 && dims[1] >= 1 && dims[2] >= 1);
    const int64_t nodes = int64_t(dims[0] + 1) * (dims[1] + 1) * (dims[2] + 1);
    FUZZ_CHECK(file.GetCoordsSize() == 3 * nodes);
    FUZZ_CHECK(file.GetGBDESCSize() % 9 == 0);
    volatile double sink = Sum(file.GetCoords().as<float>(), file.GetCoordsSize()) +
                           Sum(file.GetGBDESC().as<int>(), file.GetGBDESCSize());

    AUptr<ktGrid> grid = ktGrid::Create(file.GetTitle(), dims, file.GetCoords(), file.GetCoordsSize(),
                                        file.GetGBDESC(), file.GetGBDESCSize());
    FUZZ_CHECK(!grid.IsEmpty());
    FUZZ_CHECK(grid->GetCells() == file.GetCells());
    for (int p = 0; p < grid->GetCells(); ++p) {
        const int n = grid->GetCellNaturalIndex(p);
        FUZZ_CHECK(n >= 0 && n < grid->GetTotalCells());
    }

    for (int i = 0; i < file.GetNProperties(); ++i) {
        AUptr<TORVPropBlock> block = file.GetPropertyAt(i);
        FUZZ_CHECK(block->count == file.GetCells());
        sink = sink + (block->IsIntType() ? Sum(block->data.as<int>(), block->count)
                                          : Sum(block->data.as<float>(), block->count));
    }
    (void)sink;
    return 0;
}
