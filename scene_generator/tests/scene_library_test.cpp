/*
 * Tests the XML scene library loader, which fills fixed arrays of LibraryEntry for roads, trees,
 * buildings and scenes from Object elements. It then reports Complete, Stopped or NotOpened. The
 * loader is run into a Loaded bundle that keeps the library and skybox across calls. This lets a
 * second load show merging by case-insensitive name, with entries already present kept when the
 * new file leaves them out. Other tests cover truncation of long texts, capacity, malformed input,
 * refusal of DTD and entity loading, rejection of non-finite sizes, and the file size limit.
 */
#include <gtest/gtest.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>

#include <span>
#include <vector>

#include "scene_library.h"
#include "temp_dir.h"

namespace {

// skybox starts as "unchanged", so a test can tell whether a load wrote it. result starts as
// NotOpened until Load runs.
struct Loaded {
    SceneLibrary library;
    std::string skybox = "unchanged";
    LibraryLoadResult result = LibraryLoadResult::NotOpened;
};

LibraryLoadResult Load(Loaded& into, const std::string& xml) {
    into.result = LoadSceneLibraryFromMemory(xml.data(), xml.size(), into.library, into.skybox);
    return into.result;
}

// Covers upper- and lower-case names, a one-number size, an Object with no Type, an empty Tree, an
// unknown Boat type, and a comment plus a processing instruction that must be skipped.
const char* kLibrary = R"(<?xml version="1.0" encoding="UTF-8"?>
<SceneLib>
  <Object Type="Road" Name="Asphalt">
    <description>Two lanes</description>
    <tooltip>Asphalt road</tooltip>
    <file>Images/asphalt.jpg</file>
    <thumbnail>Images/asphalt_t.png</thumbnail>
    <size>7.5,2</size>
  </Object>
  <object type="road" name="Gravel">
    <FILE>Images/gravel.jpg</FILE>
    <size>7.5</size>
  </object>
  <Object Type="Scene" Name="Sky">
    <file>Images/sky_side0.jpg</file>
  </Object>
  <Object Name="Clouds"><file>Images/clouds0.jpg</file></Object>
  <Object Type="Tree" Name="Lonely"/>
  <Object Type="Tree" Name="Oak"><file>x</file></Object>
  <!-- a comment --><?pi data?>
  <Object Type="Boat" Name="Ferry"><file>ferry.wrl</file></Object>
</SceneLib>
)";

}  // namespace

TEST(SceneLibrary, FillsCategoriesByTheDocumentsRules) {
    Loaded l;
    ASSERT_EQ(Load(l, kLibrary), LibraryLoadResult::Complete);
    const LibraryEntry& asphalt = l.library.roads[0];
    EXPECT_EQ(asphalt.name, "Asphalt");
    EXPECT_EQ(asphalt.tooltip, "Asphalt road");
    EXPECT_EQ(asphalt.file, "Images/asphalt.jpg");
    EXPECT_EQ(asphalt.thumbnail, "Images/asphalt_t.png");
    EXPECT_EQ(asphalt.size[0], 7.5);
    EXPECT_EQ(asphalt.size[1], 2.0);
    // Names and values in any letter case; a size without two numbers is ignored.
    EXPECT_EQ(l.library.roads[1].name, "Gravel");
    EXPECT_EQ(l.library.roads[1].file, "Images/gravel.jpg");
    // Gravel's size holds one number, so both components stay 0.
    EXPECT_EQ(l.library.roads[1].size[0], 0.0);
    // An object without Type goes into the category of the one before it.
    EXPECT_EQ(l.library.scenes[1].name, "Clouds");
    // An object without any text claims no slot.
    EXPECT_EQ(l.library.trees[0].name, "Oak");
    EXPECT_TRUE(l.library.trees[1].name.empty());
    // Unknown types are dropped.
    for (const auto& b : l.library.buildings) EXPECT_TRUE(b.name.empty());
    // The skybox is taken from the file of the first Scene entry, Sky.
    EXPECT_EQ(l.skybox, "Images/sky_side0.jpg");
}

