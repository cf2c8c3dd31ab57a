#include "view/world_guard.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "view/vrml_lexer.h"
#include "view/world_files.h"

namespace {

struct Scan {
    const std::string& home;
    const WorldGuardLimits& limits;
    WorldGuardResult& result;
    std::vector<std::string> chain;  // files being scanned, outermost first
    std::set<std::string> done;      // files scanned completely

    static std::string Key(const std::string& path) {
        std::error_code ec;
        const auto canonical = std::filesystem::weakly_canonical(path, ec);
        return ec ? path : canonical.string();
    }

    void Fail(const std::string& error) {
        if (result.ok) {
            result.ok = false;
            result.error = error;
        }
    }

    // Urls of EXTERNPROTO statements and Inline nodes in the text.
    std::vector<std::string> References(const std::string& text, const std::string& path) {
        std::vector<std::string> urls;
        VrmlLexer lex(text);
        int depth = 0;
        auto takeUrls = [&]() {
            if (lex.Peek().Is("[")) {
                lex.Next();
                while (lex.Peek().kind == VrmlToken::String)
                    urls.push_back(VrmlUnescape(lex.Next().text));
            } else if (lex.Peek().kind == VrmlToken::String) {
                urls.push_back(VrmlUnescape(lex.Next().text));
            }
        };
        std::vector<int> inlineDepths;  // depth inside each open Inline node
        for (VrmlToken t = lex.Next(); t.kind != VrmlToken::End; t = lex.Next()) {
            if (t.kind == VrmlToken::Bad) break;  // the reader reports syntax errors itself
            if (t.Is("{") || t.Is("[")) {
                if (++depth > limits.maxNesting) {
                    Fail(path + ":" + std::to_string(t.line) + ": nodes nested too deeply");
                    return urls;
                }
            } else if (t.Is("}") || t.Is("]")) {
                if (!inlineDepths.empty() && inlineDepths.back() == depth) inlineDepths.pop_back();
                --depth;
            } else if (t.Is("EXTERNPROTO")) {
                lex.Next();  // name
                if (lex.Peek().Is("[")) {
                    while (lex.Peek().kind != VrmlToken::End && !lex.Peek().Is("]")) lex.Next();
                    lex.Next();
                }
                takeUrls();
            } else if (t.Is("Inline") && lex.Peek().Is("{")) {
                lex.Next();
                ++depth;
                inlineDepths.push_back(depth);
            } else if (t.Is("url") && !inlineDepths.empty() && inlineDepths.back() == depth) {
                takeUrls();
            }
        }
        return urls;
    }

    void Visit(const std::string& path) {
        if (!result.ok) return;
        const std::string key = Key(path);
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
            std::string how;
            for (auto it = std::find(chain.begin(), chain.end(), key); it != chain.end(); ++it) {
                how += *it + " -> ";
            }
            Fail("\"" + path + "\" includes itself: " + how + key);
            return;
        }
        if (done.count(key)) return;
        if (static_cast<int>(chain.size()) >= limits.maxChainDepth) {
            Fail("\"" + path + "\": worlds included more than " +
                 std::to_string(limits.maxChainDepth) + " levels deep");
            return;
        }
        if (static_cast<int>(done.size()) >= limits.maxFiles) {
            Fail("the world includes more than " + std::to_string(limits.maxFiles) + " files");
            return;
        }
        std::string text, error;
        if (!ReadWorldFile(path, text, error)) {
            if (chain.empty()) {
                Fail(error);
            } else {
                result.warnings.push_back(error);
            }
            done.insert(key);
            return;
        }
        const bool top = chain.empty();
        chain.push_back(key);
        const std::string folder = FolderOf(path);
        for (const std::string& url : References(text, path)) {
            if (!result.ok) break;
            const std::string target = ResolveWorldUrl(url, folder, home);
            if (target.empty()) {
                result.warnings.push_back(path + ": cannot resolve \"" + url + "\"");
                continue;
            }
            Visit(target);
        }
        chain.pop_back();
        done.insert(key);
        if (top) result.worldText = std::move(text);
    }
};

}  // namespace

WorldGuardResult CheckWorldReferences(const std::string& path, const std::string& homeFolder,
                                      const WorldGuardLimits& limits) {
    WorldGuardResult result;
    Scan scan{homeFolder, limits, result, {}, {}};
    scan.Visit(path);
    return result;
}

namespace {

std::string DefaultFor(const std::string& type) {
    if (type.size() > 2 && type[0] == 'M') return "[]";
    if (type == "SFBool") return "FALSE";
    if (type == "SFString") return "\"\"";
    if (type == "SFNode") return "NULL";
    if (type == "SFVec2f") return "0 0";
    if (type == "SFVec3f" || type == "SFColor") return "0 0 0";
    if (type == "SFRotation") return "0 0 1 0";
    if (type == "SFImage") return "0 0 0";
    return "0";
}

}  // namespace

std::vector<std::string> StubUnresolvedExternProtos(std::string& text,
                                                    const std::string& worldFolder,
                                                    const std::string& homeFolder) {
    struct Replacement {
        size_t begin, end;
        std::string text;
    };
    std::vector<Replacement> replacements;
    std::vector<std::string> names;
    VrmlLexer lex(text);
    auto offset = [&](const VrmlToken& t) {
        return static_cast<size_t>(t.text.data() - text.data());
    };
    for (VrmlToken t = lex.Next(); t.kind != VrmlToken::End && t.kind != VrmlToken::Bad;
         t = lex.Next()) {
        if (!t.Is("EXTERNPROTO")) continue;
        const size_t begin = offset(t);
        const VrmlToken name = lex.Next();
        if (name.kind != VrmlToken::Id || !lex.Next().Is("[")) return {};
        std::string stub = "PROTO " + std::string(name.text) + " [";
        while (lex.Peek().kind == VrmlToken::Id) {
            const VrmlToken access = lex.Next();
            const VrmlToken type = lex.Next();
            const VrmlToken field = lex.Next();
            if (type.kind != VrmlToken::Id || field.kind != VrmlToken::Id) return {};
            stub += " " + std::string(access.text) + " " + std::string(type.text) + " " +
                    std::string(field.text);
            if (access.Is("field") || access.Is("exposedField")) {
                stub += " " + DefaultFor(std::string(type.text));
            }
        }
        if (!lex.Next().Is("]")) return {};
        std::vector<std::string> urls;
        size_t end = 0;
        if (lex.Peek().Is("[")) {
            lex.Next();
            while (lex.Peek().kind == VrmlToken::String)
                urls.push_back(VrmlUnescape(lex.Next().text));
            const VrmlToken close = lex.Next();
            if (!close.Is("]")) return {};
            end = offset(close) + 1;
        } else {
            const VrmlToken url = lex.Next();
            if (url.kind != VrmlToken::String) return {};
            urls.push_back(VrmlUnescape(url.text));
            end = offset(url) + url.text.size() + 1;  // the closing quote
        }
        const bool resolved = std::any_of(urls.begin(), urls.end(), [&](const std::string& u) {
            return !ResolveWorldUrl(u, worldFolder, homeFolder).empty();
        });
        if (resolved) continue;
        stub += " ] { Group {} }";
        replacements.push_back({begin, end, stub});
        names.emplace_back(name.text);
    }
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        text.replace(it->begin, it->end - it->begin, it->text);
    }
    return names;
}
