/*
 * Loads world files from disk under a size cap, transparently inflating gzip content, and maps
 * urls found in worlds to local files. ReadWorldFile is simply ReadWorldBytes followed by
 * UnpackWorldBytes; the second step swaps the raw bytes in its argument for their text in place.
 * ResolveWorldUrl tries a url as written, then, only if that fails and it contains '%', with its
 * escapes decoded. ReadImageSize reads just a header prefix of a texture file and picks the format
 * by its leading signature bytes.
 */
#include "view/world_files.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The two gzip magic bytes. Anything else, plain VRML text included, is passed through unchanged
// by UnpackWorldBytes.
bool IsGzip(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// Inflates gzip data (several members in a row too) into text, at most
// kMaxWorldFileBytes of it.
bool Gunzip(const std::string& path, const std::string& packed, std::string& text,
            std::string& error) {
    z_stream z{};
    // A window of 15 plus 32 makes zlib accept the largest window and detect a zlib or gzip header
    // automatically.
    if (inflateInit2(&z, 15 + 32) != Z_OK) {
        error = "cannot read \"" + path + "\": out of memory";
        return false;
    }
    text.clear();
    // zlib's next_in is not const-qualified, but inflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    char chunk[65536];
    int rc = Z_OK;
    while (true) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof chunk - z.avail_out;
        // The cap is checked before appending, so text never grows past kMaxWorldFileBytes. E.g.
        // with 256 MiB as the cap, 255.99 MiB already unpacked and a full 64 KiB chunk, the call
        // fails.
        if (text.size() + got > kMaxWorldFileBytes) {
            inflateEnd(&z);
            error = "\"" + path + "\" unpacks to more than " +
                    std::to_string(kMaxWorldFileBytes / (1024 * 1024)) + " MiB";
            return false;
        }
        text.append(chunk, got);
        // Stream end with input left over means another gzip member follows. inflateReset keeps
        // next_in and avail_in, so decoding resumes at that member; trailing bytes that are not a
        // member then fail as damaged.
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0) break;
            inflateReset(&z);  // another member follows
            continue;
        }
        // Any other return code, such as Z_BUF_ERROR when no progress is possible, ends the loop
        // and is reported below as damage.
        if (rc != Z_OK) break;
        // Without this check, an input that ran out mid-stream while inflate kept returning Z_OK
        // with no output would loop forever.
        if (got == 0 && z.avail_in == 0) {
            rc = Z_DATA_ERROR;  // truncated
            break;
        }
    }
    inflateEnd(&z);
    // Only a stream that reached its end cleanly counts as success.
    if (rc != Z_STREAM_END) {
        error = "\"" + path + "\" is a damaged gzip file";
        return false;
    }
    return true;
}

}  // namespace

// Short-circuits, so unpacking runs only after a successful read. Between the two steps, text
// holds the raw file bytes.
bool ReadWorldFile(const std::string& path, std::string& text, std::string& error) {
    return ReadWorldBytes(path, text, error) && UnpackWorldBytes(path, text, error);
}

bool UnpackWorldBytes(const std::string& path, std::string& text, std::string& error) {
    if (!IsGzip(text)) return true;
    // The packed bytes are moved out so that Gunzip can rebuild text in the same string.
    const std::string packed = std::move(text);
    return Gunzip(path, packed, text, error);
}

// Existence, kind and size are checked before the file is opened, so an oversized file is refused
// without reading it. A status error is reported the same way as a missing file.
bool ReadWorldBytes(const std::string& path, std::string& bytes, std::string& error) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        error = "cannot open \"" + path + "\": no such file";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        error = "cannot open \"" + path + "\": not a file";
        return false;
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    if (size > kMaxWorldFileBytes) {
        error = "\"" + path + "\" is too large (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open \"" + path + "\"";
        return false;
    }
    // Reads at most the size seen earlier. If the file shrank meanwhile, the resize to gcount
    // drops the unread tail; if it grew, the extra bytes are not read.
    bytes.assign(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    // Only bad() counts as a failure; a short read that set eof or fail is accepted with what was
    // read.
    if (in.bad()) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    return true;
}

bool HasVrml2Header(const std::string& text) {
    // rfind with position 0 is a prefix test, so e.g. "#VRML V2.0 utf8" matches; the rest of the
    // line is not checked.
    return text.rfind("#VRML V2.0", 0) == 0;
}

