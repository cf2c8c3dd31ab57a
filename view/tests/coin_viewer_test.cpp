/*
 * Checks the Coin-backed scene, the offscreen renderer and the viewer widget by loading small VRML
 * worlds, drawing them and testing pixel colours or node fields. Most tests write worlds into a
 * temporary folder, load them into a CoinScene and render them with OffscreenRenderer. Find then
 * gathers the pixels that pass a colour predicate into a count, a centroid and a bounding box. The
 * car-world tests share a fixture that binds the "Top" viewpoint, so a car at the origin lands in
 * the image centre. The hostile-input tests expect each load to fail within 20 s, with a message,
 * a logged line and no world left behind.
 */
#include <gtest/gtest.h>

#include <Inventor/VRMLnodes/SoVRMLTransform.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFColor.h>
#include <Inventor/fields/SoSFTime.h>
#include <Inventor/fields/SoSFVec3f.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include <zlib.h>

#include "view/coin/coin_scene.h"
#include "view/coin/coin_viewer_widget.h"
#include "view/coin/offscreen_render.h"
#include "view/tests/xvfb_environment.h"

namespace {

// Registering at namespace scope adds the environment before RUN_ALL_TESTS, so it is set up before
// the first test and torn down after the last. gtest owns the new object, and the variable exists
// only for this side effect.
[[maybe_unused]] auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// ZAVO_SOURCE_DIR is a string-literal macro joined to the path at compile time; the fixture and
// the widget test load this world.
const std::string kCarWorld = ZAVO_SOURCE_DIR "/view/tests/data/car_world.wrl";

// Sums up the pixels that matched a colour test. min starts huge and max starts at -1, so the
// first match sets both. With no match, count stays 0, the centroid stays at 0,0 and min exceeds
// max, so callers check count before trusting the rest.
struct Blob {
    int count = 0;
    double x = 0, y = 0;  // centroid
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

// Scans every pixel row by row, adds the coordinates of each match and widens the box, then
// divides the sums by the count. Example: matches at (10,20) and (12,20) give count 2, centroid
// (11,20), x from 10 to 12 and y at 20.
Blob Find(const QImage& image, const std::function<bool(QColor)>& match) {
    Blob b;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!match(image.pixelColor(x, y))) continue;
            ++b.count;
            b.x += x;
            b.y += y;
            b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
            b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
        }
    }
    // Skipped when nothing matched, to avoid dividing by zero; the comma operator puts both
    // divisions under the one if.
    if (b.count) b.x /= b.count, b.y /= b.count;
    return b;
}

// Strict thresholds let only near-pure red count, so shaded or blended edges don't: (220,40,40)
// passes, (180,0,0) does not.
bool Red(QColor c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}
// Same strict thresholds as Red, with green as the strong channel.
bool Green(QColor c) {
    return c.green() > 200 && c.red() < 60 && c.blue() < 60;
}

// ASSERT_TRUE in a void helper returns only from this helper, so a failed open records a fatal
// failure while the calling test goes on. Truncate makes a rewrite of the same name replace the
// earlier bytes.
void WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    f.write(bytes);
}

// Writes `world` into dir, loads it into scene and draws it 100 by 100.
QImage DrawWorld(const QTemporaryDir& dir, const QByteArray& world, CoinScene& scene) {
    // Always the same name, so each call replaces the previous world in dir; the picking test
    // later loads this world.wrl through the widget.
    const QString path = dir.filePath("world.wrl");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    f.write(world);
    // Closed before loading, so the written bytes are on disk when the scene opens the path.
    f.close();
    std::string error;
    // On failure the scene's error text becomes the test failure, and the null QImage tells the
    // caller to stop.
    if (!scene.Load(path.toStdString(), error)) {
        ADD_FAILURE() << error;
        return {};
    }
    OffscreenRenderer renderer;
    // A fresh renderer per call. The image is null when rendering fails, and callers
    // ASSERT_FALSE(image.isNull()) on the result.
    QImage image = renderer.Render(scene, 100, 100, error);
    if (image.isNull()) ADD_FAILURE() << error;
    return image;
}

