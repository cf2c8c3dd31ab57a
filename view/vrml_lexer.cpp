/*
 * Splits VRML text into tokens on demand, with one token of lookahead. Scan produces punctuation,
 * strings, numbers, identifiers or a Bad token; Peek caches one token and Next hands it out. Byte
 * classes come from a table built at compile time. SkipBlock and SkipPlainDecimals move pos_
 * directly over a brace-balanced block or a run of plain decimals without making tokens, so they
 * act only when nothing is peeked. line_ counts CR, LF and CR LF as one line each, on every path
 * that passes over text.
 */
#include "view/vrml_lexer.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A comma counts as white space between values.
constexpr bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

// Control bytes, space and DEL end an identifier, as do the listed delimiters. Bytes of 0x80 and
// above are accepted, so multi-byte UTF-8 names stay whole.
constexpr bool IsIdChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
    switch (c) {
        case '"':
        case '#':
        case ',':
        case '.':
        case '[':
        case '\\':
        case ']':
        case '{':
        case '}':
        case '\'':
            return false;
        default:
            return true;
    }
}

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Wider than any valid number: with hex letters and x, tokens such as "0x1F" or "1e5" are one
// piece, and the value is checked only when it is parsed.
constexpr bool IsNumberChar(char c) {
    return IsDigit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' || c == 'x' ||
           c == 'X' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Character classes, looked up once per byte.
enum : unsigned char { kSpace = 1, kIdChar = 2, kNumberChar = 4, kBlockChar = 8 };

// The characters a skipped block has to look at.
constexpr bool IsBlockChar(char c) {
    // Braces for depth, quote and hash for strings and comments, CR and LF for line counting.
    return c == '{' || c == '}' || c == '"' || c == '#' || c == '\n' || c == '\r';
}

// Each of the 256 byte values gets a bit set of the four classes: for example, '.' has only
// kNumberChar, ',' only kSpace, and '\n' both kSpace and kBlockChar.
struct CharClasses {
    unsigned char of[256] = {};
    constexpr CharClasses() {
        for (int i = 0; i < 256; ++i) {
            const char c = static_cast<char>(i);
            of[i] = static_cast<unsigned char>(
                (IsSpace(c) ? kSpace : 0) | (IsIdChar(c) ? kIdChar : 0) |
                (IsNumberChar(c) ? kNumberChar : 0) | (IsBlockChar(c) ? kBlockChar : 0));
        }
    }
    constexpr bool Is(char c, unsigned char cls) const {
        return of[static_cast<unsigned char>(c)] & cls;
    }
};

constexpr CharClasses kClasses;

// The first byte from p on that a skipped block has to look at, or end;
// sixteen bytes at a time where the machine compares them at once.
const char* NextBlockChar(const char* p, const char* end) {
#if defined(__SSE2__)
    // Six byte compares on each 16-byte load; movemask sets one bit per matching byte and
    // countr_zero finds the first, so hits 0b1000 returns p + 3. A tail shorter than 16 bytes, or
    // the whole text without SSE2, is scanned byte by byte below.
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'), quote = _mm_set1_epi8('"'),
                  hash = _mm_set1_epi8('#'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close));
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, hash));
        const __m128i lines = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(braces, marks), lines));
        if (hits != 0) return p + std::countr_zero(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    while (p < end && !kClasses.Is(*p, kBlockChar)) ++p;
    return p;
}

// White space and comments from p, counting lines (CR, LF or CR LF).
[[gnu::always_inline]] inline const char* SkipSpaceFrom(const char* p, const char* end, int& line) {
    // A comment stops before its CR or LF, so the next iteration counts that line.
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == ',') {
            ++p;
        } else if (c == '\n') {
            ++line;
            ++p;
        } else if (c == '\r') {
            ++line;
            ++p;
            // CR LF counts as a single line.
            if (p < end && *p == '\n') ++p;
        } else if (c == '#') {
            while (p < end && *p != '\n' && *p != '\r') ++p;
        } else {
            break;
        }
    }
    return p;
}

}  // namespace

// The returned reference is to peek_, which the next scan after a Next overwrites.
const VrmlToken& VrmlLexer::Peek() {
    if (!peeked_) {
        peek_ = Scan();
        peeked_ = true;
    }
    return peek_;
}

VrmlToken VrmlLexer::Next() {
    if (peeked_) {
        peeked_ = false;
        return peek_;
    }
    return Scan();
}

// Accepts an optional sign, digits, an optional point with digits, and an optional exponent with
// at least one digit, needing a mantissa digit and nothing after. "-1.5e3", ".5" and "5." pass;
// "1e" and "0x1F" fail.
bool VrmlPlainDecimal(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && IsDigit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == n;
}

