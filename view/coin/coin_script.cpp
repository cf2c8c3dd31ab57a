/*
 * Runs the JavaScript of VRML Script nodes, each in its own QJSEngine, and moves values between
 * Coin fields and JavaScript. Attach finds the Script nodes and takes each one's source from an
 * inline scheme url or a script file. Start then evaluates the prelude, makes each field and
 * eventOut a global, puts a sensor on each eventIn, and runs the source and initialize(). A
 * changed eventIn triggers OnEvent, which calls the function of the same name and then
 * eventsProcessed. Sync then writes back every global whose snapshot string changed. Every run of
 * script code is armed on the host's ScriptWatchdog, and SFNode values reach JavaScript as ids
 * into one NodeTable shared by the whole process.
 */
#include "view/coin/coin_script.h"

#include <filesystem>
#include <optional>

#include <Inventor/SbName.h>
#include <Inventor/SoPath.h>
#include <Inventor/VRMLnodes/SoVRMLScript.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoMFColor.h>
#include <Inventor/fields/SoMFFloat.h>
#include <Inventor/fields/SoMFInt32.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFRotation.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoMFTime.h>
#include <Inventor/fields/SoMFVec2f.h>
#include <Inventor/fields/SoMFVec3f.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFColor.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFInt32.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFRotation.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/fields/SoSFTime.h>
#include <Inventor/fields/SoSFVec2f.h>
#include <Inventor/fields/SoSFVec3f.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/sensors/SoFieldSensor.h>

#include <QJSEngine>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "view/coin/coin_fields.h"
#include "view/world_files.h"

// Stops a script that runs too long (an endless loop would freeze the view).
class ScriptWatchdog {
  public:
    // The thread starts in the initializer list, so every member that Run reads must already
    // exist; thread_ is declared last for this reason.
    ScriptWatchdog() : thread_([this] { Run(); }) {}
    // stop_ is set under the lock and the thread is woken before join; a thread waiting with no
    // engine armed would otherwise never wake, and join would block.
    ~ScriptWatchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Wakes Run so it leaves its untimed wait and waits until the new deadline; for example,
    // arming at 10 s on the steady clock gives a deadline of 13 s.
    void Arm(QJSEngine* engine) {
        std::lock_guard lock(mutex_);
        engine_ = engine;
        deadline_ = std::chrono::steady_clock::now() + kLimit;
        wake_.notify_all();
    }
    // Does not notify: Run wakes at the old deadline, sees engine_ cleared, does not interrupt,
    // and goes back to the untimed wait.
    void Disarm() {
        std::lock_guard lock(mutex_);
        engine_ = nullptr;
    }

    static constexpr std::chrono::seconds kLimit{3};

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!engine_) {
                wake_.wait(lock);
                continue;
            }
            // Only this wait uses the copy. The check after it reads deadline_ again, so if Disarm
            // and a new Arm happened during the wait, the newer call is not stopped at the older
            // deadline.
            const auto deadline = deadline_;
            wake_.wait_until(lock, deadline);
            if (engine_ && std::chrono::steady_clock::now() >= deadline_) {
                // The running evaluate or call returns an error, which Check recognises through
                // isInterrupted. engine_ is cleared so one overrun interrupts only once.
                engine_->setInterrupted(true);
                engine_ = nullptr;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    QJSEngine* engine_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    bool stop_ = false;
    std::thread thread_;
};

