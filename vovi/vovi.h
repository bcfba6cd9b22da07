// The simulator file readers and writers: TORV init and recurrent files,
// well test profile files, and the synthetic sample data generator.
#pragma once

#include "SampleGenerator.h"
#include "TORVFormat.h"
#include "TORVWriter.h"
#include "ktTORVInitFile.h"
#include "ktTORVRecurrentFile.h"
#include "ktTestProfileFile.h"