// The bytes of a gzip file holding text.
QByteArray Gzip(const QByteArray& text) {
    z_stream z{};
    // windowBits 15 + 16 asks zlib for a gzip header and trailer instead of its own wrapper; level
    // 9 is the strongest compression.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is an upper bound on the output for this input size, so a single deflate call
    // with Z_FINISH can complete the stream, which the Z_STREAM_END check expects.
    QByteArray out(static_cast<int>(deflateBound(&z, static_cast<uLong>(text.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Shrinks the buffer to the bytes actually produced.
    out.resize(static_cast<int>(z.total_out));
    deflateEnd(&z);
    return out;
}

// The start of a PNG file of width x height pixels (all a reader needs to
// decide how much memory to take).
QByteArray PngHeader(uint32_t width, uint32_t height) {
    // The chunk type and data are built first because the checksum covers both. Each 32-bit value
    // goes most significant byte first: 20000 becomes 00 00 4E 20.
    QByteArray ihdr("IHDR");
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>(v >> shift & 0xff);
    }
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    // zlib's crc32 started at 0 over the type and data bytes together.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size());
    // The fixed leading bytes, then the chunk, then its checksum. Nothing follows, so the file
    // holds dimensions and no pixel data.
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(crc >> shift & 0xff);
    return png;
}

// Formats a colour as "r g b" for failure messages, so a wrong pixel shows its actual value.
std::string Rgb(QColor c) {
    return std::to_string(c.red()) + " " + std::to_string(c.green()) + " " +
           std::to_string(c.blue());
}

// Each test gets a fresh scene and renderer. LoadCarWorld must run before FindNode or Shot, and
// binding "Top" puts a car at the origin in the middle of the shot.
class CoinSceneTest : public ::testing::Test {
  protected:
    void LoadCarWorld() {
        std::string error;
        ASSERT_TRUE(scene.Load(kCarWorld, error)) << error;
        ASSERT_TRUE(scene.BindViewpoint("Top"));
    }
    // The 200 x 200 default puts the centre at (100,100), the value the centroid checks use.
    // EXPECT rather than ASSERT lets a null image reach Find, which then reports zero pixels.
    QImage Shot(int w = 200, int h = 200) {
        std::string error;
        QImage image = renderer.Render(scene, w, h, error);
        EXPECT_FALSE(image.isNull()) << error;
        return image;
    }

    CoinScene scene;
    OffscreenRenderer renderer;
};

}  // namespace

// The top view maps world x to image x and world z to image y. The car is 4 m long along z and 2 m
// wide, so at rest its red area is taller than wide and centred on (100,100).
TEST_F(CoinSceneTest, CarAppearsWherePoseIsSetAndTurnsWithRotation) {
    LoadCarWorld();
    ViewNodePtr car = scene.FindNode("CAR0");
    ASSERT_TRUE(car);
    Blob at0 = Find(Shot(), Red);
    // More than 50 red pixels rules out the 0,0 centroid of an empty Blob before the position
    // checks.
    ASSERT_GT(at0.count, 50);
    EXPECT_NEAR(at0.x, 100, 3);
    EXPECT_NEAR(at0.y, 100, 3);
    EXPECT_GT(at0.maxY - at0.minY, at0.maxX - at0.minX) << "4 m long along z, 2 m wide";

    // carPos is a field of the CAR0 node; (10,0,5) moves the car to the right and down in the top
    // view.
    ASSERT_TRUE(car->SetSFVec3f("carPos", 10, 0, 5));
    const Blob moved = Find(Shot(), Red);
    EXPECT_GT(moved.x, at0.x + 20) << "x goes right in the top view";
    EXPECT_GT(moved.y, at0.y + 10) << "z goes down in the top view";

    // 1.5708 rad is a quarter turn about y, so the long side turns horizontal while the centroid
    // stays where carPos put it, within 3 px.
    ASSERT_TRUE(car->SetSFRotation("carRot", 0, 1, 0, 1.5708f));
    const Blob turned = Find(Shot(), Red);
    EXPECT_GT(turned.maxX - turned.minX, turned.maxY - turned.minY);
    EXPECT_NEAR(turned.x, moved.x, 3);

    // Fields that do not exist or have another type fail and change nothing.
    EXPECT_FALSE(car->SetSFVec3f("noSuchField", 1, 1, 1));
    // carPos exists but holds an SFVec3f, so writing it as SFInt32 fails.
    EXPECT_FALSE(car->SetSFInt32("carPos", 3));
    float scale = 0;
    // Scale reads as a float and is 1 in this world.
    EXPECT_TRUE(car->GetSFFloat("Scale", scale));
    EXPECT_FLOAT_EQ(scale, 1.0f);
    // The world holds one car, so a lookup of CAR1 gives null, the case SceneBinding::HasCar
    // reports as false.
    EXPECT_FALSE(scene.FindNode("CAR1"));

    ViewNodePtr vehicle = scene.FindNode("Vehicle");
    ASSERT_TRUE(vehicle);
    // whichChoice -1 selects no child of the Vehicle switch, so no red pixel remains.
    ASSERT_TRUE(vehicle->SetSFInt32("whichChoice", -1));
    EXPECT_EQ(Find(Shot(), Red).count, 0) << "the switch hides the car";
}

// Views that load the same world before either binds (extra views restored at
// start-up) each find the car of their own world.
TEST_F(CoinSceneTest, ScenesOfTheSameWorldEachFindTheirOwnCar) {
    LoadCarWorld();
    CoinScene other;
    std::string error;
    ASSERT_TRUE(other.Load(kCarWorld, error)) << error;
    ASSERT_TRUE(other.BindViewpoint("Top"));
    // Each FindNode searches only its own scene, so the two handles differ even though both worlds
    // use the same DEF names.
    ViewNodePtr mine = scene.FindNode("CAR0");
    ViewNodePtr theirs = other.FindNode("CAR0");
    ASSERT_TRUE(mine && theirs);
    ASSERT_TRUE(mine->SetSFVec3f("carPos", 10, 0, 5));
    const Blob moved = Find(Shot(), Red);
    // The car started at x = 100 and moved 10 m to the right, so it now lies past 120.
    EXPECT_GT(moved.x, 120) << "the first world's car moved";
    const QImage otherShot = renderer.Render(other, 200, 200, error);
    const Blob still = Find(otherShot, Red);
    // The second scene's car keeps its origin pose in the centre, so a write through one scene's
    // handle doesn't reach the other.
    EXPECT_NEAR(still.x, 100, 3) << "the second world's car stayed";
}

TEST_F(CoinSceneTest, ChaseScriptFollowsTheCar) {
    LoadCarWorld();
    ViewNodePtr car = scene.FindNode("CAR0");
    ASSERT_TRUE(car);
    ASSERT_TRUE(car->SetSFVec3f("carPos", 5, 0, 3));
    // Coin's global name lookup; only one world is loaded in this test, so each name is this
    // scene's.
    auto* chase = static_cast<SoVRMLViewpoint*>(SoNode::getByName("Chase_View"));
    auto* localCam = static_cast<SoVRMLTransform*>(SoNode::getByName("LocalCam"));
    ASSERT_TRUE(chase && localCam);
    // With the car at (5,0,3), the chase viewpoint sits at (15,2,3), 10 m further along +x and 2 m
    // up, and LocalCam copies carPos exactly. No render runs in between, so setting the field
    // alone updates both.
    EXPECT_EQ(chase->position.getValue(), SbVec3f(15, 2, 3));
    EXPECT_EQ(localCam->translation.getValue(), SbVec3f(5, 0, 3));

    // Bound, the chase viewpoint looks at the car from 10 m along +x.
    ASSERT_TRUE(scene.BindViewpoint("Chase_View"));
    const Blob seen = Find(Shot(), Red);
    EXPECT_GT(seen.count, 100);
    // Seen from the side, the car's red pixels still centre within 10 px of the middle.
    EXPECT_NEAR(seen.x, 100, 10);
}

TEST_F(CoinSceneTest, ViewpointInsidePrototypeBindsThroughItsField) {
    LoadCarWorld();
    ViewNodePtr car = scene.FindNode("CAR0");
    ASSERT_TRUE(car);
    EXPECT_EQ(scene.BoundViewpointName(), "Top");
    // Setting the prototype's DriverView field binds the viewpoint named Driver inside CAR0 in
    // place of Top.
    ASSERT_TRUE(car->SetSFBool("DriverView", true));
    EXPECT_EQ(scene.BoundViewpointName(), "Driver");
    EXPECT_TRUE(scene.BindViewpoint("North"));
    EXPECT_EQ(scene.BoundViewpointName(), "North");
    // An unknown name returns false and leaves North bound.
    EXPECT_FALSE(scene.BindViewpoint("Nowhere"));
    EXPECT_EQ(scene.BoundViewpointName(), "North");
}

TEST_F(CoinSceneTest, AnimationMovesWithTheClock) {
    // The first call sets the clock while no world is loaded. The second sets it on the loaded
    // world, so the animation's phase is t = 0.
    scene.SetTime(0);
    LoadCarWorld();
    scene.SetTime(0);
    const Blob start = Find(Shot(), Green);
    scene.SetTime(2);  // half of the 4 s cycle: from x = -15 to x = 0
    const Blob half = Find(Shot(), Green);
    ASSERT_GT(start.count, 10);
    ASSERT_GT(half.count, 10);
    // By t = 2 the green object has moved from x = -15 to x = 0, so its centroid shifts more than
    // 20 px to the right and lands near the centre at 100.
    EXPECT_GT(half.x, start.x + 20);
    EXPECT_NEAR(half.x, 100, 4);
}

TEST(CoinViewerWidget, AnnouncesTheLoadLaterAndDrawsTheWorld) {
    CoinViewerWidget widget;
    widget.resize(240, 180);
    widget.show();
    std::vector<bool> events;
    // The handler is registered before LoadWorld, so both the success and the later failure are
    // recorded.
    widget.SetWorldLoadedHandler([&](bool loaded) { events.push_back(loaded); });
    widget.LoadWorld(kCarWorld);
    // LoadWorld doesn't call the handler itself; the announcement waits for the event loop, so
    // nothing is recorded yet.
    EXPECT_TRUE(events.empty());
    QCoreApplication::processEvents();
    // One event pass delivers exactly one true.
    ASSERT_EQ(events, std::vector<bool>{true});
    EXPECT_TRUE(widget.FindNode("CAR0"));
    EXPECT_TRUE(widget.BindViewpoint("Top"));
    // Twenty event passes give the widget time to draw before the framebuffer is grabbed.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    const QImage image = widget.grabFramebuffer();
    EXPECT_EQ(image.size(), widget.size());
    const Blob far = Find(image, Red);
    EXPECT_GT(far.count, 20);

    // Examine navigation: the up arrow moves closer, Home goes back to the viewpoint.
    auto press = [&](int key, int times) {
        for (int i = 0; i < times; ++i) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&widget, &event);
        }
    };
    // Forty up-arrow presses bring the camera close enough that the car covers more than twice its
    // first pixel count.
    press(Qt::Key_Up, 40);
    EXPECT_GT(Find(widget.grabFramebuffer(), Red).count, 2 * far.count);
    press(Qt::Key_Home, 1);
    // Home returns to the bound viewpoint, so the count comes back within 10 % of the first frame.
    EXPECT_NEAR(Find(widget.grabFramebuffer(), Red).count, far.count, far.count / 10);

    // Paused, the world clock stays where it was put.
    widget.SetPlaying(false);
    // With playing off, event passes don't advance the clock, so Time stays exactly 2; resuming
    // may only move it forward.
    widget.SetWorldTime(2);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(widget.Scene().Time(), 2.0);
    widget.SetPlaying(true);
    EXPECT_GE(widget.Scene().Time(), 2.0);

    // A failed load announces false, keeps the reason in LastError and drops the old world, so
    // CAR0 is gone.
    widget.LoadWorld("/nonexistent/world.wrl");
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
    EXPECT_NE(widget.LastError().find("no such file"), std::string::npos) << widget.LastError();
    EXPECT_FALSE(widget.FindNode("CAR0"));
}

