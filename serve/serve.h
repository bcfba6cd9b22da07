// The serve module: the engine side of `dovazodo serve` without the network
// (ServeEngine), the rules every HTTP request and WebSocket upgrade is held
// to (RequestRules) and the page's static files (StaticFiles).
#pragma once

#include "FolderGuard.h"
#include "RequestRules.h"
#include "ServeEngine.h"
#include "StaticFiles.h"
