// The faces of a model's faults as an object of its own: for every
// non-neighbour connection between cells of adjacent columns, the part of
// the face of its first cell that lies against its second cell, coloured by
// the connection's transmissibility (TRANNNC), so that an engineer sees how
// well each part of a fault seals. The colours go by the logarithm of the
// transmissibility: the object's palette is logarithmic until another one
// is given (ktCommandVisObjSet "Colorpalette").
#pragma once

#include "VisObject.h"

class CFaultFacesObj : public CVisObject {
public:
    static const char* const kKind;
    explicit CFaultFacesObj(const CString& name);
};