void VrmlLexer::SkipPlainDecimals() {
    // A peeked token already lies past pos_, so skipping here would lose it.
    if (peeked_) return;
    // One pass: white space and comments as SkipSpace, then a number as
    // VrmlPlainDecimal reads it, which must end where the number token would.
    const char* const data = text_.data();
    const char* const end = data + text_.size();
    const char* p = data + pos_;
    for (;;) {
        p = SkipSpaceFrom(p, end, line_);
        pos_ = static_cast<size_t>(p - data);
        // pos_ is set after the white space first, so an early return leaves Scan starting at the
        // next token.
        const char* q = p;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        const char* const mantissa = q;
        while (q < end && IsDigit(*q)) ++q;
        bool digits = q > mantissa;
        if (q < end && *q == '.') {
            const char* const fraction = ++q;
            while (q < end && IsDigit(*q)) ++q;
            digits = digits || q > fraction;
        }
        if (!digits) return;
        if (q < end && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q < end && (*q == '+' || *q == '-')) ++q;
            const char* const exponent = q;
            while (q < end && IsDigit(*q)) ++q;
            if (q == exponent) return;
        }
        // For example "1.5f" or "0x10": the decimal is only a prefix of a longer number token,
        // which Scan must read whole.
        if (q < end && kClasses.Is(*q, kNumberChar)) return;  // a longer number token
        p = q;
    }
}

bool VrmlLexer::SkipBlock() {
    // depth starts at 1 because the caller has already taken the opening brace.
    if (peeked_) return false;
    const char* const data = text_.data();
    const char* const end = data + text_.size();
    const char* p = data + pos_;
    int depth = 1;
    for (;;) {
        p = NextBlockChar(p, end);
        if (p >= end) break;
        const char c = *p++;
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) {
                pos_ = static_cast<size_t>(p - data);
                return true;
            }
        } else if (c == '\n') {
            ++line_;
        } else if (c == '\r') {
            ++line_;
            if (p < end && *p == '\n') ++p;
        } else if (c == '#') {
            while (p < end && *p != '\n' && *p != '\r') ++p;
        } else if (c == '"') {
            // As Scan reads a string: a backslash keeps the next character.
            while (p < end && *p != '"') {
                // Same escape and line rules as Scan's string loop, so line numbers agree
                // whichever path read the text.
                if (*p == '\\' && p + 1 < end) ++p;
                if (*p == '\n' || (*p == '\r' && (p + 1 >= end || p[1] != '\n'))) ++line_;
                ++p;
            }
            if (p < end) ++p;
        }
    }
    // An unclosed block consumes the rest of the text and reports false.
    pos_ = text_.size();
    return false;
}

// A sign or point starts a number only before a digit or point, so "-5" and ".5" are numbers, a
// lone "." is punctuation and "-x" is an identifier. The caller ensures pos_ is in range.
bool VrmlLexer::NumberStart() const {
    const char c = text_[pos_];
    return IsDigit(c) || ((c == '+' || c == '-' || c == '.') && pos_ + 1 < text_.size() &&
                          (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '.'));
}

void VrmlLexer::SkipSpace() {
    const char* const data = text_.data();
    pos_ = static_cast<size_t>(SkipSpaceFrom(data + pos_, data + text_.size(), line_) - data);
}

VrmlToken VrmlLexer::Scan() {
    SkipSpace();
    VrmlToken t;
    t.line = line_;
    if (pos_ >= text_.size()) return t;

    const size_t start = pos_;
    const char c = text_[pos_];
    if (c == '{' || c == '}' || c == '[' || c == ']') {
        ++pos_;
        t.kind = VrmlToken::Punct;
        t.text = text_.substr(start, 1);
        return t;
    }
    if (c == '"') {
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            // A backslash skips the next byte, so \" does not end the string; the raw text keeps
            // the backslash for VrmlUnescape.
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
            if (text_[pos_] == '\n' ||
                (text_[pos_] == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n'))) {
                ++line_;
            }
            ++pos_;
        }
        // t.line was taken before the string, so the error points to the line where the string
        // began.
        if (pos_ >= text_.size()) {
            t.kind = VrmlToken::Bad;
            t.text = "unterminated string";
            return t;
        }
        t.kind = VrmlToken::String;
        t.text = text_.substr(start + 1, pos_ - start - 1);
        ++pos_;
        return t;
    }
    // Checked before '.' punctuation so that ".5" becomes a number.
    if (NumberStart()) {
        // Digits, sign, point, exponent and hex digits; the value is parsed later.
        while (pos_ < text_.size() && kClasses.Is(text_[pos_], kNumberChar)) ++pos_;
        t.kind = VrmlToken::Number;
        t.text = text_.substr(start, pos_ - start);
        return t;
    }
    if (c == '.') {
        ++pos_;
        t.kind = VrmlToken::Punct;
        t.text = text_.substr(start, 1);
        return t;
    }
    if (kClasses.Is(c, kIdChar)) {
        while (pos_ < text_.size() && kClasses.Is(text_[pos_], kIdChar)) ++pos_;
        t.kind = VrmlToken::Id;
        t.text = text_.substr(start, pos_ - start);
        return t;
    }
    // Any other byte, such as a single quote or a backslash, becomes a one-byte Bad token.
    ++pos_;
    t.kind = VrmlToken::Bad;
    t.text = text_.substr(start, 1);
    return t;
}

// Drops each backslash and keeps the byte after it, so a\"b becomes a"b; a lone backslash at the
// very end is kept.
std::string VrmlUnescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        out += raw[i];
    }
    return out;
}
