#include "FaultFacesObj.h"

#include "IColormap.h"

const char* const CFaultFacesObj::kKind = "FaultFaces";

CFaultFacesObj::CFaultFacesObj(const CString& name) : CVisObject(kKind, name) {
    // Transmissibilities span orders of magnitude: a linear scale would
    // colour all but the largest alike.
    COLORPALETTE logarithmic;
    logarithmic.EnableLogarithmic(true);
    SetColorPalette(logarithmic);
}
