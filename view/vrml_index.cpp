/*
 * Builds an IndexedWorld from VRML 2.0 text in one recursive-descent pass: Indexer pulls tokens
 * from VrmlLexer, records DEF-named nodes outside prototypes with their fields, and throws
 * VrmlIndexError with "file:line" at the first syntax error. Built-in schemas come from
 * BuiltinNodeFields, with default values parsed once per type. PROTO interfaces are kept and serve
 * as the schema for later nodes of that name. For EXTERNPROTO, a second Indexer reads the named
 * file only until the wanted prototype appears and copies its defaults. Unknown node types and
 * fields go to ViewMessages and are skipped rather than failing.
 */
#include "view/vrml_index.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "view/vrml_lexer.h"
#include "view/world_files.h"

namespace {

// Nesting of nodes and prototypes deeper than this is refused rather than
// risking the stack.
constexpr int kMaxDepth = 200;

using FieldMap = std::map<std::string, IndexedField, std::less<>>;

// The interface of one prototype: each declared field with its access and type, and for PROTO
// field and exposedField declarations the value given there.
struct ProtoInfo {
    FieldMap fields;
};

// Succeeds only when the whole token is consumed. A token holding x or X with a '0' among its
// first two characters, such as "0x1F" or "-0x1F", is read as a base-16 integer by strtoll. Every
// other token goes through strtod, which follows the current locale's decimal point.
bool ParseNumber(std::string_view text, double& value) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    if (s.size() > 2 && (s[0] == '0' || s[1] == '0') &&
        (s.find('x') != std::string::npos || s.find('X') != std::string::npos)) {
        value = static_cast<double>(std::strtoll(s.c_str(), &end, 16));
    } else {
        value = std::strtod(s.c_str(), &end);
    }
    return end == s.c_str() + s.size();
}

// When the locale's point is '.', list elements can be accepted by VrmlPlainDecimal and
// SkipPlainDecimals without calling strtod.
bool PointIsDecimalSeparator() {
    const char* point = std::localeconv()->decimal_point;
    return point && std::strcmp(point, ".") == 0;
}

// True for names such as "MFVec3f"; a name of two characters or fewer never counts.
bool IsMulti(const std::string& type) {
    return type.size() > 2 && type[0] == 'M';
}

// Reads one file's text. Fail throws, so the first syntax error ends the whole read. depth_ and
// protoDepth_ follow the recursion through Statement, NodeStatement, Node and Value.
class Indexer {
  public:
    // keepNodes_ follows resolveExternal: the world being opened both keeps its named nodes and
    // opens EXTERNPROTO files, while a prototype file does neither.
    Indexer(std::string_view text, std::string path, std::string home, ViewMessages& messages,
            bool resolveExternal)
        : lex_(text),
          path_(std::move(path)),
          home_(std::move(home)),
          messages_(messages),
          resolveExternal_(resolveExternal),
          keepNodes_(resolveExternal),
          plainDecimals_(PointIsDecimalSeparator()),
          world_(std::make_shared<IndexedWorld>()) {
        world_->path = path_;
    }

    // Reads statements until the lexer reports the end, then returns the world with its DEF names.
    std::shared_ptr<IndexedWorld> Run() {
        while (lex_.Peek().kind != VrmlToken::End) Statement();
        return world_;
    }

    // Reads statements until the prototype name (the first one when name is
    // empty) is known: a prototype file is read only as far as it is used.
    std::shared_ptr<const ProtoInfo> RunUntilProto(const std::string& name) {
        while (lex_.Peek().kind != VrmlToken::End) {
            Statement();
            // Checked after every statement, so a wanted prototype near the top means the rest of
            // the file is never read.
            if (const auto found = Proto(name.empty() ? firstProto_ : name)) return found;
        }
        return nullptr;
    }

    std::shared_ptr<const ProtoInfo> Proto(std::string_view name) const {
        const auto it = protos_.find(name);
        return it == protos_.end() ? nullptr : it->second;
    }

  private:
    // Builds "path:line: what", the form IndexWorldFile promises to its callers.
    [[noreturn]] void Fail(const std::string& what, int line) {
        throw VrmlIndexError(path_ + ":" + std::to_string(line) + ": " + what);
    }

