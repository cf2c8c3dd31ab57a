// A private folder for targets that work on files, made once per process.
#pragma once

#include <stdlib.h>

#include <string>

inline std::string MakeTempFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
}
