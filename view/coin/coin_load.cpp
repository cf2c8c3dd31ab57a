/*
 * Turns VRML text into Coin scene graphs and reads the files named by Inline nodes. ReadVrmlText
 * first rewrites the text: it stubs unresolved EXTERNPROTOs, reorders url lists and renames
 * redefined prototypes. It then parses the text with the file's own folder first among Coin's
 * search folders. Last, it clears node values Coin cannot take and hoists directional lights.
 * LoadInlines passes each Inline's first usable url through ReadVrmlText and recurses into the
 * result to a fixed depth, recording every graph with its folder.
 */
#include "view/coin/coin_load.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLAudioClip.h>
#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLGeometry.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/VRMLnodes/SoVRMLMaterial.h>
#include <Inventor/VRMLnodes/SoVRMLMovieTexture.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/VRMLnodes/SoVRMLParent.h>
#include <Inventor/VRMLnodes/SoVRMLScript.h>
#include <Inventor/VRMLnodes/SoVRMLTexture.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLTextureTransform.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <map>
#include <set>

#include "view/coin/coin_fields.h"
#include "view/coin/coin_nodes.h"
#include "view/world_files.h"
#include "view/world_guard.h"

namespace {

// Inline files nested deeper than this are not read (the guard refuses such
// worlds before; this only keeps the reader finite).
constexpr int kMaxInlineDepth = 32;

// Node-valued fields and the node types they may hold; Coin trusts these and
// crashes on others (a Color as a Text's fontStyle, say).
const std::map<std::string, std::vector<SoType>>& AllowedNodeTypes() {
    // The table is built on the first call. A field whose name is not a key is never checked.
    static const std::map<std::string, std::vector<SoType>> table = {
        {"appearance", {SoVRMLAppearance::getClassTypeId()}},
        {"material", {SoVRMLMaterial::getClassTypeId()}},
        {"texture", {SoVRMLTexture::getClassTypeId()}},
        {"textureTransform", {SoVRMLTextureTransform::getClassTypeId()}},
        {"geometry", {SoVRMLGeometry::getClassTypeId()}},
        {"fontStyle", {SoVRMLFontStyle::getClassTypeId()}},
        {"coord", {SoVRMLCoordinate::getClassTypeId()}},
        {"color", {SoVRMLColor::getClassTypeId()}},
        {"normal", {SoVRMLNormal::getClassTypeId()}},
        {"texCoord", {SoVRMLTextureCoordinate::getClassTypeId()}},
        {"source", {SoVRMLAudioClip::getClassTypeId(), SoVRMLMovieTexture::getClassTypeId()}},
    };
    return table;
}

void RemoveMisplacedNodes(SoNode* node, ViewMessages& messages, std::set<SoNode*>& seen) {
    // The seen set means a node shared through USE, or reached again through a cycle, is visited
    // only once.
    if (!node || !seen.insert(node).second) return;
    SoFieldList fields;
    node->getFields(fields);
    for (int i = 0; i < fields.getLength(); ++i) {
        SoField* f = fields[i];
        if (f->isOfType(SoSFNode::getClassTypeId())) {
            auto* sf = static_cast<SoSFNode*>(f);
            SoNode* value = sf->getValue();
            if (!value) continue;
            SbName name;
            node->getFieldName(f, name);
            const auto& table = AllowedNodeTypes();
            const auto it = table.find(name.getString());
            // Only Coin's own VRML nodes are checked; scripts and prototypes may hold anything.
            const bool vrmlNode =
                node->getTypeId().isDerivedFrom(SoVRMLParent::getClassTypeId()) ||
                std::string(node->getTypeId().getName().getString()).rfind("VRML", 0) == 0;
            // A value is cleared only when the owner is a VRML node other than a Script, the field
            // name is in the table and the value matches none of its types. For example, a Text
            // with a Color in fontStyle is cleared, because fontStyle allows only FontStyle.
            if (vrmlNode && !node->isOfType(SoVRMLScript::getClassTypeId()) && it != table.end() &&
                std::none_of(it->second.begin(), it->second.end(),
                             [&](SoType t) { return value->isOfType(t); })) {
                messages.Report(std::string("a ") + value->getTypeId().getName().getString() +
                                " node is not allowed as " + name.getString() + " of " +
                                node->getTypeId().getName().getString() + "; it is left out");
                // A cleared value is not descended into. Any other value, allowed or unchecked, is
                // walked below.
                sf->setValue(nullptr);
                continue;
            }
            RemoveMisplacedNodes(value, messages, seen);
        } else if (f->isOfType(SoMFNode::getClassTypeId())) {
            auto* mf = static_cast<SoMFNode*>(f);
            for (int k = 0; k < mf->getNum(); ++k) RemoveMisplacedNodes((*mf)[k], messages, seen);
        }
    }
    // Children are walked as well as the node fields. A node reached both ways is skipped the
    // second time because of the seen set.
    if (node->getChildren()) {
        SoChildList* children = node->getChildren();
        for (int k = 0; k < children->getLength(); ++k) {
            RemoveMisplacedNodes((*children)[k], messages, seen);
        }
    }
}

}  // namespace

void RemoveMisplacedNodes(SoNode* root, ViewMessages& messages) {
    std::set<SoNode*> seen;
    RemoveMisplacedNodes(root, messages, seen);
}