TEST(CoinSceneHostile, BadWorldsAreRefusedQuicklyWithAMessageAndNoWorld) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name.endsWith(".gz") ? Gzip(text) : text);
    };
    // A world that inlines its own file.
    write("self.wrl", "#VRML V2.0 utf8\nInline { url \"self.wrl\" }\n");
    // a.wrl and b.wrl name each other in EXTERNPROTO, a two-file cycle reported with the same
    // message as a self-inclusion.
    write("a.wrl", "#VRML V2.0 utf8\nEXTERNPROTO P [] \"b.wrl#P\"\nP {}\n");
    write("b.wrl", "#VRML V2.0 utf8\nEXTERNPROTO P [] \"a.wrl#P\"\nPROTO Q [] { Group {} }\n");
    // Brackets that are never closed.
    write("syntax.wrl",
          "#VRML V2.0 utf8\nTransform { children [ Shape { geometry Box { size 1 } \n");
    // 5000 nested Group openings with no closers; the expected message is about depth, not syntax.
    write("deep.wrl", "#VRML V2.0 utf8\n" + QByteArray("Group { children [ ").repeated(5000));
    write("vrml1.wrl", "#VRML V1.0 ascii\nSeparator { Cube {} }\n");
    // Compressed worlds that include themselves, at the top and through a plain world.
    write("self.wrl.gz", "#VRML V2.0 utf8\nInline { url \"self.wrl.gz\" }\n");
    // packed.wrz inlines outer.wrl, which inlines packed.wrz again, so the cycle passes through a
    // plain file.
    write("packed.wrz", "#VRML V2.0 utf8\nInline { url \"outer.wrl\" }\n");
    write("outer.wrl", "#VRML V2.0 utf8\nGroup { children Inline { url [ \"packed.wrz\" ] } }\n");
    write("damaged.wrl.gz", "#VRML V2.0 utf8\n");
    {
        // Cuts the last 6 bytes off the gzip file, so the stream ends early.
        QFile f(dir.filePath("damaged.wrl.gz"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() - 6);
    }
    // Fan-out: six levels of ten Inlines, and prototypes of ten instances each.
    for (int level = 0; level <= 6; ++level) {
        QByteArray text = "#VRML V2.0 utf8\n";
        for (int i = 0; i < (level ? 10 : 1); ++i) {
            text += level ? "Transform { children Inline { url \"fan" +
                                QByteArray::number(level - 1) + ".wrl\" } }\n"
                          : "Shape { geometry Box {} }\n";
        }
        write(QString("fan%1.wrl").arg(level), text);
    }
    // P0 is an empty group and each Pi holds ten instances of P(i-1), so one P9 expands to 10^9 P0
    // groups, far above the 200000-node limit.
    QByteArray protos = "#VRML V2.0 utf8\nPROTO P0 [] { Group {} }\n";
    for (int i = 1; i <= 9; ++i) {
        protos += "PROTO P" + QByteArray::number(i) + " [] { Group { children [ " +
                  QByteArray("P" + QByteArray::number(i - 1) + " {} ").repeated(10) + "] } }\n";
    }
    write("protos.wrl", protos + "P9 {}\n");
    // A 20 MB string, and a small picture that would unpack to 20000 x 20000 pixels.
    write("token.wrl",
          "#VRML V2.0 utf8\nWorldInfo { title \"" + QByteArray(20 * 1024 * 1024, 'x') + "\" }\n");
    // Only the header exists, so the refusal comes from the declared size the message quotes, not
    // from decoding pixels.
    write("bomb.png", PngHeader(20000, 20000));
    write("texture.wrl",
          "#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { url "
          "\"bomb.png\" } } geometry Box {} }\n");
    // The same picture reached through an Inline and through a Background's frontUrl, so each
    // image path is checked.
    write("inlined_texture.wrl", "#VRML V2.0 utf8\nInline { url \"texture.wrl\" }\n");
    write("sky.wrl", "#VRML V2.0 utf8\nBackground { frontUrl \"bomb.png\" }\n");
    // A PixelTexture that declares 30000 x 30000 pixels of 4 components and gives one value.
    write("pixels.wrl",
          "#VRML V2.0 utf8\nShape { appearance Appearance { texture PixelTexture { image "
          "30000 30000 4 0 } } geometry Box {} }\n");
    struct Case {
        const char* file;
        const char* message;
    };
    for (const Case& c : {
             Case{"self.wrl", "includes itself"},
             Case{"a.wrl", "includes itself"},
             Case{"syntax.wrl", "could not be read"},
             Case{"deep.wrl", "deeply"},
             Case{"vrml1.wrl", "not a VRML 2.0"},
             Case{"missing.wrl", "no such file"},
             Case{"self.wrl.gz", "includes itself"},
             Case{"packed.wrz", "includes itself"},
             Case{"outer.wrl", "includes itself"},
             Case{"damaged.wrl.gz", "damaged gzip"},
             Case{"fan6.wrl", "more than 10000 files"},
             Case{"protos.wrl", "more than 200000 nodes"},
             Case{"token.wrl", "more than the limit of 1 MiB"},
             Case{"texture.wrl", "20000 x 20000 pixels"},
             Case{"inlined_texture.wrl", "20000 x 20000 pixels"},
             Case{"sky.wrl", "20000 x 20000 pixels"},
             Case{"pixels.wrl", "30000 x 30000 pixels"},
         }) {
        SCOPED_TRACE(c.file);
        // A fresh scene per case, with a sink that collects its log lines.
        CoinScene scene;
        std::vector<std::string> log;
        scene.Messages().SetSink([&](const std::string& m) { log.push_back(m); });
        std::string error;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(scene.Load(dir.filePath(c.file).toStdString(), error));
        // Each refusal must take less than 20000 ms, even when its message is right.
        EXPECT_LT(clock.elapsed(), 20000) << "refused, but slowly";
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(log.empty());
        EXPECT_FALSE(scene.HasWorld());
        // No node named P survives a refused load, such as the instance in a.wrl.
        EXPECT_FALSE(scene.FindNode("P"));
    }
}