namespace {

// Evaluated first in every engine. __mk makes the constructors for SFVec2f, SFVec3f, SFColor and
// SFRotation: index-keyed objects whose missing arguments become 0, with non-enumerable named
// accessors. For example, SFVec3f(1,2).z reads index 2, which is 0. Three-component values also
// get vector math. __node wraps a node id in a Proxy whose reads and writes go to nodeGet and
// nodeSet; keys such as then, toJSON or symbols give undefined without reaching the bridge. __snap
// turns a node into "node:<id>" and stringifies anything else as JSON.
constexpr const char* kPrelude = R"JS(
function __mk(n, names) {
  return function() {
    // Plain objects with indices (arrays cannot have a length() method).
    var a = {};
    for (var i = 0; i < n; i++) a[i] = arguments[i] === undefined ? 0 : Number(arguments[i]);
    a.toString = function() { var s = []; for (var i = 0; i < n; i++) s.push(this[i]); return s.join(' '); };
    names.forEach(function(name, k) {
      Object.defineProperty(a, name, {get: function() { return this[k]; },
                                      set: function(v) { this[k] = Number(v); },
                                      enumerable: false});
    });
    if (n === 3) {
      a.add = function(b) { return SFVec3f(this[0]+b[0], this[1]+b[1], this[2]+b[2]); };
      a.subtract = function(b) { return SFVec3f(this[0]-b[0], this[1]-b[1], this[2]-b[2]); };
      a.multiply = function(s) { return SFVec3f(this[0]*s, this[1]*s, this[2]*s); };
      a.divide = function(s) { return SFVec3f(this[0]/s, this[1]/s, this[2]/s); };
      a.negate = function() { return SFVec3f(-this[0], -this[1], -this[2]); };
      a.dot = function(b) { return this[0]*b[0] + this[1]*b[1] + this[2]*b[2]; };
      a.cross = function(b) { return SFVec3f(this[1]*b[2]-this[2]*b[1], this[2]*b[0]-this[0]*b[2], this[0]*b[1]-this[1]*b[0]); };
      a.length = function() { return Math.sqrt(this.dot(this)); };
      a.normalize = function() { var l = this.length(); return l > 0 ? this.divide(l) : SFVec3f(0, 0, 0); };
    }
    return a;
  };
}
var SFVec2f = __mk(2, ['x', 'y']);
var SFVec3f = __mk(3, ['x', 'y', 'z']);
var SFColor = __mk(3, ['r', 'g', 'b']);
var SFRotation = __mk(4, ['x', 'y', 'z', 'angle']);
function __node(id) {
  return new Proxy({}, {
    get: function(t, k) {
      if (k === '__id') return id;
      if (k === 'toString' || k === 'valueOf') return function() { return 'SFNode ' + id; };
      if (typeof k !== 'string' || k === 'toJSON' || k === 'then') return undefined;
      return __zavo.nodeGet(id, k);
    },
    set: function(t, k, v) { __zavo.nodeSet(id, String(k), v); return true; }
  });
}
function __snap(v) {
  if (v !== null && typeof v === 'object' && v.__id !== undefined) return 'node:' + v.__id;
  return JSON.stringify(v);
}
function print(s) { __zavo.print(String(s)); }
var Browser = {
  getCurrentTime: function() { return __zavo.time(); },
  getName: function() { return 'zavo'; },
  getVersion: function() { return '1.0'; },
  print: print
};
)JS";

// Nodes that scripts reach through SFNode values, by number.
class NodeTable {
  public:
    // The table is a function-local static, so this runs at static destruction and releases the
    // ref taken for each node.
    ~NodeTable() {
        for (SoNode* n : nodes_) n->unref();
    }
    // The first call for a node refs it and gives it the next index; later calls return the same
    // id. For example, node A gets 0, node B gets 1, and A again gets 0. Ids are never released,
    // so the table only grows.
    int Id(SoNode* node) {
        const auto it = ids_.find(node);
        if (it != ids_.end()) return it->second;
        node->ref();
        nodes_.push_back(node);
        return ids_[node] = static_cast<int>(nodes_.size()) - 1;
    }
    // Any id outside 0..size-1, such as -1 or a number the script made up, gives null.
    SoNode* Node(int id) const {
        return id >= 0 && id < static_cast<int>(nodes_.size()) ? nodes_[id] : nullptr;
    }

  private:
    std::vector<SoNode*> nodes_;
    std::map<SoNode*, int> ids_;
};

// One table for every script and engine, so a node has the same id in all of them.
NodeTable& Nodes() {
    static NodeTable table;
    return table;
}

// Calls the prelude constructor named by ctor as a plain function, so kPrelude must already have
// been evaluated in engine.
QJSValue Construct(QJSEngine& engine, const char* ctor, std::initializer_list<double> values) {
    QJSValueList args;
    for (double v : values) args << QJSValue(v);
    return engine.globalObject().property(ctor).call(args);
}

// A null field value becomes JavaScript null; any other node is registered in the table and
// wrapped by the prelude's __node.
QJSValue NodeValue(QJSEngine& engine, SoNode* node) {
    if (!node) return QJSValue(QJSValue::NullValue);
    return engine.globalObject().property("__node").call({QJSValue(Nodes().Id(node))});
}