SoSeparator* ReadVrmlText(std::string text, const std::string& path, const std::string& home,
                          ViewMessages& messages) {
    const std::string folder = FolderOf(path);
    // One message is produced for each EXTERNPROTO whose file was not found.
    for (const std::string& name : StubUnresolvedExternProtos(text, folder, home)) {
        messages.Report(path + ": the prototype file of EXTERNPROTO " + name +
                        " was not found; its instances stay empty");
    }
    PreferResolvedUrls(text, folder, home);
    for (const std::string& warning : RenameRedefinedProtos(text)) {
        messages.Report(path + ": " + warning);
    }
    // Relative addresses read with the text (prototypes, textures) are found
    // through Coin's search folders, this file's own first.
    const bool known = !folder.empty() && [&] {
        const SbStringList& dirs = SoInput::getDirectories();
        for (int i = 0; i < dirs.getLength(); ++i) {
            if (folder == dirs[i]->getString()) return true;
        }
        return false;
    }();
    if (!folder.empty()) {
        // The folder is removed and re-added at the front so that it wins over every other folder
        // while this text is read.
        if (known) SoInput::removeDirectory(folder.c_str());
        SoInput::addDirectoryFirst(folder.c_str());
    }
    SoInput input;
    // The buffer points into text, which stays alive until readAll below has finished.
    input.setBuffer(text.data(), text.size());
    SoSeparator* root = SoDB::readAll(&input);
    if (!folder.empty()) {
        SoInput::removeDirectory(folder.c_str());
        // A folder that was there before is put back, but at the end of the list. A folder that
        // was not there is left out.
        if (known) SoInput::addDirectoryLast(folder.c_str());
    }
    if (root) {
        // The cleanup steps run only when Coin read something; a null root is returned as it is.
        RemoveMisplacedNodes(root, messages);
        HoistDirectionalLights(root);
    }
    return root;
}

void LoadInlines(SoNode* root, const std::string& folder, const std::string& home,
                 ViewMessages& messages, std::vector<LoadedFile>& loaded, int depth) {
    // At 32 nested levels the function returns without reading, so the Inlines of that graph stay
    // empty.
    if (depth >= kMaxInlineDepth) return;
    const SoPathList paths = FindAllOfType(root, SoVRMLInline::getClassTypeId());
    std::vector<SoVRMLInline*> inlines;
    for (int i = 0; i < paths.getLength(); ++i) {
        // Several paths can end at one Inline shared through USE. Each Inline is listed once so
        // that its file is read once.
        auto* node = static_cast<SoVRMLInline*>(paths[i]->getTail());
        if (std::find(inlines.begin(), inlines.end(), node) == inlines.end()) {
            inlines.push_back(node);
        }
    }
    for (SoVRMLInline* node : inlines) {
        // An Inline that already has child data is skipped, so a second call over the same graph
        // does not read its file again.
        if (node->getChildData()) continue;
        // The urls are alternatives: the first that names a readable world wins.
        std::string tried;
        for (int u = 0; u < node->url.getNum(); ++u) {
            const std::string url = node->url[u].getString();
            const std::string file = ResolveWorldUrl(url, folder, home);
            std::string text, error;
            if (file.empty()) {
                // Only urls that resolve to no file are collected, quoted and comma separated. For
                // example, a.wrl and b.wrl give "a.wrl", "b.wrl". Read, header and parse failures
                // are reported on their own.
                tried += (tried.empty() ? "\"" : ", \"") + url + "\"";
                continue;
            }
            if (!ReadWorldFile(file, text, error)) {
                messages.Report(error);
                continue;
            }
            if (!HasVrml2Header(text)) {
                messages.Report(file + ": not a VRML 2.0 world (no \"#VRML V2.0\" header)");
                continue;
            }
            SoSeparator* child = ReadVrmlText(std::move(text), file, home, messages);
            if (!child) {
                messages.Report(file + ": the inlined world could not be read");
                continue;
            }
            // The extra reference holds the child through setChildData and the nested load.
            // unrefNoDelete takes it back without deleting the graph.
            child->ref();
            node->setChildData(child);
            loaded.push_back({child, FolderOf(file)});
            // Nested files resolve their urls against their own folder, not against the folder of
            // the world that inlines them.
            LoadInlines(child, FolderOf(file), home, messages, loaded, depth + 1);
            child->unrefNoDelete();
            // After a success, the urls that failed earlier are not reported.
            tried.clear();
            break;
        }
        if (!tried.empty()) messages.Report("Inline: cannot find " + tried);
    }
}

SoPathList FindAllOfType(SoNode* root, SoType type) {
    SoSearchAction search;
    search.setType(type);
    search.setInterest(SoSearchAction::ALL);
    // Searching all children also enters Switch branches that are not chosen.
    search.setSearchingAll(TRUE);
    search.apply(root);
    SoPathList found;
    for (int i = 0; i < search.getPaths().getLength(); ++i) {
        // A path that Coin stops at an Inline ends in that Inline and not in a node of the type,
        // so it is dropped here unless the type is Inline.
        if (search.getPaths()[i]->getTail()->isOfType(type)) found.append(search.getPaths()[i]);
    }
    return found;
}