// gzip-compressed worlds load at the top and as Inlines.
TEST(CoinSceneFiles, CompressedWorldsAndEscapedAddressesLoad) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray box =
        "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 1 0 0 "
        "} } geometry Box { size 2 2 2 } }\n";
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        WriteFile(dir, name, bytes);
    };
    // box.wrl.gz is compressed, and "red box.wrl" contains a space that the Inline writes as %20.
    write("box.wrl.gz", Gzip(box));
    write("red box.wrl", box);
    for (const char* world : {
             "Inline { url \"box.wrl.gz\" }",
             "Inline { url \"red%20box.wrl\" }",
         }) {
        SCOPED_TRACE(world);
        // top.wrz is rewritten, gzipped, for each Inline. Its viewpoint sits 10 m in front of the
        // 2 m red box, which covers the centre pixel.
        write("top.wrz",
              Gzip(QByteArray("#VRML V2.0 utf8\nViewpoint { position 0 0 10 }\n") + world));
        CoinScene scene;
        std::string error;
        ASSERT_TRUE(scene.Load(dir.filePath("top.wrz").toStdString(), error)) << error;
        OffscreenRenderer renderer;
        const QImage image = renderer.Render(scene, 100, 100, error);
        ASSERT_FALSE(image.isNull()) << error;
        EXPECT_TRUE(Red(image.pixelColor(50, 50))) << Rgb(image.pixelColor(50, 50));
    }
}

