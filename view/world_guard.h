// Checks a world and the files it pulls in (EXTERNPROTO and Inline urls)
// before a renderer reads them: a world that includes itself, directly or
// through a chain, chains that are too deep or too long, nesting too deep for
// a recursive reader and oversized files are refused with a message.
#pragma once

#include <string>
#include <vector>

struct WorldGuardLimits {
    int maxChainDepth = 16;  // world -> inline -> inline ...
    int maxFiles = 2000;     // distinct files reached
    int maxNesting = 1000;   // brackets and braces open at once
};

struct WorldGuardResult {
    bool ok = true;
    std::string error;                  // why the world is refused
    std::vector<std::string> warnings;  // urls that resolve to nothing, ...
    std::string worldText;              // the world file's text, when ok
};

WorldGuardResult CheckWorldReferences(const std::string& path, const std::string& homeFolder,
                                      const WorldGuardLimits& limits = {});

// Replaces each EXTERNPROTO of the world text whose urls name no local file
// by an empty PROTO with the same interface, so that the rest of the world
// still shows. Returns the names replaced (text unchanged when none).
std::vector<std::string> StubUnresolvedExternProtos(std::string& text,
                                                    const std::string& worldFolder,
                                                    const std::string& homeFolder);
