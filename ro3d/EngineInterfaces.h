// What the commands may use of the viewer engine: its abstract interfaces
// and the AVS3D facade, none of its concrete classes.
#pragma once

#include "AVS3D.h"
#include "Interfaces.h"
#include "ModelInterfaces.h"
#include "PlotInterfaces.h"
#include "VisualInterfaces.h"
