/*
 * Backs the MEX calls with one process-wide workspace: printed text is appended there and echoed
 * to stdout, errors throw MexStop, and lookups pick the global or base map.
 */
#include <cstdarg>
#include <cstdio>

#include "simstruc.h"

MexWorkspace& TheMexWorkspace() {
    static MexWorkspace workspace;
    return workspace;
}

int mexPrintf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text past 1023 characters is cut, yet n still gives the untruncated length.
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    TheMexWorkspace().printed += text;
    std::fputs(text, stdout);
    return n;
}

void mexErrMsgTxt(const char* text) {
    throw MexStop(text);
}

const mxArray* mexGetVariablePtr(const char* workspace, const char* name) {
    auto& ws =
        std::string(workspace) == "global" ? TheMexWorkspace().global : TheMexWorkspace().base;
    auto it = ws.find(name);
    return it == ws.end() ? nullptr : &it->second;
}
