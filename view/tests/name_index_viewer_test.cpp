/*
 * Tests NameIndexViewer, which reads a VRML 2.0 world, indexes its DEF names and reads and sets
 * typed fields on the named nodes, and the fast skipping paths of VrmlLexer. LoadWorld parses at
 * once, so FindNode answers right after it, but the loaded event waits for the next Pump. Fields
 * of an EXTERNPROTO instance come from the interface in the world; their defaults come from the
 * prototype's own file, looked up beside the world and then under the home folder, and names
 * inside a prototype's body stay out of the index. Broken worlds fail with a message, while
 * unknown nodes and fields are reported and skipped. The lexer tests check that each skip ends
 * exactly where token-by-token reading ends, with the same line count.
 */
#include "view/name_index_viewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "view/tests/temp_dir.h"
#include "view/vrml_lexer.h"

namespace fs = std::filesystem;

namespace {

// A vehicle prototype in its own file, as the scene generator's library has them.
const char* kVehicleProto = R"(#VRML V2.0 utf8
PROTO Sedan [
  exposedField SFVec3f carPos 0 0 0
  exposedField SFRotation carRot 0 1 0 0
  exposedField SFVec3f RFPos 0 0 0
  exposedField SFRotation RFRot 0 0 1 0
  exposedField SFBool DriverView FALSE
  exposedField SFFloat Scale 1.5
] {
  Transform { translation IS carPos rotation IS carRot
    children [ DEF BODY_INSIDE_PROTO Shape { geometry Box { size 4 1.4 2 } } ] }
}
)";

// Uses bare CR line ends, tabs, trailing comments, a multi-line JavaScript string, a Script with
// its own eventIn, a ROUTE and a relative prototype url, so the parser must accept all of them.
// The EXTERNPROTO interface lists no LFPos, which the field tests rely on.
const char* kWorld =
    "#VRML V2.0 utf8\r"
    "EXTERNPROTO Sedan [\r  exposedField SFVec3f carPos\r  exposedField SFRotation carRot\r"
    "  exposedField SFVec3f RFPos\r  exposedField SFRotation RFRot\r"
    "  exposedField SFBool\tDriverView\r  exposedField SFFloat Scale\r] \"Vehicles/Sedan.wrl\"\r"
    "DEF ZAVOFog Fog { color 0.7 0.7 0.7 fogType \"LINEAR\" visibilityRange 0 }\r"
    "DEF Vehicles Group { children [\r"
    "  DEF Vehicle Switch { whichChoice 0 choice [\r"
    "    DEF CAR0 Sedan {}   \t # Sedan \r"
    "    DEF CAR1 Sedan { Scale 2 }\r"
    "  ] }\r"
    "] }\r"
    "DEF Chase_View Viewpoint { position 10 2 0 orientation 0 -1 0 -1.57 }\r"
    "DEF ZAVO_SCRIPT Script {\r"
    "  eventIn\tSFVec3f\tDoChase\r"
    "  field SFNode CHASEcam USE Chase_View\r"
    "  field SFVec3f cp 0 0 0\r"
    "  directOutput TRUE\r"
    "  url \"javascript:\r  function DoChase(pos) { cp[0] = pos[0]+10; }\"\r"
    "}\r"
    "ROUTE CAR0.carPos_changed TO ZAVO_SCRIPT.DoChase\r"
    "# Start: 1.000000 2.000000 90.000000\r";

}  // namespace

