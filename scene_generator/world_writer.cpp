/*
 * Builds the VRML 2.0 world text from a scene document and its sources and writes it to disk.
 * BuildWorldText prepares the terrain grid and crossing lifts, then appends sections in a fixed
 * order: header, background, navigation, fog and lights, vehicles and cameras in the export form
 * only, the start marker, one group per road, and the SCENE transform with terrain, optional
 * water, trees and buildings. Sections separate lines with bare CR, and the finished text passes
 * through TextModeBytes, so only line feeds become CR LF. Building ground heights are written back
 * into the document while it is built.
 */
#include "world_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "road_geometry.h"
#include "vrml_text.h"

namespace {

// Caps the vehicle prototypes in the export; the Switch choices and the camera routes are numbered
// from this list.
constexpr int kMaxVehicles = 20;
// Longest prototype name accepted; longer names are skipped rather than cut.
constexpr size_t kMaxPrototypeName = 199;
constexpr double kDegreesPerRadian = 57.29577951308232;

struct VehiclePrototype {
    std::string name;  // prototype name: the file name up to its first full stop
    std::string file;
};

// Case-insensitive test, so "car.WRL" counts as well.
bool EndsWithWrl(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return tail == ".wrl";
}

// The vehicle prototype worlds in `folder`, sorted by file name, at most 20.
// Files whose name cannot stand as a VRML prototype name are left out.
std::vector<VehiclePrototype> FindVehiclePrototypes(const std::string& folder) {
    std::vector<VehiclePrototype> found;
    std::error_code ec;
    // A folder that cannot be opened, or an error part-way, ends the scan quietly with whatever
    // was found so far.
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string file = it->path().filename().string();
        if (!EndsWithWrl(file)) continue;
        // The name stops at the first full stop, so "Bus.v2.wrl" gives "Bus", and a name starting
        // with a full stop is empty and rejected below.
        const std::string name = file.substr(0, file.find('.'));
        if (name.size() > kMaxPrototypeName || !IsVrmlIdentifier(name)) continue;
        found.push_back({name, file});
    }
    // Sorting before the cut makes both the chosen 20 and their CAR numbers independent of
    // directory order.
    std::sort(found.begin(), found.end(),
              [](const VehiclePrototype& a, const VehiclePrototype& b) { return a.file < b.file; });
    if (found.size() > kMaxVehicles) found.resize(kMaxVehicles);
    return found;
}

void AppendHeader(std::string& out, const WorldSources& src) {
    // A set producedAt makes the output repeatable; otherwise the current time is used.
    const std::time_t when = src.producedAt ? *src.producedAt : std::time(nullptr);
    // Only this first line and the closing brace end in line feeds; the lines between end in bare
    // CR, which the final conversion leaves alone.
    out += "#VRML V2.0 utf8\n\n";
    out += "WorldInfo {\r";
    out += "  info [\r";
    out += "    \"Application: Ombrelle System Simulation (ZAVO)\"\r";
    // Every outside text goes through QuotedText so a quote or line break in it cannot end the
    // string early.
    AppendF(out, "    \"Description: %s\"\r", QuotedText(src.info.description).c_str());
    out += "    \"Company: \"\r";
    out += "    \"Copyright: \"\r";
    AppendF(out, "    \"Author: %s\"\r", QuotedText(src.info.author).c_str());
    AppendF(out, "    \"Contact: %s\"\r", QuotedText(src.info.contact).c_str());
    AppendF(out, "    \"Produced by Plavik(T) on %s\" ]\r", RuntimeCtime(when).c_str());
    AppendF(out, "  title \"%s\"\r", QuotedText(src.info.title).c_str());
    out += "}\n\n";
}

