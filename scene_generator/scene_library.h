// The scene object library "SceneLib.xml": road types, trees, buildings and
// background image sets, read with a pull reader into fixed category slots.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Field capacities in bytes, terminator included (texts keep at most size-1 bytes).
inline constexpr size_t kLibraryNameSize = 50;
inline constexpr size_t kLibraryTextSize = 100;

struct LibraryEntry {
    double size[2] = {0.0, 0.0};  // road: width, sampling length; building: outline half-extents
    std::string tooltip;
    std::string file;  // relative to the library folder
    std::string name;  // empty = free slot
    std::string thumbnail;
};

enum class LibraryCategory { None = 0, Road = 1, Tree = 2, Building = 3, Scene = 4 };

struct SceneLibrary {
    std::array<LibraryEntry, 10> roads;
    std::array<LibraryEntry, 10> trees;
    std::array<LibraryEntry, 50> buildings;
    std::array<LibraryEntry, 10> scenes;  // background image sets

    std::span<LibraryEntry> category(LibraryCategory c);
    std::span<const LibraryEntry> category(LibraryCategory c) const;

    // The entry at `index` of category `c`, or an empty entry when the index is
    // beyond the category's slots.
    const LibraryEntry& entry(LibraryCategory c, size_t index) const;
};

enum class LibraryLoadResult {
    NotOpened,  // file missing or unreadable: nothing changed
    Complete,   // read to the end of the document
    Stopped,    // malformed XML or a prohibited construct (DTD) ended the reading early
};

// The most of a library file that is read; a larger file is read up to here.
inline constexpr size_t kMaxLibraryFileBytes = size_t{16} << 20;

// Reads the library file into `library` without clearing it first: entries are
// matched by name (any letter case), so a reload updates entries field by field
// and adds new names in free slots. Sets `skyboxName` to the file of the first
// Scene slot, except when a node could not be examined. An object whose size is
// not two finite numbers is left out (its slot freed, the later ones moving up)
// and a warning for the user is added to `warnings`, as is one for a file
// larger than kMaxLibraryFileBytes.
LibraryLoadResult LoadSceneLibrary(const std::string& path, SceneLibrary& library,
                                   std::string& skyboxName,
                                   std::vector<std::string>* warnings = nullptr);

// The same from bytes in memory.
LibraryLoadResult LoadSceneLibraryFromMemory(const char* data, size_t size, SceneLibrary& library,
                                             std::string& skyboxName,
                                             std::vector<std::string>* warnings = nullptr);

// The library folder used when no setting names one: the current directory
// followed by "/Scene/".
std::string DefaultLibraryFolder();
