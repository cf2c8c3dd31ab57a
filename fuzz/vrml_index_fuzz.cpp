// World text as the name-index viewer and the viewer's pre-read pass see it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "view/view_messages.h"
#include "view/vrml_index.h"
#include "view/world_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ViewMessages messages;
    messages.SetSink([](const std::string&) {});
    try {
        // No folders: prototype files never resolve, so nothing is read from disk.
        IndexWorldText(text, "fuzz.wrl", "", messages);
    } catch (const VrmlIndexError&) {
    }
    StubUnresolvedExternProtos(text, "", "");
    return 0;
}
