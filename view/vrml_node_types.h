// The interfaces of the VRML97 built-in node types: every field with its
// access, type and default value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class VrmlAccess { EventIn, EventOut, Field, ExposedField };

struct VrmlFieldDecl {
    VrmlAccess access = VrmlAccess::Field;
    std::string type;  // "SFVec3f", "MFNode", ...
    std::string name;
    std::string defaultValue;  // VRML text of the default, empty for events
};

// The fields of a built-in node type, or null for a type that VRML97 does not define.
const std::vector<VrmlFieldDecl>* BuiltinNodeFields(std::string_view nodeType);

// "eventIn" etc., or false for any other word.
bool ParseVrmlAccess(std::string_view word, VrmlAccess& access);