bool ReadImageSize(const std::string& path, uint64_t& width, uint64_t& height) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // JPEG headers may sit behind large metadata blocks: up to 1 MiB, no more
    // than the file holds (textures are mostly far smaller).
    size_t limit = 1024 * 1024;
    // tellg returns -1 on a stream that cannot seek, which leaves the limit at 1 MiB.
    in.seekg(0, std::ios::end);
    if (const std::streamoff size = in.tellg(); size >= 0)
        limit = std::min(limit, static_cast<size_t>(size));
    in.clear();  // a stream that cannot seek is read from where it is
    in.seekg(0, std::ios::beg);
    in.clear();
    std::string head(limit, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    // Reads past the bytes actually read give 0, so a truncated header yields zero dimensions
    // instead of reading outside head.
    const auto at = [&](size_t i) -> uint64_t {
        return i < head.size() ? static_cast<unsigned char>(head[i]) : 0;
    };
    const auto be16 = [&](size_t i) { return at(i) << 8 | at(i + 1); };
    const auto be32 = [&](size_t i) { return be16(i) << 16 | be16(i + 2); };
    const auto le16 = [&](size_t i) { return at(i) | at(i + 1) << 8; };
    const auto le32 = [&](size_t i) { return le16(i) | le16(i + 2) << 16; };
    // PNG: 8-byte signature, then the IHDR length and type, with width and height as big-endian
    // 32-bit values at offsets 16 and 20.
    if (head.size() >= 24 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        width = be32(16);
        height = be32(20);
        return true;
    }
    if (head.size() >= 10 &&
        (head.compare(0, 6, "GIF87a") == 0 || head.compare(0, 6, "GIF89a") == 0)) {
        // GIF: logical screen width and height as little-endian 16-bit values at offsets 6 and 8.
        width = le16(6);
        height = le16(8);
        return true;
    }
    // BMP: info header width at 18 and a signed height at 22, both little-endian 32-bit.
    if (head.size() >= 26 && head.compare(0, 2, "BM") == 0) {
        width = le32(18);
        const uint64_t h = le32(22);
        // E.g. a stored height of 0xFFFFFF00 (-256) gives 0x100000000 - 0xFFFFFF00 = 256.
        height = h >= 0x80000000u ? 0x100000000u - h : h;  // negative: top-down rows
        return true;
    }
    // The remaining kind the header names, SGI: big-endian 16-bit width and height at offsets 6
    // and 8.
    if (head.size() >= 10 && be16(0) == 474) {
        width = be16(6);
        height = be16(8);
        return true;
    }
    if (head.size() >= 4 && at(0) == 0xff && at(1) == 0xd8) {
        size_t i = 2;
        // Walks JPEG segments from just after the start marker. i + 9 < size keeps every byte up
        // to i + 8, the end of a frame's width, inside head.
        while (i + 9 < head.size()) {
            // Segments must start with 0xFF; anything else ends the search without a size.
            if (at(i) != 0xff) return false;
            const uint64_t marker = at(i + 1);
            if (marker == 0xff) {  // fill byte
                ++i;
                continue;
            }
            // C0 to CF are start-of-frame markers except C4, C8 and CC. A frame header holds a
            // 2-byte length, a 1-byte precision, then height at i+5 and width at i+7.
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 &&
                               marker != 0xc8 && marker != 0xcc;
            if (frame) {
                height = be16(i + 5);
                width = be16(i + 7);
                return true;
            }
            // The start marker and the restart markers D0 to D7 carry no length, so only the two
            // marker bytes are passed.
            if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) {
                i += 2;
                continue;
            }
            // Every other segment's 16-bit length counts itself, so the next marker sits at i + 2
            // + length.
            i += 2 + be16(i + 2);
        }
    }
    return false;
}

std::string DecodeUrlEscapes(const std::string& url) {
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        // A '%' needs two hex digits after it; "%4" at the end or "%zz" is copied as written.
        if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
            // E.g. "%2F" gives 2*16 + 15 = 47, which is '/'.
            out += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

std::string UrlFragment(const std::string& url) {
    const auto hash = url.find('#');
    // Everything after the first '#', which may be "" when the url ends in '#'.
    return hash == std::string::npos ? "" : url.substr(hash + 1);
}

std::string FolderOf(const std::string& path) {
    // A bare name such as "world.wrl" has no parent, so the result is "".
    return fs::path(path).parent_path().string();
}

namespace {

std::string ResolveAsWritten(const std::string& url, const std::string& worldFolder,
                             const std::string& homeFolder) {
    // The fragment is dropped before any file test.
    std::string p = url.substr(0, url.find('#'));
    if (p.rfind("file://", 0) == 0) {
        p = p.substr(7);
    } else if (p.rfind("file:", 0) == 0) {
        p = p.substr(5);
    } else if (const auto colon = p.find(':');
               colon != std::string::npos && colon > 1 && p.find('/') > colon) {
        // A colon counts as a scheme only past position 1 and before any '/'. "C:/x.wrl" is kept
        // as a path, "dir/a:b" is kept because the slash comes first, and "urn:x" gives "".
        return "";  // http:, urn: ... (a one-letter scheme is a drive letter)
    }
    if (p.empty()) return "";
    std::error_code ec;
    const fs::path given(p);
    // An absolute path must exist as given and is returned unnormalised.
    if (given.is_absolute()) return fs::exists(given, ec) ? given.string() : "";
    // The world's folder is tried first, then the home folder, each skipped when empty; a hit is
    // returned lexically normalised.
    for (const std::string& folder : {worldFolder, homeFolder}) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / given;
        if (fs::exists(candidate, ec)) return candidate.lexically_normal().string();
    }
    // With no world folder, a relative path is tried against the current directory.
    if (worldFolder.empty() && fs::exists(given, ec)) return given.string();
    return "";
}

}  // namespace

std::string ResolveWorldUrl(const std::string& url, const std::string& worldFolder,
                            const std::string& homeFolder) {
    std::string path = ResolveAsWritten(url, worldFolder, homeFolder);
    // E.g. "my%20world.wrl" is first tried as written; if no such file exists, "my world.wrl" is
    // tried.
    if (path.empty() && url.find('%') != std::string::npos) {
        path = ResolveAsWritten(DecodeUrlEscapes(url), worldFolder, homeFolder);
    }
    return path;
}
