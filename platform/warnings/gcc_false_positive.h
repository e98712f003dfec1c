// Silencing one GCC warning around the one statement it is known to be false for.
// Clang lacks some of GCC's warnings and would warn of their unknown names, so the
// pragmas are GCC's alone.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define GALVORINE_GCC_PRAGMA(text) _Pragma(#text)
#define GALVORINE_GCC_IGNORE_BEGIN(warning) \
  GALVORINE_GCC_PRAGMA(GCC diagnostic push) GALVORINE_GCC_PRAGMA(GCC diagnostic ignored warning)
#define GALVORINE_GCC_IGNORE_END GALVORINE_GCC_PRAGMA(GCC diagnostic pop)
#else
#define GALVORINE_GCC_IGNORE_BEGIN(warning)
#define GALVORINE_GCC_IGNORE_END
#endif
