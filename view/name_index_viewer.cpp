/*
 * Implements the Viewer interface over an index of a world's DEF names and fields instead of a
 * drawn scene. LoadWorld reads the file, LoadWorldBytes unpacks and indexes it, and Loaded stores
 * the result and queues the outcome. The world-loaded handler runs only from Pump, never inside
 * LoadWorld. FindNode wraps a named node in an IndexedViewNode, which stores and reads field
 * values after checking type and access. FieldValues reads stored values back by name.
 */
#include "view/name_index_viewer.h"

#include "view/world_files.h"

namespace {

// Looks a field up by its name, or by set_name for an exposed field.
IndexedField* Lookup(IndexedNode& node, const std::string& name) {
    if (auto it = node.fields.find(name); it != node.fields.end()) return &it->second;
    if (name.rfind("set_", 0) == 0) {
        auto it = node.fields.find(name.substr(4));
        if (it != node.fields.end() && it->second.access == VrmlAccess::ExposedField) {
            return &it->second;
        }
    }
    return nullptr;
}

class IndexedViewNode : public ViewNode {
  public:
    IndexedViewNode(std::shared_ptr<IndexedWorld> world, std::shared_ptr<IndexedNode> node)
        : world_(std::move(world)), node_(std::move(node)) {}

    bool HasField(const std::string& field) const override {
        return Lookup(*node_, field) != nullptr;
    }
    bool SetSFVec3f(const std::string& field, float x, float y, float z) override {
        return Set(field, "SFVec3f", {x, y, z});
    }
    bool SetSFRotation(const std::string& field, float x, float y, float z, float angle) override {
        return Set(field, "SFRotation", {x, y, z, angle});
    }
    bool SetSFInt32(const std::string& field, int32_t value) override {
        return Set(field, "SFInt32", {static_cast<double>(value)});
    }
    bool SetSFBool(const std::string& field, bool value) override {
        return Set(field, "SFBool", {value ? 1.0 : 0.0});
    }
    bool SetSFFloat(const std::string& field, float value) override {
        return Set(field, "SFFloat", {value});
    }
    bool GetSFFloat(const std::string& field, float& value) const override {
        const IndexedField* f = Lookup(*node_, field);
        // Only an SFFloat field that is not an eventIn and has a stored value can be read.
        if (!f || f->type != "SFFloat" || f->access == VrmlAccess::EventIn || !f->hasValue) {
            return false;
        }
        value = static_cast<float>(f->values.at(0));
        return true;
    }

  private:
    // The type must match exactly, so SetSFFloat on an SFInt32 field fails. An eventOut cannot be
    // written. Values are stored as doubles, and the field is marked as having a value.
    bool Set(const std::string& field, const char* type, std::vector<double> values) {
        IndexedField* f = Lookup(*node_, field);
        if (!f || f->type != type || f->access == VrmlAccess::EventOut) return false;
        f->values = std::move(values);
        f->hasValue = true;
        return true;
    }

    std::shared_ptr<IndexedWorld> world_;  // keeps the node's world alive
    std::shared_ptr<IndexedNode> node_;
};

}  // namespace

void NameIndexViewer::LoadWorld(const std::string& path) {
    std::string bytes, error;
    if (!ReadWorldBytes(path, bytes, error)) {
        // A read failure also clears earlier messages before the error is reported, as
        // LoadWorldBytes does.
        messages_.Reset();
        Loaded(nullptr, error);
        return;
    }
    LoadWorldBytes(path, std::move(bytes));
}

void NameIndexViewer::LoadWorldBytes(const std::string& path, std::string bytes) {
    messages_.Reset();
    std::string error;
    if (!UnpackWorldBytes(path, bytes, error)) {
        Loaded(nullptr, error);
        return;
    }
    // A parse error thrown as VrmlIndexError becomes a failed load carrying its message.
    try {
        Loaded(IndexWorldText(bytes, path, home_, messages_), {});
    } catch (const VrmlIndexError& e) {
        Loaded(nullptr, e.what());
    }
}

// A failed load also drops the previous world, so FindNode, BindViewpoint and FieldValues find
// nothing afterwards. The bound viewpoint is cleared on every load.
void NameIndexViewer::Loaded(std::shared_ptr<IndexedWorld> world, const std::string& error) {
    loadError_ = error;
    boundViewpoint_.clear();
    world_ = std::move(world);
    if (world_) {
        pending_.push_back(true);
    } else {
        messages_.Report(loadError_);
        pending_.push_back(false);
    }
}

bool NameIndexViewer::Pump() {
    if (pending_.empty()) return false;
    // The queue is taken before any handler runs, so a load started by a handler queues into a
    // fresh list. Pump returns true when at least one outcome was delivered.
    const std::vector<bool> outcomes = std::move(pending_);
    pending_.clear();
    // A handler may load another world; its event waits for the next Pump.
    for (const bool loaded : outcomes) {
        if (handler_) handler_(loaded);
    }
    return true;
}

ViewNodePtr NameIndexViewer::FindNode(const std::string& defName) {
    if (!world_) return nullptr;
    const auto it = world_->names.find(defName);
    if (it == world_->names.end()) return nullptr;
    return std::make_shared<IndexedViewNode>(world_, it->second);
}

bool NameIndexViewer::BindViewpoint(const std::string& defName) {
    if (!world_) return false;
    const auto it = world_->names.find(defName);
    // Only a node of type "Viewpoint" can be bound; binding records just its name.
    if (it == world_->names.end() || it->second->type != "Viewpoint") return false;
    boundViewpoint_ = defName;
    return true;
}

std::optional<std::vector<double>> NameIndexViewer::FieldValues(const std::string& defName,
                                                                const std::string& field) const {
    if (!world_) return std::nullopt;
    const auto it = world_->names.find(defName);
    if (it == world_->names.end()) return std::nullopt;
    const IndexedField* f = Lookup(*it->second, field);
    // An eventIn, or a field never given a value, yields nullopt rather than an empty list.
    if (!f || !f->hasValue) return std::nullopt;
    return f->values;
}
