/*
 * Builds, on first use, a table from each VRML97 built-in node type name to its declared
 * interface, parsed from compact text specs. Grouping and interpolator types share a prefix spec
 * that is joined in front of their own declarations. Each spec is a ';'-separated list of "access
 * type name default" items, which ParseDecls turns into VrmlFieldDecl records in the order
 * written. BuiltinNodeFields hands out pointers into that static table, so they stay valid for the
 * rest of the program. ParseVrmlAccess maps the spelled-out access words of VRML text onto the
 * same enum.
 */
#include "view/vrml_node_types.h"

#include <map>
#include <string_view>

namespace {

// i = eventIn, o = eventOut, f = field, e = exposedField; then type, name, default.
constexpr const char* kGrouping =
    "i MFNode addChildren;i MFNode removeChildren;e MFNode children;"
    "f SFVec3f bboxCenter 0 0 0;f SFVec3f bboxSize -1 -1 -1;";
// Like kGrouping, this ends in ';', so joining it to a node's own list in Table keeps the last
// shared item apart from the first own item.
constexpr const char* kInterpolator = "i SFFloat set_fraction;e MFFloat key;";

// One built-in node type. Table parses prefix + decls as a single list, so shared items come first
// in the resulting field vector.
struct Entry {
    const char* name;
    // Shared spec such as kGrouping or kInterpolator, or "" for a type with no shared fields.
    const char* prefix;
    // The type's own items. A default is written as VRML text: numbers, TRUE/FALSE, or strings
    // with their quotes kept, e.g. fogType's default is the seven characters "LINEAR" in quotes.
    // An item with no default, such as "e SFNode material", gets an empty defaultValue.
    const char* decls;
};

// Order here does not matter because Table keys a map by name. Two entries with the same name
// would both append to one vector, since Table uses t[e.name].
const Entry kEntries[] = {
    {"Anchor", kGrouping, "e SFString description;e MFString parameter;e MFString url"},
    {"Appearance", "", "e SFNode material;e SFNode texture;e SFNode textureTransform"},
    {"AudioClip", "",
     "e SFString description;e SFBool loop FALSE;e SFFloat pitch 1;e SFTime startTime 0;"
     "e SFTime stopTime 0;e MFString url;o SFTime duration_changed;o SFBool isActive"},
    {"Background", "",
     "i SFBool set_bind;e MFFloat groundAngle;e MFColor groundColor;e MFString backUrl;"
     "e MFString bottomUrl;e MFString frontUrl;e MFString leftUrl;e MFString rightUrl;"
     "e MFString topUrl;e MFFloat skyAngle;e MFColor skyColor 0 0 0;o SFBool isBound"},
    {"Billboard", kGrouping, "e SFVec3f axisOfRotation 0 1 0"},
    {"Box", "", "f SFVec3f size 2 2 2"},
    {"Collision", kGrouping, "e SFBool collide TRUE;f SFNode proxy;o SFTime collideTime"},
    {"Color", "", "e MFColor color"},
    {"ColorInterpolator", kInterpolator, "e MFColor keyValue;o SFColor value_changed"},
    {"Cone", "",
     "f SFFloat bottomRadius 1;f SFFloat height 2;f SFBool side TRUE;f SFBool bottom TRUE"},
    {"Coordinate", "", "e MFVec3f point"},
    {"CoordinateInterpolator", kInterpolator, "e MFVec3f keyValue;o MFVec3f value_changed"},
    {"Cylinder", "",
     "f SFBool bottom TRUE;f SFFloat height 2;f SFFloat radius 1;f SFBool side TRUE;"
     "f SFBool top TRUE"},
    {"CylinderSensor", "",
     "e SFBool autoOffset TRUE;e SFFloat diskAngle 0.262;e SFBool enabled TRUE;"
     "e SFFloat maxAngle -1;e SFFloat minAngle 0;e SFFloat offset 0;o SFBool isActive;"
     "o SFRotation rotation_changed;o SFVec3f trackPoint_changed"},
    {"DirectionalLight", "",
     "e SFFloat ambientIntensity 0;e SFColor color 1 1 1;e SFVec3f direction 0 0 -1;"
     "e SFFloat intensity 1;e SFBool on TRUE"},
    {"ElevationGrid", "",
     "i MFFloat set_height;e SFNode color;e SFNode normal;e SFNode texCoord;f MFFloat height;"
     "f SFBool ccw TRUE;f SFBool colorPerVertex TRUE;f SFFloat creaseAngle 0;"
     "f SFBool normalPerVertex TRUE;f SFBool solid TRUE;f SFInt32 xDimension 0;"
     "f SFFloat xSpacing 1;f SFInt32 zDimension 0;f SFFloat zSpacing 1"},
    {"Extrusion", "",
     "i MFVec2f set_crossSection;i MFRotation set_orientation;i MFVec2f set_scale;"
     "i MFVec3f set_spine;f SFBool beginCap TRUE;f SFBool ccw TRUE;f SFBool convex TRUE;"
     "f SFFloat creaseAngle 0;f MFVec2f crossSection;f SFBool endCap TRUE;"
     "f MFRotation orientation 0 0 1 0;f MFVec2f scale 1 1;f SFBool solid TRUE;f MFVec3f spine"},
    {"Fog", "",
     "e SFColor color 1 1 1;e SFString fogType \"LINEAR\";e SFFloat visibilityRange 0;"
     "i SFBool set_bind;o SFBool isBound"},
    {"FontStyle", "",
     "f MFString family;f SFBool horizontal TRUE;f MFString justify;f SFString language;"
     "f SFBool leftToRight TRUE;f SFFloat size 1;f SFFloat spacing 1;f SFString style;"
     "f SFBool topToBottom TRUE"},
    {"Group", kGrouping, ""},
    {"ImageTexture", "", "e MFString url;f SFBool repeatS TRUE;f SFBool repeatT TRUE"},
    {"IndexedFaceSet", "",
     "i MFInt32 set_colorIndex;i MFInt32 set_coordIndex;i MFInt32 set_normalIndex;"
     "i MFInt32 set_texCoordIndex;e SFNode color;e SFNode coord;e SFNode normal;"
     "e SFNode texCoord;f SFBool ccw TRUE;f MFInt32 colorIndex;f SFBool colorPerVertex TRUE;"
     "f SFBool convex TRUE;f MFInt32 coordIndex;f SFFloat creaseAngle 0;f MFInt32 normalIndex;"
     "f SFBool normalPerVertex TRUE;f SFBool solid TRUE;f MFInt32 texCoordIndex"},
    {"IndexedLineSet", "",
     "i MFInt32 set_colorIndex;i MFInt32 set_coordIndex;e SFNode color;e SFNode coord;"
     "f MFInt32 colorIndex;f SFBool colorPerVertex TRUE;f MFInt32 coordIndex"},
    {"Inline", "", "e MFString url;f SFVec3f bboxCenter 0 0 0;f SFVec3f bboxSize -1 -1 -1"},
    {"LOD", "", "e MFNode level;f SFVec3f center 0 0 0;f MFFloat range"},
    {"Material", "",
     "e SFFloat ambientIntensity 0.2;e SFColor diffuseColor 0.8 0.8 0.8;"
     "e SFColor emissiveColor 0 0 0;e SFFloat shininess 0.2;e SFColor specularColor 0 0 0;"
     "e SFFloat transparency 0"},
    {"MovieTexture", "",
     "e SFBool loop FALSE;e SFFloat speed 1;e SFTime startTime 0;e SFTime stopTime 0;"
     "e MFString url;f SFBool repeatS TRUE;f SFBool repeatT TRUE;o SFTime duration_changed;"
     "o SFBool isActive"},
    {"NavigationInfo", "",
     "i SFBool set_bind;e MFFloat avatarSize 0.25 1.6 0.75;e SFBool headlight TRUE;"
     "e SFFloat speed 1;e MFString type \"WALK\" \"ANY\";e SFFloat visibilityLimit 0;"
     "o SFBool isBound"},
    {"Normal", "", "e MFVec3f vector"},
    {"NormalInterpolator", kInterpolator, "e MFVec3f keyValue;o MFVec3f value_changed"},
    {"OrientationInterpolator", kInterpolator, "e MFRotation keyValue;o SFRotation value_changed"},
    {"PixelTexture", "", "e SFImage image 0 0 0;f SFBool repeatS TRUE;f SFBool repeatT TRUE"},
    {"PlaneSensor", "",
     "e SFBool autoOffset TRUE;e SFBool enabled TRUE;e SFVec2f maxPosition -1 -1;"
     "e SFVec2f minPosition 0 0;e SFVec3f offset 0 0 0;o SFBool isActive;"
     "o SFVec3f trackPoint_changed;o SFVec3f translation_changed"},
    {"PointLight", "",
     "e SFFloat ambientIntensity 0;e SFVec3f attenuation 1 0 0;e SFColor color 1 1 1;"
     "e SFFloat intensity 1;e SFVec3f location 0 0 0;e SFBool on TRUE;e SFFloat radius 100"},
    {"PointSet", "", "e SFNode color;e SFNode coord"},
    {"PositionInterpolator", kInterpolator, "e MFVec3f keyValue;o SFVec3f value_changed"},
    {"ProximitySensor", "",
     "e SFVec3f center 0 0 0;e SFVec3f size 0 0 0;e SFBool enabled TRUE;o SFBool isActive;"
     "o SFVec3f position_changed;o SFRotation orientation_changed;o SFTime enterTime;"
     "o SFTime exitTime"},
    {"ScalarInterpolator", kInterpolator, "e MFFloat keyValue;o SFFloat value_changed"},
    {"Script", "", "e MFString url;f SFBool directOutput FALSE;f SFBool mustEvaluate FALSE"},
    {"Shape", "", "e SFNode appearance;e SFNode geometry"},
    {"Sound", "",
     "e SFVec3f direction 0 0 1;e SFFloat intensity 1;e SFVec3f location 0 0 0;"
     "e SFFloat maxBack 10;e SFFloat maxFront 10;e SFFloat minBack 1;e SFFloat minFront 1;"
     "e SFFloat priority 0;e SFNode source;f SFBool spatialize TRUE"},
    {"Sphere", "", "f SFFloat radius 1"},
    {"SphereSensor", "",
     "e SFBool autoOffset TRUE;e SFBool enabled TRUE;e SFRotation offset 0 1 0 0;"
     "o SFBool isActive;o SFRotation rotation_changed;o SFVec3f trackPoint_changed"},
    {"SpotLight", "",
     "e SFFloat ambientIntensity 0;e SFVec3f attenuation 1 0 0;e SFFloat beamWidth 1.570796;"
     "e SFColor color 1 1 1;e SFFloat cutOffAngle 0.785398;e SFVec3f direction 0 0 -1;"
     "e SFFloat intensity 1;e SFVec3f location 0 0 0;e SFBool on TRUE;e SFFloat radius 100"},
    {"Switch", "", "e MFNode choice;e SFInt32 whichChoice -1"},
    {"Text", "", "e MFString string;e SFNode fontStyle;e MFFloat length;e SFFloat maxExtent 0"},
    {"TextureCoordinate", "", "e MFVec2f point"},
    {"TextureTransform", "",
     "e SFVec2f center 0 0;e SFFloat rotation 0;e SFVec2f scale 1 1;e SFVec2f translation 0 0"},
    {"TimeSensor", "",
     "e SFTime cycleInterval 1;e SFBool enabled TRUE;e SFBool loop FALSE;e SFTime startTime 0;"
     "e SFTime stopTime 0;o SFTime cycleTime;o SFFloat fraction_changed;o SFBool isActive;"
     "o SFTime time"},
    {"TouchSensor", "",
     "e SFBool enabled TRUE;o SFVec3f hitNormal_changed;o SFVec3f hitPoint_changed;"
     "o SFVec2f hitTexCoord_changed;o SFBool isActive;o SFBool isOver;o SFTime touchTime"},
    {"Transform", kGrouping,
     "e SFVec3f center 0 0 0;e SFRotation rotation 0 0 1 0;e SFVec3f scale 1 1 1;"
     "e SFRotation scaleOrientation 0 0 1 0;e SFVec3f translation 0 0 0"},
    {"Viewpoint", "",
     "i SFBool set_bind;e SFFloat fieldOfView 0.785398;e SFBool jump TRUE;"
     "e SFRotation orientation 0 0 1 0;e SFVec3f position 0 0 10;f SFString description;"
     "o SFTime bindTime;o SFBool isBound"},
    {"VisibilitySensor", "",
     "e SFVec3f center 0 0 0;e SFBool enabled TRUE;e SFVec3f size 0 0 0;o SFTime enterTime;"
     "o SFTime exitTime;o SFBool isActive"},
    {"WorldInfo", "", "f MFString info;f SFString title"},
};

// The six white-space characters of the C locale, tested directly so the split does not depend on
// the current locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next blank-separated word of text from pos on; pos ends after it.
std::string_view Word(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    // If only blanks remain, begin equals text.size() and the returned word is empty.
    const std::size_t begin = pos;
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    return text.substr(begin, pos - begin);
}

// "access type name default" items separated by ';'.
void ParseDecls(std::string_view text, std::vector<VrmlFieldDecl>& out) {
    // Each pass cuts off one item up to the next ';'. A last item with no ';' is taken whole
    // (substr with npos), and text becomes empty, which ends the loop.
    while (!text.empty()) {
        const std::size_t semi = text.find(';');
        const std::string_view item = text.substr(0, semi);
        text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
        // Empty items, from ";;" or from a spec ending in ';' followed by an empty own list (as
        // for Group), are skipped.
        if (item.empty()) continue;
        std::size_t pos = 0;
        const std::string_view access = Word(item, pos);
        VrmlFieldDecl d;
        d.type = Word(item, pos);
        d.name = Word(item, pos);
        // Only "i", "o" and "e" are mapped specially; "f" and any other word fall through to
        // Field.
        d.access = access == "i"   ? VrmlAccess::EventIn
                   : access == "o" ? VrmlAccess::EventOut
                   : access == "e" ? VrmlAccess::ExposedField
                                   : VrmlAccess::Field;
        // The default is everything after the name, from its first non-space character on, with
        // inner spaces kept. E.g. "f SFVec3f bboxSize -1 -1 -1" leaves pos after "bboxSize", and
        // the default becomes "-1 -1 -1". Only ' ' is skipped here, unlike Word, which skips all
        // blanks.
        const std::size_t first = item.find_first_not_of(' ', pos);
        if (first != std::string_view::npos) d.defaultValue = item.substr(first);
        out.push_back(std::move(d));
    }
}

// A function-local static, built once on the first call; C++ makes that initialisation run only
// once even with concurrent callers. std::less<> lets find take a string_view without building a
// std::string.
const std::map<std::string, std::vector<VrmlFieldDecl>, std::less<>>& Table() {
    static const auto table = [] {
        std::map<std::string, std::vector<VrmlFieldDecl>, std::less<>> t;
        for (const Entry& e : kEntries) {
            // operator[] creates the vector on first sight of a name, so ParseDecls appends into
            // the entry in place.
            auto& fields = t[e.name];
            // E.g. Transform gets addChildren, removeChildren, children, bboxCenter and bboxSize,
            // then center, rotation, scale, scaleOrientation and translation. Group gets only the
            // five shared items.
            ParseDecls(std::string(e.prefix) + e.decls, fields);
        }
        return t;
    }();
    return table;
}

}  // namespace

// The lookup is exact and case-sensitive. The pointer refers into the static table and must not be
// freed.
const std::vector<VrmlFieldDecl>* BuiltinNodeFields(std::string_view nodeType) {
    const auto& t = Table();
    // Heterogeneous lookup through std::less<>, so no temporary string is made for the key.
    const auto it = t.find(nodeType);
    return it == t.end() ? nullptr : &it->second;
}

// On false, access is left unchanged, so callers can pre-set a fallback.
bool ParseVrmlAccess(std::string_view word, VrmlAccess& access) {
    if (word == "eventIn")
        access = VrmlAccess::EventIn;
    else if (word == "eventOut")
        access = VrmlAccess::EventOut;
    else if (word == "field")
        access = VrmlAccess::Field;
    else if (word == "exposedField")
        access = VrmlAccess::ExposedField;
    else
        return false;
    return true;
}