TEST(NameIndexViewer, IndexesNamesAndAnswersFieldOperations) {
    TempDir dir;
    dir.Write("Vehicles/Sedan.wrl", kVehicleProto);
    const std::string world = dir.Write("world.wrl", kWorld);

    NameIndexViewer viewer;
    std::vector<bool> events;
    // Records each load result in the order the handler is called.
    viewer.SetWorldLoadedHandler([&](bool loaded) { events.push_back(loaded); });
    viewer.LoadWorld(world);
    EXPECT_TRUE(events.empty()) << "the load event comes later, not inside LoadWorld";
    EXPECT_TRUE(viewer.Pump());
    ASSERT_EQ(events, std::vector<bool>{true}) << viewer.LoadError();
    // The first Pump delivers the one pending event and returns true; with nothing left, the next
    // returns false.
    EXPECT_FALSE(viewer.Pump());

    ViewNodePtr car = viewer.FindNode("CAR0");
    ASSERT_TRUE(car);
    EXPECT_TRUE(car->SetSFVec3f("carPos", 1, 2, 3));
    EXPECT_EQ(viewer.FieldValues("CAR0", "carPos"), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(car->SetSFRotation("carRot", 0, 1, 0, 0.5f));
    EXPECT_EQ(viewer.FieldValues("CAR0", "carRot"), (std::vector<double>{0, 1, 0, 0.5}));
    EXPECT_TRUE(car->SetSFBool("DriverView", true));
    EXPECT_TRUE(car->SetSFVec3f("set_RFPos", 0, 0.25f, 0)) << "set_ names an exposed field";

    float scale = 0;
    // CAR0 sets no Scale, so the value is the 1.5 default from the PROTO in Vehicles/Sedan.wrl.
    EXPECT_TRUE(car->GetSFFloat("Scale", scale)) << "default from the prototype's file";
    EXPECT_FLOAT_EQ(scale, 1.5f);
    ASSERT_TRUE(viewer.FindNode("CAR1"));
    EXPECT_TRUE(viewer.FindNode("CAR1")->GetSFFloat("Scale", scale));
    EXPECT_FLOAT_EQ(scale, 2.0f) << "the instance's own value";

    // Missing fields, wrong types and read-only events fail and change nothing.
    EXPECT_FALSE(car->HasField("LFPos"));
    // LFPos is absent from the interface in the world, so the instance has no such field.
    EXPECT_FALSE(car->SetSFVec3f("LFPos", 1, 1, 1));
    // carPos is an SFVec3f, so an SFInt32 write is refused, as is a vector write to the SFFloat
    // Scale and a float read of carPos.
    EXPECT_FALSE(car->SetSFInt32("carPos", 1));
    EXPECT_FALSE(car->SetSFVec3f("Scale", 1, 1, 1));
    EXPECT_FALSE(car->GetSFFloat("carPos", scale));
    // The refused calls leave the value set earlier.
    EXPECT_EQ(viewer.FieldValues("CAR0", "carPos"), (std::vector<double>{1, 2, 3}));

    ViewNodePtr sw = viewer.FindNode("Vehicle");
    ASSERT_TRUE(sw);
    // whichChoice is a built-in SFInt32 of Switch, so a bool write to it fails.
    EXPECT_TRUE(sw->SetSFInt32("whichChoice", 1));
    EXPECT_EQ(viewer.FieldValues("Vehicle", "whichChoice"), (std::vector<double>{1}));
    EXPECT_FALSE(sw->SetSFBool("whichChoice", true));

    ViewNodePtr fog = viewer.FindNode("ZAVOFog");
    ASSERT_TRUE(fog);
    // A built-in node's field reads its value from the file, here 0.
    EXPECT_TRUE(fog->GetSFFloat("visibilityRange", scale));
    EXPECT_FLOAT_EQ(scale, 0.0f);

    ViewNodePtr script = viewer.FindNode("ZAVO_SCRIPT");
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->SetSFVec3f("DoChase", 1, 2, 3)) << "declared eventIn of a Script";

    EXPECT_FALSE(viewer.FindNode("CAR2"));
    EXPECT_FALSE(viewer.FindNode("BODY_INSIDE_PROTO")) << "names in a prototype stay inside";
    // Only a Viewpoint can be bound; CAR0 is not one.
    EXPECT_FALSE(viewer.BindViewpoint("CAR0"));
    EXPECT_TRUE(viewer.BindViewpoint("Chase_View"));
    EXPECT_EQ(viewer.BoundViewpoint(), "Chase_View");
}

// Without Sedan.wrl the interface still gives each field's name and type, so writes work, but no
// default is known and a message naming Sedan goes to the sink.
TEST(NameIndexViewer, MissingPrototypeFileLeavesValuesUnknownButFieldsSettable) {
    TempDir dir;
    const std::string world = dir.Write("world.wrl", kWorld);
    NameIndexViewer viewer;
    std::string log;
    viewer.Messages().SetSink([&](const std::string& m) { log += m + "\n"; });
    viewer.LoadWorld(world);
    viewer.Pump();
    ViewNodePtr car = viewer.FindNode("CAR0");
    ASSERT_TRUE(car);
    float scale = 0;
    EXPECT_FALSE(car->GetSFFloat("Scale", scale));
    EXPECT_TRUE(car->SetSFVec3f("carPos", 1, 2, 3));
    EXPECT_NE(log.find("Sedan"), std::string::npos) << log;
}