    // Every token the parser consumes passes through here, so a Bad token from the lexer (an
    // unterminated string or a stray byte) becomes an error at its line.
    VrmlToken Take() {
        VrmlToken t = lex_.Next();
        if (t.kind == VrmlToken::Bad) Fail(std::string(t.text), t.line);
        return t;
    }

    void Expect(std::string_view punct) {
        const VrmlToken t = Take();
        if (!t.Is(punct)) {
            Fail("expected '" + std::string(punct) + "' but found " + Describe(t), t.line);
        }
    }

    std::string TakeId(const char* what) {
        const VrmlToken t = Take();
        if (t.kind != VrmlToken::Id)
            Fail(std::string("expected ") + what + " but found " + Describe(t), t.line);
        return std::string(t.text);
    }

    // Token text is cut to 40 characters so that a huge identifier or number keeps the message
    // short; string contents are not quoted.
    static std::string Describe(const VrmlToken& t) {
        if (t.kind == VrmlToken::End) return "the end of the file";
        if (t.kind == VrmlToken::String) return "a string";
        return "'" + std::string(t.text.substr(0, 40)) + "'";
    }

    // Counts nesting for Proto and Node. The constructor raises depth_ and throws past kMaxDepth,
    // so the 201st level fails. The destructor lowers depth_ as each level returns or unwinds.
    struct DepthGuard {
        Indexer& ix;
        DepthGuard(Indexer& i, int line) : ix(i) {
            if (++ix.depth_ > kMaxDepth) ix.Fail("nodes nested too deeply", line);
        }
        ~DepthGuard() { --ix.depth_; }
    };

    // Decides on a peeked token without consuming it; anything other than the three keywords is
    // read as a node, so a stray token fails there.
    void Statement() {
        const VrmlToken& t = lex_.Peek();
        if (t.Is("PROTO")) {
            Proto();
        } else if (t.Is("EXTERNPROTO")) {
            ExternProto();
        } else if (t.Is("ROUTE")) {
            Route();
        } else {
            NodeStatement();
        }
    }

    // Checks only the shape "ROUTE a.b TO c.d"; names are not checked against DEFs and nothing is
    // recorded.
    void Route() {
        Take();  // ROUTE
        TakeId("a node name");
        Expect(".");
        TakeId("an event name");
        // TO is read as an identifier and then compared, so a non-identifier in its place fails
        // inside TakeId.
        if (TakeId("TO") != "TO") Fail("expected TO in ROUTE", lex_.Line());
        TakeId("a node name");
        Expect(".");
        TakeId("an event name");
    }

    // Interface declarations between [ ] of PROTO and EXTERNPROTO.
    void Interface(ProtoInfo& info, bool withValues) {
        // withValues is true for PROTO, whose field and exposedField declarations carry a value,
        // and false for EXTERNPROTO, whose declarations have none. A repeated field name keeps the
        // last declaration.
        Expect("[");
        while (!lex_.Peek().Is("]")) {
            const VrmlToken at = Take();
            VrmlAccess access;
            if (at.kind != VrmlToken::Id || !ParseVrmlAccess(at.text, access)) {
                Fail("expected a field declaration but found " + Describe(at), at.line);
            }
            IndexedField f;
            f.access = access;
            f.type = TakeId("a field type");
            const std::string name = TakeId("a field name");
            if (withValues && (access == VrmlAccess::Field || access == VrmlAccess::ExposedField)) {
                Value(f.type, &f);
            }
            info.fields[name] = std::move(f);
        }
        Expect("]");
    }

    void Proto() {
        // PROTO counts towards the nesting limit because its body holds nodes and further PROTOs.
        const int line = Take().line;  // PROTO
        DepthGuard guard(*this, line);
        const std::string name = TakeId("a prototype name");
        ProtoInfo info;
        Interface(info, true);
        Expect("{");
        if (!keepNodes_) {
            // A prototype file: only the interfaces of its prototypes are used.
            if (!lex_.SkipBlock()) Fail("PROTO " + name + " is not closed", line);
            Register(name, std::move(info));
            return;
        }
        // While this is above zero, DEF names are not recorded, USE is not looked up, and
        // EXTERNPROTO files are not opened.
        ++protoDepth_;
        while (!lex_.Peek().Is("}")) {
            if (lex_.Peek().kind == VrmlToken::End) Fail("PROTO " + name + " is not closed", line);
            Statement();
        }
        --protoDepth_;
        Expect("}");
        // Registered only after the body, so a node inside the body cannot use this prototype. A
        // later PROTO of the same name replaces it for the nodes that follow.
        Register(name, std::move(info));
    }