void AppendBackground(std::string& out, const std::string& folder, const std::string& skybox) {
    // Sides from the name itself, front and back from the next digit, top from "top" + digit.
    std::string side = skybox, front = skybox, top = skybox;
    // The name is read as a prefix, a four-character part, one digit and a four-character
    // extension: "cloudside3.jpg" gives front and back "cloudside4.jpg" and top "cloudtop3.jpg";
    // names under 9 characters use one image for every face.
    if (skybox.size() >= 9) {
        const size_t digit = skybox.size() - 5;
        front[digit] = static_cast<char>(front[digit] + 1);
        top = skybox.substr(0, skybox.size() - 9) + "top" + skybox[digit] + ".jpg";
    }
    // Quoting comes after the digit edits, so escaping cannot shift the digit's position.
    const std::string f = QuotedText(folder);
    side = QuotedText(side);
    front = QuotedText(front);
    top = QuotedText(top);
    // Lines starting with # are VRML comments, so these sky and ground settings are written but
    // have no effect.
    out +=
        "Background {\r   #skyAngle [1.3 1.53 1.57]\r   #skyColor [0 0 1, 0 0 1, 0.6 0 0.9, 0.6 "
        "0.4 0.6]\r";
    out += "   #groundAngle [1.54 1.57]\r   #groundColor [0.15 0.3 0.15, 0.1 0.5 .1, .6 .6 .6]\r";
    AppendF(out, "   leftUrl\t\"%s%s\"\r   rightUrl \"%s%s\"\r", f.c_str(), side.c_str(), f.c_str(),
            side.c_str());
    AppendF(out, "\t frontUrl \"%s%s\"\r\t backUrl\t\"%s%s\"\r", f.c_str(), front.c_str(),
            f.c_str(), front.c_str());
    AppendF(out, "\t topUrl \"%s%s\"\r}\r\r", f.c_str(), top.c_str());
}

void AppendNavigation(std::string& out, const SceneDocument& doc, WorldForm form) {
    if (form == WorldForm::Preview) {
        out +=
            "DEF ZAVO_NI NavigationInfo {\r    speed 50\r    headlight TRUE \r    type [\"DRIVE\" "
            "\"ANY\"]\r}\r\r";
        const double s = doc.terrainSize;
        // Sizes beyond about 9e18, infinity and NaN give 0, which keeps the cast to long long
        // defined.
        const long long whole = std::fabs(s) < 9e18 ? static_cast<long long>(s) : 0;
        // Truncates toward zero to an even number: 301.7 gives 300 and -5.5 gives -4; %2.0f then
        // prints it without decimals.
        const long long even = 2 * (whole / 2);
        AppendF(out,
                "Viewpoint {\r    position %2.0f 50 %2.0f\r    orientation\t0.02 0.99 0 0\r    "
                "description\t\"Far away\"\r}\r",
                0.0, static_cast<double>(even));
    } else {
        // The export form gets no viewpoint here; its viewpoints come from AppendCameras and the
        // SCENE group.
        out += "NavigationInfo {\r    speed 100\r    type [\"EXAMINE\" \"ANY\"]\r}\r\r";
    }
}

void AppendFogAndLights(std::string& out) {
    out +=
        "DEF ZAVOFog Fog {\r    color 0.7 0.7 0.7\r    fogType \"LINEAR\"\r    visibilityRange "
        "0\r}\r";
    out +=
        "DEF Sun1 PointLight {\r    intensity 0.5\r    ambientIntensity 0.5\r    color 0.9608 "
        "0.9608 0.8824\r    location 000 300 000\r    on TRUE\r    radius 2000\r    }\r";
    out +=
        "DEF Sun2 PointLight {\r    intensity 0.5\r    ambientIntensity 0.5\r    color 0.9608 "
        "0.9608 0.8824\r    location 40 300 40\r    on TRUE\r    radius 2000\r    }\r";
}

