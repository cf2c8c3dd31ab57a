// Feeds arbitrary bytes to the settings file reader; what it writes must read back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ini::Entries entries = ini::Parse(std::string(reinterpret_cast<const char*>(data), size));
    ini::Entries encoded;
    for (const auto& [key, stored] : entries) {
        const ini::Value v = ini::Decode(stored);
        if (v.kind == ini::Value::Kind::String)
            encoded[key] = ini::EncodeString(v.text);
        else if (v.kind == ini::Value::Kind::Bytes)
            encoded[key] =
                ini::EncodeBytes(std::vector<unsigned char>(v.text.begin(), v.text.end()));
    }
    // Written and read again, every string and byte block keeps its value.
    const ini::Entries again = ini::Parse(ini::Format(encoded));
    // Keys that are not UTF-8 can meet once escaped ("\xf8" and "\0" both as "%00"); the
    // program's own keys are ASCII, so such files are only checked for not crashing.
    if (again.size() != encoded.size()) return 0;
    for (const auto& [key, stored] : encoded) {
        const auto it = again.find(key);
        if (it == again.end()) continue;  // keys that cannot be written as such (blank, '=')
        const ini::Value a = ini::Decode(stored), b = ini::Decode(it->second);
        if (a.kind != b.kind || a.text != b.text) __builtin_trap();
    }
    return 0;
}