template <typename MF, typename Convert>
QJSValue ArrayOf(QJSEngine& engine, const MF* f, Convert convert) {
    QJSValue array = engine.newArray(static_cast<uint>(f->getNum()));
    for (int i = 0; i < f->getNum(); ++i)
        array.setProperty(static_cast<quint32>(i), convert((*f)[i]));
    return array;
}

// Dispatches on the exact type id, so a field type not listed here gives undefined. Times become
// seconds as numbers, and rotations become axis plus angle, taken from SbRotation::getValue in
// radians.
QJSValue ToJs(QJSEngine& e, SoField* field) {
    const SoType t = field->getTypeId();
    if (t == SoSFBool::getClassTypeId())
        return QJSValue(static_cast<SoSFBool*>(field)->getValue() != 0);
    if (t == SoSFFloat::getClassTypeId())
        return QJSValue(static_cast<SoSFFloat*>(field)->getValue());
    if (t == SoSFTime::getClassTypeId()) {
        return QJSValue(static_cast<SoSFTime*>(field)->getValue().getValue());
    }
    if (t == SoSFInt32::getClassTypeId())
        return QJSValue(static_cast<SoSFInt32*>(field)->getValue());
    if (t == SoSFString::getClassTypeId()) {
        return QJSValue(QString::fromUtf8(static_cast<SoSFString*>(field)->getValue().getString()));
    }
    if (t == SoSFVec2f::getClassTypeId()) {
        const SbVec2f v = static_cast<SoSFVec2f*>(field)->getValue();
        return Construct(e, "SFVec2f", {v[0], v[1]});
    }
    if (t == SoSFVec3f::getClassTypeId()) {
        const SbVec3f v = static_cast<SoSFVec3f*>(field)->getValue();
        return Construct(e, "SFVec3f", {v[0], v[1], v[2]});
    }
    if (t == SoSFColor::getClassTypeId()) {
        const SbColor v = static_cast<SoSFColor*>(field)->getValue();
        return Construct(e, "SFColor", {v[0], v[1], v[2]});
    }
    if (t == SoSFRotation::getClassTypeId()) {
        SbVec3f axis;
        float angle;
        static_cast<SoSFRotation*>(field)->getValue().getValue(axis, angle);
        return Construct(e, "SFRotation", {axis[0], axis[1], axis[2], angle});
    }
    if (t == SoSFNode::getClassTypeId())
        return NodeValue(e, static_cast<SoSFNode*>(field)->getValue());
    if (t == SoMFFloat::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFFloat*>(field), [](float v) { return QJSValue(v); });
    }
    if (t == SoMFInt32::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFInt32*>(field), [](int32_t v) { return QJSValue(v); });
    }
    if (t == SoMFTime::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFTime*>(field),
                       [](const SbTime& v) { return QJSValue(v.getValue()); });
    }
    if (t == SoMFString::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFString*>(field), [](const SbString& v) {
            return QJSValue(QString::fromUtf8(v.getString()));
        });
    }
    if (t == SoMFVec2f::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFVec2f*>(field), [&](const SbVec2f& v) {
            return Construct(e, "SFVec2f", {v[0], v[1]});
        });
    }
    if (t == SoMFVec3f::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFVec3f*>(field), [&](const SbVec3f& v) {
            return Construct(e, "SFVec3f", {v[0], v[1], v[2]});
        });
    }
    if (t == SoMFColor::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFColor*>(field), [&](const SbColor& v) {
            return Construct(e, "SFColor", {v[0], v[1], v[2]});
        });
    }
    if (t == SoMFRotation::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFRotation*>(field), [&](const SbRotation& r) {
            SbVec3f axis;
            float angle;
            r.getValue(axis, angle);
            return Construct(e, "SFRotation", {axis[0], axis[1], axis[2], angle});
        });
    }
    if (t == SoMFNode::getClassTypeId()) {
        return ArrayOf(e, static_cast<SoMFNode*>(field),
                       [&](SoNode* n) { return NodeValue(e, n); });
    }
    return QJSValue(QJSValue::UndefinedValue);
}

// A missing index reads as undefined, which toNumber turns into NaN.
float Num(const QJSValue& v, quint32 i) {
    return static_cast<float>(v.property(i).toNumber());
}

