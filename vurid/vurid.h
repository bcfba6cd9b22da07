// Host utilities: logging, progress, trace, assertions and the host facade.
#pragma once

#include "AfxFunctions.h"
#include "ConsoleLoger.h"
#include "DataFile.h"
#include "LargeArray.h"
#include "DebugAssert.h"
#include "Loger.h"
#include "Messages.h"
#include "TempFiles.h"
#include "TextOut.h"
