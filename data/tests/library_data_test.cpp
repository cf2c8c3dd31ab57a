// Reads the bundled worlds, prototypes and pictures with Coin, as the viewer
// does, and checks what the simulator and the scene generator rely on.
#include <gtest/gtest.h>

#include <Inventor/SbImage.h>
#include <Inventor/SbLinear.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFRotation.h>
#include <Inventor/fields/SoSFVec3f.h>
#include <Inventor/misc/SoProtoInstance.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Root of the test data, taken from the ZAVO_TEST_DATA_DIR macro, which must be defined at compile
// time; every path the tests read is built from it.
const fs::path kData = ZAVO_TEST_DATA_DIR;
// The bundled library; vehicles, parts, images and the other library worlds are all searched below
// this folder.
const fs::path kLibrary = kData / "library";

// Collects Coin's read errors and warnings while a world is read.
class CoinMessages {
  public:
    // Messages collected so far, one per line. An empty string means Coin reported nothing, and
    // the tests compare against "".
    std::string text;

    // Installed for both SoReadError and SoDebugError, with `data` pointing at the collecting
    // instance. It appends the debug string and a newline, and drops only the script-engine
    // message.
    static void Handler(const SoError* error, void* data) {
        auto* self = static_cast<CoinMessages*>(data);
        const std::string message = error->getDebugString().getString();
        // Scripts run in the viewer's own engine, which this test does not load.
        if (message.find("No script language evaluation engine") != std::string::npos) return;
        self->text += message;
        self->text += "\n";
    }

    // Saves the handlers and data in force before installing Handler, so the destructor can put
    // them back. Construct one on the stack around a read; each instance restores exactly what it
    // saw, so instances must end in reverse order of creation.
    CoinMessages()
        : readHandler_(SoReadError::getHandlerCallback()),
          readData_(SoReadError::getHandlerData()),
          debugHandler_(SoDebugError::getHandlerCallback()),
          debugData_(SoDebugError::getHandlerData()) {
        SoReadError::setHandlerCallback(Handler, this);
        SoDebugError::setHandlerCallback(Handler, this);
    }
    // Puts the earlier handlers back, so messages after the read no longer land in `text`.
    ~CoinMessages() {
        SoReadError::setHandlerCallback(readHandler_, readData_);
        SoDebugError::setHandlerCallback(debugHandler_, debugData_);
    }

  private:
    // The handlers and user data that were current at construction, restored by the destructor.
    SoErrorCB* readHandler_;
    void* readData_;
    SoErrorCB* debugHandler_;
    void* debugData_;
};

// Fixture that reads worlds and keeps every root it read referenced until the test ends. Nodes
// found through getByName therefore stay alive for the whole test body.
class WorldReader : public ::testing::Test {
  protected:
    // Runs once before the suite's tests; SoDB::init must come before any read.
    static void SetUpTestSuite() {
        SoDB::init();
        // Read pictures while the world is read, so a missing one is reported.
        SoVRMLImageTexture::setDelayFetchURL(FALSE);
    }

    // Releases the one reference Read took on each root, after the test body has finished with its
    // nodes.
    void TearDown() override {
        for (SoSeparator* root : roots_) root->unref();
    }

    // Reads a world; null (with the messages in `messages`) on failure.
    SoSeparator* Read(const fs::path& path, std::string& messages) {
        // Collecting lasts until `collect` goes out of scope at return, so messages from both
        // openFile and readAll land in its text.
        CoinMessages collect;
        SoInput in;
        // Searches the world's own folder first, so relative prototype and texture URLs resolve
        // beside the file.
        in.addDirectoryFirst(path.parent_path().c_str());
        SoSeparator* root = nullptr;
        // If openFile fails, root stays null; readAll also gives null when the world cannot be
        // parsed. In both cases `messages` carries Coin's explanation.
        if (in.openFile(path.c_str())) root = SoDB::readAll(&in);
        messages = collect.text;
        if (root) {
            // The root from readAll is referenced here and owned by roots_ until TearDown.
            root->ref();
            roots_.push_back(root);
        }
        return root;
    }

