// Checks a world and the files it pulls in (EXTERNPROTO and Inline urls,
// plain or gzip-compressed) before a renderer reads them: a world that
// includes itself, directly or through a chain, chains that are too deep,
// nesting too deep for a recursive reader, oversized tokens and textures, and
// a tree that expands beyond the budget are refused with a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The budget counts the world as the reader expands it: every Inline and
// EXTERNPROTO reads its file again, every prototype instance copies its body.
struct WorldGuardLimits {
    int maxChainDepth = 16;                    // world -> inline -> inline ...
    int maxNesting = 1000;                     // brackets and braces open at once
    uint64_t maxFiles = 10'000;                // files read
    uint64_t maxBytes = 64ull * 1024 * 1024;   // text read, unpacked
    uint64_t maxNodes = 200'000;               // nodes made (Coin: ~50 us each)
    uint64_t maxTokenBytes = 1024 * 1024;      // one string, number or name
    uint64_t maxImagePixels = 4096ull * 4096;  // one texture image
    uint64_t maxTexturePixels = 64'000'000;    // all texture images
};

struct WorldGuardResult {
    bool ok = true;
    std::string error;                  // why the world is refused
    std::vector<std::string> warnings;  // urls that resolve to nothing, ...
    std::string worldText;              // the world file's text, when ok
    std::vector<std::string> files;     // the other files read, in the order met
};

WorldGuardResult CheckWorldReferences(const std::string& path, const std::string& homeFolder,
                                      const WorldGuardLimits& limits = {});

// Replaces each EXTERNPROTO of the world text whose urls name no local file
// by an empty PROTO with the same interface, so that the rest of the world
// still shows. Returns the names replaced (text unchanged when none).
std::vector<std::string> StubUnresolvedExternProtos(std::string& text,
                                                    const std::string& worldFolder,
                                                    const std::string& homeFolder);

// Rewrites the url lists of EXTERNPROTO, Inline, ImageTexture and Background
// so that a reader that takes only the first address finds the file: a list
// whose first address names no file (or holds %XX escapes) is replaced by the
// path of the first address that does, with its "#name". Returns how many.
int PreferResolvedUrls(std::string& text, const std::string& worldFolder,
                       const std::string& homeFolder);

// Gives each but the last of the top-level prototypes defined more than once
// under the same name a name of its own, with the instances that follow it up
// to the next definition: each instance keeps the definition before it, and
// the later one holds from where it stands. Returns a warning per name.
std::vector<std::string> RenameRedefinedProtos(std::string& text);
