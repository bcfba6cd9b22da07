// Creates a named fault-faces object on a model display: the faces of the
// model's faults, coloured by the transmissibility of the non-neighbour
// connections across them.
#pragma once

#include "ktCommandViewer.h"

class ktCommandAddFaultFaces : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandAddFaultFaces)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandAddFaultFaces(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};
