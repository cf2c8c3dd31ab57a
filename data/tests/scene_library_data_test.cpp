// The bundled object library as the scene generator reads it: every entry is
// complete, fits its fields and names files that ship with it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "scene_library.h"

namespace fs = std::filesystem;

namespace {

const fs::path kLibrary = fs::path(ZAVO_TEST_DATA_DIR) / "library";

class BundledLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(LoadSceneLibrary((kLibrary / "SceneLib.xml").string(), library_, skybox_),
                  LibraryLoadResult::Complete);
    }

    // The entries of a category up to the first free slot.
    std::vector<LibraryEntry> Listed(LibraryCategory c) const {
        std::vector<LibraryEntry> out;
        for (const LibraryEntry& e : library_.category(c)) {
            if (e.name.empty()) break;
            out.push_back(e);
        }
        return out;
    }

    SceneLibrary library_;
    std::string skybox_;
};

TEST_F(BundledLibrary, EveryEntryIsCompleteAndItsFilesShip) {
    struct Expect {
        LibraryCategory category;
        size_t count;
        bool usesFile;  // tree entries name no file the writer uses
        bool usesSize;
    };
    for (const Expect& x : {Expect{LibraryCategory::Road, 5, true, true},
                            Expect{LibraryCategory::Tree, 5, false, false},
                            Expect{LibraryCategory::Building, 5, true, true},
                            Expect{LibraryCategory::Scene, 2, true, false}}) {
        const std::vector<LibraryEntry> entries = Listed(x.category);
        EXPECT_EQ(entries.size(), x.count);
        for (const LibraryEntry& e : entries) {
            SCOPED_TRACE(e.name);
            // Shorter than the reader's fields, so nothing is cut off.
            EXPECT_LT(e.name.size(), kLibraryNameSize - 1);
            for (const std::string* text : {&e.file, &e.thumbnail, &e.tooltip})
                EXPECT_LT(text->size(), kLibraryTextSize - 1);
            // The gallery ends its list at the first picture it cannot load.
            EXPECT_TRUE(fs::is_regular_file(kLibrary / e.thumbnail)) << e.thumbnail;
            if (x.usesFile) {
                EXPECT_TRUE(fs::is_regular_file(kLibrary / e.file)) << e.file;
            }
            if (x.usesSize) {
                EXPECT_GT(e.size[0], 0.0);
                EXPECT_GT(e.size[1], 0.0);
            }
        }
    }
}

// Trees are drawn by their gallery index: 0..3 "Tree1.gif".."Tree4.gif", 4 "Bush.gif".
TEST_F(BundledLibrary, TreeEntriesFollowThePictureOrder) {
    const std::vector<LibraryEntry> trees = Listed(LibraryCategory::Tree);
    ASSERT_EQ(trees.size(), 5u);
    const char* pictures[] = {"Images/Tree1.gif", "Images/Tree2.gif", "Images/Tree3.gif",
                              "Images/Tree4.gif", "Images/Bush.gif"};
    for (size_t k = 0; k < trees.size(); ++k) EXPECT_EQ(trees[k].file, pictures[k]);
}

// The writer derives the front, back and top pictures of a background set from
// its side picture "...<four letters><digit>.jpg".
TEST_F(BundledLibrary, BackgroundSetsHaveAllTheirPictures) {
    EXPECT_EQ(skybox_, Listed(LibraryCategory::Scene).front().file);
    for (const LibraryEntry& set : Listed(LibraryCategory::Scene)) {
        SCOPED_TRACE(set.name);
        const std::string& side = set.file;
        ASSERT_GE(side.size(), 9u);
        const std::string tail = side.substr(side.size() - 9);
        ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(tail[0])) &&
                    std::isdigit(static_cast<unsigned char>(tail[4])) && tail.substr(5) == ".jpg")
            << side;
        std::string front = side;
        front[side.size() - 5] = static_cast<char>(front[side.size() - 5] + 1);
        const std::string top = side.substr(0, side.size() - 9) + "top" + tail[4] + ".jpg";
        for (const std::string& picture : {side, front, top})
            EXPECT_TRUE(fs::is_regular_file(kLibrary / picture)) << picture;
    }
}

}  // namespace