// A zero axis falls back to identity. The negated test also catches a NaN length, since any
// comparison with NaN is false; for example, [0,0,0,1] gives identity.
SbRotation RotationOf(const QJSValue& v) {
    SbVec3f axis(Num(v, 0), Num(v, 1), Num(v, 2));
    if (!(axis.length() > 0)) return SbRotation::identity();
    return SbRotation(axis, Num(v, 3));
}

// Reads __id, through the Proxy for node values. A plain object, a number or an unknown id gives
// null.
SoNode* NodeOf(const QJSValue& v) {
    if (v.isNull() || v.isUndefined()) return nullptr;
    const QJSValue id = v.property("__id");
    return id.isNumber() ? Nodes().Node(id.toInt()) : nullptr;
}

// A JavaScript array sets the field to its length; any other value is stored as one element. For
// example, 5 gives [5] and [] gives an empty field.
template <typename MF, typename Convert>
void SetArray(MF* f, const QJSValue& v, Convert convert) {
    const int n = v.isArray() ? v.property("length").toInt() : 1;
    f->setNum(n);
    auto* values = f->startEditing();
    for (int i = 0; i < n; ++i)
        values[i] = convert(v.isArray() ? v.property(static_cast<quint32>(i)) : v);
    f->finishEditing();
}

