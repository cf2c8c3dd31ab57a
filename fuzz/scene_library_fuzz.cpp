// Object library reader on arbitrary bytes, twice into the same library (a refresh).
#include <cstdint>
#include <cstdlib>

#include "scene_library.h"

// Logger here (and wherever else it is not a line to comment) skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SceneLibrary library;
    std::string skybox;
    const char* text = reinterpret_cast<const char*>(data);
    // The second load goes into the library and skybox string already filled by the first, as a
    // refresh does; the checks below then run on whatever both loads left.
    LoadSceneLibraryFromMemory(text, size, library, skybox);
    LoadSceneLibraryFromMemory(text, size, library, skybox);
    // An entry in any of the four categories traps if its name is not shorter than
    // kLibraryNameSize, or its file, tooltip or thumbnail is not shorter than kLibraryTextSize.
    for (auto c : {LibraryCategory::Road, LibraryCategory::Tree, LibraryCategory::Building,
                   LibraryCategory::Scene})
        for (const LibraryEntry& e : library.category(c))
            if (e.name.size() >= kLibraryNameSize || e.file.size() >= kLibraryTextSize ||
                e.tooltip.size() >= kLibraryTextSize || e.thumbnail.size() >= kLibraryTextSize)
                std::abort();
    return 0;
}
