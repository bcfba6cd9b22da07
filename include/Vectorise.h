// GCC vectorises at -O2 only loops whose vector form needs no scalar rest
// and no run-time check; the few loops that run over whole arrays of a
// model are compiled as at -O3. Other compilers vectorise them at -O2.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define AFX_VECTORISE __attribute__((optimize("O3")))
#else
#define AFX_VECTORISE
#endif
