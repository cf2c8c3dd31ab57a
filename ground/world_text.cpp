/*
 * Helpers that turn world-file text into numbers, brace pairs and transforms. ReadWorldText loads
 * a file. ScanNumbers reads %f-style values inside a window, trying a fast exact path for short
 * decimals before std::from_chars. KeyFinder and LastKeyFinder cache their last search, so
 * repeated forward queries stay linear. WorldText indexes every brace pair once in its
 * constructor, and TransformFor relies on that index both to skip nested bodies and to cache each
 * Transform's fields, keyed by its opening brace.
 */
#include "ground/world_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');  // \t \n \v \f \r
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The unused pointer argument only picks strtod or strtof for the type being scanned.
double ToNumber(const std::string& s, double*) {
    return std::strtod(s.c_str(), nullptr);
}
float ToNumber(const std::string& s, float*) {
    return std::strtof(s.c_str(), nullptr);
}

// Short plain decimals ("12", "-0.75"): at most this many digits, so that the
// digits form an integer exact in T and the power of ten is exact too; one
// division then rounds as from_chars does.
template <class T>
constexpr int kExactDigits = 0;
template <>
constexpr int kExactDigits<float> = 7;
template <>
constexpr int kExactDigits<double> = 15;

// Reads digits[.digits] without an exponent at q; false (nothing read) when
// the number is longer or has an exponent.
template <class T>
bool ShortDecimal(const char* q, const char* end, T& value, const char*& after) {
    // kTens[fraction] divides out the fraction digits. A fraction never has more than 15 digits,
    // so the index stays within the table.
    static constexpr T kTens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    int64_t digits = 0;
    int count = 0, fraction = 0;
    while (q < end && IsDigit(*q)) {
        if (++count > kExactDigits<T>) return false;
        digits = digits * 10 + (*q++ - '0');
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && IsDigit(*q)) {
            if (++count > kExactDigits<T>) return false;
            digits = digits * 10 + (*q++ - '0');
            ++fraction;
        }
    }
    // When no digit was read, or an exponent follows, the number is left to from_chars.
    if (count == 0 || (q < end && (*q == 'e' || *q == 'E'))) return false;
    // "0.75" gives digits 75 and fraction 2, so the value is 75 / 100.
    value = fraction == 0 ? static_cast<T>(digits) : static_cast<T>(digits) / kTens[fraction];
    after = q;
    return true;
}

// One "%f": white space, an optional sign, then a decimal number.
template <class T>
bool ScanNumber(const char*& p, const char* end, T& out) {
    while (p < end && IsSpace(*p)) ++p;
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    // A leading '.' is allowed, as in ".5". "--1" fails here because the second '-' is neither a
    // digit nor a '.'.
    if (q >= end || !(IsDigit(*q) || *q == '.')) return false;
    T value{};
    const char* after = nullptr;
    if (ShortDecimal(q, end, value, after)) {
        out = negative ? -value : value;
        p = after;
        return true;
    }
    const auto r = std::from_chars(q, end, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return false;
    // When the value is out of range, strtod or strtof on the same span yields an infinity
    // (rejected below) or a value rounded toward zero (kept). So 1e-999 reads as 0 and 1e999
    // fails.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large (not finite) or too small (rounds to zero or a denormal).
        value = ToNumber(std::string(q, r.ptr), static_cast<T*>(nullptr));
    }
    if (!std::isfinite(value)) return false;
    out = negative ? -value : value;
    p = r.ptr;
    return true;
}

template <class T>
int ScanNumbersT(std::string_view text, size_t pos, size_t window, char sep, T* out, int n) {
    if (pos >= text.size()) return 0;
    const char* p = text.data() + pos;
    // The window is clamped to the text. pos itself was checked above, so text.size() - pos cannot
    // wrap.
    const char* end = text.data() + pos + std::min(window, text.size() - pos);
    for (int i = 0; i < n; ++i) {
        // The separator must follow the previous number directly. Spaces before it are not
        // skipped, so "1 , 2" stops after one number.
        if (i > 0 && sep != ' ') {
            if (p >= end || *p != sep) return i;
            ++p;
        }
        if (!ScanNumber(p, end, out[i])) return i;
    }
    return n;
}