// The second load reuses the same library. Entries match by name regardless of case: both
// "ASPHALT" and "asphalt" update slot 0, each overriding only the fields it carries. Cobbles takes
// the next free slot.
TEST(SceneLibrary, RefreshMergesByNameAndKeepsRemovedEntries) {
    Loaded l;
    ASSERT_EQ(Load(l, kLibrary), LibraryLoadResult::Complete);
    const char* second = R"(<SceneLib>
      <Object Type="Road" Name="ASPHALT"><file>Images/new.jpg</file></Object>
      <Object Type="Road" Name="Cobbles"><size> 5,  3 </size></Object>
      <Object Type="Road" Name="asphalt"><tooltip>again</tooltip></Object>
    </SceneLib>)";
    ASSERT_EQ(Load(l, second), LibraryLoadResult::Complete);
    // The stored name keeps the spelling of the first load, not "ASPHALT".
    EXPECT_EQ(l.library.roads[0].name, "Asphalt");
    EXPECT_EQ(l.library.roads[0].file, "Images/new.jpg");
    EXPECT_EQ(l.library.roads[0].tooltip, "again");
    EXPECT_EQ(l.library.roads[0].thumbnail, "Images/asphalt_t.png");
    EXPECT_EQ(l.library.roads[1].name, "Gravel");  // gone from the file, still offered
    EXPECT_EQ(l.library.roads[2].name, "Cobbles");
    // Spaces around the numbers in " 5,  3 " still parse.
    EXPECT_EQ(l.library.roads[2].size[1], 3.0);
    // The second file has no Scene object: the first Scene slot is still there.
    EXPECT_EQ(l.skybox, "Images/sky_side0.jpg");
}

// Twelve Scene objects are more than the category stores; the extra ones are dropped, and the load
// still reports Complete.
TEST(SceneLibrary, FullCategoryDropsFurtherObjects) {
    std::string xml = "<L>";
    for (int k = 0; k < 12; ++k)
        xml += "<Object Type='Scene' Name='S" + std::to_string(k) + "'><file>f" +
               std::to_string(k) + "</file></Object>";
    xml += "</L>";
    Loaded l;
    ASSERT_EQ(Load(l, xml), LibraryLoadResult::Complete);
    EXPECT_EQ(l.library.scenes[9].name, "S9");
    EXPECT_EQ(l.library.scenes[0].file, "f0");
}

// Cuts are counted in bytes: 49 for the name and 99 for the tooltip. The file of two-byte
// characters stops at 98, because 99 would split a character. The second object's name truncates
// to the same 49 bytes, so it merges into slot 0 instead of taking slot 1.
TEST(SceneLibrary, LongTextsAreCutOnCharacterBoundaries) {
    const std::string longName(60, 'n');
    std::string longFile;
    while (longFile.size() < 120) longFile += "\xC3\xA9";  // é, two bytes each
    const std::string xml = "<L><Object Type='Building' Name='" + longName + "'><file>" + longFile +
                            "</file><tooltip>" + std::string(300, 't') +
                            "</tooltip></Object>"
                            "<Object Type='Building' Name='" +
                            longName + "'><thumbnail>th</thumbnail></Object></L>";
    Loaded l;
    ASSERT_EQ(Load(l, xml), LibraryLoadResult::Complete);
    const LibraryEntry& e = l.library.buildings[0];
    EXPECT_EQ(e.name, std::string(49, 'n'));
    EXPECT_EQ(e.file, longFile.substr(0, 98));  // 99 bytes would split a character
    EXPECT_EQ(e.tooltip, std::string(99, 't'));
    // The same long name finds its slot again.
    EXPECT_EQ(e.thumbnail, "th");
    EXPECT_TRUE(l.library.buildings[1].name.empty());
}

// A parse error yields Stopped, but entries read before the error stay, and the skybox is still
// set from scene slot 0.
TEST(SceneLibrary, MalformedXmlKeepsWhatWasReadAndStillSetsTheSkybox) {
    Loaded l;
    EXPECT_EQ(Load(l,
                   "<L><Object Type='Scene' Name='A'><file>sky0.jpg</file></Object>"
                   "<Object Type='Road' Name='R'><file>r.jpg</file></Oops></L>"),
              LibraryLoadResult::Stopped);
    EXPECT_EQ(l.library.scenes[0].file, "sky0.jpg");
    EXPECT_EQ(l.library.roads[0].file, "r.jpg");
    EXPECT_EQ(l.skybox, "sky0.jpg");

    // Empty input, plain text, a lone '<', a binary prefix and mismatched tags must not report
    // Complete.
    for (const char* junk : {"", "not xml at all", "<", "\xff\xfe<\x00", "<a><b></a>"}) {
        Loaded j;
        EXPECT_NE(Load(j, junk), LibraryLoadResult::Complete) << junk;
    }
}

