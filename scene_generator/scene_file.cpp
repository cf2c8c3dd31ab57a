/*
 * Converts a scene document to and from its little-endian file image, and loads or saves that
 * image while reporting through the hooks. ByteWriter and ByteReader expose the same call
 * operators for doubles and 32-bit integers, so a single Fields template per record fixes the
 * field order for both directions. SerializeScene writes the grid count, terrain size and N x N
 * heights, then count-prefixed roads, trees and buildings. ParseSceneBytes reads them back in that
 * order, checking each count and the remaining length before any records are read. LoadSceneFile
 * parses into a fresh heap document and moves it into the caller's document only after full
 * success.
 */
#include "scene_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

class ByteWriter {
  public:
    // Holds a reference, so the vector must outlive the writer; every value is appended with its
    // least significant byte first.
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
    void U32(uint32_t v) {
        // Shifting by 8k and truncating to uint8_t gives byte k, so 0x01020304 is written as 04 03
        // 02 01.
        for (int k = 0; k < 4; ++k) out_.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double v) {
        // bit_cast keeps the exact IEEE bits, so NaN payloads and -0.0 round-trip unchanged.
        uint64_t bits = std::bit_cast<uint64_t>(v);
        for (int k = 0; k < 8; ++k) out_.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    }
    // Always returns true, so the && chain in Fields writes every field.
    bool operator()(double& v) {
        F64(v);
        return true;
    }
    bool operator()(uint32_t& v) {
        U32(v);
        return true;
    }

  private:
    std::vector<uint8_t>& out_;
};

class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool U32(uint32_t& v) {
        // Comparing the remainder instead of pos_ + 4 cannot overflow, because pos_ only ever
        // advances after a successful check; on failure v is left untouched.
        if (size_ - pos_ < 4) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(data_[pos_ + k]) << (8 * k);
        pos_ += 4;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool F64(double& v) {
        if (size_ - pos_ < 8) return false;
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(data_[pos_ + k]) << (8 * k);
        pos_ += 8;
        v = std::bit_cast<double>(bits);
        return true;
    }
    // These return false at the end of the data, so a Fields chain stops at the first field that
    // does not fit.
    bool operator()(double& v) { return F64(v); }
    bool operator()(uint32_t& v) { return U32(v); }
    // Lets the parser check the length of a whole block before it reads any record of it.
    size_t remaining() const { return size_ - pos_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The fields of each record in file order, for reading and writing alike.
template <class Io>
bool Fields(Io& io, RoadPoint& p) {
    // Three doubles and two 32-bit integers make the 32 bytes per record that the parser divides
    // by; the same holds for trees.
    return io(p.x) && io(p.y) && io(p.lift) && io(p.styleIndex) && io(p.unused);
}
template <class Io>
bool Fields(Io& io, TreeRecord& t) {
    return io(t.x) && io(t.y) && io(t.reserved) && io(t.kind) && io(t.unused);
}
template <class Io>
bool Fields(Io& io, BuildingRecord& b) {
    // Four doubles and two 32-bit integers make the 40 bytes per building.
    return io(b.x) && io(b.y) && io(b.groundHeight) && io(b.rotation) && io(b.modelIndex) &&
           io(b.unused);
}

// Writes a record (the writer only reads the fields).
template <class Record>
void Put(ByteWriter& w, const Record& record) {
    // Fields takes non-const references because it is shared with the reader, so a copy is written
    // instead of the const record.
    Record copy = record;
    Fields(w, copy);
}

// Always returns false, so callers can write return Fail(...); a null error pointer is allowed.
bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Non-finite values cannot be drawn or written as a world: such a file is refused.
bool Finite(const RoadPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.lift);
}
bool Finite(const TreeRecord& t) {
    return std::isfinite(t.x) && std::isfinite(t.y);  // `reserved` is opaque, copied through
}
bool Finite(const BuildingRecord& b) {
    return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.groundHeight) &&
           std::isfinite(b.rotation);
}

bool NotFinite(std::string* error, const std::string& what) {
    if (error) *error = what + " is not a finite number";
    return false;
}

// Uses the message hook when it is set, otherwise prints "caption: text" on standard error.
void Tell(const SceneFileHooks& hooks, const std::string& text, const std::string& caption) {
    if (hooks.message)
        hooks.message(text, caption);
    else
        std::cerr << caption << ": " << text << '\n';
}

}  // namespace

