#pragma once

#include "simstruc.h"

struct SFunctionCallbacks {
    void (*initializeSizes)(SimStruct*);
    void (*initializeSampleTimes)(SimStruct*);
    void (*start)(SimStruct*);
    void (*outputs)(SimStruct*, int_T);
    void (*terminate)(SimStruct*);
};

// Defined by the S-function source when built for the stand-in host.
SFunctionCallbacks SFunctionEntry();
