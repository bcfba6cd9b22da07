// The palette text form read by cfColormap::FromString: any text is read or
// refused without harm; a text that is read leaves a palette whose colours
// can be looked up, and whose own text form (when it has one) reads back to
// the same text.
#include <cmath>

#include "FuzzSupport.h"
#include "colormap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString text(fuzz::Text(data, size));
    cfColormap colormap;
    const CString before = colormap.ToString();
    if (!colormap.FromString(text)) {
        FUZZ_CHECK(colormap.ToString() == before);  // a refused text changes nothing
        return 0;
    }

    COLORPALETTE& palette = colormap.GetColorPalette();
    for (float value : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, NAN, INFINITY})
        (void)palette.GetColor(value);
    palette.SetDefaultMaxMin(-3.0f, 7.0f);
    (void)palette.GetDataMin();
    (void)palette.GetDataMax();

    const CString written = colormap.ToString();
    if (written.IsEmpty()) return 0;  // a palette outside the text's limits
    cfColormap again;
    FUZZ_CHECK(again.FromString(written));
    FUZZ_CHECK(again.ToString() == written);
    return 0;
}