    // The URL may be one string or a bracketed list of strings; each one is unescaped before use.
    void ExternProto() {
        const int line = Take().line;  // EXTERNPROTO
        const std::string name = TakeId("a prototype name");
        ProtoInfo info;
        Interface(info, false);
        std::vector<std::string> urls;
        if (lex_.Peek().Is("[")) {
            Take();
            while (!lex_.Peek().Is("]")) {
                const VrmlToken u = Take();
                if (u.kind != VrmlToken::String) Fail("expected a url string", u.line);
                urls.push_back(VrmlUnescape(u.text));
            }
            Take();
        } else {
            const VrmlToken u = Take();
            if (u.kind != VrmlToken::String)
                Fail("expected the url of EXTERNPROTO " + name, u.line);
            urls.push_back(VrmlUnescape(u.text));
        }
        // Defaults are fetched only for the world being opened and only outside PROTO bodies.
        // Otherwise the declared fields keep hasValue false.
        if (resolveExternal_ && protoDepth_ == 0) ExternalDefaults(name, urls, info, line);
        Register(name, std::move(info));
    }

    // The field defaults of an EXTERNPROTO come from the PROTO in the file it names.
    void ExternalDefaults(const std::string& name, const std::vector<std::string>& urls,
                          ProtoInfo& info, int line) {
        // Tries the URLs in order. A URL that does not resolve is skipped quietly. An unreadable
        // or malformed file is reported and the next URL is tried. The first file that defines the
        // prototype ends the search.
        for (const std::string& url : urls) {
            const std::string file = ResolveWorldUrl(url, FolderOf(path_), home_);
            if (file.empty()) continue;
            std::string text, error;
            if (!ReadWorldFile(file, text, error)) {
                messages_.Report(error);
                continue;
            }
            try {
                Indexer inner(text, file, home_, messages_, false);
                // With an empty fragment name, RunUntilProto takes the first PROTO the file
                // defines.
                const auto found = inner.RunUntilProto(UrlFragment(url));
                if (!found) continue;
                for (auto& [field, decl] : info.fields) {
                    const auto it = found->fields.find(field);
                    // Only fields declared here with the same type take the default; an SFFloat
                    // here against an SFInt32 there stays without a value.
                    if (it != found->fields.end() && it->second.type == decl.type) {
                        decl.values = it->second.values;
                        decl.hasValue = it->second.hasValue;
                    }
                }
                return;
            } catch (const VrmlIndexError& e) {
                messages_.Report(e.what());
            }
        }
        // Reached when no URL gave the prototype; it is still registered, with its fields but no
        // defaults.
        messages_.Report(path_ + ":" + std::to_string(line) + ": the prototype of EXTERNPROTO " +
                         name + " was not found");
    }

    // firstProto_ keeps the first name only. Re-registering replaces the map entry, but nodes
    // already holding the old pointer keep the old interface.
    void Register(const std::string& name, ProtoInfo info) {
        if (firstProto_.empty()) firstProto_ = name;
        protos_[name] = std::make_shared<const ProtoInfo>(std::move(info));
    }

    // DEF name node | USE name | node | NULL (when allowed by the caller).
    std::shared_ptr<IndexedNode> NodeStatement() {
        VrmlToken t = Take();
        if (t.Is("USE")) {
            const std::string name = TakeId("a node name after USE");
            // Inside a prototype body, DEFs are never recorded, so USE is only checked for its
            // shape there.
            if (protoDepth_ > 0) return nullptr;
            const auto it = world_->names.find(name);
            // USE must come after its DEF in reading order; the result is the same shared node
            // object that the DEF produced.
            if (it == world_->names.end()) Fail("USE of undefined name " + name, t.line);
            return it->second;
        }
        std::string defName;
        if (t.Is("DEF")) {
            defName = TakeId("a node name after DEF");
            t = Take();
        }
        if (t.kind != VrmlToken::Id) Fail("expected a node but found " + Describe(t), t.line);
        // Only named nodes outside prototypes can be found later; the others
        // are read for their errors and messages alone.
        const bool named = !defName.empty() && protoDepth_ == 0;
        // Building needs both a recorded name and keepNodes_; otherwise the body is only checked
        // and node stays null.
        auto node = Node(t.text, t.line, named && keepNodes_);
        // A later DEF of the same name replaces the earlier entry.
        if (named) world_->names[defName] = node;
        return node;
    }

