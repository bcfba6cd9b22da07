// Palette module: COLORPALETTE's construction, copying and colour table,
// and cfColormap's text form.
#pragma once

#include "IColormap.h"
