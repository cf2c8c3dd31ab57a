// A light reading of a VRML 2.0 world: its DEF names, the type of each named
// node and the current value of its fields. Enough to answer the viewer's
// field operations without drawing anything.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "view/view_messages.h"
#include "view/vrml_node_types.h"

struct IndexedField {
    VrmlAccess access = VrmlAccess::Field;
    std::string type;
    std::vector<double> values;  // numeric single-value types only (SFBool as 0/1)
    bool hasValue = false;       // false when the value is unknown (e.g. an unread prototype)
};

struct IndexedNode {
    std::string type;  // node type or prototype name
    bool builtin = false;
    std::map<std::string, IndexedField, std::less<>> fields;
};

struct IndexedWorld {
    std::string path;
    std::map<std::string, std::shared_ptr<IndexedNode>, std::less<>> names;
};

class VrmlIndexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the world at path; relative prototype addresses resolve against its
// folder, then homeFolder. Throws VrmlIndexError with "file:line: reason" for
// an unreadable or malformed world; lesser problems go to messages.
std::shared_ptr<IndexedWorld> IndexWorldFile(const std::string& path, const std::string& homeFolder,
                                             ViewMessages& messages);

// Same for world text already in memory (path only names it in messages and
// anchors relative addresses).
std::shared_ptr<IndexedWorld> IndexWorldText(const std::string& text, const std::string& path,
                                             const std::string& homeFolder, ViewMessages& messages);

// Number of values of a single-value numeric type ("SFVec3f" -> 3), 0 otherwise.
int NumericValueCount(const std::string& type);