    // Reads a node's body; builds and returns the node only when keep is set.
    std::shared_ptr<IndexedNode> Node(std::string_view typeName, int line, bool keep) {
        // Reads "{ fields }" against a schema and copies values into the node's own fields when it
        // is kept.
        DepthGuard guard(*this, line);
        const std::string type(typeName);
        // Empty schema for unknown types; it is static so that schema can point at it beyond this
        // call.
        static const FieldMap kNoFields;
        const FieldMap* schema = &kNoFields;
        std::shared_ptr<const ProtoInfo> proto;
        bool builtin = false;
        bool known = true;
        // Built-in types are checked first, so a PROTO named like a built-in does not change that
        // type's fields. Prototypes come next; any other name is reported and its body is skipped.
        if (const auto* decls = BuiltinNodeFields(type)) {
            builtin = true;
            schema = &BuiltinDefaults(decls);
        } else if ((proto = Proto(type))) {
            schema = &proto->fields;
        } else {
            known = false;
            messages_.Report(path_ + ":" + std::to_string(line) + ": unknown node type " + type);
        }
        std::shared_ptr<IndexedNode> node;
        // Private copy of the schema, made when a node that is not kept declares its own fields (a
        // Script), so that the declarations never touch the shared schema.
        FieldMap scratch;
        FieldMap* own = nullptr;  // the node's own fields, once it has them
        if (keep) {
            node = std::make_shared<IndexedNode>();
            node->type = type;
            node->builtin = builtin;
            // A kept node starts with every schema field and its default; values read below
            // overwrite them.
            node->fields = *schema;
            own = &node->fields;
        }
        Expect("{");
        while (!lex_.Peek().Is("}")) {
            const VrmlToken& next = lex_.Peek();
            if (next.Is("ROUTE") || next.Is("PROTO") || next.Is("EXTERNPROTO")) {
                // Statements may stand among the fields.
                Statement();
                continue;
            }
            const VrmlToken t = Take();
            if (t.kind != VrmlToken::Id) {
                Fail("expected a field name but found " + Describe(t), t.line);
            }
            VrmlAccess access;
            if (ParseVrmlAccess(t.text, access)) {
                if (!own) {
                    scratch = *schema;
                    own = &scratch;
                }
                Declaration(*own, access);
                continue;
            }
            IndexedField* target = nullptr;  // only the node's own fields take values
            const IndexedField* field = nullptr;
            if (own) {
                if (const auto it = own->find(t.text); it != own->end())
                    field = target = &it->second;
            } else if (const auto it = schema->find(t.text); it != schema->end()) {
                field = &it->second;
            }
            // IS links the field to a prototype field; nothing is stored and the field keeps its
            // current value.
            if (lex_.Peek().Is("IS")) {
                Take();
                TakeId("a prototype field name after IS");
                continue;
            }
            if (!field) {
                // An unknown node type was already reported once, so its fields pass without
                // further messages.
                if (known) {
                    messages_.Report(path_ + ":" + std::to_string(t.line) + ": " + type +
                                     " has no field " + std::string(t.text));
                }
                GenericValue();
            } else {
                // target is null when the node is not kept, so the value is checked but not
                // stored.
                Value(field->type, target);
            }
        }
        Expect("}");
        return node;
    }

    // eventIn/eventOut/field/exposedField inside a node (Script, or a PROTO body).
    void Declaration(FieldMap& fields, VrmlAccess access) {
        // An existing field of the same name is replaced. Its value comes from here, or stays
        // unknown after IS or for an event.
        IndexedField f;
        f.access = access;
        f.type = TakeId("a field type");
        const std::string name = TakeId("a field name");
        if (lex_.Peek().Is("IS")) {
            Take();
            TakeId("a prototype field name after IS");
        } else if (access == VrmlAccess::Field || access == VrmlAccess::ExposedField) {
            Value(f.type, &f);
        }
        fields[name] = std::move(f);
    }