void AppendVehicles(std::string& out, const std::string& folder,
                    const std::vector<VehiclePrototype>& vehicles) {
    // Addresses are the library folder followed directly by Vehicles/, Parts/Trailer.wrl or
    // Parts/Cone.wrl, so the folder must end with a slash.
    const std::string f = QuotedText(folder);
    out += "\r# Add vehicles\r\r";
    for (const VehiclePrototype& v : vehicles) {
        AppendF(out,
                "EXTERNPROTO %s [\r  exposedField SFVec3f carPos\r  exposedField SFRotation "
                "carRot\r  exposedField SFVec3f LFPos\r  exposedField SFRotation LFRot\r",
                v.name.c_str());
        out +=
            "  exposedField SFVec3f RFPos\r  exposedField SFRotation RFRot\r  exposedField "
            "SFVec3f LRPos\r  exposedField SFRotation LRRot\r  exposedField SFVec3f RRPos\r";
        AppendF(out,
                "  exposedField SFRotation RRRot\r  exposedField SFBool\tDriverView\r  "
                "exposedField SFFloat Scale\r] \"%sVehicles/%s\"\r\r",
                f.c_str(), QuotedText(v.file).c_str());
    }
    // The trailer and cone prototypes are declared even when no vehicle prototype was found.
    out +=
        "EXTERNPROTO Trailer [\r  exposedField SFVec3f carPos\r  exposedField SFRotation "
        "carRot\r  exposedField SFVec3f LFPos\r  exposedField SFRotation LFRot\r";
    out +=
        "  exposedField SFVec3f RFPos\r  exposedField SFRotation RFRot\r  exposedField SFVec3f "
        "LRPos\r  exposedField SFRotation LRRot\r  exposedField SFVec3f RRPos\r";
    AppendF(out,
            "  exposedField SFRotation RRRot\r  exposedField SFFloat Scale\r] "
            "\"%sParts/Trailer.wrl\"\r\r",
            f.c_str());
    AppendF(out,
            "EXTERNPROTO TrafficCone [\r  exposedField SFVec3f carPos\r  exposedField SFRotation "
            "carRot\r] \"%sParts/Cone.wrl\"\r\r",
            f.c_str());

    // whichChoice 0 shows CAR0, or the debug avatar when the list is empty; the CAR numbers follow
    // the sorted list and are the names the chase routes here and the animation export's routes
    // address.
    out += "DEF Vehicles Group {\r  children [\r    DEF Vehicle Switch { whichChoice 0 choice [\r";
    for (size_t k = 0; k < vehicles.size(); ++k)
        AppendF(out, "      DEF CAR%i %s {}   \t # %s \r", static_cast<int>(k),
                vehicles[k].name.c_str(), vehicles[k].name.c_str());
    out += "      DEF DEBUGAVATAR Transform {\r";
    out += "      children [\r";
    out += "      DEF ZAVO Viewpoint {\r";
    out += "      position 0 2 0\r";
    out += "      description\t\"Test ZAVO\" \r  }]}]}\r\r";
    // Each Traffic switch starts on its empty Group, so that slot shows nothing until its choice
    // changes; the slot after the vehicles, Traffic n, holds the trailer.
    for (size_t k = 0; k < vehicles.size(); ++k)
        AppendF(out,
                "  DEF Traffic%i Switch { whichChoice 0 choice [ Group {} DEF Traffic%iCAR %s {} "
                "] }\r",
                static_cast<int>(k), static_cast<int>(k), vehicles[k].name.c_str());
    const int v = static_cast<int>(vehicles.size());
    AppendF(out,
            "  DEF Traffic%i Switch { whichChoice 0 choice [ Group {} DEF Traffic%iCAR Trailer {} "
            "] }\r\r",
            v, v);
    // Ten cone slots are written whatever the scene holds.
    for (int k = 0; k < 10; ++k)
        AppendF(out,
                "  DEF Cone%i Switch { whichChoice 0 choice [ Group {} DEF TrafficCone%i "
                "TrafficCone {} ] }\r",
                k, k);
    out += "]}\r\r";
}

