// Failures of the libraries' calls made on purpose, so that tests can drive the
// paths that handle them: an allocation that gives nothing, an encoder that will not
// start, a file that cannot be completed. Only a build with the tests and without
// release optimisation has them (GALVORINE_FAULTS); in any other the check is a
// constant false and the call is made as written.
//
// GALVORINE_FAULT=SEAM in the environment makes the first call at that seam fail.
// A seam is the part of the file that makes the call and the call's name:
// "picture:avcodec_alloc_context3", "sound:swr_init", "file:av_write_trailer",
// "rewrite:mkstemp".
#pragma once

#ifdef GALVORINE_FAULTS
// True when this call at `seam` is the one to fail. Any thread.
bool InjectedFault(const char* seam);
#else
constexpr bool InjectedFault(const char* /*seam*/) {
  return false;
}
#endif