TEST(CoinSceneHostile, ScriptErrorsAndEndlessScriptsAreReportedAndTheWorldRuns) {
    QTemporaryDir dir;
    const QString path = dir.filePath("scripts.wrl");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Broken doesn't parse, Thrower calls an undefined function, Spinner never returns, Mover sets
    // T to (v,0,0), and Unknown uses a non-JavaScript url.
    f.write(
        "#VRML V2.0 utf8\n"
        "DEF T Transform {}\n"
        "DEF Broken Script { url \"javascript: function initialize( {\" }\n"
        "DEF Thrower Script { eventIn SFFloat go url \"javascript: function go(v) { nope(); }\" }\n"
        "DEF Spinner Script { eventIn SFFloat go url \"javascript: function go(v) { while (true) "
        "{} }\" }\n"
        "DEF Mover Script { eventIn SFFloat go field SFNode t USE T\n"
        "  url \"javascript: function go(v) { t.translation = new SFVec3f(v, 0, 0); }\" }\n"
        "DEF Unknown Script { url \"perl: print 1\" }\n");
    f.close();
    CoinScene scene;
    std::vector<std::string> log;
    scene.Messages().SetSink([&](const std::string& m) { log.push_back(m); });
    std::string error;
    ASSERT_TRUE(scene.Load(path.toStdString(), error)) << error;
    // Setting the eventIn field go to 2.5 delivers the event. Results are read right after, with
    // no render or event pass in between.
    auto send = [&](const char* script) {
        SoNode* node = SoNode::getByName(script);
        ASSERT_TRUE(node);
        static_cast<SoSFFloat*>(node->getField("go"))->setValue(2.5f);
    };
    send("Thrower");
    send("Spinner");  // stopped by the watchdog
    send("Spinner");  // and not run again
    // Mover runs last, which shows the script engine still handles events after the errors and the
    // stopped loop.
    send("Mover");
    auto* t = static_cast<SoVRMLTransform*>(SoNode::getByName("T"));
    EXPECT_EQ(t->translation.getValue(), SbVec3f(2.5f, 0, 0));
    auto logged = [&](const char* what) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& m) { return m.find(what) != std::string::npos; });
    };
    // Each failing script leaves a log line naming it; the one for Spinner says it was stopped.
    EXPECT_TRUE(logged("Script Broken")) << ::testing::PrintToString(log);
    EXPECT_TRUE(logged("Script Thrower"));
    EXPECT_TRUE(logged("Script Spinner: stopped"));
    EXPECT_TRUE(logged("Script Unknown"));
}

TEST(CoinSceneScripts, ScriptFilesNamedByUrlRunAndUnusableOnesAreReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("js"));
    const auto write = [&](const QString& name, const QByteArray& text) {
        WriteFile(dir, name, text);
    };
    // move.js sets T's translation in initialize, so it runs at load with no event.
    write("js/move.js", "function initialize() { t.translation = new SFVec3f(4, 5, 6); }\n");
    // One byte over 1 MiB.
    write("js/huge.js", QByteArray(1024 * 1024 + 1, ' '));
    struct Case {
        const char* urls;
        bool runs;
        const char* reported;  // part of the message when it does not run
    };
    // Urls in a list are tried in order, so a missing file before a good one still runs. A missing
    // file alone, a file that is too large, or an http address is reported by name or by reason.
    for (const Case& c : {
             Case{"\"js/move.js\"", true, ""},
             Case{"[ \"missing.js\" \"js/move.js\" ]", true, ""},
             Case{"\"missing.js\"", false, "missing.js"},
             Case{"\"js/huge.js\"", false, "larger than 1 MiB"},
             Case{"\"http://example.com/move.js\"", false, "example.com"},
         }) {
        SCOPED_TRACE(c.urls);
        // Rewritten for each case. directOutput TRUE lets the script write T's fields through its
        // SFNode field t.
        write("scripted.wrl", QByteArray("#VRML V2.0 utf8\n"
                                         "DEF T Transform {}\n"
                                         "DEF S Script { field SFNode t USE T directOutput TRUE\n"
                                         "  url ") +
                                  c.urls + " }\n");
        CoinScene scene;
        std::vector<std::string> log;
        scene.Messages().SetSink([&](const std::string& m) { log.push_back(m); });
        std::string error;
        ASSERT_TRUE(scene.Load(dir.filePath("scripted.wrl").toStdString(), error)) << error;
        auto* t = static_cast<SoVRMLTransform*>(SoNode::getByName("T"));
        ASSERT_TRUE(t);
        // The translation becomes (4,5,6) exactly when the script ran.
        EXPECT_EQ(t->translation.getValue() == SbVec3f(4, 5, 6), c.runs);
        if (!c.runs) {
            // A script that doesn't run leaves exactly one log line, holding the url or the size
            // reason.
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_NE(log[0].find(c.reported), std::string::npos) << log[0];
        }
    }
}

TEST(CoinSceneFixtures, OthersWorldsLoadAndRenderInZavoView) {
    // ZAVO_VRML_FIXTURES overrides the folder; otherwise a folder beside the source tree is used,
    // and the test skips when neither exists.
    QString folder = qEnvironmentVariable("ZAVO_VRML_FIXTURES");
    if (folder.isEmpty()) folder = QString(ZAVO_SOURCE_DIR) + "/../shared/fixtures/vrml97";
    if (!QDir(folder).exists()) GTEST_SKIP() << "no " << folder.toStdString();
    QTemporaryDir out;
    QDirIterator it(folder, {"*.wrl"}, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString world = it.next();
        SCOPED_TRACE(world.toStdString());
        const QString png = out.filePath(QString("shot%1.png").arg(count++));
        QProcess p;
        // Runs the viewer executable on each world, asking for a 160 x 120 screenshot;
        // ZAVO_VIEW_EXE is a path macro.
        p.start(ZAVO_VIEW_EXE, {world, "--screenshot", png, "--size", "160x120"});
        // 60 s per world, so a hang fails the test instead of blocking it.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QImage image(png);
        // A saved image of the requested size shows that the program rendered the world and wrote
        // the file.
        EXPECT_EQ(image.size(), QSize(160, 120));
    }
    // More than ten worlds, so a nearly empty folder can't pass.
    EXPECT_GT(count, 10);
}

TEST(CoinSceneFixtures, DemoWorldLoadsWithItsCar) {
    const std::string demo = ZAVO_SOURCE_DIR "/data/demo/demo.wrl";
    if (!QFile::exists(QString::fromStdString(demo))) GTEST_SKIP() << "no demo world yet";
    CoinScene scene;
    // The home folder is set before Load, pointing at the data folder the demo world lives under.
    scene.SetHomeFolder(ZAVO_SOURCE_DIR "/data");
    std::string error;
    ASSERT_TRUE(scene.Load(demo, error)) << error;
    ViewNodePtr car = scene.FindNode("CAR0");
    ASSERT_TRUE(car);
    // The demo's car accepts a pose the same way the test world's car does.
    EXPECT_TRUE(car->SetSFVec3f("carPos", 1, 0, 2));
    OffscreenRenderer renderer;
    const QImage image = renderer.Render(scene, 160, 120, error);
    EXPECT_FALSE(image.isNull()) << error;
}

