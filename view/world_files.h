// Reading world files and resolving the addresses they contain.
#pragma once

#include <cstdint>
#include <string>

// Largest world or prototype file read (bytes).
constexpr uintmax_t kMaxWorldFileBytes = 256u * 1024 * 1024;

// Reads a whole world file, unpacking it when it is gzip-compressed. False with
// a message when it is missing, not a regular file, larger than
// kMaxWorldFileBytes (packed or unpacked), damaged or unreadable.
bool ReadWorldFile(const std::string& path, std::string& text, std::string& error);

// The two halves of ReadWorldFile, for a host that hands the same bytes to
// other readers: the file's bytes as stored, then the text they hold.
bool ReadWorldBytes(const std::string& path, std::string& bytes, std::string& error);
bool UnpackWorldBytes(const std::string& path, std::string& bytesToText, std::string& error);

// True when the text starts with the VRML 2.0 header line.
bool HasVrml2Header(const std::string& text);

// The local file a url of a world names, or "" when it names none: "file:"
// urls and plain paths, absolute or relative to the world's folder and then to
// the home folder; a "#name" fragment is dropped; %XX escapes are decoded when
// the url as written names no file. Network urls give "".
std::string ResolveWorldUrl(const std::string& url, const std::string& worldFolder,
                            const std::string& homeFolder);

// The "#name" fragment of a url, or "".
std::string UrlFragment(const std::string& url);

// The folder of a file path ("" for none).
std::string FolderOf(const std::string& path);

// Width and height of a PNG, JPEG, GIF, BMP or SGI image from its header.
// False when the file cannot be read or its kind is not one of these.
bool ReadImageSize(const std::string& path, uint64_t& width, uint64_t& height);

// A url with its %XX escapes decoded.
std::string DecodeUrlEscapes(const std::string& url);
