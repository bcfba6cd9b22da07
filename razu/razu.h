// The model store: dates, grids, models, properties, wells, test wells and
// summary vectors.
#pragma once

#include "StoreState.h"
#include "ktCornerPointExtents.h"
#include "ktEnsemble.h"
#include "ktGrid.h"
#include "ktLocalGrid.h"
#include "ktMapAxes.h"
#include "ktModel.h"
#include "ktObject.h"
#include "ktProperty.h"
#include "ktSummary.h"
#include "ktTestWell.h"
#include "ktTime.h"
#include "ktWell.h"
#include "ktWellManager.h"
