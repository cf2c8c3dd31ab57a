// A private folder for targets that work on files, made once per process and
// removed when the process ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

inline std::string MakeTempFolder(const char* prefix) {
    static std::vector<std::string> made;
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    if (made.empty())
        atexit([] {
            std::error_code ignored;
            for (const std::string& f : made) std::filesystem::remove_all(f, ignored);
        });
    made.push_back(pattern);
    return pattern;
}