std::vector<uint8_t> SerializeScene(const SceneDocument& doc) {
    // Clamping keeps a bad count in memory from writing past the arrays; the grid is written with
    // at least one point.
    const int n = std::clamp(doc.gridCount, 1, kMaxGridCount);
    const int roads = std::clamp(doc.roadCount, 0, kMaxRoads);
    const int trees = std::clamp(doc.treeCount, 0, kMaxTrees);
    const int buildings = std::clamp(doc.buildingCount, 0, kMaxBuildings);

    std::vector<uint8_t> bytes;
    bytes.reserve(24 + static_cast<size_t>(n) * n * 8);
    ByteWriter w(bytes);
    w.I32(n);
    w.F64(doc.terrainSize);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) w.F64(doc.height(i, j));
    // Only finished roads are written, so points of a road still being drawn in slot roadCount are
    // not saved.
    w.I32(roads);
    for (int r = 0; r < roads; ++r) {
        const int count = std::clamp(doc.roadPointCounts[r], 0, kMaxRoadPoints);
        w.I32(count);
        for (int k = 0; k < count; ++k) Put(w, doc.roads[r][k]);
    }
    w.I32(trees);
    for (int t = 0; t < trees; ++t) Put(w, doc.trees[t]);
    w.I32(buildings);
    for (int b = 0; b < buildings; ++b) Put(w, doc.buildings[b]);
    return bytes;
}

namespace {

// The world stores places in single precision and the simulator reads them so:
// sizes, heights and positions beyond this (or not numbers) make no world.
constexpr double kMaxSceneMetres = 1e6;  // 1000 km

// fabs of NaN is NaN, and any comparison with NaN is false.
bool InRange(double v) {
    return std::fabs(v) <= kMaxSceneMetres;  // false for NaN
}

// Runs after parsing, when gridCount has already been clamped to at most 300 and every count is in
// range.
bool PlaceValuesInRange(const SceneDocument& doc) {
    if (!InRange(doc.terrainSize)) return false;
    for (int i = 0; i < doc.gridCount; ++i)
        for (int j = 0; j < doc.gridCount; ++j)
            if (!InRange(doc.height(i, j))) return false;
    for (int k = 0; k < doc.roadCount; ++k)
        for (int p = 0; p < doc.roadPointCounts[k]; ++p)
            if (!InRange(doc.roads[k][p].x) || !InRange(doc.roads[k][p].y)) return false;
    for (int t = 0; t < doc.treeCount; ++t)
        if (!InRange(doc.trees[t].x) || !InRange(doc.trees[t].y)) return false;
    for (int b = 0; b < doc.buildingCount; ++b) {
        const BuildingRecord& B = doc.buildings[b];
        if (!InRange(B.x) || !InRange(B.y) || !InRange(B.rotation)) return false;
    }
    return true;
}

}  // namespace

bool ParseSceneBytes(const uint8_t* data, size_t size, SceneDocument& doc, std::string* error) {
    ByteReader r(data, size);
    int32_t n = 0;
    // The header is an int32 grid count followed by the double terrain size.
    if (!r.I32(n) || !r.F64(doc.terrainSize)) return Fail(error, "the file ends in its header");
    if (n < 1) return Fail(error, "the grid count is below 1");
    // Larger grids are read as the largest one, 300 x 300 heights.
    n = std::min(n, kMaxGridCount);
    if (!std::isfinite(doc.terrainSize) || doc.terrainSize <= 0.0)
        return Fail(error, "the terrain size is not a positive number");
    doc.gridCount = n;
    // Dividing the remainder by 8 avoids multiplying byte counts; at most 90000 heights are
    // needed.
    if (r.remaining() / 8 < static_cast<size_t>(n) * n)
        return Fail(error, "the file ends in the terrain heights");
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The length check above guarantees this read succeeds, so its result is not tested.
            r.F64(doc.height(i, j));
            if (!std::isfinite(doc.height(i, j)))
                return NotFinite(error, "the terrain height at grid point (" + std::to_string(i) +
                                            ", " + std::to_string(j) + ")");
        }
    }

    int32_t roads = 0;
    if (!r.I32(roads)) return Fail(error, "the file ends before the road count");
    // The count is checked before any road slot is indexed.
    if (roads < 0 || roads > kMaxRoads) return Fail(error, "the road count is out of range");
    doc.roadCount = roads;
    for (int k = 0; k < roads; ++k) {
        int32_t count = 0;
        if (!r.I32(count)) return Fail(error, "the file ends in a road");
        if (count < 0 || count > kMaxRoadPoints)
            return Fail(error, "a road's point count is out of range");
        // For example, a count of 10000 needs 320000 bytes left; this check is why the Fields
        // result below can go unchecked.
        if (r.remaining() / 32 < static_cast<size_t>(count))
            return Fail(error, "the file ends in a road");
        doc.roadPointCounts[k] = count;
        for (int p = 0; p < count; ++p) {
            Fields(r, doc.roads[k][p]);
            if (!Finite(doc.roads[k][p]))
                return NotFinite(
                    error, "point " + std::to_string(p + 1) + " of road " + std::to_string(k + 1));
        }
    }

    int32_t trees = 0;
    if (!r.I32(trees)) return Fail(error, "the file ends before the tree count");
    if (trees < 0 || trees > kMaxTrees) return Fail(error, "the tree count is out of range");
    if (r.remaining() / 32 < static_cast<size_t>(trees))
        return Fail(error, "the file ends in the trees");
    doc.treeCount = trees;
    for (int t = 0; t < trees; ++t) {
        Fields(r, doc.trees[t]);
        if (!Finite(doc.trees[t])) return NotFinite(error, "tree " + std::to_string(t + 1));
    }

    int32_t buildings = 0;
    if (!r.I32(buildings)) return Fail(error, "the file ends before the building count");
    if (buildings < 0 || buildings > kMaxBuildings)
        return Fail(error, "the building count is out of range");
    if (r.remaining() / 40 < static_cast<size_t>(buildings))
        return Fail(error, "the file ends in the buildings");
    doc.buildingCount = buildings;
    for (int b = 0; b < buildings; ++b) {
        Fields(r, doc.buildings[b]);
        if (!Finite(doc.buildings[b])) return NotFinite(error, "building " + std::to_string(b + 1));
    }
    // The range check comes after all reads, so its message names no single value.
    if (!PlaceValuesInRange(doc))
        return Fail(error, "a size, height or position is beyond 1000 km");
    return true;
}

