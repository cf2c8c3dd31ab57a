/*
 * Before a world is shown, walks it and every file it pulls in through Inline urls and EXTERNPROTO
 * urls, counting files, bytes, nodes, nesting and texture pixels against WorldGuardLimits. Scan
 * carries the state shared across that recursion: the chain of open files for cycle detection, a
 * per-file cost cache, and the textures seen. Visit reads a file and calls Contents, which
 * tokenises it and calls Visit again for each reference. The first failure sticks in the result.
 * Three text rewrites follow: StubUnresolvedExternProtos, PreferResolvedUrls and
 * RenameRedefinedProtos. Each lexes the text, records byte ranges and then replaces them back to
 * front, so earlier offsets stay valid.
 */
#include "view/world_guard.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

#include "view/vrml_lexer.h"
#include "view/world_files.h"

namespace {

// What reading a file (or making a prototype instance) costs, the files it
// pulls in included. Sums saturate.
struct Cost {
    // Totals over this file and everything it includes, each counted once per reference.
    uint64_t files = 0, bytes = 0, nodes = 0;
    int height = 0;  // levels of files below, this one included

    // Saturating add: if a + b would pass UINT64_MAX, the result stays at the maximum, so a limit
    // check still trips instead of wrapping to a small number.
    static uint64_t Sum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
    void Add(const Cost& c) {
        files = Sum(files, c.files);
        bytes = Sum(bytes, c.bytes);
        nodes = Sum(nodes, c.nodes);
        // Height is a maximum, not a sum: sibling includes do not stack, and Visit adds one level
        // per file.
        height = std::max(height, c.height);
    }
};

std::string Mib(uint64_t bytes) {
    // Integer division rounds down, e.g. 1.5 MiB prints as "1 MiB".
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

// Background fields whose values are texture urls, checked wherever they appear.
constexpr std::array<std::string_view, 6> kBackgroundUrls = {"backUrl", "bottomUrl", "frontUrl",
                                                             "leftUrl", "rightUrl",  "topUrl"};

// State for one CheckWorldReferences call. home, limits and result are references to objects owned
// by that call.
struct Scan {
    const std::string& home;
    const WorldGuardLimits& limits;
    WorldGuardResult& result;
    // Canonical keys of the files whose Contents is running, in nesting order.
    std::vector<std::string> chain;          // files being scanned, outermost first
    // Cost of each finished file by key. A file that could not be read maps to an empty cost.
    std::map<std::string, Cost> done;        // files scanned completely
    // Each texture file is counted once, however many nodes name it.
    std::map<std::string, uint64_t> images;  // texture files and their pixels
    uint64_t texturePixels = 0;

    // weakly_canonical makes different spellings of one file share a key. If it fails, the path
    // itself is the key.
    static std::string Key(const std::string& path) {
        std::error_code ec;
        const auto canonical = std::filesystem::weakly_canonical(path, ec);
        return ec ? path : canonical.string();
    }

    void Fail(const std::string& error) {
        // Only the first failure is kept; later ones are dropped.
        if (result.ok) {
            result.ok = false;
            result.error = error;
        }
    }

    // Refuses the world when the tree read so far is over a limit.
    void CheckBudget(const Cost& c) {
        static const std::string tooLarge = "the world is too large to show: ";
        // Files, then bytes, then nodes: only one message is given even when several limits are
        // passed.
        if (c.files > limits.maxFiles) {
            Fail(tooLarge + "with its Inline and prototype files it reads more than " +
                 std::to_string(limits.maxFiles) + " files");
        } else if (c.bytes > limits.maxBytes) {
            Fail(tooLarge + "with its Inline and prototype files it reads more than " +
                 Mib(limits.maxBytes) + " of text");
        } else if (c.nodes > limits.maxNodes) {
            Fail(tooLarge + "with its Inline and prototype files it makes more than " +
                 std::to_string(limits.maxNodes) + " nodes");
        }
    }

    void CheckImage(const std::string& where, const std::string& what, uint64_t width,
                    uint64_t height) {
        // Checks the single texture first; a texture over that limit fails without being added to
        // the running total.
        const uint64_t pixels = width * height;  // both below 2^32
        if (pixels > limits.maxImagePixels) {
            Fail(where + ": " + what + " is " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels, more than the limit of " +
                 std::to_string(limits.maxImagePixels) + " pixels per texture");
            return;
        }
        // A texture only counts toward the total after passing the per-texture limit.
        texturePixels = Cost::Sum(texturePixels, pixels);
        if (texturePixels > limits.maxTexturePixels) {
            Fail("the world is too large to show: its textures hold more than " +
                 std::to_string(limits.maxTexturePixels) + " pixels");
        }
    }

    // A texture the world names by url (the first that names a file).
    void Texture(const std::vector<std::string>& urls, const std::string& where,
                 const std::string& folder) {
        // Only the first url that names a local file counts, even when that file's size cannot be
        // read.
        for (const std::string& url : urls) {
            const std::string file = ResolveWorldUrl(url, folder, home);
            if (file.empty()) continue;
            const std::string key = Key(file);
            // A file already counted returns at once, so repeats add no pixels.
            if (images.count(key)) return;
            uint64_t width = 0, height = 0;
            // An unreadable file or unknown format counts as 0 x 0 but is still remembered.
            if (!ReadImageSize(file, width, height)) width = height = 0;
            images[key] = width * height;
            CheckImage(where, "\"" + url + "\"", width, height);
            return;
        }
    }

    // Reads the urls of a field value: one string or a list of them.
    static std::vector<std::string> Urls(VrmlLexer& lex) {
        // Stops at the first token that is not a string, so the closing ']' of a list is left for
        // the caller's loop. A value of any other kind gives no urls.
        std::vector<std::string> urls;
        if (lex.Peek().Is("[")) {
            lex.Next();
            while (lex.Peek().kind == VrmlToken::String)
                urls.push_back(VrmlUnescape(lex.Next().text));
        } else if (lex.Peek().kind == VrmlToken::String) {
            urls.push_back(VrmlUnescape(lex.Next().text));
        }
        return urls;
    }

    // The cost of the first of the urls that names a file.
    Cost Reference(const std::vector<std::string>& urls, const std::string& path,
                   const std::string& folder) {
        // Visits only the first url that resolves to a local file; the others are ignored.
        for (const std::string& url : urls) {
            const std::string target = ResolveWorldUrl(url, folder, home);
            if (!target.empty()) return Visit(target);
        }
        // An empty list warns nothing and costs nothing.
        if (!urls.empty()) {
            result.warnings.push_back(path + ": cannot resolve \"" + urls.front() + "\"" +
                                      (urls.size() > 1 ? " nor the other addresses" : ""));
        }
        return {};
    }

    // Scans one file's text: its nodes, prototypes, references and textures.
    Cost Contents(const std::string& text, const std::string& path) {
        const std::string folder = FolderOf(path);
        // One frame per prototype body being read. open.front() stands for the file itself, and
        // each frame's cost collects the nodes written inside it.
        struct Open {
            std::string proto;  // prototype whose body this is, "" for the file
            int depth;          // depth inside its braces
            Cost cost;
        };
        std::vector<Open> open{{"", 0, {}}};
        // The extra cost of making one instance of a prototype, by name; it is added to each node
        // that uses that name.
        std::map<std::string, Cost, std::less<>> protos;  // a new instance's cost
        std::string pendingProto;
        // The depth at which the PROTO keyword stood; its body's "{" arrives at pendingDepth + 1.
        // E.g. at depth 0, the interface "[" reaches 1 but is not "{"; "]" returns to 0; then the
        // body "{" reaches 1 and opens a frame.
        int pendingDepth = -1;
        // Each entry is the depth just inside that node's braces, so only a url directly in the
        // node matches, not one in a nested node.
        std::vector<int> inlineDepths;  // depth inside each open Inline node
        std::vector<int> imageDepths;   // and ImageTexture node
        VrmlLexer lex(text);
        int depth = 0;
        const auto where = [&](const VrmlToken& t) { return path + ":" + std::to_string(t.line); };
        for (VrmlToken t = lex.Next(); t.kind != VrmlToken::End && result.ok; t = lex.Next()) {
            if (t.kind == VrmlToken::Bad) break;  // the reader reports syntax errors itself
            if (t.text.size() > limits.maxTokenBytes) {
                Fail(where(t) + ": a " + (t.kind == VrmlToken::String ? "string" : "token") +
                     " of " + std::to_string(t.text.size()) + " bytes, more than the limit of " +
                     Mib(limits.maxTokenBytes));
                break;
            }
            // Both kinds of bracket count toward the nesting limit.
            if (t.Is("{") || t.Is("[")) {
                if (++depth > limits.maxNesting) {
                    Fail(where(t) + ": nodes nested too deeply");
                    break;
                }
                // A node-valued field default inside the interface opens "{" at a greater depth,
                // so it cannot be taken for the body.
                if (t.Is("{") && !pendingProto.empty() && depth == pendingDepth + 1) {
                    open.push_back({pendingProto, depth, {}});
                    pendingProto.clear();
                }
            } else if (t.Is("}") || t.Is("]")) {
                // Leaving the depth recorded for an open Inline or ImageTexture ends that node.
                if (!inlineDepths.empty() && inlineDepths.back() == depth) inlineDepths.pop_back();
                if (!imageDepths.empty() && imageDepths.back() == depth) imageDepths.pop_back();
                if (open.size() > 1 && open.back().depth == depth && t.Is("}")) {
                    // A prototype's body is made once as written, and again per instance.
                    Open body = std::move(open.back());
                    open.pop_back();
                    open.back().cost.Add(body.cost);
                    // A later definition of the same name replaces the earlier cost for the
                    // instances that follow.
                    protos[body.proto] = body.cost;
                }
                --depth;
            } else if (t.Is("PROTO")) {
                const VrmlToken name = lex.Next();
                // The next token is taken as the name without checking its kind.
                pendingProto = std::string(name.text);
                pendingDepth = depth;
            } else if (t.Is("EXTERNPROTO")) {
                const std::string name(lex.Next().text);
                // Skips the interface up to its "]" (or the end), then consumes that "]".
                if (lex.Peek().Is("[")) {
                    while (lex.Peek().kind != VrmlToken::End && !lex.Peek().Is("]")) lex.Next();
                    lex.Next();
                }
                // The external file is added once where the EXTERNPROTO stands; each instance then
                // costs only the file's nodes, since its files and bytes are read once.
                const Cost file = Reference(Urls(lex), path, folder);
                open.back().cost.Add(file);
                Cost instance;
                instance.nodes = file.nodes;
                protos[name] = instance;
            } else if (t.kind == VrmlToken::Id && lex.Peek().Is("{")) {
                Cost node;
                node.nodes = 1;
                // The instance cost is the frozen cost of the body, so its nodes are counted again
                // for every use.
                if (const auto it = protos.find(t.text); it != protos.end()) node.Add(it->second);
                open.back().cost.Add(node);
                if (t.Is("Inline")) inlineDepths.push_back(depth + 1);
                if (t.Is("ImageTexture")) imageDepths.push_back(depth + 1);
            } else if (t.Is("url") && !inlineDepths.empty() && inlineDepths.back() == depth) {
                open.back().cost.Add(Reference(Urls(lex), path, folder));
            } else if (t.Is("url") && !imageDepths.empty() && imageDepths.back() == depth) {
                Texture(Urls(lex), where(t), folder);
            } else if (t.kind == VrmlToken::Id &&
                       std::find(kBackgroundUrls.begin(), kBackgroundUrls.end(), t.text) !=
                           kBackgroundUrls.end()) {
                Texture(Urls(lex), where(t), folder);
            } else if (t.Is("image") && lex.Peek().kind == VrmlToken::Number) {
                // A PixelTexture's image: width, height, components, pixels.
                const auto number = [&]() {
                    if (lex.Peek().kind != VrmlToken::Number) return uint64_t{0};
                    const std::string n(lex.Next().text);
                    // strtoull with base 0 also reads hex and octal spellings. A non-number gives
                    // 0, and values are capped at 2^31.
                    const unsigned long long v = std::strtoull(n.c_str(), nullptr, 0);
                    return static_cast<uint64_t>(std::min<unsigned long long>(v, 1ull << 31));
                };
                const uint64_t width = number();
                const uint64_t height = number();
                CheckImage(where(t), "an image", width, height);
            }
            // Only the file frame is checked here. A prototype body still open is counted once its
            // "}" folds it in.
            if (result.ok) CheckBudget(open.front().cost);
        }
        // Unclosed prototype bodies still count.
        for (size_t i = open.size() - 1; i > 0; --i) open[i - 1].cost.Add(open[i].cost);
        return open.front().cost;
    }

    // Order of checks: a cycle, then the cache, then the depth limit, then reading the file.
    Cost Visit(const std::string& path) {
        if (!result.ok) return {};
        const std::string key = Key(path);
        // E.g. with a and b open and b including a, the message reads "a -> b -> a".
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
            std::string how;
            for (auto it = std::find(chain.begin(), chain.end(), key); it != chain.end(); ++it) {
                how += *it + " -> ";
            }
            Fail("\"" + path + "\" includes itself: " + how + key);
            return {};
        }
        // A cached file returns its cost again, so each reference adds to the totals. Its stored
        // height still counts toward depth: chain size plus that height.
        if (const auto it = done.find(key); it != done.end()) {
            if (static_cast<int>(chain.size()) + it->second.height > limits.maxChainDepth) {
                Fail("\"" + path + "\": worlds included more than " +
                     std::to_string(limits.maxChainDepth) + " levels deep");
            }
            return it->second;
        }
        // chain.size() is the number of files already open; with maxChainDepth 3 and three files
        // open, a fourth is refused.
        if (static_cast<int>(chain.size()) >= limits.maxChainDepth) {
            Fail("\"" + path + "\": worlds included more than " +
                 std::to_string(limits.maxChainDepth) + " levels deep");
            return {};
        }
        std::string text, error;
        if (!ReadWorldFile(path, text, error)) {
            // Only the top file's failure refuses the world; a nested unreadable file becomes a
            // warning.
            if (chain.empty()) {
                Fail(error);
            } else {
                result.warnings.push_back(error);
            }
            // Caching an empty cost keeps a repeated reference from reading the file or warning
            // again.
            done[key] = {};
            return {};
        }
        const bool top = chain.empty();
        // Included files are listed in first-visit order, without the top file.
        if (!top) result.files.push_back(path);
        chain.push_back(key);
        Cost cost = Contents(text, path);
        chain.pop_back();
        // The file itself is added to what its contents pulled in.
        cost.files = Cost::Sum(cost.files, 1);
        cost.bytes = Cost::Sum(cost.bytes, text.size());
        // A file with no includes has height 1.
        cost.height += 1;
        if (result.ok) CheckBudget(cost);
        done[key] = cost;
        // The top file's text is kept for the caller so it need not be read twice.
        if (top) result.worldText = std::move(text);
        return cost;
    }
};

}  // namespace