    // Writes `text` to a file called `name` in a per-process temporary folder, reads it with Read,
    // and deletes the folder. The texts built in this file name their prototype files by absolute
    // library paths.
    SoSeparator* ReadText(const std::string& name, const std::string& text, std::string& messages) {
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing a folder.
        fs::path dir = fs::temp_directory_path() / ("zavo_data_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::path path = dir / name;
        // Binary mode writes the carriage returns and tabs exactly as given, with no newline
        // translation.
        std::ofstream(path, std::ios::binary) << text;
        SoSeparator* root = Read(path, messages);
        // The folder is gone once Read returns; the returned root is still referenced through
        // roots_.
        fs::remove_all(dir);
        return root;
    }

    // Every root Read returned, each holding one reference that TearDown releases.
    std::vector<SoSeparator*> roots_;
};

// Every regular file at any depth below `dir` whose extension equals `extension` exactly, dot
// included. The list is sorted so results come in a stable order, and it is empty when `dir` does
// not exist.
std::vector<fs::path> FilesUnder(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == extension)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The prototype declarations as the world writer puts them into an exported
// world (carriage returns as line ends, a tab before DriverView).
std::string VehicleExternProto(const std::string& name, const fs::path& file) {
    // For example, name "Car" and file ".../Vehicles/Car.wrl" give "EXTERNPROTO Car [ ... ]
    // \".../Car.wrl\"", declaring the twelve pose, DriverView and Scale fields in the writer's
    // layout.
    return "EXTERNPROTO " + name +
           " [\r  exposedField SFVec3f carPos\r  exposedField SFRotation carRot\r"
           "  exposedField SFVec3f LFPos\r  exposedField SFRotation LFRot\r"
           "  exposedField SFVec3f RFPos\r  exposedField SFRotation RFRot\r"
           "  exposedField SFVec3f LRPos\r  exposedField SFRotation LRRot\r"
           "  exposedField SFVec3f RRPos\r  exposedField SFRotation RRRot\r"
           "  exposedField SFBool\tDriverView\r  exposedField SFFloat Scale\r] \"" +
           file.string() + "\"\r\r";
}

// The same layout for a Trailer, which has the vehicle fields except DriverView, and for a
// TrafficCone with only carPos and carRot. Both point into library/Parts.
std::string TrailerAndConeExternProtos() {
    return "EXTERNPROTO Trailer [\r  exposedField SFVec3f carPos\r  exposedField SFRotation "
           "carRot\r  exposedField SFVec3f LFPos\r  exposedField SFRotation LFRot\r"
           "  exposedField SFVec3f RFPos\r  exposedField SFRotation RFRot\r  exposedField SFVec3f "
           "LRPos\r  exposedField SFRotation LRRot\r  exposedField SFVec3f RRPos\r"
           "  exposedField SFRotation RRRot\r  exposedField SFFloat Scale\r] \"" +
           (kLibrary / "Parts/Trailer.wrl").string() +
           "\"\r\rEXTERNPROTO TrafficCone [\r  exposedField SFVec3f carPos\r  exposedField "
           "SFRotation carRot\r] \"" +
           (kLibrary / "Parts/Cone.wrl").string() + "\"\r\r";
}

// Returns the body of a prototype instance. Any node that is not an SoProtoInstance, including
// null, gives null.
SoNode* ProtoRoot(SoNode* instance) {
    auto* proto = dynamic_cast<SoProtoInstance*>(instance);
    return proto ? proto->getRootNode() : nullptr;
}

// Paths from `root` to every node of that type (proto bodies included).
SoPathList FindAll(SoNode* root, SoType type) {
    SoSearchAction search;
    search.setType(type);
    search.setInterest(SoSearchAction::ALL);
    // Without this, the search would follow only the children that normal traversal visits and
    // would miss unchosen Switch choices.
    search.setSearchingAll(TRUE);
    search.apply(root);
    return search.getPaths();
}

// Where a point of the node at the end of `path` lies in the frame of the path's head.
SbVec3f PointOf(SoPath* path, const SbVec3f& local) {
    // The matrix action multiplies every transform along the path down to its tail. The viewport
    // region is only a constructor argument here.
    SoGetMatrixAction action(SbViewportRegion(100, 100));
    action.apply(path);
    SbVec3f out;
    // multVecMatrix applies the translation as well, so the local point (0, 0, 0) gives the tail's
    // origin in the head's frame.
    action.getMatrix().multVecMatrix(local, out);
    return out;
}

// Checks each of the three components to within 1e-3 and names the failing component in the
// message.
void ExpectNear(const SbVec3f& actual, const SbVec3f& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " component " << i;
}

TEST_F(WorldReader, EveryBundledWorldReadsWithoutMessages) {
    // Library worlds and demo worlds together. At least nine must be found, so a wrong data path
    // fails here instead of passing on an empty list.
    std::vector<fs::path> worlds = FilesUnder(kLibrary, ".wrl");
    for (const fs::path& w : FilesUnder(kData / "demo", ".wrl")) worlds.push_back(w);
    ASSERT_GE(worlds.size(), 9u);
    for (const fs::path& world : worlds) {
        std::string messages;
        SoSeparator* root = Read(world, messages);
        // EXPECT rather than ASSERT, so every failing world is reported in one run.
        EXPECT_NE(root, nullptr) << world;
        EXPECT_EQ(messages, "") << world;
    }
}

TEST_F(WorldReader, VehiclePrototypesCarryTheFieldsTheSimulatorDrives) {
    std::vector<fs::path> vehicles = FilesUnder(kLibrary / "Vehicles", ".wrl");
    ASSERT_GE(vehicles.size(), 2u);
    for (const fs::path& file : vehicles) {
        // The file name up to its first dot, e.g. "Car.wrl" gives "Car"; it is used as the
        // EXTERNPROTO's name and in the instance.
        const std::string name =
            file.filename().string().substr(0, file.filename().string().find('.'));
        SCOPED_TRACE(name);
        std::string messages;
        // Laid out as the world writer does it: a Switch named Vehicle whose choice 0 is the
        // instance CAR0, with carriage-return line ends and a tab before the trailing comment.
        SoSeparator* root = ReadText("car.wrl",
                                     "#VRML V2.0 utf8\n\n" + VehicleExternProto(name, file) +
                                         "DEF Vehicle Switch { whichChoice 0 choice [\r"
                                         "      DEF CAR0 " +
                                         name + " {}   \t # " + name + " \r] }\r",
                                     messages);
        ASSERT_NE(root, nullptr) << messages;
        EXPECT_EQ(messages, "");
        SoNode* car = SoNode::getByName("CAR0");
        ASSERT_NE(car, nullptr);

        for (const char* f : {"carPos", "LFPos", "RFPos", "LRPos", "RRPos"})
            EXPECT_TRUE(dynamic_cast<SoSFVec3f*>(car->getField(f))) << f;
        for (const char* f : {"carRot", "LFRot", "RFRot", "LRRot", "RRRot"})
            EXPECT_TRUE(dynamic_cast<SoSFRotation*>(car->getField(f))) << f;
        auto* scale = dynamic_cast<SoSFFloat*>(car->getField("Scale"));
        ASSERT_NE(scale, nullptr);
        EXPECT_EQ(scale->getValue(), 1.0f);  // the body is modelled in metres

        // DriverView TRUE reaches the driver's viewpoint inside this instance.
        SoNode* body = ProtoRoot(car);
        ASSERT_NE(body, nullptr);
        SoPathList cams = FindAll(body, SoVRMLViewpoint::getClassTypeId());
        ASSERT_EQ(cams.getLength(), 1);
        // The tail's set_bind field. Setting DriverView below must reach it through the
        // prototype's own connections, with no further step by the test.
        auto* bind = static_cast<SoSFBool*>(cams[0]->getTail()->getField("set_bind"));
        ASSERT_NE(bind, nullptr);
        auto* driverView = dynamic_cast<SoSFBool*>(car->getField("DriverView"));
        ASSERT_NE(driverView, nullptr);
        driverView->setValue(TRUE);
        EXPECT_TRUE(bind->getValue());

        // A car-sized body, length along z (forward). With zero deflection the
        // wheels hang a little below the origin (contact level when loaded).
        SoGetBoundingBoxAction bbox(SbViewportRegion(100, 100));
        bbox.apply(body);
        SbVec3f lo, hi;
        bbox.getBoundingBox().getBounds(lo, hi);
        // Expected sizes: length 4.3 ± 0.3 m along z, width 1.8 ± 0.15 m along x, top between 1.1
        // and 2.1 m, and lowest point between -0.1 and 0.
        EXPECT_NEAR(hi[2] - lo[2], 4.3, 0.3);
        EXPECT_NEAR(hi[0] - lo[0], 1.8, 0.15);
        EXPECT_GT(hi[1], 1.1);
        EXPECT_LT(hi[1], 2.1);
        EXPECT_LT(lo[1], 0.0);
        EXPECT_GT(lo[1], -0.1);

        // The pose fields move the whole body.
        static_cast<SoSFVec3f*>(car->getField("carPos"))->setValue(10, 2, -5);
        bbox.apply(body);
        SbVec3f lo2, hi2;
        bbox.getBoundingBox().getBounds(lo2, hi2);
        // Only the low corner is compared; a pure translation moves both corners alike.
        ExpectNear(lo2, lo + SbVec3f(10, 2, -5), "moved body");
    }
}

// The simulator writes a wheel's rotation as steer about y then spin about z
// (its axis-angle conversion of (0, spin, steer)) and its position as (0,
// deflection, 0). The wheels must roll about their axles and steer about the
// vertical.
TEST_F(WorldReader, VehicleWheelsRollForwardAndSteerAboutTheVertical) {
    for (const fs::path& file : FilesUnder(kLibrary / "Vehicles", ".wrl")) {
        const std::string name = file.stem().string();
        SCOPED_TRACE(name);
        std::string messages;
        SoSeparator* root = ReadText(
            "car.wrl",
            "#VRML V2.0 utf8\n" + VehicleExternProto(name, file) + "DEF CAR0 " + name + " {}\n",
            messages);
        ASSERT_NE(root, nullptr) << messages;
        SoNode* car = SoNode::getByName("CAR0");
        SoNode* body = ProtoRoot(car);
        ASSERT_NE(body, nullptr);
        // The vehicle file must DEF its wheel as "<name>_Wheel" and use that one node at all four
        // corners.
        SoNode* wheelNode = SoNode::getByName((name + "_Wheel").c_str());
        ASSERT_NE(wheelNode, nullptr);

        SoSearchAction search;
        // Searching for a node instance rather than a type finds every place the one shared wheel
        // node is used, which gives four paths for four corners.
        search.setNode(wheelNode);
        search.setInterest(SoSearchAction::ALL);
        search.setSearchingAll(TRUE);
        search.apply(body);
        const SoPathList& wheels = search.getPaths();
        ASSERT_EQ(wheels.getLength(), 4);

        struct Corner {
            const char* prefix;
            float side;   // +1 left (+x), -1 right
            float front;  // +1 front (+z), -1 rear
        };
        // Each corner's prefix matches its Pos and Rot fields; LF lies at +x and +z.
        const Corner corners[] = {{"LF", 1, 1}, {"RF", -1, 1}, {"LR", 1, -1}, {"RR", -1, -1}};
        for (const Corner& c : corners) {
            SCOPED_TRACE(c.prefix);
            auto* pos =
                static_cast<SoSFVec3f*>(car->getField((std::string(c.prefix) + "Pos").c_str()));
            auto* rot =
                static_cast<SoSFRotation*>(car->getField((std::string(c.prefix) + "Rot").c_str()));
            // Find the wheel path whose centre lies on this corner.
            SoPath* path = nullptr;
            // A path matches when its origin lies more than 0.5 m toward the corner's side and
            // more than 1 m toward its end. For example, a centre of (0.75, 0.25, 1.3) matches LF
            // only. If several paths qualify, the last one wins.
            for (int i = 0; i < wheels.getLength(); ++i) {
                SbVec3f centre = PointOf(wheels[i], SbVec3f(0, 0, 0));
                if (centre[0] * c.side > 0.5f && centre[2] * c.front > 1.0f) path = wheels[i];
            }
            ASSERT_NE(path, nullptr);
            const SbVec3f centre = PointOf(path, SbVec3f(0, 0, 0));
            EXPECT_NEAR(centre[1], 0.25, 0.01);  // spring anchor 0.65 minus spring length 0.4

            pos->setValue(0, 0.1f, 0);  // suspension deflection lifts the wheel
            // A deflection of 0.1 must move the wheel's origin straight up by 0.1; the next line
            // resets it so the later checks start from rest.
            ExpectNear(PointOf(path, SbVec3f(0, 0, 0)), centre + SbVec3f(0, 0.1f, 0), "deflected");
            pos->setValue(0, 0, 0);

            const float spin = 0.5f;
            // A rotation of 0.5 about the field's z must show in the car frame as rolling about
            // the x axle. With cos 0.5 ≈ 0.878 and sin 0.5 ≈ 0.479, the top point (0, 0.3, 0)
            // moves to about (0, 0.263, 0.144) from the centre, that is forward in +z, while (1,
            // 0, 0) on the axle stays where it was.
            rot->setValue(SbRotation(SbVec3f(0, 0, 1), spin));
            ExpectNear(PointOf(path, SbVec3f(0, 0.3f, 0)),
                       centre + SbVec3f(0, 0.3f * std::cos(spin), 0.3f * std::sin(spin)),
                       "top of a rolling wheel moves forward");
            ExpectNear(PointOf(path, SbVec3f(1, 0, 0)), centre + SbVec3f(1, 0, 0),
                       "axle stays put while rolling");

            const float steer = 0.3f;
            // A steer of 0.3 about y takes the wheel's front point (0, 0, 1) to about (0.296, 0,
            // 0.955) from the centre. That is toward +x, which is left by Corner's convention.
            rot->setValue(SbRotation(SbVec3f(0, 1, 0), steer));
            ExpectNear(PointOf(path, SbVec3f(0, 0, 1)),
                       centre + SbVec3f(std::sin(steer), 0, std::cos(steer)),
                       "positive steer turns the wheel's front to the left");
            // Resets the rotation to identity so each corner leaves its pose fields as it found
            // them.
            rot->setValue(SbRotation(SbVec3f(0, 0, 1), 0));
        }
    }
}

TEST_F(WorldReader, TrailerAndConePrototypesMatchTheWriterDeclarations) {
    std::string messages;
    // Each instance is choice 1 of a Switch, behind an empty Group, as the writer lays out
    // traffic. The checks reach the instances by their DEF names, not through the switches.
    SoSeparator* root = ReadText("parts.wrl",
                                 "#VRML V2.0 utf8\n" + TrailerAndConeExternProtos() +
                                     "DEF Traffic0 Switch { whichChoice 1 choice [ Group {} DEF "
                                     "Traffic0CAR Trailer {} ] }\r"
                                     "DEF Cone0 Switch { whichChoice 1 choice [ Group {} DEF "
                                     "TrafficCone0 TrafficCone {} ] }\r",
                                 messages);
    ASSERT_NE(root, nullptr) << messages;
    EXPECT_EQ(messages, "");
    SoNode* trailer = SoNode::getByName("Traffic0CAR");
    SoNode* cone = SoNode::getByName("TrafficCone0");
    ASSERT_NE(trailer, nullptr);
    ASSERT_NE(cone, nullptr);
    for (const char* f : {"carPos", "LFPos", "RFPos", "LRPos", "RRPos"})
        EXPECT_TRUE(dynamic_cast<SoSFVec3f*>(trailer->getField(f))) << f;
    for (const char* f : {"carRot", "LFRot", "RFRot", "LRRot", "RRRot"})
        EXPECT_TRUE(dynamic_cast<SoSFRotation*>(trailer->getField(f))) << f;
    // The trailer has Scale but, unlike the vehicles, no DriverView.
    EXPECT_TRUE(dynamic_cast<SoSFFloat*>(trailer->getField("Scale")));
    EXPECT_TRUE(dynamic_cast<SoSFVec3f*>(cone->getField("carPos")));
    EXPECT_TRUE(dynamic_cast<SoSFRotation*>(cone->getField("carRot")));

    // The cone stands on its base, 0.7 m tall.
    SoGetBoundingBoxAction bbox(SbViewportRegion(100, 100));
    // Measures the cone's body with carPos and carRot at their defaults.
    bbox.apply(ProtoRoot(cone));
    SbVec3f lo, hi;
    bbox.getBoundingBox().getBounds(lo, hi);
    EXPECT_NEAR(lo[1], 0.0, 1e-3);
    EXPECT_NEAR(hi[1], 0.7, 1e-3);
}

TEST_F(WorldReader, DemoWorldShowsItsFirstCarAndBindsThatCarsDriverView) {
    std::string messages;
    SoSeparator* root = Read(kData / "demo" / "demo.wrl", messages);
    ASSERT_NE(root, nullptr) << messages;
    // "Vehicle" names the demo's Switch of cars; choice 0 must be the one shown.
    auto* vehicles = dynamic_cast<SoVRMLSwitch*>(SoNode::getByName("Vehicle"));
    ASSERT_NE(vehicles, nullptr);
    EXPECT_EQ(vehicles->whichChoice.getValue(), 0);
    SoNode* car0 = SoNode::getByName("CAR0");
    SoNode* car1 = SoNode::getByName("CAR1");
    ASSERT_NE(car0, nullptr);
    ASSERT_NE(car1, nullptr);
    ASSERT_GE(vehicles->getNumChoices(), 3);  // the cars and the debugging viewpoint
    // The switch's children are the instances' root nodes, so choice 0 is compared with CAR0's
    // body.
    EXPECT_EQ(vehicles->getChoice(0), ProtoRoot(car0));

    // Only CAR0's DriverView is set, and only CAR0's single viewpoint may end up bound. This shows
    // the flag does not spread to other instances.
    static_cast<SoSFBool*>(car0->getField("DriverView"))->setValue(TRUE);
    for (SoNode* car : {car0, car1}) {
        SoPathList cams = FindAll(ProtoRoot(car), SoVRMLViewpoint::getClassTypeId());
        ASSERT_EQ(cams.getLength(), 1);
        EXPECT_EQ(static_cast<SoSFBool*>(cams[0]->getTail()->getField("set_bind"))->getValue(),
                  car == car0);
    }
}

// A plain test without the fixture, so it calls SoDB::init itself before SbImage reads any
// picture.
TEST(LibraryPictures, ReadAndFitTheirUse) {
    SoDB::init();
    std::vector<fs::path> pictures;
    for (const char* ext : {".gif", ".jpg", ".png"})
        for (const fs::path& p : FilesUnder(kLibrary / "Images", ext)) pictures.push_back(p);
    // At least thirty pictures must be found, so a wrong path fails here rather than passing on
    // few or none.
    ASSERT_GE(pictures.size(), 30u);
    for (const fs::path& p : pictures) {
        SCOPED_TRACE(p.string());
        SbImage image;
        ASSERT_TRUE(image.readFile(p.c_str()));
        SbVec2s size;
        int components = 0;
        const unsigned char* bytes = image.getValue(size, components);
        ASSERT_NE(bytes, nullptr);
        // Textures with power-of-two sides, as older GL drivers want them.
        EXPECT_EQ(size[0] & (size[0] - 1), 0);
        EXPECT_EQ(size[1] & (size[1] - 1), 0);
        if (p.extension() == ".gif") {
            // Tree pictures: cut out with transparency, so both clear and opaque pixels.
            ASSERT_EQ(components, 4);
            // Alpha is the fourth byte of each RGBA pixel. More than a quarter of the pixels must
            // be fully clear and more than a twentieth fully opaque; for 128 × 128 = 16384 pixels,
            // that means over 4096 clear and over 819 opaque.
            int clear = 0, opaque = 0;
            for (int i = 0; i < size[0] * size[1]; ++i) {
                clear += bytes[4 * i + 3] == 0;
                opaque += bytes[4 * i + 3] == 255;
            }
            EXPECT_GT(clear, size[0] * size[1] / 4);
            EXPECT_GT(opaque, size[0] * size[1] / 20);
        }
    }
    // These named pictures must exist even though the loop above checks only the files it finds.
    for (const char* tree : {"Tree1.gif", "Tree2.gif", "Tree3.gif", "Tree4.gif", "Bush.gif"})
        EXPECT_TRUE(fs::exists(kLibrary / "Images" / tree)) << tree;
}

}  // namespace
