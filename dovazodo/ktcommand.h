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
#include "ktCommandSetActiveViewer.h"
#include "ktCommandSetBackground.h"
#include "ktCommandViewerSet.h"

// Data import and models in views
#include "ktCommandAddModelToView.h"
#include "ktCommandImportEnsemble.h"
#include "ktCommandImportGridInit.h"
#include "ktCommandImportRecurWell.h"
#include "ktCommandImportTestWell.h"
#include "ktCommandRemoveModel.h"
#include "ktCommandSetWellNickName.h"

// Visual objects: slices, isosurfaces, isovolumes, legends, titles, fonts, axes
#include "ktCommandAddIJKSliceSC.h"
#include "ktCommandAddIsosurface.h"
#include "ktCommandAddIsovolume.h"
#include "ktCommandAddRSlice.h"
#include "ktCommandAddTitle.h"
#include "ktCommandDeleteVisObject.h"
#include "ktCommandFontSet.h"
#include "ktCommandIsosurfaceSet.h"
#include "ktCommandIsovolumeSet.h"
#include "ktCommandLegendSet.h"
#include "ktCommandSetIJKSliceSC.h"
#include "ktCommandSetRSlice.h"
#include "ktCommandShowAxis3D.h"
#include "ktCommandShowLegend.h"
#include "ktCommandVisObjSet.h"

// Model groups: settings, thresholds, active property
#include "ktCommandModelGroupObjSet.h"
#include "ktCommandSelectProperty.h"
#include "ktCommandThresholdSet.h"

// Wells: well-group objects, selection conditions, profiles
#include "ktCommandAddWellSC.h"
#include "ktCommandSingleWellProfileSet.h"
#include "ktCommandWellGroupObjSet.h"
#include "ktCommandWellGroupSCSet.h"
#include "ktCommandWellProfileCalcSet.h"
#include "ktCommandWellProfileSet.h"

// Property calculation
#include "ktCommandCreateDifferenceProperty.h"
#include "ktCommandCreateNewProperty.h"
#include "ktCommandPropertyEdit.h"

// Fault faces, beyond the original set
#include "ktCommandAddFaultFaces.h"
// Plots over time
#include "ktCommandAddPlot.h"
#include "ktCommandAddPlotCurve.h"
#include "ktCommandAddPlotCurveSet.h"
#include "ktCommandAddPlotObserved.h"
#include "ktCommandPlotAxisSet.h"
#include "ktCommandPlotCurveSet.h"
#include "ktCommandPlotCursorSet.h"
#include "ktCommandPlotSet.h"
#include "ktCommandRemovePlot.h"
#include "ktCommandRemovePlotCurve.h"