// Stores a JavaScript value in a Coin field; false for a type it cannot hold.
bool FromJs(const QJSValue& v, SoField* field) {
    const SoType t = field->getTypeId();
    if (t == SoSFBool::getClassTypeId())
        static_cast<SoSFBool*>(field)->setValue(v.toBool());
    else if (t == SoSFFloat::getClassTypeId())
        static_cast<SoSFFloat*>(field)->setValue(static_cast<float>(v.toNumber()));
    else if (t == SoSFTime::getClassTypeId())
        static_cast<SoSFTime*>(field)->setValue(SbTime(v.toNumber()));
    else if (t == SoSFInt32::getClassTypeId())
        static_cast<SoSFInt32*>(field)->setValue(v.toInt());
    else if (t == SoSFString::getClassTypeId())
        static_cast<SoSFString*>(field)->setValue(v.toString().toUtf8().constData());
    else if (t == SoSFVec2f::getClassTypeId())
        static_cast<SoSFVec2f*>(field)->setValue(Num(v, 0), Num(v, 1));
    else if (t == SoSFVec3f::getClassTypeId())
        static_cast<SoSFVec3f*>(field)->setValue(Num(v, 0), Num(v, 1), Num(v, 2));
    else if (t == SoSFColor::getClassTypeId())
        static_cast<SoSFColor*>(field)->setValue(Num(v, 0), Num(v, 1), Num(v, 2));
    else if (t == SoSFRotation::getClassTypeId())
        static_cast<SoSFRotation*>(field)->setValue(RotationOf(v));
    else if (t == SoSFNode::getClassTypeId())
        static_cast<SoSFNode*>(field)->setValue(NodeOf(v));
    else if (t == SoMFFloat::getClassTypeId())
        SetArray(static_cast<SoMFFloat*>(field), v,
                 [](const QJSValue& x) { return static_cast<float>(x.toNumber()); });
    else if (t == SoMFInt32::getClassTypeId())
        SetArray(static_cast<SoMFInt32*>(field), v,
                 [](const QJSValue& x) { return static_cast<int32_t>(x.toInt()); });
    else if (t == SoMFVec3f::getClassTypeId())
        SetArray(static_cast<SoMFVec3f*>(field), v,
                 [](const QJSValue& x) { return SbVec3f(Num(x, 0), Num(x, 1), Num(x, 2)); });
    else if (t == SoMFVec2f::getClassTypeId())
        SetArray(static_cast<SoMFVec2f*>(field), v,
                 [](const QJSValue& x) { return SbVec2f(Num(x, 0), Num(x, 1)); });
    else if (t == SoMFColor::getClassTypeId())
        SetArray(static_cast<SoMFColor*>(field), v,
                 [](const QJSValue& x) { return SbColor(Num(x, 0), Num(x, 1), Num(x, 2)); });
    else if (t == SoMFRotation::getClassTypeId())
        SetArray(static_cast<SoMFRotation*>(field), v,
                 [](const QJSValue& x) { return RotationOf(x); });
    else if (t == SoMFString::getClassTypeId())
        SetArray(static_cast<SoMFString*>(field), v,
                 [](const QJSValue& x) { return SbString(x.toString().toUtf8().constData()); });
    else if (t == SoMFNode::getClassTypeId()) {
        // Unlike SetArray, a non-array value empties the field (n is 0). After setNum(0),
        // set1Value grows the list one entry at a time.
        auto* f = static_cast<SoMFNode*>(field);
        const int n = v.isArray() ? v.property("length").toInt() : 0;
        f->setNum(0);
        for (int i = 0; i < n; ++i) f->set1Value(i, NodeOf(v.property(static_cast<quint32>(i))));
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The object a script's JavaScript reaches as __zavo.
class ScriptBridge : public QObject {
    Q_OBJECT
  public:
    // Keeps references to the host and the engine rather than copies.
    ScriptBridge(ScriptHost& host, QJSEngine& engine, std::string name)
        : host_(host), engine_(engine), name_(std::move(name)) {}

    // An unknown id or field name gives undefined. The value goes through ToJs, so SFNode fields
    // of the node come back as proxies as well.
    Q_INVOKABLE QJSValue nodeGet(int id, const QString& field) {
        SoNode* node = Nodes().Node(id);
        SoField* f = node ? CoinFieldByName(node, field.toStdString()) : nullptr;
        if (!f) return QJSValue(QJSValue::UndefinedValue);
        return ToJs(engine_, f);
    }
    // Unknown fields, eventOut fields and values that FromJs refuses are reported rather than
    // thrown, so the script keeps running.
    Q_INVOKABLE void nodeSet(int id, const QString& field, const QJSValue& value) {
        SoNode* node = Nodes().Node(id);
        SoField* f = node ? CoinFieldByName(node, field.toStdString()) : nullptr;
        if (!f || f->getFieldType() == SoField::EVENTOUT_FIELD || !FromJs(value, f)) {
            host_.Messages().Report("Script " + name_ + ": cannot set field " +
                                    field.toStdString() + " of " +
                                    (node ? node->getTypeId().getName().getString() : "a node"));
        }
    }
    Q_INVOKABLE void print(const QString& text) {
        host_.Messages().Report("Script " + name_ + ": " + text.toStdString());
    }
    // The host's world clock, which Browser.getCurrentTime returns in the prelude.
    Q_INVOKABLE double time() const { return host_.Time(); }

  private:
    ScriptHost& host_;
    QJSEngine& engine_;
    std::string name_;
};

// One running Script node. data mirrors its fields and eventOuts as globals, each with its last
// snapshot. sensors holds one sensor per eventIn, and sensorNames[i] names sensors[i].
struct ScriptInstance {
    ScriptHost* host = nullptr;
    SoVRMLScript* node = nullptr;
    std::string name;
    std::unique_ptr<QJSEngine> engine;
    struct Data {
        std::string name;
        SoField* field;
        // __snap of the global when it was last compared; Sync uses it to tell which globals the
        // script changed.
        QString snapshot;
    };
    std::vector<Data> data;
    std::vector<std::unique_ptr<SoFieldSensor>> sensors;
    std::vector<std::string> sensorNames;
    // Number of OnEvent calls currently nested, raised when an event sent by the script comes back
    // into one of its own eventIns.
    int depth = 0;
    // Set once the watchdog stopped the script; OnEvent then ignores every event.
    bool broken = false;

    // Sensors go first so no callback reaches a half-destroyed instance. The engine goes next, and
    // the unref balances the ref taken in Attach.
    ~ScriptInstance() {
        sensors.clear();
        engine.reset();
        if (node) node->unref();
    }

    void Report(const std::string& what) {
        host->Messages().Report("Script " + name + ": " + what);
    }

    // An interruption clears the engine flag, reports the time limit and marks the script broken.
    // Any other error is reported with the error object's lineNumber.
    bool Check(const QJSValue& result) {
        if (!result.isError()) return true;
        if (engine->isInterrupted()) {
            engine->setInterrupted(false);
            Report("stopped after running longer than " +
                   std::to_string(ScriptWatchdog::kLimit.count()) + " s");
            broken = true;  // an endless script would only stop the view again
            return false;
        }
        Report(result.toString().toStdString() + " (line " +
               std::to_string(result.property("lineNumber").toInt()) + ")");
        return false;
    }

    // A function the script does not define returns undefined, which Check counts as success. Only
    // the call itself runs armed.
    QJSValue Call(const QString& function, const QJSValueList& args) {
        QJSValue fn = engine->globalObject().property(function);
        if (!fn.isCallable()) return QJSValue(QJSValue::UndefinedValue);
        host->Watchdog().Arm(engine.get());
        QJSValue result = fn.call(args);
        host->Watchdog().Disarm();
        return result;
    }

    QString Snapshot(const QString& global) {
        return engine->globalObject()
            .property("__snap")
            .call({engine->globalObject().property(global)})
            .toString();
    }

    // The prelude runs before any ToJs, because ToJs calls its constructors and __node. Globals
    // exist before the source runs, so top-level code can read them. A failing prelude or source
    // returns false; a failing initialize is only reported.
    bool Start(const std::string& source) {
        engine = std::make_unique<QJSEngine>();
        engine->installExtensions(QJSEngine::ConsoleExtension);
        auto* bridge = new ScriptBridge(*host, *engine, name);
        engine->globalObject().setProperty("__zavo", engine->newQObject(bridge));
        if (!Check(engine->evaluate(kPrelude))) return false;
        SoFieldList fields;
        node->getAllFields(fields);
        for (int i = 0; i < fields.getLength(); ++i) {
            SoField* f = fields[i];
            SbName fieldName;
            node->getFieldName(f, fieldName);
            const std::string n = fieldName.getString();
            // These are the Script node's own fields, not script data, so they get neither a
            // global nor a sensor.
            if (n == "url" || n == "directOutput" || n == "mustEvaluate") continue;
            const QString q = QString::fromStdString(n);
            switch (f->getFieldType()) {
                case SoField::EVENTIN_FIELD: {
                    auto sensor = std::make_unique<SoFieldSensor>(
                        [](void* self, SoSensor* s) {
                            static_cast<ScriptInstance*>(self)->OnEvent(
                                static_cast<SoFieldSensor*>(s));
                        },
                        this);
                    // Priority 0 makes Coin trigger the sensor at once when the field changes,
                    // instead of through the delay queue. Nested events therefore reach OnEvent
                    // while the outer call is still running, where depth counts them.
                    sensor->setPriority(0);
                    sensor->attach(f);
                    sensors.push_back(std::move(sensor));
                    sensorNames.push_back(n);
                    break;
                }
                default:  // fields and eventOuts
                    data.push_back({n, f, {}});
                    engine->globalObject().setProperty(q, ToJs(*engine, f));
                    // Taken right after the global is set, so Sync writes back only values the
                    // script changed.
                    data.back().snapshot = Snapshot(q);
                    break;
            }
        }
        host->Watchdog().Arm(engine.get());
        const QJSValue result =
            engine->evaluate(QString::fromStdString(source), QString::fromStdString(name));
        host->Watchdog().Disarm();
        if (!Check(result)) return false;
        Check(Call("initialize", {}));
        // Pushes values set by top-level code or initialize into the node.
        Sync();
        return true;
    }

    // Values the script changed go back into the node; changed eventOuts
    // send their events through the routes.
    void Sync() {
        // Compares JSON snapshots instead of identities. Functions and the non-enumerable named
        // accessors are left out of the JSON, so setting v.x on an SFVec3f still changes the
        // string at key "0". The snapshot is stored before FromJs, so a value that cannot be
        // stored is reported once rather than at every Sync. Writing an eventOut field sends its
        // event along the routes.
        for (Data& d : data) {
            const QString q = QString::fromStdString(d.name);
            const QString snap = Snapshot(q);
            if (snap == d.snapshot) continue;
            d.snapshot = snap;
            if (!FromJs(engine->globalObject().property(q), d.field)) {
                Report("cannot store the value of " + d.name);
            }
        }
    }

    void OnEvent(SoFieldSensor* sensor) {
        if (broken || !engine) return;
        size_t index = 0;
        while (index < sensors.size() && sensors[index].get() != sensor) ++index;
        if (index == sensors.size()) return;
        // Once 16 calls are nested, for example an eventOut routed back to an eventIn of the same
        // script, the next event is dropped instead of recursing further.
        if (depth >= 16) {
            Report("events loop back into the script; " + sensorNames[index] + " dropped");
            return;
        }
        ++depth;
        const QJSValue value = ToJs(*engine, sensor->getAttachedField());
        // The handler gets the eventIn value and the host time; eventsProcessed runs only if the
        // handler succeeded. Sync runs either way, so values set before an error still reach the
        // node.
        if (Check(Call(QString::fromStdString(sensorNames[index]),
                       {value, QJSValue(host->Time())}))) {
            Check(Call("eventsProcessed", {}));
        }
        Sync();
        --depth;
    }
};

ScriptHost::ScriptHost(ViewMessages& messages)
    : messages_(messages), watchdog_(std::make_unique<ScriptWatchdog>()) {}

// Defined here, where ScriptInstance and ScriptWatchdog are complete types as unique_ptr needs.
// Scripts are cleared in the body, so their engines are gone before the watchdog member's thread
// is joined.
ScriptHost::~ScriptHost() {
    scripts_.clear();
}

namespace {

// Largest script file read.
constexpr std::uintmax_t kMaxScriptFileBytes = 1024 * 1024;

// The text of the script file a url names, or nullopt (with why) when it
// names none that can be read.
std::optional<std::string> ReadScriptFile(const std::string& url, const std::string& worldFolder,
                                          const std::vector<std::string>& otherFolders,
                                          const std::string& homeFolder, std::string& why) {
    // Tries the world folder first, then each of otherFolders in order, then the world folder with
    // the home folder; the first non-empty path wins.
    std::string path = ResolveWorldUrl(url, worldFolder, "");
    for (size_t i = 0; path.empty() && i < otherFolders.size(); ++i) {
        path = ResolveWorldUrl(url, otherFolders[i], "");
    }
    if (path.empty()) path = ResolveWorldUrl(url, worldFolder, homeFolder);
    if (path.empty()) {
        why = "\"" + url + "\" was not found";
        return std::nullopt;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // When file_size fails, the size check is skipped and ReadWorldFile decides. A file of 1 048
    // 577 bytes is refused here.
    if (!ec && size > kMaxScriptFileBytes) {
        why = "\"" + url + "\" is larger than 1 MiB";
        return std::nullopt;
    }
    std::string text, error;
    if (!ReadWorldFile(path, text, error)) {
        why = "\"" + url + "\" cannot be read";
        return std::nullopt;
    }
    return text;
}

}  // namespace

void ScriptHost::Attach(SoNode* root, const std::string& worldFolder,
                        const std::string& homeFolder) {
    const SoPathList paths = FindAllOfType(root, SoVRMLScript::getClassTypeId());
    for (int i = 0; i < paths.getLength(); ++i) {
        auto* node = static_cast<SoVRMLScript*>(paths[i]->getTail());
        // A node already attached, for example from an earlier inlined file, keeps its running
        // instance.
        if (std::any_of(scripts_.begin(), scripts_.end(),
                        [&](const auto& s) { return s->node == node; })) {
            continue;  // attached with the file it came from
        }
        auto script = std::make_unique<ScriptInstance>();
        script->host = this;
        script->node = node;
        // The ScriptInstance destructor releases this ref, even when the script never starts and
        // the instance is dropped at the end of this iteration.
        node->ref();
        script->name = node->getName().getLength() ? node->getName().getString() : "(unnamed)";
        // The urls are alternatives, the first usable one wins.
        std::optional<std::string> source;
        std::string why;
        for (int u = 0; u < node->url.getNum() && !source; ++u) {
            const std::string url = node->url[u].getString();
            // Matches the prefix with rfind at position 0, so "javascript:print(1)" gives the
            // source "print(1)".
            for (const char* scheme : {"javascript:", "ecmascript:", "vrmlscript:"}) {
                if (url.rfind(scheme, 0) == 0) source = url.substr(std::string(scheme).size());
            }
            std::string reason;
            if (!source)
                source = ReadScriptFile(url, worldFolder, otherFolders_, homeFolder, reason);
            // Reasons from every failed file url are joined with ", ", so the report lists each
            // one.
            if (!reason.empty()) why += (why.empty() ? "" : ", ") + reason;
        }
        if (!source) {
            script->Report(why.empty()
                               ? "no javascript: url or script file; the script does not run"
                               : why + "; the script does not run");
            continue;
        }
        // A script whose Start fails has already reported why and is destroyed here.
        if (script->Start(*source)) scripts_.push_back(std::move(script));
    }
}

#include "coin_script.moc"
