/*
 * Reads and writes the QSettings INI format without Qt. Parse turns a file's bytes into a flat map
 * from "section/key" to the value text as stored, joining continued lines and unescaping key and
 * section names. Format does the reverse, grouping keys back under their sections and escaping the
 * names. Values stay in stored form inside the map: Decode interprets one, and EncodeString or
 * EncodeBytes produce the stored text. A reader therefore calls Parse then Decode, and a writer
 * calls an Encode function then Format.
 */
#include "shell/ini_file.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace ini {

namespace {

// ctype functions need a value in the unsigned char range, so bytes of 0x80 and above are cast
// first.
bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Precondition: c is a hex digit; letters of either case map through lowercase, e.g. 'B' gives 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Writes one to three bytes, covering code points up to 0xFFFF, which is as far as a four-digit %U
// escape reaches; e.g. 0xE9 gives C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Key text: "%XX" and "%UXXXX" escapes, '\' for '/'.
std::string UnescapeKey(const std::string& s) {
    // "%XX" is read as a code point, not a raw byte, so "%E9" becomes the two UTF-8 bytes C3 A9. A
    // '%' without a complete escape after it is copied as it stands.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            out += '/';
        } else if (c == '%' && s.size() >= i + 3 && IsHex(s[i + 1]) && IsHex(s[i + 2])) {
            AppendUtf8(out, static_cast<uint32_t>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else if (c == '%' && s.size() >= i + 6 && s[i + 1] == 'U' && IsHex(s[i + 2]) &&
                   IsHex(s[i + 3]) && IsHex(s[i + 4]) && IsHex(s[i + 5])) {
            uint32_t cp = 0;
            for (size_t k = 2; k < 6; ++k) cp = cp * 16 + static_cast<uint32_t>(HexValue(s[i + k]));
            AppendUtf8(out, cp);
            i += 5;
        } else {
            out += c;
        }
    }
    return out;
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    // The lead byte gives the number of continuation bytes, and 0x3F >> extra masks its payload:
    // 0x1F for two-byte, 0x0F for three-byte and 0x07 for four-byte sequences. A stray byte of
    // 0x80 to 0xBF is taken as itself. Decoding stops at the first byte that is not a continuation
    // and leaves i on it, so i always advances by at least one.
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    size_t j = i + 1;
    for (; extra > 0 && j < s.size(); --extra, ++j) {
        const auto c = static_cast<unsigned char>(s[j]);
        if ((c & 0xC0) != 0x80) break;
        cp = (cp << 6) | (c & 0x3F);
    }
    i = j;
    return cp;
}

// The inverse of UnescapeKey: letters, digits, '_', '-' and '.' stay, '/' becomes '\', and
// anything else becomes %XX or %UXXXX by code point, e.g. a space gives "%20" and "é" gives "%E9".
std::string EscapeKey(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '/') {
            out += '\\';
            ++i;
        } else if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
            ++i;
        } else {
            const uint32_t cp = NextCodePoint(s, i);
            if (cp <= 0xFF) {
                out += '%';
                out += hex[cp >> 4];
                out += hex[cp & 15];
            } else {
                out += "%U";
                for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
            }
        }
    }
    return out;
}