WorldGuardResult CheckWorldReferences(const std::string& path, const std::string& homeFolder,
                                      const WorldGuardLimits& limits) {
    WorldGuardResult result;
    // Aggregate initialisation in member order: home, limits, result, then empty chain, done and
    // images, and a zero pixel total.
    Scan scan{homeFolder, limits, result, {}, {}, {}, 0};
    scan.Visit(path);
    // worldText is returned only for an accepted world.
    if (!result.ok) result.worldText.clear();
    return result;
}

namespace {

// VRML text for a field's default in a stub PROTO interface. Every type name longer than two
// characters starting with 'M' gives an empty list; unlisted single types such as SFFloat, SFInt32
// and SFTime give "0".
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

// Replaces each EXTERNPROTO none of whose urls names a local file with a local PROTO that has the
// same interface, default values and an empty Group body, so its instances still parse. Returns
// the replaced names. Any unexpected syntax returns an empty list before text is touched, because
// replacements are only applied at the end.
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
    // Token views point into text, so the pointer difference is a byte offset; this holds only
    // while text is unchanged.
    auto offset = [&](const VrmlToken& t) {
        return static_cast<size_t>(t.text.data() - text.data());
    };
    for (VrmlToken t = lex.Next(); t.kind != VrmlToken::End && t.kind != VrmlToken::Bad;
         t = lex.Next()) {
        if (!t.Is("EXTERNPROTO")) continue;
        const size_t begin = offset(t);
        const VrmlToken name = lex.Next();
        // An EXTERNPROTO without a name identifier and an interface "[" aborts all stubbing.
        if (name.kind != VrmlToken::Id || !lex.Next().Is("[")) return {};
        std::string stub = "PROTO " + std::string(name.text) + " [";
        // Each item is access, type and name; an EXTERNPROTO interface has no defaults.
        while (lex.Peek().kind == VrmlToken::Id) {
            const VrmlToken access = lex.Next();
            const VrmlToken type = lex.Next();
            const VrmlToken field = lex.Next();
            if (type.kind != VrmlToken::Id || field.kind != VrmlToken::Id) return {};
            stub += " " + std::string(access.text) + " " + std::string(type.text) + " " +
                    std::string(field.text);
            // Fields need defaults in a PROTO interface; events must not have them.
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
            // The end lies just past the "]".
            end = offset(close) + 1;
        } else {
            const VrmlToken url = lex.Next();
            if (url.kind != VrmlToken::String) return {};
            urls.push_back(VrmlUnescape(url.text));
            // String token text excludes its quotes, so offset(url) points at the first character
            // inside, and + 1 steps past the closing quote.
            end = offset(url) + url.text.size() + 1;  // the closing quote
        }
        const bool resolved = std::any_of(urls.begin(), urls.end(), [&](const std::string& u) {
            return !ResolveWorldUrl(u, worldFolder, homeFolder).empty();
        });
        // A resolving EXTERNPROTO is left as written.
        if (resolved) continue;
        // E.g. EXTERNPROTO Door [ field SFBool open ] "door.wrl" becomes PROTO Door [ field SFBool
        // open FALSE ] { Group {} }.
        stub += " ] { Group {} }";
        replacements.push_back({begin, end, stub});
        names.emplace_back(name.text);
    }
    // Back to front, so earlier offsets stay valid after each replace.
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        text.replace(it->begin, it->end - it->begin, it->text);
    }
    return names;
}

