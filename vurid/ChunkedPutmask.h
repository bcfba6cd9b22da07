// Python source of the chunked masked assignment, run in the namespace of
// the calculator's putmask (ChunkedPutmask.cpp says how it works).
#pragma once

// Defines _compile(source, filename), which compiles calculator code with
// every "putmask(TARGET, MASK, arithmetic)" statement given the chunked
// form, and the function those statements call, named kChunkedFunction,
// which a session's namespace must hold for the compiled code to run.
extern const char* const kChunkedPutmaskSource;
extern const char* const kChunkedFunction;