// RGB and RGBA textures replace the material's diffuse colour (lighting stays);
// intensity textures modulate it.
TEST(CoinSceneLighting, WorldsWithoutABackgroundAreLitAndKeepTheirOwnSky) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 60 && c.green() < 60; };
    const auto black = [](QColor c) {
        // alpha 255 also demands an opaque pixel, not a cleared transparent one.
        return c.red() < 30 && c.green() < 30 && c.blue() < 30 && c.alpha() == 255;
    };
    struct Case {
        const char* background;
        bool (*sky)(QColor);
    };
    // With no Background, or with one under a Switch that shows none of its children, the sky
    // stays black; only a top-level Background paints blue.
    for (const Case& c : {
             Case{"", black},
             Case{"Switch { whichChoice -1 choice [ Background { skyColor 0 0 1 } ] }", black},
             Case{"Background { skyColor 0 0 1 }", blue},
         }) {
        SCOPED_TRACE(c.background);
        CoinScene scene;
        const QImage image = DrawWorld(
            dir,
            QByteArray("#VRML V2.0 utf8\n") + c.background +
                "\nViewpoint { position 0 0 10 }\n"
                "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
                "  geometry Box { size 2 2 2 } }\n",
            scene);
        ASSERT_FALSE(image.isNull());
        // The red box in the centre is lit in every case, so a world without its own background
        // still gets light.
        EXPECT_TRUE(Red(image.pixelColor(50, 50))) << Rgb(image.pixelColor(50, 50));
        // (2,2) is a corner pixel outside the box, where only sky shows.
        EXPECT_TRUE(c.sky(image.pixelColor(2, 2))) << Rgb(image.pixelColor(2, 2));
    }
}

TEST(CoinSceneTextures, ColourTexturesReplaceTheDiffuseColourAndGreyOnesModulateIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage green(8, 8, QImage::Format_RGB888);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(dir.filePath("green.png")));
    QImage greenAlpha(8, 8, QImage::Format_RGBA8888);
    greenAlpha.fill(QColor(0, 255, 0, 255));
    ASSERT_TRUE(greenAlpha.save(dir.filePath("green_alpha.png")));
    // A one-channel grey image, which the texture cases use as an intensity texture.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(QColor(255, 255, 255));
    ASSERT_TRUE(grey.save(dir.filePath("grey.png")));
    struct Case {
        const char* texture;
        bool (*expected)(QColor);
    };
    const auto greenish = [](QColor c) { return c.green() > 150 && c.red() < 60; };
    const auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 60; };
    // RGB and RGBA images and 3- and 4-component PixelTextures replace the red with green. White
    // one-channel textures multiply red by one, so it stays red.
    for (const Case& c : {
             Case{"ImageTexture { url \"green.png\" }", greenish},
             Case{"ImageTexture { url \"green_alpha.png\" }", greenish},
             Case{"PixelTexture { image 1 1 3 0x00FF00 }", greenish},
             Case{"PixelTexture { image 1 1 4 0x00FF00FF }", greenish},
             Case{"ImageTexture { url \"grey.png\" }", reddish},
             Case{"PixelTexture { image 1 1 1 0xFF }", reddish},
         }) {
        SCOPED_TRACE(c.texture);
        CoinScene scene;
        // Headlight on, blue sky and a camera 5 m from a 2 m box, so the box fills the centre
        // pixel.
        const QImage image = DrawWorld(
            dir,
            QByteArray("#VRML V2.0 utf8\n"
                       "NavigationInfo { type \"EXAMINE\" headlight TRUE }\n"
                       "Background { skyColor 0 0 1 }\n"
                       "Viewpoint { position 0 0 5 }\n"
                       "Shape { appearance Appearance {\n"
                       "  material DEF Mat Material { diffuseColor 1 0 0 ambientIntensity 0 }\n"
                       "  texture ") +
                c.texture +
                " }\n"
                "  geometry Box { size 2 2 2 } }\n",
            scene);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(c.expected(image.pixelColor(50, 50))) << Rgb(image.pixelColor(50, 50));
        // What the world's fields say stays as written.
        auto* mat = SoNode::getByName("Mat");
        ASSERT_TRUE(mat);
        // The texture changes only what is drawn; the Material's diffuseColor field still reads
        // (1,0,0).
        EXPECT_EQ(static_cast<SoSFColor*>(mat->getField("diffuseColor"))->getValue(),
                  SbColor(1, 0, 0));
    }
}