// The largest file image the reader can consume; later bytes are never looked at.
constexpr size_t kMaxSceneFileBytes = 4 + 8 + size_t{kMaxGridCount} * kMaxGridCount * 8 + 4 +
                                      size_t{kMaxRoads} * (4 + size_t{kMaxRoadPoints} * 32) + 4 +
                                      size_t{kMaxTrees} * 32 + 4 + size_t{kMaxBuildings} * 40;

namespace {

// Fills bytes with at most limit bytes of a regular file, and fewer when the file is shorter. It
// returns false with errno set when the open, the type check or a read fails.
bool ReadFilePrefix(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    // Opened without waiting: a pipe would block until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Directories, pipes and devices are refused; errno is set after close so that close cannot
    // overwrite it, and EINVAL is the value LoadSceneFile words as "not a regular file".
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // From here the FILE owns the descriptor, so only fclose closes it.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    bytes.resize(limit);
    size_t got = 0;
    // fread may return less than was asked for; the loop continues until the limit, end of file or
    // an error.
    while (got < limit) {
        size_t n = std::fread(bytes.data() + got, 1, limit - got, f);
        if (n == 0) break;
        got += n;
    }
    // ferror separates a read error from a plain end of file.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    bytes.resize(got);
    return ok;
}

}  // namespace

bool LoadSceneFile(std::string& path, SceneDocument& doc, const SceneFileHooks& hooks) {
    // The test covers the whole path, directories included, so "dir.v/scene" gets no extension.
    if (path.find('.') == std::string::npos) path += ".pvk";

    // A fresh document takes the file; the open one is replaced only when all of it was valid.
    std::vector<uint8_t> bytes;
    // The document is megabytes in size, so it goes on the heap, and the caller's doc is left
    // untouched until everything has parsed.
    auto fresh = std::make_unique<SceneDocument>();
    std::string why;
    if (!ReadFilePrefix(path, kMaxSceneFileBytes, bytes)) {
        // errno is read straight after ReadFilePrefix fails, before anything else can change it.
        why = std::string("it cannot be read: ") +
              (errno == EINVAL ? "not a regular file (a pipe or device)" : std::strerror(errno));
    } else if (!ParseSceneBytes(bytes.data(), bytes.size(), *fresh, &why)) {
        why = "it is not a usable scene file: " + why;
    }
    // A non-empty reason marks failure; every false return of ParseSceneBytes fills it.
    if (!why.empty()) {
        if (hooks.reason) *hooks.reason = why;
        Tell(hooks, kSceneFileErrorText, kSceneFileErrorCaption);
        return false;
    }
    // Move assignment replaces every member, the height and road storage included.
    doc = std::move(*fresh);
    if (hooks.pushRecentFile) hooks.pushRecentFile(path);
    return true;
}

// "w+b" truncates an existing file, so a failed write can leave it shorter than before.
bool SaveSceneFile(const std::string& path, const SceneDocument& doc, const SceneFileHooks& hooks) {
    const std::vector<uint8_t> bytes = SerializeScene(doc);
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose flushes buffered bytes, so its failure also counts as a failed save.
        ok = (std::fclose(f) == 0) && ok;
    }
    if (!ok) {
        Tell(hooks, kSceneFileErrorText, kSceneFileErrorCaption);
        return false;
    }
    if (hooks.pushRecentFile) hooks.pushRecentFile(path);
    return true;
}