namespace {
// Counts calls to the process-wide libxml2 external entity loader while the test has it installed.
int g_externalLoads = 0;
xmlParserInputPtr CountingLoader(const char* url, const char*, xmlParserCtxtPtr ctxt) {
    ++g_externalLoads;
    // Delegates to libxml2's file loader, so a call would still load the file; the count records
    // that it happened.
    return xmlNewInputFromFile(ctxt, url);
}
}  // namespace

// Four documents try an internal SYSTEM entity, an external DTD, a parameter entity, and an entity
// nested to 10 * 10 * 10 = 1000 copies. Each must stop without storing the road or reading any
// external file.
TEST(SceneLibrary, DocumentTypeDefinitionsAndExternalEntitiesAreNotLoaded) {
    TempDir dir;
    const std::string secret = dir / "secret.txt";
    WriteFile(secret, "SECRET");
    WriteFile(dir / "ext.dtd", "<!ENTITY leak SYSTEM 'file://" + secret + "'>");

    // The loader is global libxml2 state, so the previous one is saved and put back after the
    // loop. Failing EXPECTs do not return early, so the restore always runs.
    xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(CountingLoader);
    g_externalLoads = 0;

    const std::string documents[] = {
        "<!DOCTYPE L [<!ENTITY leak SYSTEM 'file://" + secret +
            "'>]><L><Object Type='Road' Name='R'><file>&leak;</file></Object></L>",
        "<!DOCTYPE L SYSTEM 'file://" + dir / "ext.dtd" +
            "'><L><Object Type='Road' Name='R'><file>&leak;</file></Object></L>",
        "<!DOCTYPE L [<!ENTITY % p SYSTEM 'file://" + dir / "ext.dtd" +
            "'> %p;]><L><Object Type='Road' Name='R'><file>&leak;</file></Object></L>",
        "<!DOCTYPE L [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
        "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]>"
        "<L><Object Type='Road' Name='R'><file>&c;</file></Object></L>",
    };
    for (const std::string& xml : documents) {
        Loaded l;
        // Even on Stopped the skybox follows scene slot 0, so it must become "before" rather than
        // anything read from the document.
        l.library.scenes[0].file = "before";
        EXPECT_EQ(Load(l, xml), LibraryLoadResult::Stopped);
        EXPECT_TRUE(l.library.roads[0].name.empty()) << xml;
        EXPECT_EQ(l.skybox, "before");
    }
    EXPECT_EQ(g_externalLoads, 0);
    xmlSetExternalEntityLoader(previous);
}

// The path entry point returns NotOpened for a missing file. The shipped library under
// ZAVO_TEST_DATA_DIR is checked only when it exists.
TEST(SceneLibrary, FileEntryPointReadsFromDisk) {
    TempDir dir;
    WriteFile(dir / "SceneLib.xml", kLibrary);
    Loaded l;
    EXPECT_EQ(LoadSceneLibrary(dir / "SceneLib.xml", l.library, l.skybox),
              LibraryLoadResult::Complete);
    EXPECT_EQ(l.library.roads[0].name, "Asphalt");
    EXPECT_EQ(LoadSceneLibrary(dir / "missing.xml", l.library, l.skybox),
              LibraryLoadResult::NotOpened);

    const std::filesystem::path shipped =
        std::filesystem::path(ZAVO_TEST_DATA_DIR) / "library/SceneLib.xml";
    if (std::filesystem::exists(shipped)) {
        Loaded s;
        EXPECT_EQ(LoadSceneLibrary(shipped.string(), s.library, s.skybox),
                  LibraryLoadResult::Complete);
        EXPECT_FALSE(s.library.roads[0].name.empty());
        EXPECT_GT(s.library.roads[0].size[0], 0.0);
        EXPECT_GE(s.skybox.size(), 9u);
    }
}