// Small worlds, each with one unambiguous colour where it is looked at.
TEST(CoinSceneWorlds, LightsUnlitShapesUrlAlternativesAndInlinedScripts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // sub/js and protos hold scripts that must be found beside the world or prototype file that
    // names them, not beside the top world.
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub/js"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("protos"));
    const auto write = [&](const QString& name, const QByteArray& text) {
        WriteFile(dir, name, text);
    };
    QImage green(8, 8, QImage::Format_RGB888);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(dir.filePath("green.png")));
    // The same picture under a name with a space, reached as green%20pic.png.
    ASSERT_TRUE(green.save(dir.filePath("green pic.png")));
    const QByteArray redBox =
        "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
        "  geometry Box { size 2 2 2 } }\n";
    write("proto.wrl", "#VRML V2.0 utf8\nPROTO G [] { " + redBox + " }\n");
    write("red.wrl", "#VRML V2.0 utf8\n" + redBox);
    write("sub/scripted.wrl",
          "#VRML V2.0 utf8\n"
          "Shape { appearance Appearance { material DEF M Material { diffuseColor 1 0 0 } }\n"
          "  geometry Box { size 2 2 2 } }\n"
          "Script { field SFNode m USE M directOutput TRUE url \"js/colour.js\" }\n");
    write("sub/js/colour.js", "function initialize() { m.diffuseColor = new SFColor(0, 1, 0); }\n");
    write("protos/lib.wrl",
          "#VRML V2.0 utf8\nPROTO S [] { Group { children [\n"
          "  Shape { appearance Appearance { material DEF PM Material { diffuseColor 1 0 0 } }\n"
          "    geometry Box { size 2 2 2 } }\n"
          "  Script { field SFNode m USE PM directOutput TRUE url \"paint.js\" } ] } }\n");
    write("protos/paint.js", "function initialize() { m.diffuseColor = new SFColor(0, 1, 0); }\n");
    const auto white = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    const auto dark = [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; };
    // Headlight off, so only the world's own lights reach a shape; cases without this line keep
    // the headlight.
    const QByteArray dimLit = "NavigationInfo { headlight FALSE }\n";
    struct Case {
        const char* name;
        QByteArray world;
        std::function<bool(QColor)> expected;
        bool anywhere;  // some pixel, not the middle one
    };
    // A DirectionalLight inside the shape's group lights it red, but one in a sibling group leaves
    // the box dark. A PointLight lights shapes outside its transform, and a later PROTO of the
    // same name replaces the earlier one for the instances that follow it.
    const std::vector<Case> cases = {
        {"directional light after the shape lights it",
         dimLit + "Group { children [ " + redBox + " DirectionalLight { direction 0 0 -1 } ] }",
         Red, false},
        {"directional light lights only its own group",
         dimLit + "Group { children DirectionalLight { direction 0 0 -1 } }\n" + redBox, dark,
         false},
        {"point light inside a transform lights a shape outside",
         dimLit + "Transform { translation 0 0 2 children PointLight { location 0 0 2 } }\n" +
             redBox,
         Red, false},
        {"shape without appearance is unlit white", dimLit + "Shape { geometry Box {} }", white,
         false},
        {"appearance without material is unlit white",
         dimLit + "Shape { appearance Appearance {} geometry Box {} }", white, false},
        {"lines take the emissive colour",
         dimLit + "Shape { appearance Appearance { material Material { emissiveColor 0 1 0 "
                  "diffuseColor 1 0 0 } }\n"
                  "  geometry IndexedLineSet { coord Coordinate { point [ -5 0 0, 5 0 0 ] } "
                  "coordIndex [ 0 1 ] } }",
         Green, true},
        {"lines without material are white",
         dimLit + "Shape { geometry IndexedLineSet { coord Coordinate { point [ -5 0 0, 5 0 0 ] } "
                  "coordIndex [ 0 1 ] } }",
         white, true},
        {"second texture address",
         "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } texture "
         "ImageTexture { url [ \"missing.png\" \"green.png\" ] } } geometry Box { size 2 2 2 } }",
         Green, false},
        {"escaped texture address",
         "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } texture "
         "ImageTexture { url \"green%20pic.png\" } } geometry Box { size 2 2 2 } }",
         Green, false},
        {"second prototype address", "EXTERNPROTO G [] [ \"missing.wrl#G\" \"proto.wrl#G\" ]\nG {}",
         Red, false},
        {"second inline address", "Inline { url [ \"missing.wrl\" \"red.wrl\" ] }", Red, false},
        {"the later of two prototypes of one name holds from where it stands",
         "PROTO C [] { " + redBox +
             " }\nPROTO C [] { Shape { appearance Appearance { material Material { "
             "diffuseColor 0 1 0 } } geometry Box { size 2 2 2 } } }\nC {}",
         Green, false},
        {"script of a prototype file, its file beside that file",
         "EXTERNPROTO S [] \"protos/lib.wrl#S\"\nS {}", Green, false},
        {"script of an inlined world, its file beside that world",
         "Inline { url \"sub/scripted.wrl\" }", Green, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoinScene scene;
        // Every world gets a viewpoint 10 m in front of the origin, where each case's shape sits.
        const QImage image = DrawWorld(
            dir, "#VRML V2.0 utf8\nViewpoint { position 0 0 10 }\n" + c.world + "\n", scene);
        ASSERT_FALSE(image.isNull());
        // Lines are thin, so those cases count more than 20 matching pixels anywhere instead of
        // testing one pixel.
        if (c.anywhere) {
            EXPECT_GT(Find(image, c.expected).count, 20);
        } else {
            EXPECT_TRUE(c.expected(image.pixelColor(50, 50))) << Rgb(image.pixelColor(50, 50));
        }
    }
}

TEST(CoinSceneViewpoints, ViewpointsBindByNameOrDescription) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CoinScene scene;
    // Left is a DEF name, while the second viewpoint is known only by its description. Each looks
    // straight ahead at its own box, red on the left and green on the right.
    DrawWorld(dir,
              "#VRML V2.0 utf8\n"
              "DEF Left Viewpoint { position -10 0 10 description \"Left View\" }\n"
              "Viewpoint { position 10 0 10 description \"Birds-eye View\" }\n"
              "Transform { translation -10 0 0 children Shape { appearance Appearance { material "
              "Material { diffuseColor 1 0 0 } } geometry Box {} } }\n"
              "Transform { translation 10 0 0 children Shape { appearance Appearance { material "
              "Material { diffuseColor 0 1 0 } } geometry Box {} } }\n",
              scene);
    OffscreenRenderer renderer;
    std::string error;
    // Binding by description picks the unnamed viewpoint, which faces the green box.
    ASSERT_TRUE(scene.BindViewpointNamed("Birds-eye View"));
    EXPECT_TRUE(Green(renderer.Render(scene, 100, 100, error).pixelColor(50, 50)));
    ASSERT_TRUE(scene.BindViewpointNamed("Left"));
    EXPECT_TRUE(Red(renderer.Render(scene, 100, 100, error).pixelColor(50, 50)));
    EXPECT_FALSE(scene.BindViewpointNamed("Nowhere"));
}

