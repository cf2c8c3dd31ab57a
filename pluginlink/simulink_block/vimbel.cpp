// vimbel: level-2 S-function that exchanges one simulator state per block
// with zavo over the plug-in link. The logic lives in VimbelLink; this file
// only adapts it to the Simulink callbacks.

#define S_FUNCTION_NAME vimbel
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"

#include "socket_io.h"
#include "vimbel_link.h"

namespace {

class MatlabEnvironment : public vimbel::Environment {
  public:
    void Print(const std::string& text) override { mexPrintf("%s", text.c_str()); }

    std::optional<std::string> Variable(const std::string& name) override {
        const mxArray* value = mexGetVariablePtr("global", name.c_str());
        if (!value) value = mexGetVariablePtr("base", name.c_str());
        if (!value || !mxIsChar(value)) return std::nullopt;
        char text[50] = {};
        mxGetString(value, text, sizeof text);  // a longer text is cut to 49 characters
        return std::string(text);
    }

    void Sleep(int ms) override { plugin::SleepMs(ms); }
};

MatlabEnvironment& Env() {
    static MatlabEnvironment env;
    return env;
}

// Stops at once (the MEX error exit) or sets the error status, as the outcome says.
void Report(SimStruct* S, const vimbel::Outcome& outcome) {
    if (outcome.kind == vimbel::Outcome::Kind::ErrorStatus) {
        ssSetErrorStatus(S, outcome.message);
    } else if (outcome.kind == vimbel::Outcome::Kind::Stop) {
        mexErrMsgTxt(outcome.message);
    }
}

}  // namespace

static void mdlInitializeSizes(SimStruct* S) {
    const int count = static_cast<int>(ssGetSFcnParamsCount(S));
    mexPrintf("Found %i parameters.\r\n", count);
    if (count >= 2) {
        // The first parameter names a mode ("settings", "node", "init_s",
        // "init_v") that the block does not use; the connection takes host and
        // title from the workspace.
        ssSetNumSFcnParams(S, count);
    } else {
        ssSetNumSFcnParams(S, 0);
    }
    ssSetNumContStates(S, 0);
    ssSetNumDiscStates(S, 0);
    if (!ssSetNumInputPorts(S, 1)) return;
    ssSetInputPortWidth(S, 0, 4);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    if (!ssSetNumOutputPorts(S, 1)) return;
    ssSetOutputPortWidth(S, 0, 3);
    ssSetNumSampleTimes(S, 1);
    ssSetNumRWork(S, 0);
    ssSetNumIWork(S, 0);
    ssSetNumPWork(S, 0);
    ssSetNumModes(S, 0);
    ssSetNumNonsampledZCs(S, 0);
    ssSetOptions(S, 0);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
    ssSetSampleTime(S, 0, CONTINUOUS_SAMPLE_TIME);
    ssSetOffsetTime(S, 0, 0.0);
}

#define MDL_START
static void mdlStart(SimStruct* S) {
    Report(S, vimbel::TheLink().Start(Env()));
}

static void mdlOutputs(SimStruct* S, int_T tid) {
    UNUSED_ARG(tid);
    InputRealPtrsType in = ssGetInputPortRealSignalPtrs(S, 0);
    real_T* y = ssGetOutputPortRealSignal(S, 0);
    const double u[4] = {*in[0], *in[1], *in[2], *in[3]};
    Report(S, vimbel::TheLink().Outputs(Env(), u, y));
}

static void mdlTerminate(SimStruct* S) {
    UNUSED_ARG(S);
    vimbel::TheLink().Terminate(Env());
}

#ifdef MATLAB_MEX_FILE
#include "simulink.c"  // Simulink's MEX entry glue
#else
#include "sfunction_entry.h"  // the test host's entry (tests/standin)
#endif