TEST(NameIndexViewer, HomeFolderResolvesWhatTheWorldFolderDoesNot) {
    TempDir dir;
    dir.Write("home/Vehicles/Sedan.wrl", kVehicleProto);
    const std::string world = dir.Write("scenes/world.wrl", kWorld);
    NameIndexViewer viewer;
    // The url "Vehicles/Sedan.wrl" fails beside scenes/world.wrl and is then found under the home
    // folder.
    viewer.SetHomeFolder(dir.Path() + "/home");
    viewer.LoadWorld(world);
    viewer.Pump();
    float scale = 0;
    ASSERT_TRUE(viewer.FindNode("CAR0"));
    EXPECT_TRUE(viewer.FindNode("CAR0")->GetSFFloat("Scale", scale));
    EXPECT_FLOAT_EQ(scale, 1.5f);
}

TEST(NameIndexViewer, PrototypeFilesAreReadAsFarAsTheInterfaceNamed) {
    // Braces in the body's strings and comments, a second prototype, then text
    // that does not parse: only what comes before the prototype named is read.
    const char* lib = R"(#VRML V2.0 utf8
PROTO First [ exposedField SFFloat Scale 1.5 ] {
  Script { url "javascript: function f() { return '}'; }}" }  # } {
  Group { children [ Shape { geometry Box { size 1 1 1 } } ] }
}
PROTO Second [ exposedField SFFloat Scale 2.5 ] { Group {} }
this is not { VRML
PROTO Third [ exposedField SFFloat Scale 3.5 ] { Group {} }
)";
    struct Case {
        const char* url;
        bool known;
        float scale;
    };
    // A url with no fragment takes the file's first prototype; a fragment picks the prototype by
    // name, and Third and Fourth both end in the "was not found" message.
    const Case cases[] = {
        {"lib.wrl", true, 1.5f},  // the file's first prototype
        {"lib.wrl#First", true, 1.5f},   {"lib.wrl#Second", true, 2.5f},
        {"lib.wrl#Third", false, 0.0f},   // behind the text that does not parse
        {"lib.wrl#Fourth", false, 0.0f},  // not in the file
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("lib.wrl", lib);
        const std::string world = dir.Write(
            "world.wrl",
            std::string("#VRML V2.0 utf8\nEXTERNPROTO P [ exposedField SFFloat Scale ] \"") +
                c.url + "\"\nDEF CAR0 P {}\n");
        NameIndexViewer viewer;
        std::string log;
        viewer.Messages().SetSink([&](const std::string& m) { log += m + "\n"; });
        viewer.LoadWorld(world);
        // No Pump here: the index is built inside LoadWorld.
        ASSERT_TRUE(viewer.FindNode("CAR0")) << c.url << ": " << viewer.LoadError();
        float scale = 0;
        EXPECT_EQ(viewer.FindNode("CAR0")->GetSFFloat("Scale", scale), c.known) << c.url;
        if (c.known) {
            EXPECT_FLOAT_EQ(scale, c.scale) << c.url;
            // A prototype that is found adds no messages.
            EXPECT_EQ(log, "") << c.url;
        } else {
            EXPECT_NE(log.find("was not found"), std::string::npos) << c.url << ": " << log;
        }
    }
}

TEST(NameIndexViewer, NodesKeepAddressingTheirWorldAfterAReload) {
    TempDir dir;
    const std::string first = dir.Write("a.wrl", "#VRML V2.0 utf8\nDEF T Transform {}\n");
    const std::string second = dir.Write("b.wrl", "#VRML V2.0 utf8\nDEF U Transform {}\n");
    NameIndexViewer viewer;
    viewer.LoadWorld(first);
    viewer.Pump();
    ViewNodePtr t = viewer.FindNode("T");
    ASSERT_TRUE(t);
    viewer.LoadWorld(second);
    // The node still writes to the first world, though after the reload FindNode no longer knows
    // T.
    EXPECT_TRUE(t->SetSFVec3f("translation", 1, 2, 3));
    EXPECT_FALSE(viewer.FindNode("T"));
    EXPECT_TRUE(viewer.FindNode("U"));
}

