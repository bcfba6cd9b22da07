// The model store: dates, grids, models, properties, wells and test wells.
#pragma once

#include "StoreState.h"
#include "ktGrid.h"
#include "ktModel.h"
#include "ktObject.h"
#include "ktProperty.h"
#include "ktTestWell.h"
#include "ktTime.h"
#include "ktWell.h"
#include "ktWellManager.h"
