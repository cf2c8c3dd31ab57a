// Hostile world sets for the viewer's world guard and reference scanner, with
// no GL context: the input is cut at lines "#----" into the files world.wrl,
// a.wrl, b.wrl, sub/c.wrl and home.wrl.gz (the last one raw bytes, so gzip
// headers come in through the corpus), written to a private folder and checked.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "temp_folder.h"
#include "view/world_guard.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const std::string f = MakeTempFolder("zavo-guard-fuzz");
        mkdir((f + "/sub").c_str(), 0700);
        mkdir((f + "/home").c_str(), 0700);
        return f;
    }();
    return folder;
}

void Write(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"world.wrl", "a.wrl", "b.wrl", "sub/c.wrl",
                                         "home/home.wrl.gz"};
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string& folder = Folder();
    size_t at = 0;
    for (const char* name : kNames) {
        size_t end = input.find("\n#----\n", at);
        if (end == std::string_view::npos) end = input.size();
        Write(folder + "/" + name, input.substr(at, end - at));
        at = end < input.size() ? end + 7 : input.size();
    }

    WorldGuardLimits limits;
    limits.maxChainDepth = 6;
    limits.maxFiles = 40;
    limits.maxNesting = 200;
    const WorldGuardResult r =
        CheckWorldReferences(folder + "/world.wrl", folder + "/home", limits);
    if (r.ok == !r.error.empty()) abort();
    if (r.ok) {
        std::string text = r.worldText;
        StubUnresolvedExternProtos(text, folder, folder + "/home");
    }
    return 0;
}