// Reads "key %f %f ..." from the first occurrence of key, within 99 characters.
int ScanKeyed(std::string_view text, std::string_view key, float* out, int n) {
    // The key's first occurrence is taken even inside a longer word, such as "scale" inside
    // "scaleOrientation".
    const size_t at = text.find(key);
    if (at == npos) return 0;
    const size_t window = 99;
    const size_t end = std::min(text.size(), at + window);
    // If the key ends past the 99-character window, nothing is read.
    if (at + key.size() > end) return 0;
    return ScanNumbers(text, at + key.size(), end - at - key.size(), ' ', out, n);
}

}  // namespace

std::optional<std::string> ReadWorldText(const std::string& path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return std::nullopt;
    std::string text;
    // A regular file in one read; the loop takes what a pipe or a growing file has beyond.
    struct stat st;
    // Sizing a regular file from fstat saves the chunked appends. Reading less than expected
    // shrinks the string to what arrived.
    if (fstat(fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        text.resize(static_cast<size_t>(st.st_size));
        text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    }
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
    if (std::ferror(file.get())) return std::nullopt;  // also a folder (EISDIR)
    const size_t zero = text.find('\0');
    // Text past the first NUL byte is dropped, so later searches never see it.
    if (zero != npos) text.resize(zero);
    return text;
}

int ScanNumbers(std::string_view text, size_t pos, size_t window, char sep, float* out, int n) {
    return ScanNumbersT(text, pos, window, sep, out, n);
}

int ScanNumbers(std::string_view text, size_t pos, size_t window, char sep, double* out, int n) {
    return ScanNumbersT(text, pos, window, sep, out, n);
}

std::array<float, 3> WorldTransform::Apply(float x, float y, float z) const {
    const auto& r = rotation;
    // The point, as a row vector, is multiplied by the rotation matrix.
    std::array<float, 3> v{r[0][0] * x + r[1][0] * y + r[2][0] * z,
                           r[0][1] * x + r[1][1] * y + r[2][1] * z,
                           r[0][2] * x + r[1][2] * y + r[2][2] * z};
    // Scaling and translation come after rotation. Scale 2 with translation (10, 0, 5) maps (1, 1,
    // 1) to (12, 2, 7).
    for (int i = 0; i < 3; ++i) v[i] = v[i] * scale[i] + translation[i];
    return v;
}

size_t KeyFinder::Next(size_t from) {
    // No occurrence starts between lastFrom_ and lastFound_, so any from in that range has the
    // same answer. After a miss, every later from misses too. lastFrom_ == npos marks a finder
    // that has not searched yet.
    if (lastFrom_ != npos && from >= lastFrom_ && (lastFound_ == npos || from <= lastFound_))
        return lastFound_;
    lastFrom_ = from;
    // A start past the end gives npos, as find does. Find itself would answer an empty key with
    // from.
    lastFound_ = from > text_.size() ? npos : Find(from);
    return lastFound_;
}

size_t KeyFinder::Find(size_t from) const {
    // memchr for the first character, then the rest compared in place: the
    // library's search calls memcmp for every candidate, even for one character.
    const size_t k = key_.size();
    if (k == 0) return from;
    if (text_.size() < k) return npos;
    const char* const data = text_.data();
    // The last position where the key still fits bounds memchr, so p[i] never reads past the text.
    const char* const last = data + (text_.size() - k);  // the last place the key fits
    const char* p = data + from;
    while (p <= last) {
        p = static_cast<const char*>(std::memchr(p, key_[0], static_cast<size_t>(last - p) + 1));
        if (!p) return npos;
        size_t i = 1;
        while (i < k && p[i] == key_[i]) ++i;
        if (i == k) return static_cast<size_t>(p - data);
        ++p;
    }
    return npos;
}

size_t LastKeyFinder::Before(size_t pos) {
    // Going backward restarts the walk from the text's start. last_ is cleared so that an earlier
    // answer for a larger position is not reused.
    if (pos < lastPos_) {  // not expected: searches move forward
        scanned_ = 0;
        last_ = npos;
    }
    lastPos_ = pos;
    for (;;) {
        const size_t at = next_.Next(scanned_);
        // An occurrence at or past pos is not consumed: scanned_ stays put, so a later, larger pos
        // finds it again.
        if (at == npos || at >= pos) break;
        last_ = at;
        scanned_ = at + 1;
    }
    return last_;
}

WorldText::WorldText(std::string_view text) : text_(text) {
    // The stack holds indices into opens_ for braces still open. opens_ is filled in text order,
    // so it stays sorted for lower_bound.
    std::vector<size_t> stack;
    const char* const data = text_.data();
    const size_t size = text_.size();
    // Braces are sparse: memchr finds the next of each kind.
    const auto find = [&](char c, size_t from) {
        const void* at = from < size ? std::memchr(data + from, c, size - from) : nullptr;
        return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : size;
    };
    size_t nextOpen = find('{', 0), nextClose = find('}', 0);
    while (nextOpen < size || nextClose < size) {
        // Whichever brace comes first is handled, and only that kind's search moves on, so each
        // '{' and '}' is found once.
        const size_t i = std::min(nextOpen, nextClose);
        if (i == nextOpen) {
            nextOpen = find('{', i + 1);
        } else {
            nextClose = find('}', i + 1);
        }
        if (data[i] == '{') {
            stack.push_back(opens_.size());
            opens_.push_back(i);
            // An open brace that never closes keeps the text's size as its close.
            closes_.push_back(size);
        } else if (!stack.empty()) {
            closes_[stack.back()] = i;
            stack.pop_back();
        }
    }
}

size_t WorldText::NextOpen(size_t from) const {
    const auto it = std::lower_bound(opens_.begin(), opens_.end(), from);
    return it == opens_.end() ? npos : *it;
}

size_t WorldText::MatchingClose(size_t open) const {
    const auto it = std::lower_bound(opens_.begin(), opens_.end(), open);
    // A position that is not a known '{' is treated as running to the end of the text.
    if (it == opens_.end() || *it != open) return text_.size();
    return closes_[static_cast<size_t>(it - opens_.begin())];
}

WorldTransform WorldText::TransformFor(size_t transformPos, size_t target) {
    // The Transform's body is the first '{' after the keyword, searched from just past the
    // keyword's nine letters.
    const size_t open = NextOpen(transformPos + std::string_view("Transform").size());
    if (open == npos) return {};
    auto found = transforms_.find(open);
    if (found == transforms_.end()) {
        Fields fields{MatchingClose(open), {}};
        // The Transform's own text: everything at depth 1, without nested bodies.
        std::string own;
        for (size_t i = open + 1; i < fields.close; ++i) {
            if (text_[i] == '{') {
                // The loop's ++i then steps past the nested '}'. An unclosed nested body returns
                // the text's size and ends the loop.
                i = MatchingClose(i);
                continue;
            }
            own.push_back(text_[i]);
        }
        WorldTransform& t = fields.transform;
        // Fields that are missing or do not parse keep the default values, and a partial read
        // fills only its leading entries.
        ScanKeyed(own, "translation", t.translation.data(), 3);
        ScanKeyed(own, "scale", t.scale.data(), 3);
        float q[4];
        // The four numbers are used as a unit quaternion (x, y, z, w) for the usual rotation
        // matrix. Fewer than four leave the default rotation.
        if (ScanKeyed(own, "rotation", q, 4) == 4) {
            const float x = q[0], y = q[1], z = q[2], w = q[3];
            t.rotation = {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
        }
        found = transforms_.emplace(open, std::move(fields)).first;
    }
    // The cached fields apply only while target lies inside this Transform's body. After the body
    // closes, a default transform comes back.
    if (target < found->second.close) return found->second.transform;
    return {};
}
