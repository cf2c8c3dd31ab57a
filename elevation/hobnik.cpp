// hobnik: ground elevation of a VRML scenery world for MATLAB and Octave.
//   R = HOBNIK('VRMLFILE.WRL')   load a world's ground; R = [xmin xmax zmin zmax]
//   Z = HOBNIK(X,Y,Z0)           elevation at (X,Y); [Z, I] = ... also the triangle
//   Z = HOBNIK('vrml')           write the loaded ground as <world>_dump.wrl
// X, Y and Z0 may also be arrays of one size (Z0 may stay scalar): Z has X's size.
#include <mex.h>

#include <cmath>
#include <cstring>
#include <string>

#include "elevation/elevation.h"
#include "ground/scenery_reader.h"

namespace {

// Process-wide state: lives as long as the library stays loaded.
GroundStore ground;
// Extent of the last loaded ground, answered by both a load and a dump.
ElevationExtent extent;
// Name the ground was loaded from; the dump's file name is derived from it.
std::string worldName;
// Set only after a successful load; queries fail until then.
bool loaded = false;

// Longest file name accepted, in characters.
constexpr size_t kMaxName = 79;

// mexErrMsgIdAndTxt hands control back to MATLAB or Octave without returning, so callers can treat
// Fail like a throw. The message is passed through "%s", so percent signs in it print literally.
[[noreturn]] void Fail(const char* id, const char* message) {
    mexErrMsgIdAndTxt(id, "%s", message);
    for (;;) {  // mexErrMsgIdAndTxt does not return
    }
}

// A 1×4 row [minX maxX minZ maxZ] built from the shared extent.
mxArray* ExtentRow() {
    mxArray* r = mxCreateDoubleMatrix(1, 4, mxREAL);
    double* p = mxGetPr(r);
    p[0] = extent.minX;
    p[1] = extent.maxX;
    p[2] = extent.minZ;
    p[3] = extent.maxZ;
    return r;
}

// The name "vrml" dumps only when the loaded ground has both vertices and triangles. Any other
// name, and "vrml" with no such ground, is read as a world file.
void LoadOrDump(mxArray* plhs[], const mxArray* nameArg) {
    // Checked on the element count before conversion, so an 80-character name is refused.
    if (mxGetNumberOfElements(nameArg) > kMaxName)
        Fail("hobnik:nameTooLong", "File name too long (at most 79 characters)");
    char* text = mxArrayToString(nameArg);
    if (!text) Fail("hobnik:badName", "File name must be a character row");
    const std::string name = text;
    mxFree(text);

    // The dump keeps the loaded ground and answers its extent.
    if (name == "vrml" && !ground.vertices.empty() && !ground.triangles.empty()) {
        if (!WriteElevationDump(ground, ElevationDumpName(worldName)))
            Fail("hobnik:open", "Could not open file");
        plhs[0] = ExtentRow();
        return;
    }

    // The extent and name are reset before the read, so a failed load leaves an empty extent and
    // the new name.
    extent = ElevationExtent{};
    worldName = name;
    if (!ReadSceneryGround(ground, worldName, {.requireShape = false}))
        Fail("hobnik:open", "Could not open file");
    extent = GroundExtent(ground);
    // The counts are printed as int.
    mexPrintf("Found %i Coordinates and %i Triangles\n", static_cast<int>(ground.vertices.size()),
              static_cast<int>(ground.triangles.size()));
    loaded = true;
    plhs[0] = ExtentRow();
}

// Element k of a real numeric array, as a double.
double Element(const mxArray* a, size_t k) {
    const void* d = mxGetData(a);
    // Each class reads its own element width from the raw data. A 64-bit integer above 2^53 may
    // round, and an unlisted class gives NaN, which Finite then rejects.
    switch (mxGetClassID(a)) {
        case mxDOUBLE_CLASS:
            return static_cast<const double*>(d)[k];
        case mxSINGLE_CLASS:
            return static_cast<const float*>(d)[k];
        case mxINT8_CLASS:
            return static_cast<const int8_T*>(d)[k];
        case mxUINT8_CLASS:
            return static_cast<const uint8_T*>(d)[k];
        case mxINT16_CLASS:
            return static_cast<const int16_T*>(d)[k];
        case mxUINT16_CLASS:
            return static_cast<const uint16_T*>(d)[k];
        case mxINT32_CLASS:
            return static_cast<const int32_T*>(d)[k];
        case mxUINT32_CLASS:
            return static_cast<const uint32_T*>(d)[k];
        case mxINT64_CLASS:
            return static_cast<double>(static_cast<const int64_T*>(d)[k]);
        case mxUINT64_CLASS:
            return static_cast<double>(static_cast<const uint64_T*>(d)[k]);
        default:
            return NAN;
    }
}

// Rejects char, logical, complex, sparse and empty arrays before any element is read.
void CheckNumeric(const mxArray* a) {
    if (!mxIsNumeric(a) || mxIsComplex(a) || mxIsSparse(a))
        Fail("hobnik:badInput", "X, Y and Z0 must be real numbers");
    if (mxGetNumberOfElements(a) == 0) Fail("hobnik:badInput", "X, Y and Z0 must not be empty");
}

// NaN, infinities and the NaN from an unlisted class all end the call with an error.
double Finite(double v) {
    if (!std::isfinite(v)) Fail("hobnik:badInput", "X, Y and Z0 must be finite numbers");
    return v;
}

void Query(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (!loaded) Fail("hobnik:notLoaded", "Have not loaded an elevation terrain yet.");
    // Only the first three inputs are checked; mexFunction refuses more than three before this
    // point.
    for (int i = 0; i < nrhs && i < 3; ++i) CheckNumeric(prhs[i]);

    // Any elements after the third are ignored.
    if (nrhs == 1) {
        // One array: its first three elements are X, Y and Z0.
        if (mxGetNumberOfElements(prhs[0]) < 3)
            Fail("hobnik:badInput", "HOBNIK(V) needs at least three numbers: [X Y Z0]");
        const Elevation e = ElevationAt(ground, Finite(Element(prhs[0], 0)),
                                        Finite(Element(prhs[0], 1)), Finite(Element(prhs[0], 2)));
        plhs[0] = mxCreateDoubleScalar(e.z);
        if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(static_cast<double>(e.triangle));
        return;
    }

    // X, Y and optionally Z0, each a scalar or arrays of X's size.
    const size_t n = mxGetNumberOfElements(prhs[0]);
    const mxArray* z0 = nrhs > 2 ? prhs[2] : nullptr;
    // Z0 may be a scalar or match X. For example, X and Y of ten elements each accept a Z0 of one
    // or ten elements.
    if (mxGetNumberOfElements(prhs[1]) != n ||
        (z0 && mxGetNumberOfElements(z0) != 1 && mxGetNumberOfElements(z0) != n))
        Fail("hobnik:badInput",
             "X and Y (and Z0 unless scalar) must have the same number of elements");
    // Z takes X's dimensions, so a 2×5 X gives a 2×5 Z even when Y is a 1×10 row.
    plhs[0] = mxCreateNumericArray(mxGetNumberOfDimensions(prhs[0]), mxGetDimensions(prhs[0]),
                                   mxDOUBLE_CLASS, mxREAL);
    // The triangle array is made only when a second output is requested.
    mxArray* index = nlhs > 1
                         ? mxCreateNumericArray(mxGetNumberOfDimensions(prhs[0]),
                                                mxGetDimensions(prhs[0]), mxDOUBLE_CLASS, mxREAL)
                         : nullptr;
    double* z = mxGetPr(plhs[0]);
    double* t = index ? mxGetPr(index) : nullptr;
    for (size_t k = 0; k < n; ++k) {
        const double x = Finite(Element(prhs[0], k)), y = Finite(Element(prhs[1], k));
        const double limit =
            z0 ? Finite(Element(z0, mxGetNumberOfElements(z0) == 1 ? 0 : k)) : 1e10;
        const Elevation e = ElevationAt(ground, x, y, limit);
        z[k] = e.z;
        if (t) t[k] = static_cast<double>(e.triangle);
    }
    // Assigned last, after every element has passed Finite.
    if (index) plhs[1] = index;
}

}  // namespace