// The library's tree pictures are GIFs with a transparent colour; filtering
// blends that colour into the edges, so it must not stand out.
TEST(CoinSceneTextures, LibraryTreesShowNoFringeOnTheSky) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString images = ZAVO_SOURCE_DIR "/data/library/Images/";
    for (const char* picture : {"Tree1.gif", "Tree2.gif", "Tree3.gif", "Tree4.gif", "Bush.gif"}) {
        SCOPED_TRACE(picture);
        CoinScene scene;
        const QImage image = DrawWorld(
            dir,
            "#VRML V2.0 utf8\nBackground { skyColor 0 0 1 }\nViewpoint { position 0 0 2.2 }\n"
            "Shape { appearance Appearance { texture ImageTexture { url \"" +
                (images + picture).toUtf8() + "\" } } geometry Box { size 2 2 0.01 } }\n",
            scene);
        ASSERT_FALSE(image.isNull());
        // Leaves are pixels clearly greener than blue. Fringe is strong red and blue with little
        // green, and no such pixel may appear.
        const auto leaves = [](QColor c) { return c.green() > c.blue() + 20; };
        const auto fringe = [](QColor c) {
            return c.red() > 170 && c.blue() > 170 && c.green() < 110;
        };
        EXPECT_GT(Find(image, leaves).count, 500);
        EXPECT_EQ(Find(image, fringe).count, 0);
    }
}

// Clicks synthesized on the scene and on the widget.
TEST(CoinScenePicking, TouchSensorsAndAnchorsAnswerClicks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // next.wrl is the world the left Anchor reaches; its Far viewpoint and NextWorld group show
    // later that it was loaded and bound.
    WriteFile(dir, "next.wrl",
              "#VRML V2.0 utf8\nDEF Far Viewpoint { position 0 0 50 }\nDEF NextWorld Group {}\n");
    CoinScene scene;
    // A touchable red box in the middle, whose TouchSensor routes touchTime to a script that
    // paints it green, and two small Anchors 3 m to either side.
    DrawWorld(
        dir,
        "#VRML V2.0 utf8\n"
        "Viewpoint { position 0 0 10 }\n"
        "DEF Other Viewpoint { position 0 0 30 }\n"
        "Group { children [ DEF TS TouchSensor {}\n"
        "  Shape { appearance Appearance { material DEF M Material { diffuseColor 1 0 0 } }\n"
        "    geometry Box { size 2 2 2 } } ] }\n"
        "DEF S Script { eventIn SFTime touched field SFNode m USE M directOutput TRUE\n"
        "  url \"javascript: function touched(t) { m.diffuseColor = new SFColor(0, 1, 0); }\" }\n"
        "ROUTE TS.touchTime TO S.touched\n"
        "Transform { translation 3 0 0 children Anchor { url \"#Other\"\n"
        "  children Shape { geometry Box { size 1 1 1 } } } }\n"
        "Transform { translation -3 0 0 children Anchor { url [ \"missing.wrl\" "
        "\"next.wrl#Far\" ]\n"
        "  children Shape { geometry Box { size 1 1 1 } } } }\n",
        scene);
    auto* ts = SoNode::getByName("TS");
    ASSERT_TRUE(ts);
    const auto flag = [&](const char* field) {
        return static_cast<SoSFBool*>(ts->getField(field))->getValue() != FALSE;
    };
    // Clock time 5 becomes the touchTime of the click below.
    scene.SetTime(5);
    // Pointer(x, y, width, height, pressed) returns an empty string unless an Anchor names another
    // world. Hovering over the box sets isOver only.
    EXPECT_EQ(scene.Pointer(50, 50, 100, 100, false), "");
    EXPECT_TRUE(flag("isOver"));
    EXPECT_FALSE(flag("isActive"));
    const SbVec3f hit = static_cast<SoSFVec3f*>(ts->getField("hitPoint_changed"))->getValue();
    EXPECT_NEAR(hit[2], 1.0f, 0.05f) << "the front of the box";
    // A press, then a release at the same spot, is a click: isActive goes up and down, and
    // touchTime takes the clock's 5.
    scene.Pointer(50, 50, 100, 100, true);
    EXPECT_TRUE(flag("isActive"));
    scene.Pointer(50, 50, 100, 100, false);
    EXPECT_FALSE(flag("isActive"));
    EXPECT_DOUBLE_EQ(static_cast<SoSFTime*>(ts->getField("touchTime"))->getValue().getValue(), 5);
    OffscreenRenderer renderer;
    std::string error;
    EXPECT_TRUE(Green(renderer.Render(scene, 100, 100, error).pixelColor(50, 50)))
        << "the touch reached the script";
    // A corner pixel touches no shape, so isOver clears.
    scene.Pointer(2, 2, 100, 100, false);
    EXPECT_FALSE(flag("isOver"));

    // Anchors: one binds a viewpoint of this world, the other names a world.
    const int right = 86, left = 14;  // 3 m aside at 10 m: 4.14 m to the edge of a 45 degree view
    // Worked: 3 / 4.14 is 0.725 of the 50 px half-width, about 36 px, so the anchors sit near 50 +
    // 36 = 86 and 50 - 36 = 14. The #Other anchor binds that viewpoint in this world and returns
    // an empty string.
    scene.Pointer(right, 50, 100, 100, true);
    EXPECT_EQ(scene.Pointer(right, 50, 100, 100, false), "");
    EXPECT_EQ(scene.BoundViewpointName(), "Other");
    // Back to the first viewpoint, so the left anchor is again at x = 14.
    ASSERT_TRUE(scene.BindViewpointAt(0));
    scene.Pointer(left, 50, 100, 100, true);
    // missing.wrl is passed over, and the result is next.wrl resolved against the world's folder,
    // with the #Far fragment kept.
    const std::string next = scene.Pointer(left, 50, 100, 100, false);
    EXPECT_EQ(next, QDir(dir.path()).filePath("next.wrl").toStdString() + "#Far");

    // The widget opens that world on a click.
    CoinViewerWidget widget;
    widget.resize(100, 100);
    widget.show();
    // DrawWorld left this world in world.wrl, so the widget loads the same scene.
    widget.LoadWorld(dir.filePath("world.wrl").toStdString());
    QCoreApplication::processEvents();
    // A press and then a release at the left anchor, the click the scene test made through
    // Pointer.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(left, 50), QPointF(left, 50), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // After the event passes, the widget has loaded next.wrl and bound its Far viewpoint.
    EXPECT_TRUE(widget.FindNode("NextWorld"));
    EXPECT_EQ(widget.Scene().BoundViewpointName(), "Far");
}