// In every category, sizes that are NaN, infinite or 1e39 keep the entry out and produce one
// warning quoting the name and the size text. The later "bad" object matches that name regardless
// of case, so it is not stored either and raises no second warning.
TEST(SceneLibrary, EntryWithANonFiniteSizeIsLeftOutWithAWarning) {
    const struct {
        const char* type;
        std::span<LibraryEntry> (*slots)(SceneLibrary&);
    } categories[] = {
        {"Road", [](SceneLibrary& l) { return std::span<LibraryEntry>(l.roads); }},
        {"Tree", [](SceneLibrary& l) { return std::span<LibraryEntry>(l.trees); }},
        {"Building", [](SceneLibrary& l) { return std::span<LibraryEntry>(l.buildings); }},
        {"Scene", [](SceneLibrary& l) { return std::span<LibraryEntry>(l.scenes); }},
    };
    for (const auto& category : categories) {
        for (const char* size : {"nan,3", "inf,inf", "3,-inf", "1e39,2", "NAN,NAN"}) {
            SCOPED_TRACE(std::string(category.type) + " " + size);
            const std::string type = category.type;
            // The bad entry sits between two good ones; its texts come before and after the size.
            const std::string xml = "<L><Object Type='" + type +
                                    "' Name='First'><file>f</file><size>1,2</size></Object>"
                                    "<Object Type='" +
                                    type + "' Name='Bad'><file>b</file><size>" + size +
                                    "</size><thumbnail>t</thumbnail></Object>"
                                    "<Object Type='" +
                                    type +
                                    "' Name='bad'><file>b2</file></Object>"
                                    "<Object Type='" +
                                    type +
                                    "' Name='Last'><file>l</file><size>3,4</size></Object></L>";
            Loaded l;
            std::vector<std::string> warnings;
            EXPECT_EQ(
                LoadSceneLibraryFromMemory(xml.data(), xml.size(), l.library, l.skybox, &warnings),
                LibraryLoadResult::Complete);
            const std::span<LibraryEntry> slots = category.slots(l.library);
            EXPECT_EQ(slots[0].name, "First");
            // With Bad left out, Last takes slot 1 and slot 2 stays empty.
            EXPECT_EQ(slots[1].name, "Last");  // moved up into the freed slot
            EXPECT_EQ(slots[1].size[1], 4.0);
            EXPECT_TRUE(slots[2].name.empty());
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("\"Bad\""), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find(size), std::string::npos) << warnings[0];
            // For Scene, the skybox comes from First, now in slot 0.
            if (type == "Scene") {
                EXPECT_EQ(l.skybox, "f");
            }
        }
    }
    // A refresh that spoils the size of a known entry drops it too.
    Loaded l;
    const std::string good = "<L><Object Type='Road' Name='A'><size>7,2</size></Object></L>";
    const std::string bad = "<L><Object Type='Road' Name='A'><size>inf,2</size></Object></L>";
    Load(l, good);
    ASSERT_EQ(l.library.roads[0].name, "A");
    Load(l, bad);
    EXPECT_TRUE(l.library.roads[0].name.empty());
}

// The comment of kMaxLibraryFileBytes 'x' characters cannot close within the limit. Reading
// therefore stops at the limit with a single warning, while the road parsed before it is kept.
TEST(SceneLibrary, ReadsAtMostTheSizeLimitOfAFile) {
    TempDir dir;
    // A library followed by a comment that never ends within the limit.
    std::string text = "<L><Object Type='Road' Name='A'><file>a.jpg</file></Object><!--";
    text.append(kMaxLibraryFileBytes, 'x');
    text += "--></L>";
    WriteFile(dir / "SceneLib.xml", text);
    Loaded l;
    std::vector<std::string> warnings;
    EXPECT_EQ(LoadSceneLibrary(dir / "SceneLib.xml", l.library, l.skybox, &warnings),
              LibraryLoadResult::Stopped);
    EXPECT_EQ(l.library.roads[0].file, "a.jpg");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("larger than 16 MiB"), std::string::npos) << warnings[0];

    // An endless file ends at the limit too.
    if (std::filesystem::exists("/dev/zero")) {
        Loaded z;
        warnings.clear();
        EXPECT_EQ(LoadSceneLibrary("/dev/zero", z.library, z.skybox, &warnings),
                  LibraryLoadResult::Stopped);
        EXPECT_EQ(warnings.size(), 1u);
    }
}
