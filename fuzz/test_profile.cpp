// The test profile reader (ktTestProfileFile::Read) on arbitrary text. The
// input holds both files: the injector file, then after the first NUL byte
// the producer file. A pair that reads delivers lines with valid dates and
// as many values as their kind has.
#include <cmath>

#include "FuzzSupport.h"
#include "vovi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzz::Text(data, size);
    const size_t split = input.find('\0');
    const std::string injector = input.substr(0, split);
    const std::string producer = split == std::string::npos ? std::string() : input.substr(split + 1);
    const std::string injectorPath = fuzz::WriteFile("input_INJ.PRF", injector);
    const std::string producerPath = fuzz::WriteFile("input_PRD.PRF", producer);

    ktTestProfileFile file{CString(injectorPath), CString(producerPath)};
    if (!file.Read()) {
        FUZZ_CHECK(!file.GetErrorMessage().IsEmpty());
        FUZZ_CHECK(file.GetTotalLines() == 0);
        return 0;
    }
    for (int i = 0; i < file.GetTotalLines(); ++i) {
        AUptr<stDataLine> line = file.GetDataLineAt(i);
        FUZZ_CHECK(line->date.IsValid());
        FUZZ_CHECK(!line->wellName.IsEmpty());
        FUZZ_CHECK(line->valueCount == ktTestProfileFile::GetValueCount(line->type));
        FUZZ_CHECK(std::isfinite(line->top) && std::isfinite(line->bottom));
        for (int v = 0; v < line->valueCount; ++v) FUZZ_CHECK(std::isfinite(line->values[v]));
    }
    return 0;
}