TEST(NameIndexViewer, MalformedWorldsFailWithAMessage) {
    struct Case {
        const char* name;
        std::string text;
        const char* expect;  // part of the message
    };
    const std::vector<Case> cases = {
        {"no header", "DEF A Transform {}\n", "not a VRML 2.0"},
        {"vrml 1", "#VRML V1.0 ascii\nSeparator {}\n", "not a VRML 2.0"},
        {"unterminated string", "#VRML V2.0 utf8\nWorldInfo { title \"abc }\n", "unterminated"},
        {"unclosed node", "#VRML V2.0 utf8\nDEF A Transform { children [ Shape {\n", ":"},
        {"use before def", "#VRML V2.0 utf8\nGroup { children [ USE NOPE ] }\n", "NOPE"},
        {"bad number", "#VRML V2.0 utf8\nTransform { translation 1 2 x }\n", ":2:"},
        {"stray bracket", "#VRML V2.0 utf8\n] Group {}\n", ":2:"},
        {"bad route", "#VRML V2.0 utf8\nROUTE A.b FROM C.d\n", "TO"},
        {"unclosed proto", "#VRML V2.0 utf8\nPROTO P [] { Group {\n", ":"},
        {"deep nesting",
         "#VRML V2.0 utf8\n" +
             [] {
                 std::string s;
                 for (int i = 0; i < 100000; ++i) s += "Group { children [ ";
                 return s;
             }(),
         "deeply"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("bad.wrl", c.text);
        NameIndexViewer viewer;
        // The empty sink keeps the expected parse messages out of the test output.
        viewer.Messages().SetSink([](const std::string&) {});
        std::vector<bool> events;
        viewer.SetWorldLoadedHandler([&](bool loaded) { events.push_back(loaded); });
        viewer.LoadWorld(path);
        viewer.Pump();
        EXPECT_EQ(events, std::vector<bool>{false});
        EXPECT_NE(viewer.LoadError().find(c.expect), std::string::npos) << viewer.LoadError();
        // A failed load leaves no names indexed, even when the file defined A before the error.
        EXPECT_FALSE(viewer.FindNode("A"));
    }
    // A missing file and a folder both fail with a message that names the path.
    for (const std::string& path : {dir.Path() + "/missing.wrl", dir.Path()}) {
        NameIndexViewer viewer;
        viewer.Messages().SetSink([](const std::string&) {});
        bool loaded = true;
        viewer.SetWorldLoadedHandler([&](bool ok) { loaded = ok; });
        viewer.LoadWorld(path);
        viewer.Pump();
        EXPECT_FALSE(loaded) << path;
        EXPECT_NE(viewer.LoadError().find(path), std::string::npos);
    }
}

TEST(NameIndexViewer, UnknownNodesAreReportedOnceAndDoNotStopTheLoad) {
    TempDir dir;
    // Gizmo is an unknown node type with a vector, a node list and a string, so its body must be
    // skipped value by value; Y names a field Transform does not have.
    const std::string path =
        dir.Write("w.wrl",
                  "#VRML V2.0 utf8\nDEF X Gizmo { size 1 2 3 kids [ Box {} ] label \"a\" }\n"
                  "Gizmo {}\nDEF Y Transform { nonsense 4 }\n");
    NameIndexViewer viewer;
    std::vector<std::string> log;
    viewer.Messages().SetSink([&](const std::string& m) { log.push_back(m); });
    bool loaded = false;
    viewer.SetWorldLoadedHandler([&](bool ok) { loaded = ok; });
    viewer.LoadWorld(path);
    viewer.Pump();
    EXPECT_TRUE(loaded) << viewer.LoadError();
    ASSERT_TRUE(viewer.FindNode("X"));
    // An unknown node has no known fields to write.
    EXPECT_FALSE(viewer.FindNode("X")->SetSFVec3f("size", 1, 1, 1));
    EXPECT_TRUE(viewer.FindNode("Y"));
    EXPECT_EQ(log.size(), 3u) << "Gizmo at two lines and the field nonsense";
}

// The fast pass over number lists must see what token-by-token reading sees:
// the same numbers accepted (as strtod reads them whole), the same stop, the
// same line count.
TEST(VrmlLexer, SkippingPlainDecimalsMatchesReadingTokens) {
    // Plain decimals, incomplete exponents, hex, several dots and trailing letters; the words
    // strtod reads whole count as plain decimals, except hex, which strtod also accepts.
    for (const char* word : {"1", "-2.5", "+.5", "7.", "1e5", "1E-3", "-0", "00012", "1e", "1e+",
                             ".", "-.", "1.2.3", "0x1A", "1-2", "12ab", "1e5.5", "--1"}) {
        const std::string_view w(word);
        char* end = nullptr;
        const std::string s(w);
        std::strtod(s.c_str(), &end);
        const bool whole = end == s.c_str() + s.size() && s.find_first_of("xX") == s.npos;
        EXPECT_EQ(VrmlPlainDecimal(w), whole) << word;
        // Skipped whole, or not at all.
        const std::string list = "\n" + s + " ]";
        VrmlLexer lex(list);
        lex.SkipPlainDecimals();
        const VrmlToken next = lex.Next();
        // A word that is not a plain decimal must be left untouched, so the next token begins with
        // it.
        EXPECT_EQ(next.text, whole ? "]" : w.substr(0, next.text.size())) << word;
        EXPECT_EQ(next.line, 2) << word;
    }
    const std::string text = "[ 1 2.5, -3\r\n 4e2 # note\n .5\r 6 1e 7 ] 8 0x10 9 TRUE ]";
    std::vector<std::pair<std::string, int>> read, skipped;
    VrmlLexer reading(text), skipping(text);
    for (VrmlToken t; (t = reading.Next()).kind != VrmlToken::End;) {
        // Plain decimals are dropped here so that this list matches what SkipPlainDecimals leaves
        // behind.
        if (t.kind != VrmlToken::Number || !VrmlPlainDecimal(t.text))
            read.emplace_back(t.text, t.line);
    }
    // SkipPlainDecimals runs before each Next, so runs of numbers are skipped at every point in
    // the text.
    for (VrmlToken t; skipping.SkipPlainDecimals(), (t = skipping.Next()).kind != VrmlToken::End;)
        skipped.emplace_back(t.text, t.line);
    const std::vector<std::pair<std::string, int>> expected = {{"[", 1},    {"1e", 4},   {"]", 4},
                                                               {"0x10", 4}, {"TRUE", 4}, {"]", 4}};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(skipped, expected);
}

// Skipping a prototype's body must end where reading it token by token ends,
// with the same line count: braces in strings and comments, line ends of
// every kind, lines long and short.
TEST(VrmlLexer, SkippingABlockMatchesReadingTokens) {
    const std::string longLine(40, 'x');
    const std::vector<std::string> bodies = {
        " Group {} } next",
        "\n  Script { url \"javascript: f() { return '}'; }\" }  # } {\n} next",
        "\r\n  Transform { children [ Shape {} ] }\r  Group {\n}\r\n} next",
        " " + longLine + " { " + longLine + "\n" + longLine + " }\n" + longLine + "} next",
        " \"a \\\" } \\\\\" { \"\r\nb\n\" } } next",
        " # a comment } at the end of the text",
        " Group { " + longLine + "\n",
        " \"an unclosed string }\n" + longLine,
    };
    for (const std::string& body : bodies) {
        VrmlLexer reading(body), skipping(body);
        // Depth starts at 1, as if the opening brace of the body had already been read.
        int depth = 1;
        VrmlToken t;
        while (depth > 0 && (t = reading.Next()).kind != VrmlToken::End) {
            if (t.Is("{")) ++depth;
            if (t.Is("}")) --depth;
        }
        // SkipBlock returns true only when it reaches the closing brace; the last three bodies end
        // inside a comment, a block or an unclosed string, so both readers run out of text.
        EXPECT_EQ(skipping.SkipBlock(), depth == 0) << body;
        // Both lexers must then give the same next token on the same line.
        const VrmlToken afterReading = reading.Next(), afterSkipping = skipping.Next();
        EXPECT_EQ(afterSkipping.kind, afterReading.kind) << body;
        EXPECT_EQ(afterSkipping.text, afterReading.text) << body;
        EXPECT_EQ(afterSkipping.line, afterReading.line) << body;
    }
}