void AppendCameras(std::string& out, int vehicleCount) {
    out +=
        "DEF LocalCam Transform {\r"
        "  children [\r"
        "  DEF North Viewpoint {\r"
        "  position 0 2 20\r"
        "  orientation 0 0 0 0\r"
        "  fieldOfView 0.6024\r"
        "  description \"North View\" \r}\r"
        "  DEF East Viewpoint {\r"
        "  position -20 2 0\r"
        "  orientation 0 1 0 -1.57\r"
        "  fieldOfView 0.6024\r"
        "  description \"East View\" \r}\r"
        "DEF South Viewpoint {\r"
        "  position 0 2 -20\r"
        "  orientation 0 1 0 3.14\r"
        "  fieldOfView 0.6024\r"
        "  description \"South View\"\r}\r"
        "  DEF West Viewpoint {\r"
        "  position 20 2 0\r"
        "  orientation 0 1 0 1.57\r"
        "  fieldOfView 0.6024\r"
        "  description \"West View\" \r}]}\r\r"
        "DEF Chase_View Viewpoint {\r"
        "  position 10 2 0\r"
        "  orientation 0 -1 0 -1.57\r"
        "  fieldOfView 0.6024\r"
        "  description \"Chase View\"\r"
        "}\r"
        "DEF ZAVO_SCRIPT Script {\r"
        "  eventIn\tSFVec3f\tDoChase\r"
        "  field SFNode CARcam USE LocalCam\r"
        "  field SFNode CHASEcam USE Chase_View\r"
        "  field SFVec3f cp 0 0 0\r"
        "  directOutput TRUE\r"
        "  url \"javascript:\r"
        "  function DoChase(pos) {\r"
        "    CARcam.translation = pos;\r"
        "    cp[0] = pos[0]+10;\r"
        "    cp[1] = pos[1]+2;\r"
        "    cp[2] = pos[2];\r"
        "    CHASEcam.position = cp;\r"
        "  }\"\r}\r\r";
    // Every car's position feeds the same chase script, which moves LocalCam to it and keeps
    // Chase_View 10 units along x and 2 up.
    for (int k = 0; k < vehicleCount; ++k)
        AppendF(out, "  ROUTE CAR%i.carPos_changed TO ZAVO_SCRIPT.DoChase\r", k);
}

void AppendStartMarker(std::string& out, const SceneDocument& doc) {
    const WorldStart start = WorldStartOf(doc);
    // Written as a VRML comment line; %f gives six decimals.
    AppendF(out, "# Start: %f %f %f\r", start.x, start.y, start.yawDegrees);
}

void AppendTerrain(std::string& out, const SceneDocument& doc, const SceneOptions& options,
                   const ShapedVertices& vertices) {
    // Clamped to 1..kMaxGridCount; with n = 1 the loops below write no faces.
    const int n = std::clamp(doc.gridCount, 1, kMaxGridCount);
    out += "DEF TERRAIN Shape {\r      appearance Appearance {\r";
    out +=
        "        material Material {\r          diffuseColor 0.1 0.4 0.1\r          "
        "ambientIntensity 0.1\r";
    out += "          specularColor 0.1 0.1 0.1\r          shininess 0\r          transparency 0\r";
    out += "        }\r      }\r      geometry IndexedFaceSet {\r        ccw TRUE\r";
    // %1.1f rounds the crease angle to one decimal, e.g. 0.76 prints 0.8; without smoothing it is
    // 0, giving hard edges.
    AppendF(out,
            "        solid FALSE\r        creaseAngle %1.1f\r        coord DEF TERRAIN_COORDINATES "
            "Coordinate { point [\r",
            options.smoothSurfaces ? options.creaseAngle : 0.0);
    // The second and third components swap places on output: the vertex's third component goes to
    // VRML y, the axis the water plane sets to its level.
    for (const auto& v : vertices) AppendF(out, " %0.2f %0.2f %0.2f, \r", v[0], v[2], v[1]);
    out += "]\r       }\r        colorPerVertex FALSE\r       coordIndex [\r";
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            // Each grid cell becomes two triangles from vertex v = i*n + j; for n = 3 the first
            // cell gives 0 1 4 and 0 4 3.
            const int v = i * n + j;
            AppendF(out, " %i, %i, %i, -1, %i, %i, %i, -1,\r", v, v + 1, v + n + 1, v, v + n + 1,
                    v + n);
        }
    }
    out += "     ]\r";
    // Index 1 is used for water faces, 2 for snow faces and 0 for the rest.
    out += "     color Color { color [ 0.1 0.3 0.05, 0.1 0.1 0.7, .9 .9 .9]\r";
    out += "     }\r";
    out += "     colorIndex [\r";
    auto colour = [&](double mean) {
        // Water is tested first, so when the levels overlap a low face takes the water colour.
        if (options.waterEnabled && mean < options.waterLevel) return " 1,";
        if (options.snowEnabled && mean > options.snowLevel) return " 2,";
        return " 0,";
    };
    // One index per face in the same j, i order and triangle order as coordIndex, since
    // colorPerVertex is FALSE; each face takes the mean height of its three corners.
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            out += colour((doc.height(i, j) + doc.height(i, j + 1) + doc.height(i + 1, j + 1)) / 3);
            out += colour((doc.height(i, j) + doc.height(i + 1, j) + doc.height(i + 1, j + 1)) / 3);
        }
    }
    out += " ]\r";
    out += "}\r    }\r";
}

