// The recurrent file reader (ktTORVRecurrentFile::Read) on arbitrary bytes.
// A file that reads delivers what the recurrent import relies on: every
// step's parameter arrays, property blocks of one value per active cell, and
// well tables that the model store's well collection accepts and can query.
#include "FuzzSupport.h"
#include "razu.h"
#include "vovi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes a path, so the bytes go to disk first; the fixed name lets each input
    // overwrite the last.
    const std::string path = fuzz::WriteFile("input.RECU", fuzz::Text(data, size));
    ktTORVRecurrentFile file{CString(path)};
    if (!file.Read()) {
        FUZZ_CHECK(!file.GetErrorMessage().IsEmpty());
        // A refused file must also expose no steps, so that a caller looping over them does
        // nothing.
        FUZZ_CHECK(file.GetTotalTimeSteps() == 0);
        return 0;
    }

    // Being volatile, the sum keeps the compiler from dropping the reads below, which exist so
    // that a sanitizer can see each access.
    volatile double sink = 0;
    for (int i = 0; i < file.GetTotalTimeSteps(); ++i) {
        FUZZ_CHECK(file.GetTime(i).IsValid());
        sink = sink + file.GetTimeStep(i) + file.GetElapsedDays(i);
        for (int j = 0; j < file.GetPropertyCount(i); ++j) {
            AUptr<TORVPropBlock> block = file.GetProperty(i, j);
            // This has to hold before the loop below, which trusts the block's own count as its
            // bound.
            FUZZ_CHECK(block->count == file.GetCells());
            const float* values = block->data.as<float>();
            for (int c = 0; c < block->count; ++c) sink = sink + values[c];
        }

        // The collection exactly as the import builds it (blocks 0, 1, 3, 2, 4).
        TORVWELL& well = file.GetWell(i);
        // Each data block travels with the count from its own header, so a count that disagrees
        // with its block would show up in the queries below. The collection is built anew for each
        // step.
        ktWellCollection wells(file.GetTimeStep(i), file.GetIntePar(i), file.GetInteParSize(i), file.GetCharPar(i),
                               file.GetCharParSize(i), well.data[0], well.header[0].GetDataCount(), well.data[1],
                               well.header[1].GetDataCount(), well.data[3], well.header[3].GetDataCount(),
                               well.data[2], well.header[2].GetDataCount(), well.data[4],
                               well.header[4].GetDataCount());
        FUZZ_CHECK(wells.IsValid());
        // Names and units are looked up over the full announced range, even when the step has no
        // wells.
        for (int j = 0; j < wells.GetTotalWellDynValues(); ++j) {
            (void)wells.GetWellDynName(j);
            (void)wells.GetWellDynUnit(j);
        }
        for (int j = 0; j < wells.GetTotalPerfDynValues(); ++j) {
            (void)wells.GetPerfDynName(j);
            (void)wells.GetPerfDynUnit(j);
        }
        for (int w = 0; w < wells.GetTotalWells(); ++w) {
            // Only some match is required, not index w, so wells sharing a name still pass.
            FUZZ_CHECK(wells.FindWell(wells.GetWellName(w)) >= 0);
            (void)wells.GetWellTypeDescription(w);
            // With the well index alone these calls address the well; the perforation loop below
            // passes a second index to the same functions.
            sink = sink + wells.GetCellNaturalIIndex(w) + wells.GetCellNaturalJIndex(w) +
                   wells.GetCellNaturalKIndex(w) + wells.GetWellStatus(w);
            for (int j = 0; j < wells.GetTotalWellDynValues(); ++j) sink = sink + wells.GetWellDynValue(w, j);
            for (int s = 0; s < wells.GetTotalPerfs(w); ++s) {
                sink = sink + wells.GetPerfLocalIndex(w, s) + wells.GetCellNaturalIIndex(w, s) +
                       wells.GetCellNaturalJIndex(w, s) + wells.GetCellNaturalKIndex(w, s) + wells.GetPerfStatus(w, s);
                // Values are read for each combination of well, perforation and quantity, which
                // reaches both ends of the table; a well without perforations skips this.
                for (int j = 0; j < wells.GetTotalPerfDynValues(); ++j) sink = sink + wells.GetPerfDynValue(w, s, j);
            }
        }
    }
    (void)sink;
    return 0;
}
