#pragma once

// Entry of the S-function for the stand-in host: hands out its callbacks.

#include "sfunction_callbacks.h"

SFunctionCallbacks SFunctionEntry() {
    return {mdlInitializeSizes, mdlInitializeSampleTimes, mdlStart, mdlOutputs, mdlTerminate};
}
