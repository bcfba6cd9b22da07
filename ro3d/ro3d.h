// The headless viewer engine.
#pragma once

#include "AVS3D.h"
#include "Interfaces.h"
#include "ModelGroupObj.h"
#include "ModelInterfaces.h"
#include "PlotObj.h"
#include "Viewer.h"
#include "VisObject.h"
#include "VisualInterfaces.h"
