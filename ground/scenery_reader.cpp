#include "ground/scenery_reader.h"

#include <cmath>
#include <limits>

#include "ground/world_text.h"

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t kNumberWindow = 99;

// Face index k of a face set with `points` points, or -1 when it lies outside them.
int64_t FaceIndex(double k, size_t points) {
    if (!(k > -1.0 && k < static_cast<double>(points))) return -1;
    return static_cast<int64_t>(k);  // truncates towards zero, as "%f" then (int) does
}

}  // namespace

void ReadSceneryGroundText(GroundStore& store, std::string_view text,
                           const SceneryReadOptions& options) {
    WorldText world(text);
    ReadSceneryGroundText(store, world, options);
}

void ReadSceneryGroundText(GroundStore& store, WorldText& world,
                           const SceneryReadOptions& options) {
    store.Clear();
    const std::string_view text = world.Text();
    KeyFinder faceSets(text, "IndexedFaceSet {"), pointLists(text, "point ["),
        faceLists(text, "coordIndex ["), faceEnds(text, "-1,"), commas(text, ","),
        brackets(text, "]");
    LastKeyFinder shapes(text, "Shape"), transforms(text, "Transform");
    constexpr size_t kMaxVertices = std::numeric_limits<int32_t>::max();

    size_t p = 0;
    for (;;) {
        const size_t f = faceSets.Next(p + 1);
        if (f == npos) break;

        // The Shape before the face set and the extent of its braces.
        size_t shape = npos, shapeEnd = 0;
        if (options.requireShape) {
            shape = shapes.Before(f);
            if (shape != npos) {
                const size_t open = world.NextOpen(shape);
                if (open != npos) shapeEnd = world.MatchingClose(open);
            }
        }

        // The last Transform opened before it, when it encloses the face set.
        WorldTransform transform;
        const size_t t = transforms.Before(f);
        if (t != npos && (!options.requireShape || (shape != npos && t < shape)))
            transform = world.TransformFor(t, f);

        const size_t pointList = pointLists.Next(f);
        const size_t q = pointList == npos ? npos : pointList + 7;
        if (q == npos || (options.requireShape && !(shape != npos && q > shape && q < shapeEnd))) {
            p = f;  // not a ground face set
            continue;
        }

        // Points: "x y z" separated by commas, up to the "]".
        const size_t base = store.vertices.size();
        size_t pos = q;
        for (;;) {
            float v[3];
            if (ScanNumbers(text, pos, kNumberWindow, ' ', v, 3) == 3 &&
                store.vertices.size() < kMaxVertices) {
                // A point that overflows in the transform is kept, so the face
                // indices stay aligned; no triangle with it contains a point.
                const auto g = transform.Apply(v[0], v[1], v[2]);
                store.vertices.push_back({g[0], g[2], g[1]});
            }
            const size_t comma = commas.Next(pos);
            if (comma == npos) break;
            const size_t bracket = brackets.Next(pos);
            if (bracket != npos && bracket < comma) break;
            pos = comma + 1;
        }
        const size_t points = store.vertices.size() - base;

        // Faces: "a, b, c," ... "-1," each; stored reversed and offset by base.
        const size_t faceList = faceLists.Next(pos);
        if (faceList != npos) {
            pos = std::min(text.size(), faceList + 13);
            for (;;) {
                double k[3];
                if (ScanNumbers(text, pos, kNumberWindow, ',', k, 3) == 3) {
                    const int64_t a = FaceIndex(k[0], points), b = FaceIndex(k[1], points),
                                  c = FaceIndex(k[2], points);
                    if (a >= 0 && b >= 0 && c >= 0)
                        store.triangles.push_back({static_cast<int32_t>(base + a),
                                                   static_cast<int32_t>(base + c),
                                                   static_cast<int32_t>(base + b)});
                }
                const size_t end = faceEnds.Next(pos);
                if (end == npos) break;
                const size_t bracket = brackets.Next(pos);
                if (bracket != npos && bracket < end) break;
                pos = end + 3;
            }
        }

        if (faceEnds.Next(pos) == npos) break;
        p = pos;
    }
    store.BuildIndex();
}

bool ReadSceneryGround(GroundStore& store, const std::string& path,
                       const SceneryReadOptions& options) {
    const auto text = ReadWorldText(path);
    if (!text) {
        store.Clear();
        store.BuildIndex();
        return false;
    }
    ReadSceneryGroundText(store, *text, options);
    return true;
}