    // Reads exactly one value of the type. Numeric single values are stored in target when it is
    // non-null; nodes, lists and strings are only checked.
    void Value(const std::string& type, IndexedField* target) {
        if (lex_.Peek().Is("IS")) {
            Take();
            TakeId("a prototype field name after IS");
            return;
        }
        if (type == "SFNode") {
            if (lex_.Peek().Is("NULL")) {
                Take();
            } else {
                NodeStatement();
            }
            return;
        }
        if (type == "MFNode") {
            if (lex_.Peek().Is("[")) {
                Take();
                while (!lex_.Peek().Is("]")) {
                    if (lex_.Peek().kind == VrmlToken::End) Fail("unclosed '['", lex_.Line());
                    NodeStatement();
                }
                Take();
            } else {
                NodeStatement();
            }
            return;
        }
        // With brackets, every element goes through Atom, so a node or a nested bracket inside a
        // list fails. Without brackets, the value is every number that follows, then at most one
        // string, TRUE or FALSE.
        if (IsMulti(type) || type == "SFImage") {
            if (lex_.Peek().Is("[")) {
                Take();
                for (;;) {
                    // A peeked token has already been cleared by Take or Atom here, so the lexer
                    // can pass over a run of plain decimals at once.
                    if (plainDecimals_) lex_.SkipPlainDecimals();
                    if (lex_.Peek().Is("]")) break;
                    Atom();
                }
                Take();
            } else {
                while (lex_.Peek().kind == VrmlToken::Number) Atom();
                if (lex_.Peek().kind == VrmlToken::String || lex_.Peek().Is("TRUE") ||
                    lex_.Peek().Is("FALSE")) {
                    Atom();
                }
            }
            return;
        }
        // For example, SFRotation gives 4, so "0 1 0 1.57" is read as four tokens and yields
        // values {0, 1, 0, 1.57}.
        const int count = NumericValueCount(type);
        if (count == 0) {
            // SFString and types this reader does not know.
            GenericValue();
            return;
        }
        std::vector<double> values;
        for (int i = 0; i < count; ++i) {
            const VrmlToken v = Take();
            double d = 0;
            // SFBool takes TRUE as 1 and FALSE as 0, and also accepts any numeric token.
            if (type == "SFBool" && (v.Is("TRUE") || v.Is("FALSE"))) {
                d = v.Is("TRUE") ? 1 : 0;
            } else if (v.kind != VrmlToken::Number || !ParseNumber(v.text, d)) {
                Fail("bad " + type + " value " + Describe(v), v.line);
            }
            values.push_back(d);
        }
        // Stored only once all count tokens have parsed, so a partly read value never reaches the
        // field.
        if (target) {
            target->values = std::move(values);
            target->hasValue = true;
        }
    }

    // One number, string or boolean inside a list.
    void Atom() {
        // Strings and booleans pass unchecked. A number passes as a plain decimal (under a '.'
        // locale) or when ParseNumber consumes it whole, so "1.2.3" fails.
        const VrmlToken v = Take();
        double d;
        if (v.kind == VrmlToken::String || v.Is("TRUE") || v.Is("FALSE")) return;
        if (v.kind == VrmlToken::Number &&
            ((plainDecimals_ && VrmlPlainDecimal(v.text)) || ParseNumber(v.text, d))) {
            return;
        }
        Fail("unexpected " + Describe(v) + " in a value list", v.line);
    }

    // A value of unknown type: a node, a list, a run of numbers, a string or a word.
    void GenericValue() {
        // Must consume exactly one value of any form, because it stands in for SFString, unknown
        // types and unknown fields. Anything not matched here is parsed as a node statement.
        const VrmlToken& t = lex_.Peek();
        if (t.Is("[")) {
            Take();
            while (!lex_.Peek().Is("]")) {
                if (lex_.Peek().kind == VrmlToken::End) Fail("unclosed '['", lex_.Line());
                GenericValue();
            }
            Take();
        } else if (t.kind == VrmlToken::Number) {
            while (lex_.Peek().kind == VrmlToken::Number) Atom();
        } else if (t.kind == VrmlToken::String || t.Is("TRUE") || t.Is("FALSE") || t.Is("NULL")) {
            Take();
        } else if (t.Is("IS")) {
            Take();
            TakeId("a prototype field name after IS");
        } else {
            NodeStatement();
        }
    }

