#pragma once

// A minimal stand-in for Simulink's simstruc.h with the MEX functions the
// block uses, so the S-function layer can be built and driven without
// Simulink. Only what vimbel uses is here; a real build uses Simulink's own.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

typedef double real_T;
typedef int int_T;
typedef const real_T* const* InputRealPtrsType;

inline constexpr double CONTINUOUS_SAMPLE_TIME = 0.0;
#define UNUSED_ARG(x) ((void)(x))

// A MATLAB value: only text is needed.
struct mxArray {
    std::string text;
    bool isChar = true;
};

struct SimStruct {
    std::vector<mxArray> params;
    int numSFcnParams = -1;
    int numContStates = -1, numDiscStates = -1;
    int numInputPorts = 0, numOutputPorts = 0;
    int inputWidth = 0, outputWidth = 0, directFeedThrough = 0;
    int numSampleTimes = 0, numRWork = -1, numIWork = -1, numPWork = -1, numModes = -1,
        numNonsampledZCs = -1, options = -1;
    double sampleTime = -1, offsetTime = -1;
    const char* errorStatus = nullptr;
    real_T u[4] = {0, 0, 0, 0};
    const real_T* uPtrs[4] = {&u[0], &u[1], &u[2], &u[3]};
    real_T y[3] = {0, 0, 0};
};

inline std::size_t ssGetSFcnParamsCount(SimStruct* S) {
    return S->params.size();
}
inline const mxArray* ssGetSFcnParam(SimStruct* S, int i) {
    return &S->params.at(static_cast<std::size_t>(i));
}
inline void ssSetNumSFcnParams(SimStruct* S, int n) {
    S->numSFcnParams = n;
}
inline void ssSetNumContStates(SimStruct* S, int n) {
    S->numContStates = n;
}
inline void ssSetNumDiscStates(SimStruct* S, int n) {
    S->numDiscStates = n;
}
inline bool ssSetNumInputPorts(SimStruct* S, int n) {
    S->numInputPorts = n;
    return true;
}
inline void ssSetInputPortWidth(SimStruct* S, int, int w) {
    S->inputWidth = w;
}
inline void ssSetInputPortDirectFeedThrough(SimStruct* S, int, int f) {
    S->directFeedThrough = f;
}
inline bool ssSetNumOutputPorts(SimStruct* S, int n) {
    S->numOutputPorts = n;
    return true;
}
inline void ssSetOutputPortWidth(SimStruct* S, int, int w) {
    S->outputWidth = w;
}
inline void ssSetNumSampleTimes(SimStruct* S, int n) {
    S->numSampleTimes = n;
}
inline void ssSetNumRWork(SimStruct* S, int n) {
    S->numRWork = n;
}
inline void ssSetNumIWork(SimStruct* S, int n) {
    S->numIWork = n;
}
inline void ssSetNumPWork(SimStruct* S, int n) {
    S->numPWork = n;
}
inline void ssSetNumModes(SimStruct* S, int n) {
    S->numModes = n;
}
inline void ssSetNumNonsampledZCs(SimStruct* S, int n) {
    S->numNonsampledZCs = n;
}
inline void ssSetOptions(SimStruct* S, int o) {
    S->options = o;
}
inline void ssSetSampleTime(SimStruct* S, int, double t) {
    S->sampleTime = t;
}
inline void ssSetOffsetTime(SimStruct* S, int, double t) {
    S->offsetTime = t;
}
inline void ssSetErrorStatus(SimStruct* S, const char* text) {
    S->errorStatus = text;
}
inline const char* ssGetErrorStatus(SimStruct* S) {
    return S->errorStatus;
}
inline InputRealPtrsType ssGetInputPortRealSignalPtrs(SimStruct* S, int) {
    for (int i = 0; i < 4; ++i) S->uPtrs[i] = &S->u[i];  // the struct may have been copied
    return S->uPtrs;
}
inline real_T* ssGetOutputPortRealSignal(SimStruct* S, int) {
    return S->y;
}

// MEX functions. The host owns the workspaces and the printed text.
struct MexStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct MexWorkspace {
    std::map<std::string, mxArray> global, base;
    std::string printed;
};
MexWorkspace& TheMexWorkspace();

int mexPrintf(const char* format, ...);
[[noreturn]] void mexErrMsgTxt(const char* text);
const mxArray* mexGetVariablePtr(const char* workspace, const char* name);
inline bool mxIsChar(const mxArray* a) {
    return a && a->isChar;
}
// Copies at most size - 1 characters; 1 when the text was cut or is no text.
inline int mxGetString(const mxArray* a, char* out, std::size_t size) {
    if (!a || !a->isChar || size == 0) return 1;
    std::size_t n = a->text.size() < size - 1 ? a->text.size() : size - 1;
    a->text.copy(out, n);
    out[n] = '\0';
    return n < a->text.size() ? 1 : 0;
}
