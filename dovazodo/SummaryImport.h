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

class ktEnsemble;

// The realisations of a study as one ensemble: `pattern` is a folder (each
// folder in it holding one case's CASE.SMSPEC is a realisation) or a
// pattern of header files (SMSPEC) with '*', '?' and [...] in any part
// ("runs/real-*/CASE.SMSPEC"); realisations in natural order of their
// paths (real-2 before real-10), each named by its folder (or by its case,
// when folders repeat). `parameterFile`, when not empty: a table whose
// first line names its columns, the first column the realisation (its name
// or the number its name ends in) and the others numbers. A realisation
// that cannot be read is left out with a warning; empty, with the reason,
// when none can be read or the table cannot.
AUptr<ktEnsemble> AfxReadEnsemble(const CString& id, const CString& pattern, const CString& parameterFile,
                                  CString& error, std::vector<CString>& warnings);