void AppendWater(std::string& out, const SceneDocument& doc, const SceneOptions& options) {
    // One quad at the water level covering plus and minus half the terrain size on both ground
    // axes, split into two triangles.
    const double h = doc.terrainSize / 2, w = options.waterLevel;
    out +=
        "  DEF WATER Shape\t{\r    appearance Appearance {\r       material Material {\r         "
        "diffuseColor 0.1 0.1 0.6\r";
    out +=
        "         ambientIntensity 0.1\r         specularColor 0.1 0.1 0.1\r         shininess "
        "0\r";
    out +=
        "         transparency 0.1\r       }\r     }\r     geometry IndexedFaceSet {\r       ccw "
        "TRUE\r";
    AppendF(out,
            "       solid FALSE\r  \t\tcoord Coordinate { point [\r  \t\t\t%f %f %f, %f %f %f, %f "
            "%f %f, %f %f %f]\r",
            -h, w, -h, -h, w, h, h, w, h, h, w, -h);
    out += "  \t\t}\r  \t\tcoordIndex [0 1 2 -1,  0 2 3 -1]\r      }}\r";
}

void AppendTrees(std::string& out, const SceneDocument& doc, const std::string& folder) {
    static const char* const kPictures[] = {"Tree1.gif", "Tree2.gif", "Tree3.gif", "Tree4.gif",
                                            "Bush.gif"};
    const std::string f = QuotedText(folder);
    const int trees = std::clamp(doc.treeCount, 0, kMaxTrees);
    for (int t = 0; t < trees; ++t) {
        const TreeRecord& tree = doc.trees[t];
        // The first tree defines the shared quad TREE1GEO and every later one USEs it, so the DEF
        // must stay on the first tree written.
        const bool first = t == 0;
        const double g = TerrainHeightAt(doc, tree.x, tree.y, false);
        // The quad spans -1..1 and is scaled by 5, so raising its centre 5 above the ground puts
        // its bottom edge on the terrain; %2.0f rounds the position to whole units.
        AppendF(out, "      Transform {\r       translation %2.0f %2.0f %2.0f \r", tree.x, g + 5.0,
                tree.y);
        out += "       scale 5 5 5\r";
        out += "       children [\r";
        out += "  \t\tBillboard {\r";
        AppendF(out, "\t\t\tchildren DEF BB%i Shape {\r", t);
        out += first ? "\t\t\t\tappearance Appearance {\r" : "\t\t\t\tappearance\tAppearance {\r";
        out += "\t\t\t\t\ttexture\tImageTexture {\r\t\t\t\t\t\t";
        // Kinds from 5 up get an ImageTexture with no url.
        if (tree.kind < 5) AppendF(out, "url\t\"%sImages/%s\"\r", f.c_str(), kPictures[tree.kind]);
        out += "\t\t\t\t\t}}\r";
        if (first) {
            out += "\t\t\t\tgeometry\tDEF TREE1GEO IndexedFaceSet {\r";
            out += "\t\t\t\t\tcoord\tDEF o Coordinate {\r";
            out += "\t\t\t\t\t\tpoint\t[ -1 -1 0, -1 1 0, 1 1 0, 1 -1 0 ]}\r";
            out += "\t\t\t\t\ttexCoord\tDEF p TextureCoordinate {\r";
            out += "\t\t\t\t\tpoint [ 0 0, 0 1, 1 1, 1 0 ]}\r";
            out += "\t\t\t\t    solid\tFALSE\r";
            out += "\t\t\t\t    coordIndex [ 0, 1, 2, 3, -1 ]\r";
            out += "\t\t\t\t    texCoordIndex\t[ 0, 1, 2, 3, -1 ]\r";
            out += "\t\t\t    }}}\r";
        } else {
            out += "\t\t\t\tgeometry\tUSE TREE1GEO \r";
            out += "\t\t\t}}\r";
        }
        out += "\t\t\t   ]}\r";
    }
}