    // The fields of a built-in node type with their default values, read once
    // per type.
    const FieldMap& BuiltinDefaults(const std::vector<VrmlFieldDecl>* decls) {
        // Keyed by the declaration list's address, so each built-in type is parsed once per
        // Indexer. The returned reference stays valid because std::map does not move its elements.
        auto [it, added] = builtinDefaults_.try_emplace(decls);
        if (added) {
            for (const VrmlFieldDecl& d : *decls) {
                IndexedField f;
                f.access = d.access;
                f.type = d.type;
                DefaultValue(d.defaultValue, f);
                it->second[d.name] = std::move(f);
            }
        }
        return it->second;
    }

    static void DefaultValue(const std::string& text, IndexedField& f) {
        // Parses text such as "0 0 1" into values. A type with no numeric count, or empty text,
        // leaves hasValue false. A token that does not parse stops here: "0 0 x" keeps {0, 0} but
        // hasValue stays false.
        const int count = NumericValueCount(f.type);
        if (count == 0 || text.empty()) return;
        VrmlLexer lex(text);
        for (int i = 0; i < count; ++i) {
            const VrmlToken v = lex.Next();
            double d = 0;
            if (v.Is("TRUE"))
                d = 1;
            else if (v.Is("FALSE"))
                d = 0;
            else if (!ParseNumber(v.text, d))
                return;
            f.values.push_back(d);
        }
        f.hasValue = true;
    }

    VrmlLexer lex_;
    std::string path_, home_;
    ViewMessages& messages_;
    bool resolveExternal_;
    bool keepNodes_;  // false for a prototype file, whose nodes are never looked up
    // Fixed at construction from the locale in force at that moment.
    bool plainDecimals_;
    std::shared_ptr<IndexedWorld> world_;
    // Keyed by the address that BuiltinNodeFields returns for a type.
    std::map<const std::vector<VrmlFieldDecl>*, FieldMap> builtinDefaults_;
    // Shared, so that a node being read keeps its prototype's fields even when
    // a statement inside it redefines the prototype.
    std::map<std::string, std::shared_ptr<const ProtoInfo>, std::less<>> protos_;
    // The first prototype registered, used by RunUntilProto when no name is asked for.
    std::string firstProto_;
    // Current nesting of nodes and prototypes, checked by DepthGuard.
    int depth_ = 0;
    // Above zero while a PROTO body is being read.
    int protoDepth_ = 0;
};

}  // namespace

// Types with no fixed count, such as SFString, SFNode, SFImage and every MF type, give 0.
int NumericValueCount(const std::string& type) {
    if (type == "SFFloat" || type == "SFInt32" || type == "SFBool" || type == "SFTime") return 1;
    if (type == "SFVec2f") return 2;
    if (type == "SFVec3f" || type == "SFColor") return 3;
    if (type == "SFRotation") return 4;
    return 0;
}

std::shared_ptr<IndexedWorld> IndexWorldText(const std::string& text, const std::string& path,
                                             const std::string& homeFolder,
                                             ViewMessages& messages) {
    // Checked before any parsing, so text without the header fails without producing messages.
    if (!HasVrml2Header(text)) {
        throw VrmlIndexError(path + ": not a VRML 2.0 world (no \"#VRML V2.0\" header)");
    }
    // This is the only place where resolveExternal is true: the world being opened.
    Indexer indexer(text, path, homeFolder, messages, true);
    return indexer.Run();
}

std::shared_ptr<IndexedWorld> IndexWorldFile(const std::string& path, const std::string& homeFolder,
                                             ViewMessages& messages) {
    std::string text, error;
    // A read failure throws the reader's own message unchanged.
    if (!ReadWorldFile(path, text, error)) throw VrmlIndexError(error);
    return IndexWorldText(text, path, homeFolder, messages);
}
