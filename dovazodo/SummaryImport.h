// A case's summary vectors in the model store, read through the summary
// reader: the header at once, each vector's values when first asked for.
#pragma once

#include <vector>

#include "AUptr.h"
#include "afxstr.h"
#include "ktSummary.h"

// The summary of the case at `path` (CASE.SMSPEC, or the case's base path
// without extension). Empty, with the reason in `error`, when the files are
// damaged or missing; `warnings` gets what was read despite a fault.
AUptr<ktSummary> AfxReadSummary(const CString& path, CString& error, std::vector<CString>& warnings);

class CLoger;
class ktModel;

// Gives the model the summary of the case its grid came from (CASE.EGRID
// or CASE.INIT beside CASE.SMSPEC), when the run wrote one. A damaged
// summary is reported and leaves the model without one; the grid stays.
void AfxAttachSummary(ktModel& model, const CString& casePath, CLoger& loger);