void AppendBuildings(std::string& out, SceneDocument& doc, const WorldSources& src) {
    const std::string f = QuotedText(src.libraryFolder);
    const int buildings = std::clamp(doc.buildingCount, 0, kMaxBuildings);
    for (int b = 0; b < buildings; ++b) {
        BuildingRecord& building = doc.buildings[b];
        // The ground height is stored into the document before it is written, which is why doc is
        // not const here.
        building.groundHeight = TerrainHeightAt(doc, building.x, building.y, false);
        AppendF(out, "    Transform {\r    translation %f %f %f\r    rotation 0 1 0 %f\r",
                building.x, building.groundHeight, building.y, building.rotation);
        const LibraryEntry& model =
            src.library.entry(LibraryCategory::Building, building.modelIndex);
        AppendF(out, "    children [ Inline { url \"%s%s\" } ]\r", f.c_str(),
                QuotedText(model.file).c_str());
        out += "    }\r\r";
    }
}

}  // namespace

std::string BuildWorldText(SceneDocument& doc, const WorldSources& src, WorldForm form) {
    // Held for the whole build so every %f writes a full stop whatever the program's locale.
    CNumericLocale cLocale;
    const SceneOptions& options = src.options;

    // The terrain's grid; moved under the roads unless the roads follow the terrain.
    ShapedVertices terrain = BuildTerrainVertices(doc);
    if (!options.followTerrain) ShapeTerrainToRoads(doc, src.library, terrain);
    // Lifts are computed after any terrain shaping and before any road group is appended.
    ComputeCrossingLifts(doc, src.library);

    const int n = std::clamp(doc.gridCount, 1, kMaxGridCount);
    std::string out;
    // Reserve estimate of 4096 bytes plus about 60 per grid point, e.g. n = 100 reserves 604096.
    out.reserve(4096 + static_cast<size_t>(n) * n * 60);
    AppendHeader(out, src);
    AppendBackground(out, src.libraryFolder, src.skyboxName);
    AppendNavigation(out, doc, form);
    AppendFogAndLights(out);
    if (form == WorldForm::Export) {
        const auto vehicles = FindVehiclePrototypes(src.libraryFolder + "Vehicles/");
        AppendVehicles(out, src.libraryFolder, vehicles);
        AppendCameras(out, static_cast<int>(vehicles.size()));
    }
    AppendStartMarker(out, doc);
    // Road count is clamped to 0..kMaxRoads; all road groups go before the SCENE transform.
    for (int r = 0; r < std::clamp(doc.roadCount, 0, kMaxRoads); ++r)
        AppendRoadGroup(out, doc, options, src.library, src.libraryFolder, r);

    out += "DEF SCENE Transform {\r  children [\r    ";
    out +=
        "Viewpoint {\r      position 0 280 0\r      orientation 1  0  0       -1.57\r      "
        "fieldOfView 0.6024\r      description \"Birds-eye View\"\r    }\r    ";
    AppendTerrain(out, doc, options, terrain);
    // Water is drawn only when it is both enabled for colouring and requested as a surface.
    if (options.waterEnabled && options.waterSurface) AppendWater(out, doc, options);
    out += "    DEF TREES Group {\r      children [\r";
    AppendTrees(out, doc, src.libraryFolder);
    out += "    ]}\r";
    AppendBuildings(out, doc, src);
    out += "]}";
    // Line feeds become CR LF only here, after every section, so the sections' own bare CRs stay
    // single bytes.
    return TextModeBytes(out);
}

bool WriteWorld(const std::string& path, WorldForm form, SceneDocument& doc,
                const WorldSources& sources) {
    const std::string bytes = BuildWorldText(doc, sources, form);
    // Binary mode writes the converted bytes exactly; line-end conversion already happened in
    // BuildWorldText.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose can report a failed final flush, so its result is combined with the write check.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

WorldStart WorldStartOf(const SceneDocument& doc) {
    // Slot 0 as it is, also when no road is finished.
    const RoadPoint& p0 = doc.roads[0][0];
    const RoadPoint& p1 = doc.roads[0][1];
    // Yaw is 90 minus the stretch's angle from the x axis: p0 (0,0) to p1 (10,0) gives 90, to p1
    // (0,10) gives 0; equal points give atan2(0,0) = 0, so 90.
    return {p1.y, p1.x, 90 - std::atan2(p1.y - p0.y, p1.x - p0.x) * kDegreesPerRadian};
}
