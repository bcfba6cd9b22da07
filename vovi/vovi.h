// The simulator file readers and writers: TORV init and recurrent files,
// the binary record format's grid, init and restart files, GRDECL text
// grids, summary vectors, well test profile files, and the synthetic sample
// data generator.
#pragma once

#include "EclFormat.h"
#include "EclRecordFile.h"
#include "EclRecordWriter.h"
#include "FileKind.h"
#include "SampleGenerator.h"
#include "TORVFormat.h"
#include "TORVWriter.h"
#include "ktTORVInitFile.h"
#include "ktEclGridFile.h"
#include "ktEclRestartFile.h"
#include "ktSummaryFile.h"
#include "ktTORVRecurrentFile.h"
#include "ktTestProfileFile.h"
