#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The INI format of QSettings (IniFormat), read and written without Qt, so that the
// headless simulator starts without loading Qt. Keys of the root group live in the
// section [General]; values are strings (quoted when they hold ',' ';' '=' or edge
// blanks, C escapes for control characters), "@ByteArray(...)" byte blocks, and
// unquoted comma lists. Keys and sections are %-escaped.
namespace ini {

// One stored value as QSettings would hand it out.
struct Value {
    enum class Kind { String, List, Bytes, Invalid } kind = Kind::String;
    std::string text;               // String; Bytes: the raw bytes
    std::vector<std::string> list;  // List
};

// "section/key" (root keys without a section) -> the value text as stored in the file.
using Entries = std::map<std::string, std::string>;

// Parses a file's bytes; lines that are not "key=value" or "[section]" are ignored.
Entries Parse(const std::string& bytes);
// Writes entries as QSettings does: [General] first, then the other sections, keys sorted.
std::string Format(const Entries& entries);

Value Decode(const std::string& stored);
std::string EncodeString(const std::string& value);
std::string EncodeBytes(const std::vector<unsigned char>& bytes);

}  // namespace ini
