/*
 * Loads the scene object library XML into the fixed category arrays of a SceneLibrary. File bytes,
 * capped at kMaxLibraryFileBytes, or bytes already in memory go to a libxml2 text reader in
 * 16-byte pieces. ReadNodes walks the nodes: ExamineAttribute notes the current object's category
 * and name in a ReaderState, and StoreText writes each element text into the slot with that name
 * or into the first free slot. Objects whose size parses to a non-finite number are recorded in
 * the state and removed by DropRejected when reading ends, and skyboxName is then taken from the
 * first Scene slot. The library is never cleared, so entries from earlier loads stay and are
 * updated by name.
 */
#include "scene_library.h"

#include <libxml/xmlreader.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "vrml_text.h"

namespace {

// Returned by entry() for an index past a category's slots; its static lifetime keeps the returned
// reference valid.
const LibraryEntry kEmptyEntry{};

// Only ASCII letters are folded, so the bytes of multibyte UTF-8 characters must match exactly and
// the result does not depend on the locale.
char LowerAscii(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// Strings of different byte lengths never match, so the loop only runs over equal lengths.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (LowerAscii(a[k]) != LowerAscii(b[k])) return false;
    return true;
}

// The first bytes of a UTF-8 text, at most `capacity` - 1 of them, never
// cutting a character in two.
std::string Truncated(std::string_view text, size_t capacity) {
    // With capacity 50 at most 49 bytes are kept, matching the terminator-included capacities in
    // the header.
    size_t keep = capacity - 1;
    if (text.size() <= keep) return std::string(text);
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    return std::string(text.substr(0, keep));
}

// xmlChar is unsigned char; the string_view is built from a null-terminated pointer, so callers
// check for null before calling.
std::string_view View(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

// Only used to name the category in warning texts; None gives an empty name.
const char* CategoryName(LibraryCategory c) {
    switch (c) {
        case LibraryCategory::Road:
            return "Road";
        case LibraryCategory::Tree:
            return "Tree";
        case LibraryCategory::Building:
            return "Building";
        case LibraryCategory::Scene:
            return "Scene";
        case LibraryCategory::None:
            break;
    }
    return "";
}

// Context carried from node to node while reading: which element the next text belongs to and
// which object is being filled.
struct ReaderState {
    std::string element;      // current element name
    std::string pendingName;  // name of the object being read
    // Set by a Type attribute and kept until the next one; a new Object element does not reset it.
    LibraryCategory category = LibraryCategory::None;
    // Objects left out for a size that is not a finite number.
    std::vector<std::pair<LibraryCategory, std::string>> rejected;
    // Null when the caller collects no warnings.
    std::vector<std::string>* warnings = nullptr;

    bool IsRejected(LibraryCategory c, std::string_view name) const;
};

// Linear scan; names compare without letter case, as slots are matched in StoreText.
bool ReaderState::IsRejected(LibraryCategory c, std::string_view name) const {
    for (const auto& [category, rejectedName] : rejected)
        if (category == c && EqualNoCase(rejectedName, name)) return true;
    return false;
}

// Removes the rejected objects' slots; the later entries of a category move up,
// so the list still runs up to its first free slot.
void DropRejected(const ReaderState& state, SceneLibrary& library) {
    // Each rejected object is removed from the first slot with its name; a category never holds
    // one name twice because StoreText reuses a matching slot.
    for (const auto& [category, name] : state.rejected) {
        std::span<LibraryEntry> slots = library.category(category);
        for (size_t k = 0; k < slots.size(); ++k) {
            // Slots are filled from the front, so the first empty name ends the used part of the
            // category.
            if (slots[k].name.empty()) break;
            if (!EqualNoCase(slots[k].name, name)) continue;
            // Example: [A, Broken, C, free, ...] becomes [A, C, free, ...]; the last slot then
            // gets a fresh empty entry, since the move left a moved-from copy there.
            std::move(slots.begin() + static_cast<std::ptrdiff_t>(k) + 1, slots.end(),
                      slots.begin() + static_cast<std::ptrdiff_t>(k));
            slots.back() = LibraryEntry{};
            break;
        }
    }
}

// Called for the attributes of every element, not only Object; other attribute names are ignored.
void ExamineAttribute(ReaderState& state, std::string_view name, std::string_view value) {
    if (EqualNoCase(name, "Type")) {
        if (EqualNoCase(value, "Road"))
            state.category = LibraryCategory::Road;
        else if (EqualNoCase(value, "Tree"))
            state.category = LibraryCategory::Tree;
        else if (EqualNoCase(value, "Building"))
            state.category = LibraryCategory::Building;
        else if (EqualNoCase(value, "Scene"))
            state.category = LibraryCategory::Scene;
        else
            state.category = LibraryCategory::None;
    } else if (EqualNoCase(name, "Name")) {
        // Kept to the entry's name capacity, so the stored name matches it again.
        state.pendingName = Truncated(value, kLibraryNameSize);
    }
}

// Each text node is stored into an entry of the current object's category, so the object's first
// text, whatever its element, claims the slot.
void StoreText(ReaderState& state, SceneLibrary& library, std::string_view raw) {
    if (state.category == LibraryCategory::None) return;
    // After a rejection, the object's later texts are ignored, so they cannot fill a slot that
    // DropRejected is about to remove.
    if (state.IsRejected(state.category, state.pendingName)) return;
    const std::string text = Truncated(raw, kLibraryTextSize);
    LibraryEntry* target = nullptr;
    // The slot with the same name comes first, so reloading a library updates fields in place;
    // otherwise the first free slot takes the new name.
    for (LibraryEntry& slot : library.category(state.category)) {
        if (EqualNoCase(slot.name, state.pendingName)) {
            target = &slot;
            break;
        }
        if (slot.name.empty()) {
            slot.name = state.pendingName;
            target = &slot;
            break;
        }
    }
    // Every slot of the category is taken by other names: the text is dropped, e.g. an eleventh
    // road.
    if (!target) return;
    const std::string& element = state.element;
    // The element is the most recent start tag; text of unknown elements finds a slot but sets no
    // field.
    if (EqualNoCase(element, "tooltip")) {
        target->tooltip = text;
    } else if (EqualNoCase(element, "file")) {
        target->file = text;
    } else if (EqualNoCase(element, "thumbnail")) {
        target->thumbnail = text;
    } else if (EqualNoCase(element, "size")) {
        // If sscanf reads fewer than two numbers, a and b are not used and the entry keeps its
        // previous size.
        float a = 0.0f, b = 0.0f;
        CNumericLocale c;
        // The text "7,2" gives 7 and 2; "nan,3" parses, since %f accepts nan and inf, and is then
        // rejected below.
        if (std::sscanf(text.c_str(), "%f,%f", &a, &b) == 2) {
            if (!std::isfinite(a) || !std::isfinite(b)) {
                // Such a size cannot be drawn or written: the object is left out.
                state.rejected.emplace_back(state.category, state.pendingName);
                if (state.warnings)
                    state.warnings->push_back(
                        std::string(CategoryName(state.category)) + " object \"" +
                        state.pendingName + "\" has the size \"" + text +
                        "\", which is not two finite numbers; it was left out");
                return;
            }
            // The parsed floats widen into the double size fields.
            target->size[0] = a;
            target->size[1] = b;
        }
    }
}

// Swallows the reader's error reports; failures still show up as a -1 from xmlTextReaderRead.
void SilentErrors(void*, xmlErrorPtr) {}

// Returns Complete only when the reader reaches the end of the document; every other way out
// returns Stopped.
LibraryLoadResult ReadNodes(xmlTextReaderPtr reader, SceneLibrary& library, std::string& skyboxName,
                            ReaderState& state) {
    // Runs on end of document, read error and a DTD; the other early returns skip it, so
    // skyboxName stays as it was, and ReadLibrary still drops rejected objects.
    auto reachedEnd = [&](LibraryLoadResult result) {
        DropRejected(state, library);
        // Empty when the library has no Scene object.
        skyboxName = library.scenes[0].file;
        return result;
    };
    for (;;) {
        // The reader gives 1 for a node, 0 at the end and -1 on an error.
        const int step = xmlTextReaderRead(reader);
        if (step == 0) return reachedEnd(LibraryLoadResult::Complete);
        if (step != 1) return reachedEnd(LibraryLoadResult::Stopped);
        switch (xmlTextReaderNodeType(reader)) {
            case XML_READER_TYPE_DOCUMENT_TYPE:
                // Document type definitions are not accepted.
                return reachedEnd(LibraryLoadResult::Stopped);
            case XML_READER_TYPE_ELEMENT: {
                const xmlChar* name = xmlTextReaderConstLocalName(reader);
                if (!name) return LibraryLoadResult::Stopped;
                // The element name is cut to the text capacity before it is compared in StoreText.
                state.element = Truncated(View(name), kLibraryTextSize);
                // Cleared at each Object so an object without a Name attribute does not take the
                // previous object's name.
                if (EqualNoCase(state.element, "Object")) state.pendingName.clear();
                // Returns 1 while there is an attribute, 0 when there are none left and -1 on
                // error; the loop ends on either of the last two.
                int more = xmlTextReaderMoveToFirstAttribute(reader);
                while (more == 1) {
                    // Only attributes written in the document are examined; defaults from a DTD
                    // are skipped, and so is an error result.
                    if (xmlTextReaderIsDefault(reader) == 0) {
                        const xmlChar* attribute = xmlTextReaderConstLocalName(reader);
                        const xmlChar* value = xmlTextReaderConstValue(reader);
                        if (!attribute || !value) return LibraryLoadResult::Stopped;
                        ExamineAttribute(state, View(attribute), View(value));
                    }
                    more = xmlTextReaderMoveToNextAttribute(reader);
                }
                if (more < 0) return LibraryLoadResult::Stopped;
                // Puts the reader back on the element, so the next read continues after the
                // element rather than from an attribute.
                xmlTextReaderMoveToElement(reader);
                break;
            }
            case XML_READER_TYPE_TEXT: {
                const xmlChar* value = xmlTextReaderConstValue(reader);
                if (!value) return LibraryLoadResult::Stopped;
                StoreText(state, library, View(value));
                break;
            }
            // The node-type call returns -1 on error.
            case -1:
                return LibraryLoadResult::Stopped;
            default:
                break;  // end tags, comments, CDATA, instructions, white space
        }
    }
}

// Holds the per-load state, so rejected names and the pending object never carry over from an
// earlier load.
LibraryLoadResult ReadLibrary(xmlTextReaderPtr reader, SceneLibrary& library,
                              std::string& skyboxName, std::vector<std::string>* warnings) {
    ReaderState state;
    state.warnings = warnings;
    const LibraryLoadResult result = ReadNodes(reader, library, skyboxName, state);
    DropRejected(state, library);  // again after an early stop; a no-op otherwise
    return result;
}

}  // namespace

// None maps to an empty span, so loops over it do nothing and lookups find no slot.
std::span<LibraryEntry> SceneLibrary::category(LibraryCategory c) {
    switch (c) {
        case LibraryCategory::Road:
            return roads;
        case LibraryCategory::Tree:
            return trees;
        case LibraryCategory::Building:
            return buildings;
        case LibraryCategory::Scene:
            return scenes;
        case LibraryCategory::None:
            break;
    }
    return {};
}

std::span<const LibraryEntry> SceneLibrary::category(LibraryCategory c) const {
    // The non-const overload only builds spans and changes nothing, so calling it through
    // const_cast does not modify a const object.
    return const_cast<SceneLibrary*>(this)->category(c);
}

const LibraryEntry& SceneLibrary::entry(LibraryCategory c, size_t index) const {
    std::span<const LibraryEntry> slots = category(c);
    // Example: index 10 of roads, which has 10 slots, returns the shared empty entry.
    return index < slots.size() ? slots[index] : kEmptyEntry;
}

namespace {

// Feeds the reader a few bytes at a time, so that it delivers the nodes before
// a syntax error instead of failing on the whole block that holds the error.
struct SmallPieces {
    const char* data;
    size_t size;
    // Bytes already handed to the reader; never exceeds size.
    size_t offset = 0;
};

// libxml2 input callback: copies at most 16 bytes per call and returns 0 once all bytes are given.
// Example: 40 bytes are delivered as 16, 16, 8, then 0.
int ReadPiece(void* context, char* buffer, int length) {
    auto* in = static_cast<SmallPieces*>(context);
    // A negative length is treated as 0, so the size_t conversion cannot wrap.
    const size_t n =
        std::min({static_cast<size_t>(std::max(length, 0)), size_t{16}, in->size - in->offset});
    std::memcpy(buffer, in->data + in->offset, n);
    in->offset += n;
    return static_cast<int>(n);
}

// The bytes belong to the caller, so closing releases nothing; returning 0 reports success.
int ClosePieces(void*) {
    return 0;
}

}  // namespace

// The data must stay valid for the call only; the reader is freed before returning.
LibraryLoadResult LoadSceneLibraryFromMemory(const char* data, size_t size, SceneLibrary& library,
                                             std::string& skyboxName,
                                             std::vector<std::string>* warnings) {
    SmallPieces input{data, size};
    // No network, no DTD loading, no entity substitution.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlTextReaderPtr reader =
        xmlReaderForIO(ReadPiece, ClosePieces, &input, nullptr, nullptr, options);
    // Returning before any read leaves the library and skyboxName untouched.
    if (!reader) return LibraryLoadResult::NotOpened;
    // Set before the first read, so no parse error of this document is printed.
    xmlTextReaderSetStructuredErrorHandler(reader, SilentErrors, nullptr);
    const LibraryLoadResult result = ReadLibrary(reader, library, skyboxName, warnings);
    xmlFreeTextReader(reader);
    return result;
}

LibraryLoadResult LoadSceneLibrary(const std::string& path, SceneLibrary& library,
                                   std::string& skyboxName, std::vector<std::string>* warnings) {
    // Opened in binary mode so the bytes reach the parser unchanged.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return LibraryLoadResult::NotOpened;
    // One byte beyond the limit tells a file that is too large.
    std::vector<char> bytes;
    char chunk[65536];
    size_t n;
    // Each read asks for at most limit + 1 - size bytes: once size equals the limit (16 MiB, 256
    // full chunks) the next request is 1 byte, and if it arrives the loop ends with size limit +
    // 1.
    while (bytes.size() <= kMaxLibraryFileBytes &&
           (n = std::fread(chunk, 1,
                           std::min(sizeof chunk, kMaxLibraryFileBytes + 1 - bytes.size()), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A read error counts as not opened even though the file existed; the library is not changed.
    if (failed) return LibraryLoadResult::NotOpened;
    if (bytes.size() > kMaxLibraryFileBytes) {
        // The extra byte is dropped before parsing; the warning gives the limit in MiB, 16 with
        // the limit shifted right by 20.
        bytes.resize(kMaxLibraryFileBytes);
        if (warnings)
            warnings->push_back("the file is larger than " +
                                std::to_string(kMaxLibraryFileBytes >> 20) +
                                " MiB; only its beginning was read");
    }
    return LoadSceneLibraryFromMemory(bytes.data(), bytes.size(), library, skyboxName, warnings);
}

// If the working directory's path does not fit the buffer, or getcwd fails otherwise, the relative
// folder "Scene/" is returned.
std::string DefaultLibraryFolder() {
    std::vector<char> buffer(4096);
    if (!getcwd(buffer.data(), buffer.size())) return "Scene/";
    return std::string(buffer.data()) + "/Scene/";
}