// Rewrites url values of EXTERNPROTOs, of Inline and ImageTexture nodes, and of Background texture
// fields into one quoted local path, whenever their first entry does not already resolve plainly.
// Returns the number of values rewritten.
int PreferResolvedUrls(std::string& text, const std::string& worldFolder,
                       const std::string& homeFolder) {
    struct Replacement {
        size_t begin, end;
        std::string text;
    };
    std::vector<Replacement> replacements;
    VrmlLexer lex(text);
    const auto offset = [&](const VrmlToken& t) {
        return static_cast<size_t>(t.text.data() - text.data());
    };
    // Reads the url value that follows and records a rewrite when it needs one.
    const auto urls = [&]() {
        std::vector<std::string> list;
        size_t begin = 0, end = 0;
        if (lex.Peek().Is("[")) {
            // For a list, the range starts at its "[".
            begin = offset(lex.Next());
            while (lex.Peek().kind == VrmlToken::String)
                list.push_back(VrmlUnescape(lex.Next().text));
            // A list holding anything but strings before its "]" is left alone.
            if (!lex.Peek().Is("]")) return;
            end = offset(lex.Next()) + 1;
        } else if (lex.Peek().kind == VrmlToken::String) {
            const VrmlToken url = lex.Next();
            // For a single string, the range starts at its opening quote.
            begin = offset(url) - 1;  // the opening quote
            end = offset(url) + url.text.size() + 1;
            list.push_back(VrmlUnescape(url.text));
        }
        if (list.empty()) return;
        const std::string& first = list.front();
        const bool plain = first.find('%') == std::string::npos;
        // A first url without '%' that resolves as written stays. One with '%' is rewritten to its
        // resolved path even when it resolves.
        if (plain && !ResolveWorldUrl(first, worldFolder, homeFolder).empty()) return;
        for (const std::string& url : list) {
            const std::string file = ResolveWorldUrl(url, worldFolder, homeFolder);
            if (file.empty()) continue;
            std::string quoted = "\"";
            const std::string fragment = UrlFragment(url);
            // The fragment is kept, and quotes and backslashes are escaped so the result is a
            // valid VRML string.
            for (char c : fragment.empty() ? file : file + "#" + fragment) {
                if (c == '"' || c == '\\') quoted += '\\';
                quoted += c;
            }
            replacements.push_back({begin, end, quoted + "\""});
            return;
        }
    };
    std::vector<int> urlDepths;  // depth inside each open Inline or ImageTexture
    int depth = 0;
    for (VrmlToken t = lex.Next(); t.kind != VrmlToken::End && t.kind != VrmlToken::Bad;
         t = lex.Next()) {
        if (t.Is("{") || t.Is("[")) {
            ++depth;
        } else if (t.Is("}") || t.Is("]")) {
            if (!urlDepths.empty() && urlDepths.back() == depth) urlDepths.pop_back();
            --depth;
        } else if (t.Is("EXTERNPROTO")) {
            lex.Next();  // name
            if (lex.Peek().Is("[")) {
                while (lex.Peek().kind != VrmlToken::End && !lex.Peek().Is("]")) lex.Next();
                lex.Next();
            }
            urls();
        } else if ((t.Is("Inline") || t.Is("ImageTexture")) && lex.Peek().Is("{")) {
            // The "{" is consumed here, so depth is raised here and the recorded depth is the one
            // inside the braces.
            lex.Next();
            ++depth;
            urlDepths.push_back(depth);
        } else if (t.Is("url") && !urlDepths.empty() && urlDepths.back() == depth) {
            urls();
        } else if (t.kind == VrmlToken::Id &&
                   std::find(kBackgroundUrls.begin(), kBackgroundUrls.end(), t.text) !=
                       kBackgroundUrls.end()) {
            urls();
        }
    }
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        text.replace(it->begin, it->end - it->begin, it->text);
    }
    return static_cast<int>(replacements.size());
}

