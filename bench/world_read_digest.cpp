// world_read_digest: what the simulator takes from each world file given, as
// text to compare between two builds (bench/world_read_compare.sh): the name
// index's outcome, names, types and field values, its messages, and the
// ground and road course the model reads.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/vehicle_model.h"
#include "view/view_messages.h"
#include "view/vrml_index.h"

namespace {

// One step of 64-bit FNV-1a: each byte is xored into the hash, then the hash is multiplied by the
// FNV prime with wraparound modulo 2^64, so the result depends on byte order as well as byte
// values.
uint64_t Fnv(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

template <class T>
uint64_t HashOf(const std::vector<T>& v) {
    // Hashes the vector's raw element bytes, starting from the FNV offset basis, so two builds
    // agree only when every stored value is bit-identical; an empty vector hashes to the basis
    // itself.
    return Fnv(1469598103934665603ull, v.data(), v.size() * sizeof(T));
}

void Digest(const std::string& path, const std::string& home, std::ostream& out) {
    out << "== " << path << "\n";
    ViewMessages messages;
    std::vector<std::string> said;
    // Messages are gathered here rather than printed at once so that they follow the index
    // listing, and they are printed even when indexing throws.
    messages.SetSink([&said](const std::string& m) { said.push_back(m); });
    try {
        const auto world = IndexWorldFile(path, home, messages);
        out << "index ok, " << world->names.size() << " names\n";
        for (const auto& [name, node] : world->names) {
            out << "  " << name << " " << node->type << (node->builtin ? "" : " (proto)") << "\n";
            for (const auto& [field, f] : node->fields) {
                if (!f.hasValue) continue;
                out << "    " << field << " " << f.type;
                char buffer[32];
                for (const double v : f.values) {
                    // %.17g gives enough digits for a double to read back to the same value, so
                    // the smallest difference between two builds shows in the text.
                    std::snprintf(buffer, sizeof buffer, " %.17g", v);
                    out << buffer;
                }
                out << "\n";
            }
        }
    } catch (const VrmlIndexError& e) {
        out << "index refused: " << e.what() << "\n";
    }
    for (const std::string& m : said) out << "  message: " << m << "\n";

    VehicleModel model;
    // Starts at -1s, which are what gets printed if the scenery read sets no start pose.
    StartPose pose{-1, -1, -1};
    model.ReadScenery(path, pose);
    const GroundStore& g = model.ground();
    const RoadCourse& r = model.road();
    char line[256];
    std::snprintf(line, sizeof line, "ground %zu vertices %016llx, %zu triangles %016llx\n",
                  g.vertices.size(), static_cast<unsigned long long>(HashOf(g.vertices)),
                  g.triangles.size(), static_cast<unsigned long long>(HashOf(g.triangles)));
    out << line;
    std::snprintf(line, sizeof line,
                  "road %zu points %016llx %016llx %016llx, start %.9g %.9g %.9g\n", r.Count(),
                  static_cast<unsigned long long>(HashOf(r.x)),
                  static_cast<unsigned long long>(HashOf(r.y)),
                  static_cast<unsigned long long>(HashOf(r.z)), pose.x, pose.y, pose.yaw);
    out << line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::cerr << "usage: world_read_digest [--home FOLDER] WORLD...\n";
        // A bare call is a usage error and exits with 2, while --help is a request and exits with
        // 0.
        return argc < 2 ? 2 : 0;
    }
    std::string home;
    int first = 1;
    // --home takes the next argument as the home folder, and the worlds then begin at the third
    // argument.
    if (std::strcmp(argv[1], "--home") == 0 && argc > 2) {
        home = argv[2];
        first = 3;
    }
    for (int i = first; i < argc; ++i) Digest(argv[i], home, std::cout);
    return 0;
}
