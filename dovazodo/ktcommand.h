// The command library: pair lists, command bases, registry, execution,
// logging, playback and every command class.
#pragma once

#include "XmlAdapter.h"
#include "ktCommand.h"
#include "ktCommandViewer.h"
#include "ktProp.h"

// Viewer settings
#include "ktCommandFreezeViewer.h"
#include "ktCommandNormalize.h"
#include "ktCommandNormalizeCenter.h"
#include "ktCommandRotateScale.h"
#include "ktCommandSetBackground.h"
#include "ktCommandViewerSet.h"

// Data import and models in views
#include "ktCommandAddModelToView.h"
#include "ktCommandImportGridInit.h"
#include "ktCommandImportRecurWell.h"
#include "ktCommandImportTestWell.h"
#include "ktCommandRemoveModel.h"
#include "ktCommandSetWellNickName.h"
