#include "view/vrml_lexer.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

bool IsIdChar(char c) {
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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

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

VrmlToken VrmlLexer::Scan() {
    // Skip white space and comments, counting lines (CR, LF or CR LF).
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (c == '\r') {
            ++line_;
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else if (IsSpace(c)) {
            ++pos_;
        } else if (c == '#') {
            while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
        } else {
            break;
        }
    }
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
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
            if (text_[pos_] == '\n' ||
                (text_[pos_] == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n'))) {
                ++line_;
            }
            ++pos_;
        }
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
    const bool numberStart =
        IsDigit(c) || ((c == '+' || c == '-' || c == '.') && pos_ + 1 < text_.size() &&
                       (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '.'));
    if (numberStart) {
        // Digits, sign, point, exponent and hex digits; the value is parsed later.
        while (pos_ < text_.size() &&
               (IsDigit(text_[pos_]) || text_[pos_] == '.' || text_[pos_] == '+' ||
                text_[pos_] == '-' || text_[pos_] == 'e' || text_[pos_] == 'E' ||
                text_[pos_] == 'x' || text_[pos_] == 'X' ||
                (text_[pos_] >= 'a' && text_[pos_] <= 'f') ||
                (text_[pos_] >= 'A' && text_[pos_] <= 'F'))) {
            ++pos_;
        }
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
    if (IsIdChar(c)) {
        while (pos_ < text_.size() && IsIdChar(text_[pos_])) ++pos_;
        t.kind = VrmlToken::Id;
        t.text = text_.substr(start, pos_ - start);
        return t;
    }
    ++pos_;
    t.kind = VrmlToken::Bad;
    t.text = text_.substr(start, 1);
    return t;
}

std::string VrmlUnescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        out += raw[i];
    }
    return out;
}