// For each top-level PROTO or EXTERNPROTO name defined more than once, renames every definition
// but the last, along with the nodes that use it while it is in force, to name + "_zavo" + its
// number. The last definition keeps the name. Returns one warning per such name.
std::vector<std::string> RenameRedefinedProtos(std::string& text) {
    struct Use {
        size_t offset, length;
        std::string name;
        bool definition;
        int line;
    };
    std::vector<Use> uses;
    std::map<std::string, int, std::less<>> definitions;
    VrmlLexer lex(text);
    int depth = 0;
    for (VrmlToken t = lex.Next(); t.kind != VrmlToken::End && t.kind != VrmlToken::Bad;
         t = lex.Next()) {
        if (t.Is("{") || t.Is("[")) {
            ++depth;
        } else if (t.Is("}") || t.Is("]")) {
            --depth;
        } else if ((t.Is("PROTO") || t.Is("EXTERNPROTO")) && depth == 0) {
            const VrmlToken name = lex.Next();
            if (name.kind != VrmlToken::Id) continue;
            ++definitions[std::string(name.text)];
            uses.push_back({static_cast<size_t>(name.text.data() - text.data()), name.text.size(),
                            std::string(name.text), true, name.line});
        } else if (t.kind == VrmlToken::Id && lex.Peek().Is("{")) {
            uses.push_back({static_cast<size_t>(t.text.data() - text.data()), t.text.size(),
                            std::string(t.text), false, t.line});
        }
    }
    std::vector<std::string> warnings;
    std::vector<std::pair<const Use*, std::string>> renames;
    for (const auto& [name, count] : definitions) {
        if (count < 2) continue;
        int seen = 0;
        std::string current;  // the name the definition in force gets
        int line = 0;
        for (const Use& use : uses) {
            if (use.name != name) continue;
            if (use.definition) {
                ++seen;
                // E.g. with Foo defined three times, the first definition and the uses after it
                // become Foo_zavo1, the second Foo_zavo2, and the third and later stay Foo. Uses
                // before the first definition are left unchanged.
                current = seen < count ? name + "_zavo" + std::to_string(seen) : "";
                // After the loop this holds the line of the last definition, because count is at
                // least 2.
                if (seen > 1) line = use.line;
            }
            if (!current.empty()) renames.push_back({&use, current});
        }
        warnings.push_back("PROTO " + name + " is defined " + std::to_string(count) +
                           " times; the definition on line " + std::to_string(line) +
                           " holds from there on");
    }
    // Sorted by descending offset so that later text is replaced first; the pointers stay valid
    // because uses is not changed after the scan.
    std::sort(renames.begin(), renames.end(),
              [](const auto& a, const auto& b) { return a.first->offset > b.first->offset; });
    for (const auto& [use, name] : renames) text.replace(use->offset, use->length, name);
    return warnings;
}
