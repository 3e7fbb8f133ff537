// The process-function descriptor that dispatchGetProcessFunction answers: one per thread, so
// that instances asked from different threads never see each other's answer, while every
// instance a thread asks shares one address. Getting it never allocates.
#pragma once

#include "tq_records.h"

// This thread's descriptor, or null when none is free (Windows keeps a fixed number; the caller
// then answers with a descriptor of its own).
ProcessFunctionDescriptor* threadDescriptor();

// Windows: gives the thread's descriptor back when the thread ends (from the library's entry
// point). Elsewhere nothing to do.
void releaseThreadDescriptor();