// Strips isspace blanks from both ends; an all-blank string gives "".
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The value text as a list of strings: quotes, escapes, ',' between items, ';' a comment.
std::vector<std::string> SplitValue(const std::string& s, bool& isList) {
    // Quotes toggle and are dropped, a comma outside quotes ends an item and marks a list, and a
    // ';' outside quotes ends the value. For example, a, "b c" ,d gives "a", "b c", "d" with
    // isList set, and an empty text gives one empty item.
    std::vector<std::string> items;
    std::string current;
    bool quoted = false, any = false;
    isList = false;
    size_t i = 0;
    // Unquoted text keeps inner blanks; blanks around items are dropped.
    auto finish = [&] {
        // An item that held a quote keeps its text as built, so blanks inside the quotes survive.
        items.push_back(any ? current : Trim(current));
        current.clear();
        any = false;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            quoted = !quoted;
            // At the first quote of an item, the blanks before it are trimmed, so  "x" yields x
            // without the leading blank.
            if (!any) current = Trim(current);
            any = true;
            ++i;
        } else if (c == '\\' && i + 1 < s.size()) {
            const char e = s[i + 1];
            i += 2;
            switch (e) {
                case 'a':
                    current += '\a';
                    break;
                case 'b':
                    current += '\b';
                    break;
                case 'f':
                    current += '\f';
                    break;
                case 'n':
                    current += '\n';
                    break;
                case 'r':
                    current += '\r';
                    break;
                case 't':
                    current += '\t';
                    break;
                case 'v':
                    current += '\v';
                    break;
                // Reads every following hex digit and keeps the low 8 bits, e.g. \x41 gives 'A';
                // Escape writes a hex digit that follows such an escape as its own escape, so the
                // two stay apart.
                case 'x': {
                    uint32_t v = 0;
                    while (i < s.size() && IsHex(s[i]))
                        v = v * 16 + static_cast<uint32_t>(HexValue(s[i++]));
                    current += static_cast<char>(v & 0xFF);
                    break;
                }
                default:
                    // Octal escape with any number of further octal digits, e.g. \101 gives 'A'
                    // and \0 gives a NUL byte.
                    if (e >= '0' && e <= '7') {
                        uint32_t v = static_cast<uint32_t>(e - '0');
                        while (i < s.size() && s[i] >= '0' && s[i] <= '7')
                            v = v * 8 + static_cast<uint32_t>(s[i++] - '0');
                        current += static_cast<char>(v & 0xFF);
                    } else {
                        current += e;  // \" \' \? \\ and anything else
                    }
            }
        } else if (!quoted && c == ',') {
            finish();
            isList = true;
            ++i;
        } else if (!quoted && c == ';') {
            break;
        } else {
            current += c;
            ++i;
        }
    }
    // The last item is always pushed, so a trailing comma leaves an empty item: "a," gives "a" and
    // "".
    items.push_back(any ? current : Trim(current));
    return items;
}

// C-style escapes as QSettings writes them; bytes >= 0x7F escaped only in byte blocks.
std::string Escape(const std::string& s, bool bytes) {
    // needsQuotes is set when ',', ';' or '=' appears, since SplitValue would otherwise split or
    // cut the value at them.
    std::string out;
    bool needsQuotes = false, escapeNextIfDigit = false;
    char buf[8];
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ';' || c == ',' || c == '=') needsQuotes = true;
        // After a \0 or \xNN escape, a hex-digit character would be read back as part of that
        // escape, so it is escaped too. The flag stays set meanwhile, so bytes 0x01 'A' 'B' give
        // \x1\x41\x42.
        if (escapeNextIfDigit && IsHex(ch)) {
            std::snprintf(buf, sizeof buf, "\\x%x", c);
            out += buf;
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
            case 0:
                out += "\\0";
                escapeNextIfDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += ch;
                break;
            default:
                // Byte blocks are kept to ASCII; ordinary strings keep their UTF-8 bytes of 0x80
                // and above as they are.
                if (c <= 0x1F || (bytes && c >= 0x7F)) {
                    std::snprintf(buf, sizeof buf, "\\x%x", c);
                    out += buf;
                    escapeNextIfDigit = true;
                } else {
                    out += ch;
                }
        }
    }
    // Quotes also guard edge blanks, which Trim would otherwise drop on reading.
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

// An odd number of trailing backslashes: the last one escapes the line end.
bool EndsInContinuation(const std::string& line) {
    // Counts the backslashes at the end: "a\\" (two) is an escaped backslash, "a\" (one) continues
    // the line.
    size_t n = 0;
    while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
    return n % 2 == 1;
}

}  // namespace