// Called by MATLAB or Octave. No input prints the usage, a char first input loads or dumps, and
// anything else is an elevation query.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs == 0) {
        mexPrintf("R = HOBNIK('VRMLFILE.WRL')  load vrml file for elevation\n");
        mexPrintf("Z = HOBNIK(X,Y,Z0)          return elevation at (X,Y) lower than Z0\n");
        mexPrintf("Z = HOBNIK('vrml')          send elevation terrain to VRML geometry\n");
        return;
    }
    if (mxIsChar(prhs[0])) {
        // A load or dump takes the file name alone and gives at most one output.
        if (nrhs > 1)
            Fail("hobnik:tooManyInputs", "HOBNIK('VRMLFILE.WRL') takes the file name alone");
        if (nlhs > 1) Fail("hobnik:tooManyOutputs", "HOBNIK('VRMLFILE.WRL') returns one output: R");
        LoadOrDump(plhs, prhs[0]);
        return;
    }
    if (nrhs > 3) Fail("hobnik:tooManyInputs", "HOBNIK(X,Y,Z0) takes at most three inputs");
    if (nlhs > 2)
        Fail("hobnik:tooManyOutputs",
             "HOBNIK(X,Y,Z0) returns at most two outputs: Z and the triangle index");
    Query(nlhs, plhs, nrhs, prhs);
}
