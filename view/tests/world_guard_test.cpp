/*
 * Tests the helpers that read and prepare world files: ReadWorldFile on gzip-compressed worlds,
 * ReadImageSize on picture headers, PreferResolvedUrls and RenameRedefinedProtos on world text,
 * and the limits CheckWorldReferences applies while following Inline references. Files are made in
 * a TempDir and removed with it.
 */
#include "view/world_guard.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "view/tests/temp_dir.h"
#include "view/world_files.h"

namespace {

// Compresses to the gzip format (windowBits 15 + 16) in a single deflate call; sizing the buffer
// by deflateBound lets Z_FINISH complete at once, and the result is trimmed to total_out.
std::string Gzip(const std::string& text) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

TEST(WorldFiles, CompressedFilesReadAsTheirTextAndDamagedOnesAreRefused) {
    TempDir dir;
    const std::string text = "#VRML V2.0 utf8\nGroup {}\n";
    std::string read, error;
    ASSERT_TRUE(ReadWorldFile(dir.Write("a.wrl.gz", Gzip(text)), read, error)) << error;
    EXPECT_EQ(read, text);
    // Two gzip outputs joined make a file of two members, which must read as one text.
    ASSERT_TRUE(ReadWorldFile(dir.Write("two.wrz", Gzip("ab") + Gzip("cd")), read, error));
    EXPECT_EQ(read, "abcd") << "members in a row";
    const std::string packed = Gzip(text);
    // A stream cut short at the end, one cut to 12 bytes and an 11-byte string that is not a valid
    // stream; each is written over the same bad.gz and must be refused as damaged.
    for (const std::string& bad : {packed.substr(0, packed.size() - 5), packed.substr(0, 12),
                                   std::string("\x1f\x8b\x08\x00garbage", 11)}) {
        EXPECT_FALSE(ReadWorldFile(dir.Write("bad.gz", bad), read, error));
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    }
}

TEST(WorldFiles, ImageSizesComeFromTheHeaders) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t width, height;
    };
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x01\x00", 24);
    const std::string gif = std::string("GIF89a\x40\x01\xf0\x00", 10);
    const std::string bmp =
        "BM" + std::string(16, '\0') + std::string("\x10\0\0\0\xf0\xff\xff\xff", 8);
    const std::string jpeg =
        std::string("\xff\xd8\xff\xe0\x00\x04\0\0\xff\xc0\x00\x11\x08\x02\x00\x03\x00", 17) +
        std::string(16, '\0');
    // Each header is written under a name with its format's extension, and ReadImageSize must give
    // the listed width and height.
    for (const Case& c : {Case{"p.png", png, 20000, 256}, Case{"g.gif", gif, 320, 240},
                          Case{"b.bmp", bmp, 16, 16}, Case{"j.jpg", jpeg, 768, 512}}) {
        SCOPED_TRACE(c.name);
        uint64_t w = 0, h = 0;
        ASSERT_TRUE(ReadImageSize(dir.Write(c.name, c.bytes), w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    uint64_t w = 0, h = 0;
    // Plain text and a JPEG cut off just after its start give no size.
    EXPECT_FALSE(ReadImageSize(dir.Write("x.png", "not a picture"), w, h));
    EXPECT_FALSE(
        ReadImageSize(dir.Write("cut.jpg", std::string("\xff\xd8\xff\xe0\xff\xff", 6)), w, h));
}

TEST(WorldGuard, UrlListsAreRewrittenToTheFirstFileThatExists) {
    TempDir dir;
    dir.Write("tex/green pic.png", "x");
    dir.Write("lib.wrl", "#VRML V2.0 utf8\n");
    const std::string folder = dir.Path();
    std::string text =
        "ImageTexture { url [ \"missing.png\" \"tex/green%20pic.png\" ] }\n"
        "EXTERNPROTO P [] [ \"nothere.wrl#P\" \"lib.wrl#P\" ]\n"
        "ImageTexture { url \"lib.wrl\" }\n"
        "Background { frontUrl \"none.png\" }\n";
    // Two lists are rewritten to their first existing file, with %20 turned into a space and the
    // path made absolute; a single url that works and a url with no existing file stay as they
    // were.
    EXPECT_EQ(PreferResolvedUrls(text, folder, ""), 2);
    EXPECT_NE(text.find("url \"" + folder + "/tex/green pic.png\" }"), std::string::npos) << text;
    EXPECT_NE(text.find("[] \"" + folder + "/lib.wrl#P\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("url \"lib.wrl\""), std::string::npos) << "a first url that works stays";
    EXPECT_NE(text.find("\"none.png\""), std::string::npos) << "nothing to prefer";
}

TEST(WorldGuard, RedefinedPrototypesKeepTheirOwnInstances) {
    std::string text =
        "PROTO A [] { Group {} }\nA {}\nGroup { children A {} }\n"
        "PROTO A [] { Transform {} }\nA {}\nPROTO B [] { A {} }\n";
    const std::vector<std::string> warnings = RenameRedefinedProtos(text);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("line 4"), std::string::npos) << warnings[0];
    EXPECT_EQ(text,
              "PROTO A_zavo1 [] { Group {} }\nA_zavo1 {}\nGroup { children A_zavo1 {} }\n"
              "PROTO A [] { Transform {} }\nA {}\nPROTO B [] { A {} }\n");
}

TEST(WorldGuard, BudgetsCountTheTreeAsTheReaderExpandsIt) {
    TempDir dir;
    dir.Write("leaf.wrl", "#VRML V2.0 utf8\nShape { geometry Box {} }\n");
    std::string tens = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 10; ++i) tens += "Inline { url \"leaf.wrl\" }\n";
    dir.Write("tens.wrl", tens);
    std::string hundreds = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 10; ++i) hundreds += "Inline { url \"tens.wrl\" }\n";
    const std::string top = dir.Write("top.wrl", hundreds);
    WorldGuardLimits limits;
    EXPECT_TRUE(CheckWorldReferences(top, "", limits).ok);
    // Each Inline is read as it is expanded: the top file, 10 tens and 100 leaf reads make 111
    // files.
    limits.maxFiles = 100;  // 1 + 10 + 100 files read
    WorldGuardResult r = CheckWorldReferences(top, "", limits);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("more than 100 files"), std::string::npos) << r.error;
    // Assigning {} restores the default limits between cases.
    limits = {};
    // Each leaf holds 2 nodes, Shape and Box: 100 × 2 + 110 Inlines = 310.
    limits.maxNodes = 250;  // 100 leaves of 2 nodes, 110 Inlines
    r = CheckWorldReferences(top, "", limits);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("more than 250 nodes"), std::string::npos) << r.error;
    limits = {};
    // top, tens and leaf are three levels, one more than allowed; a failed check returns no world
    // text.
    limits.maxChainDepth = 2;
    r = CheckWorldReferences(top, "", limits);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("levels deep"), std::string::npos) << r.error;
    EXPECT_TRUE(r.worldText.empty());
}