// Lines split on '\n' and lose a trailing '\r'. Lines that are empty or start with ';' or '#'
// after trimming are skipped, as are lines without '=' and lines with an empty key. A key seen
// twice keeps its later value, and values stay trimmed but otherwise undecoded.
Entries Parse(const std::string& bytes) {
    Entries entries;
    std::string section;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        // An unescaped backslash at the end continues the value on the next line.
        while (EndsInContinuation(line) && pos < bytes.size()) {
            // Drops the continuation backslash and joins the next line directly, with no newline
            // between; at the end of the file the backslash stays.
            line.pop_back();
            end = bytes.find('\n', pos);
            if (end == std::string::npos) end = bytes.size();
            line += bytes.substr(pos, end - pos);
            pos = end + 1;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        // The name runs to the first ']', or to the line's end when there is none.
        if (t[0] == '[') {
            const size_t close = t.find(']');
            const std::string name = UnescapeKey(
                t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // [General] is the root group, whose keys carry no prefix; [%General] is a real
            // section that happens to be named "General".
            section = name == "General" ? "" : (name == "%General" ? "General" : name);
            continue;
        }
        // Split at the first '=', so the value may itself hold '='; a key's own '=' is stored as
        // %3D by EscapeKey.
        const size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = UnescapeKey(Trim(t.substr(0, eq)));
        if (key.empty()) continue;
        entries[section.empty() ? key : section + "/" + key] = Trim(t.substr(eq + 1));
    }
    return entries;
}

std::string Format(const Entries& entries) {
    // Sections in order, the root group ("General") first.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
    for (const auto& [full, value] : entries) {
        // "section/key"; a key that starts with '/' belongs to the root group.
        size_t slash = full.find('/');
        // A key with a leading '/' stays whole in the root group, and EscapeKey writes that '/' as
        // '\'.
        if (slash == 0) slash = std::string::npos;
        const std::string section = slash == std::string::npos ? "" : full.substr(0, slash);
        const std::string key = slash == std::string::npos ? full : full.substr(slash + 1);
        sections[section].emplace_back(key, value);
    }
    std::string out;
    bool first = true;
    for (const auto& [section, keys] : sections) {
        if (!first) out += '\n';
        first = false;
        // std::map orders the sections by name with "" first, so [General] always leads, and each
        // section's keys keep the sorted order of Entries.
        out += '[' +
               (section.empty() ? std::string("General")
                                : (section == "General" ? "%General" : EscapeKey(section))) +
               "]\n";
        // Values are written as stored; callers produce them with EncodeString or EncodeBytes.
        for (const auto& [key, value] : keys) out += EscapeKey(key) + '=' + value + '\n';
    }
    return out;
}

// A comma outside quotes makes a list whose items are not checked for '@'. Otherwise a leading '@'
// marks a type tag, and only the forms below are understood.
Value Decode(const std::string& stored) {
    bool isList = false;
    std::vector<std::string> items = SplitValue(stored, isList);
    Value v;
    if (isList) {
        v.kind = Value::Kind::List;
        v.list = std::move(items);
        return v;
    }
    const std::string s = items.empty() ? std::string() : items[0];
    if (!s.empty() && s[0] == '@') {
        // "@@" is the escape EncodeString adds to a leading '@'; one '@' is removed.
        if (s.rfind("@@", 0) == 0) {
            v.text = s.substr(1);
        } else if (s.rfind("@ByteArray(", 0) == 0 && s.back() == ')') {
            v.kind = Value::Kind::Bytes;
            v.text = s.substr(11, s.size() - 12);
        } else {
            v.kind = Value::Kind::Invalid;  // @Invalid(), @Variant(...) and other types
        }
        return v;
    }
    v.text = s;
    return v;
}

std::string EncodeString(const std::string& value) {
    // A leading '@' is doubled so that Decode does not take it for a type tag: "@home" is stored
    // as "@@home".
    return Escape(!value.empty() && value[0] == '@' ? "@" + value : value, false);
}

std::string EncodeBytes(const std::vector<unsigned char>& bytes) {
    // Bytes mode escapes 0x7F and above; if the bytes hold ',', ';' or '=', the whole block is
    // quoted, and SplitValue removes those quotes before Decode sees the "@ByteArray(" prefix.
    return Escape("@ByteArray(" + std::string(bytes.begin(), bytes.end()) + ")", true);
}

}  // namespace ini
