// Tokens of VRML 2.0 text: identifiers, numbers, strings and the punctuation
// { } [ ] and the period of ROUTE statements. Commas are white space; '#'
// starts a comment to the end of the line (CR or LF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct VrmlToken {
    enum Kind { End, Id, Number, String, Punct, Bad };
    Kind kind = End;
    std::string_view text;  // strings without their quotes, escapes still in
    int line = 1;

    bool Is(std::string_view t) const { return (kind == Id || kind == Punct) && text == t; }
};

class VrmlLexer {
  public:
    explicit VrmlLexer(std::string_view text) : text_(text) {}

    VrmlToken Next();
    const VrmlToken& Peek();
    int Line() const { return line_; }
    // Passes over a run of numbers that VrmlPlainDecimal accepts, with the
    // white space and comments around them, as a run of Next() calls would;
    // stops before any other token. Does nothing while a token is peeked.
    void SkipPlainDecimals();
    // Passes over the rest of a block whose "{" was just taken, up to and
    // with its matching "}", minding strings and comments; false when the
    // text ends first. Does nothing (and returns false) while a token is peeked.
    bool SkipBlock();

  private:
    VrmlToken Scan();
    void SkipSpace();
    bool NumberStart() const;

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    bool peeked_ = false;
    VrmlToken peek_;
};

// The string value of a String token: \" and \\ unescaped.
std::string VrmlUnescape(std::string_view raw);

// True for a plain decimal number, [+-]digits[.digits][e[+-]digits] with at
// least one mantissa digit: text that strtod reads whole in a locale whose
// decimal point is '.'.
bool VrmlPlainDecimal(std::string_view text);
