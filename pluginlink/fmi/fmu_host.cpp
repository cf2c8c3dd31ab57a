/*
 * Opens an FMI 2.0 co-simulation FMU, either a folder used in place or a zip archive unpacked into
 * a fresh temporary folder under size, count and path limits. It reads the model description with
 * a streaming XML reader, then dlopens the linux64 binary and resolves the fmi2 entry points into
 * a function table. Instance drives one component through that table, and each call's status goes
 * through Check. Check folds warnings and errors that the FMU logged through Logger into
 * lastError_. Lib() only works once LoadedFmu::Load has loaded the libraries, so every helper here
 * runs after that point.
 */
#include "fmu_host.h"

#include "fmu_libraries.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace fmu {

namespace {

// The libraries, once LoadedFmu::Load has found them loadable.
const FmuLibraries& Lib() {
    // The result is dereferenced without a null check, so callers rely on LoadFmuLibraries having
    // already succeeded inside Load; the error text is discarded.
    std::string unused;
    return *LoadFmuLibraries(unused);
}

// An FMU holds a binary, its description and resources: limits far past any real
// one, so a zip bomb is refused before it fills the disk.
constexpr zip_uint64_t kMaxEntryBytes = 1ull << 30;
// Every entry is capped at 1 GiB (1 << 30 bytes) and the archive as a whole at 2 GiB, measured by
// stated sizes; WriteEntry keeps the real bytes within the stated ones.
constexpr zip_uint64_t kMaxTotalBytes = 2ull << 30;
constexpr zip_int64_t kMaxEntries = 100000;
// 64 << 20 bytes is 64 MiB, the figure quoted in ReadDescription's message.
constexpr std::uintmax_t kMaxDescriptionBytes = 64u << 20;

// An absent attribute and an empty one both come back as an empty string; the libxml2 copy is
// freed here, so the caller owns only the std::string.
std::string Attribute(xmlTextReaderPtr reader, const char* name) {
    xmlChar* value =
        Lib().xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(value));
    Lib().xmlFree(value);
    return text;
}

// A relative path that stays inside the folder: no absolute path, no "..", no
// backslash or control character.
bool SafeEntryName(const std::string& name) {
    // The name is split on '/' and each part is compared with "..": "a/../b" yields "a", "..", "b"
    // and is refused. A trailing slash as in "a/b/" ends with an empty part and is accepted.
    if (name.empty() || name[0] == '/' || name.size() > 4096) return false;
    for (char c : name)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    std::size_t start = 0;
    // The loop runs with start equal to size for a name ending in '/', so that empty last part is
    // still examined before the break.
    while (start <= name.size()) {
        const std::size_t end = name.find('/', start);
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// O_EXCL makes a second entry with the same name fail instead of overwriting the first. O_NOFOLLOW
// refuses a target that is already a symbolic link.
bool WriteEntry(zip_t* archive, zip_uint64_t index, const fs::path& target, zip_uint64_t size,
                std::string& error) {
    zip_file_t* in = Lib().zip_fopen_index(archive, index, 0);
    if (in == nullptr) {
        error = std::string("cannot read an entry: ") + Lib().zip_strerror(archive);
        return false;
    }
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Lib().zip_fclose(in);
        error = "cannot create " + target.string();
        return false;
    }
    char buffer[65536];
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = Lib().zip_fread(in, buffer, sizeof buffer);
        if (n < 0) {
            error = std::string("a damaged entry: ") + Lib().zip_file_strerror(in);
            ok = false;
            break;
        }
        if (n == 0) break;
        total += static_cast<zip_uint64_t>(n);
        // The stated size is not trusted: more bytes than it said is refused.
        if (total > size || ::write(fd, buffer, static_cast<size_t>(n)) != n) {
            error = total > size ? "an entry holds more than its stated size"
                                 : "cannot write " + target.string();
            ok = false;
            break;
        }
    }
    Lib().zip_fclose(in);
    // A close failure is reported only when nothing failed earlier, so the first error message
    // survives.
    if (::close(fd) != 0 && ok) {
        error = "cannot write " + target.string();
        ok = false;
    }
    return ok;
}

// For Unix-made entries the upper 16 bits of the external attributes hold the file mode. Entries
// from other systems, or whose attributes cannot be read, are treated as not links.
bool IsLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (Lib().zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Used only in Load's error text. A missing binaries folder sets ec, the loop yields nothing, and
// the result is "none".
std::string Platforms(const fs::path& binaries) {
    std::string list;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(binaries, ec)) {
        if (!list.empty()) list += ", ";
        list += entry.path().filename().string();
    }
    return list.empty() ? "none" : list;
}

// Only the first missing symbol is recorded, because error is filled only while empty. The return
// value reports this one symbol regardless.
template <class F>
bool Resolve(void* handle, const char* name, F*& out, std::string& error) {
    out = reinterpret_cast<F*>(dlsym(handle, name));
    if (out == nullptr && error.empty()) error = std::string("its binary lacks ") + name;
    return out != nullptr;
}

// Matches the FMI allocateMemory shape of count and element size; calloc also zeroes the block.
void* Allocate(size_t n, size_t size) {
    return std::calloc(n, size);
}

}  // namespace

// A linear scan; with duplicate names the first declared variable wins.
const HostVariable* Description::Find(const std::string& name) const {
    for (const HostVariable& v : variables)
        if (v.name == name) return &v;
    return nullptr;
}

// d is reset before parsing, so a failure leaves it partly filled. Depth 0 must be
// fmiModelDescription. Depth 1 gives the interfaces, depth 2 ScalarVariable, and the first depth-3
// element after a variable gives its type and start.
bool ReadDescription(const std::string& xmlPath, Description& d, std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(xmlPath, ec);
    if (ec) {
        error = "it has no modelDescription.xml";
        return false;
    }
    if (size > kMaxDescriptionBytes) {
        error = "its modelDescription.xml is larger than 64 MB";
        return false;
    }
    // No network, no DTD, no entity substitution.
    xmlTextReaderPtr reader = Lib().xmlReaderForFile(xmlPath.c_str(), nullptr, XML_PARSE_NONET);
    if (reader == nullptr) {
        error = "its modelDescription.xml cannot be read";
        return false;
    }
    d = Description{};
    bool root = false;
    HostVariable* current = nullptr;
    int status;
    // The reader returns 1 per node, 0 at the end and -1 on a parse error; status is inspected
    // after the loop.
    while ((status = Lib().xmlTextReaderRead(reader)) == 1) {
        if (Lib().xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
        const std::string element =
            reinterpret_cast<const char*>(Lib().xmlTextReaderConstName(reader));
        const int depth = Lib().xmlTextReaderDepth(reader);
        if (depth == 0) {
            // A wrong root ends the read with root still false, which is reported below as not a
            // model description.
            if (element != "fmiModelDescription") break;
            root = true;
            d.fmiVersion = Attribute(reader, "fmiVersion");
            d.modelName = Attribute(reader, "modelName");
            d.guid = Attribute(reader, "guid");
        } else if (depth == 1 && element == "CoSimulation") {
            d.coSimulationIdentifier = Attribute(reader, "modelIdentifier");
            d.canGetAndSetState = Attribute(reader, "canGetAndSetFMUstate") == "true";
        } else if (depth == 1 && element == "ModelExchange") {
            d.modelExchange = true;
        } else if (depth == 2 && element == "ScalarVariable") {
            HostVariable v;
            v.name = Attribute(reader, "name");
            const std::string vr = Attribute(reader, "valueReference");
            char* end = nullptr;
            // strtoul with a full-string check: "12a" stops at 'a' and is refused. "4294967296"
            // parses but exceeds 32 bits and is refused too.
            const unsigned long number = std::strtoul(vr.c_str(), &end, 10);
            if (vr.empty() || *end != '\0' || number > 0xffffffffUL) {
                error = "the variable \"" + v.name + "\" has no valid valueReference";
                Lib().xmlFreeTextReader(reader);
                return false;
            }
            v.valueReference = static_cast<unsigned>(number);
            v.causality = Attribute(reader, "causality");
            // Absent causality and variability take the FMI 2.0 defaults, local and continuous.
            if (v.causality.empty()) v.causality = "local";
            v.variability = Attribute(reader, "variability");
            if (v.variability.empty()) v.variability = "continuous";
            d.variables.push_back(v);
            // current is taken after push_back, and each later push_back overwrites it. A pointer
            // left by vector reallocation is therefore never used.
            current = &d.variables.back();
        } else if (depth == 3 && current != nullptr) {
            // The element name is the type, e.g. "Real"; only this first child is used, as current
            // is cleared next.
            current->type = element;
            current->start = Attribute(reader, "start");
            current = nullptr;
        }
    }
    Lib().xmlFreeTextReader(reader);
    if (status < 0 || !root) {
        error = "its modelDescription.xml is not an FMI model description";
        return false;
    }
    return true;
}

// Entries are checked and written in archive order, stopping at the first failure, so earlier
// files stay on disk. When Load owns the folder, its destructor removes them.
bool UnpackFmu(const std::string& archivePath, const std::string& folder, std::string& error) {
    int code = 0;
    zip_t* archive = Lib().zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        zip_error_t e;
        Lib().zip_error_init_with_code(&e, code);
        error = std::string("it is not an FMU (not a zip archive: ") +
                Lib().zip_error_strerror(&e) + ")";
        Lib().zip_error_fini(&e);
        return false;
    }
    const zip_int64_t count = Lib().zip_get_num_entries(archive, 0);
    // A negative count means the archive could not be counted and is refused with the same
    // message.
    bool ok = count >= 0 && count <= kMaxEntries;
    if (!ok) error = "it has too many entries";
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        Lib().zip_stat_init(&st);
        if (Lib().zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            error = "it has an unreadable entry";
            ok = false;
            break;
        }
        const std::string name = st.name;
        if (!SafeEntryName(name)) {
            error = "its entry \"" + name + "\" would be unpacked outside the FMU's folder";
            ok = false;
            break;
        }
        if (IsLink(archive, index)) {
            error = "its entry \"" + name + "\" is a symbolic link";
            ok = false;
            break;
        }
        // Stated sizes accumulate: three 0.9 GiB entries pass one by one, but the third brings the
        // total to 2.7 GiB and is refused.
        total += st.size;
        if (st.size > kMaxEntryBytes || total > kMaxTotalBytes) {
            // Both limits produce this message, which names the 2 GiB total (kMaxTotalBytes >> 30
            // is 2).
            error = "it unpacks to more than " + std::to_string(kMaxTotalBytes >> 30) + " GB";
            ok = false;
            break;
        }
        const fs::path target = fs::path(folder) / name;
        std::error_code ec;
        // A name ending in '/' is a directory. Creation errors are ignored here, and a missing
        // parent later shows up as WriteEntry's open failure.
        if (name.back() == '/') {
            fs::create_directories(target, ec);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        ok = WriteEntry(archive, index, target, st.size, error);
    }
    // The archive was opened read-only, so discarding it only closes it.
    Lib().zip_discard(archive);
    return ok;
}

// Steps run in a fixed order: libraries, folder, description, version and interface checks,
// binary, required symbols, optional symbols, binary version. Each failure returns null with error
// set.
std::unique_ptr<LoadedFmu> LoadedFmu::Load(const std::string& path, std::string& error) {
    if (LoadFmuLibraries(error) == nullptr) return nullptr;
    std::unique_ptr<LoadedFmu> fmu(new LoadedFmu);
    std::error_code ec;
    // A folder is used where it is and, since ownsFolder_ stays false, is never deleted.
    if (fs::is_directory(path, ec)) {
        fmu->folder_ = fs::absolute(path, ec).string();
    } else {
        if (!fs::is_regular_file(path, ec)) {
            error = "it does not exist";
            return nullptr;
        }
        std::string pattern = (fs::temp_directory_path(ec) / "zavo-fmu-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "cannot create a temporary folder to unpack it";
            return nullptr;
        }
        fmu->folder_ = pattern;
        // Ownership is set before unpacking so that any later null return destroys fmu and removes
        // the partly unpacked folder.
        fmu->ownsFolder_ = true;
        if (!UnpackFmu(path, fmu->folder_, error)) return nullptr;
    }
    Description& d = fmu->description_;
    // A missing file gets a plainer message; any other parse error keeps ReadDescription's text.
    if (!ReadDescription(fmu->folder_ + "/modelDescription.xml", d, error)) {
        if (!fs::exists(fmu->folder_ + "/modelDescription.xml", ec))
            error = "it is not an FMU (no modelDescription.xml)";
        return nullptr;
    }
    // rfind at position 0 is a prefix test: "2.0" passes, while "3.0" and an empty version fail.
    if (d.fmiVersion.rfind("2.", 0) != 0) {
        error = "it is an FMI " + d.fmiVersion + " FMU; zavo runs FMI 2.0 FMUs";
        return nullptr;
    }
    if (d.coSimulationIdentifier.empty()) {
        error = d.modelExchange ? "it is for model exchange only; zavo runs co-simulation FMUs"
                                : "it declares no co-simulation interface";
        return nullptr;
    }
    // The identifier becomes a file name below, so a slash or ".." would point outside
    // binaries/linux64.
    if (d.coSimulationIdentifier.find('/') != std::string::npos ||
        d.coSimulationIdentifier.find("..") != std::string::npos) {
        error = "its modelIdentifier \"" + d.coSimulationIdentifier + "\" is not a file name";
        return nullptr;
    }
    const fs::path binaries = fs::path(fmu->folder_) / "binaries";
    const fs::path binary = binaries / "linux64" / (d.coSimulationIdentifier + ".so");
    if (!fs::is_regular_file(binary, ec)) {
        error = "it has no binary for linux64 (binaries/linux64/" + d.coSimulationIdentifier +
                ".so); it has binaries for: " + Platforms(binaries);
        return nullptr;
    }
    // RTLD_NOW resolves all of the binary's own symbols at load, so missing dependencies fail here
    // rather than mid-run. RTLD_LOCAL keeps its symbols out of later lookups by other libraries.
    fmu->handle_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fmu->handle_ == nullptr) {
        const char* why = dlerror();
        error = std::string("its binary cannot be loaded: ") + (why ? why : "unknown reason");
        return nullptr;
    }
    Functions& f = fmu->functions_;
    void* h = fmu->handle_;
    std::string missing;
    Resolve(h, "fmi2GetVersion", f.getVersion, missing);
    Resolve(h, "fmi2Instantiate", f.instantiate, missing);
    Resolve(h, "fmi2FreeInstance", f.freeInstance, missing);
    Resolve(h, "fmi2SetupExperiment", f.setupExperiment, missing);
    Resolve(h, "fmi2EnterInitializationMode", f.enterInitializationMode, missing);
    Resolve(h, "fmi2ExitInitializationMode", f.exitInitializationMode, missing);
    Resolve(h, "fmi2Terminate", f.terminate, missing);
    Resolve(h, "fmi2Reset", f.reset, missing);
    Resolve(h, "fmi2GetReal", f.getReal, missing);
    Resolve(h, "fmi2GetInteger", f.getInteger, missing);
    Resolve(h, "fmi2GetBoolean", f.getBoolean, missing);
    Resolve(h, "fmi2GetString", f.getString, missing);
    Resolve(h, "fmi2SetReal", f.setReal, missing);
    Resolve(h, "fmi2SetInteger", f.setInteger, missing);
    Resolve(h, "fmi2SetBoolean", f.setBoolean, missing);
    Resolve(h, "fmi2SetString", f.setString, missing);
    Resolve(h, "fmi2DoStep", f.doStep, missing);
    if (!missing.empty()) {
        error = missing;
        return nullptr;
    }
    // The FMU-state functions may be absent; they stay null and callers must check them before
    // use.
    std::string optional;
    Resolve(h, "fmi2GetFMUstate", f.getFMUstate, optional);
    Resolve(h, "fmi2SetFMUstate", f.setFMUstate, optional);
    Resolve(h, "fmi2FreeFMUstate", f.freeFMUstate, optional);
    Resolve(h, "fmi2SerializedFMUstateSize", f.serializedFMUstateSize, optional);
    Resolve(h, "fmi2SerializeFMUstate", f.serializeFMUstate, optional);
    Resolve(h, "fmi2DeSerializeFMUstate", f.deSerializeFMUstate, optional);
    // getVersion is among the required symbols, so it is non-null by this point.
    const char* version = f.getVersion();
    if (version == nullptr || std::string(version).rfind("2.", 0) != 0) {
        error = std::string("its binary is for FMI ") + (version ? version : "?") + ", not 2.0";
        return nullptr;
    }
    return fmu;
}

// The binary is unloaded before its folder is removed.
LoadedFmu::~LoadedFmu() {
    if (handle_ != nullptr) dlclose(handle_);
    if (ownsFolder_) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

// folder_ goes into the URI unescaped.
std::string LoadedFmu::ResourceUri() const {
    return "file://" + folder_ + "/resources";
}

// componentEnvironment carries this, which is how Logger finds its Instance. The Instance must
// therefore keep its address while the component exists, and the LoadedFmu must outlive it.
Instance::Instance(const LoadedFmu& fmu, const std::string& name) : fmu_(fmu), name_(name) {
    callbacks_.logger = &Instance::Logger;
    callbacks_.allocateMemory = &Allocate;
    callbacks_.freeMemory = &std::free;
    callbacks_.stepFinished = nullptr;
    callbacks_.componentEnvironment = this;
}

// Only an instantiated component is freed; fmi2Terminate is not called here.
Instance::~Instance() {
    if (component_ != nullptr) fmu_.functions().freeInstance(component_);
}

// Messages are formatted into 2048 bytes, so longer ones are truncated. Every message goes into
// log_, and warnings and worse are also queued in pending_ for the next Check.
void Instance::Logger(fmi2ComponentEnvironment env, fmi2String, fmi2Status status, fmi2String,
                      fmi2String message, ...) {
    auto* self = static_cast<Instance*>(env);
    if (self == nullptr || message == nullptr) return;
    char buffer[2048];
    va_list args;
    va_start(args, message);
    std::vsnprintf(buffer, sizeof buffer, message, args);
    va_end(args);
    if (status >= fmi2Warning) {
        if (!self->pending_.empty()) self->pending_ += "; ";
        self->pending_ += buffer;
    }
    self->log_ += buffer;
    self->log_ += '\n';
}

// OK and Warning count as success; Discard, Error, Fatal and Pending fail. Example: "fmi2DoStep
// failed: " followed by the queued messages. pending_ is cleared either way, so old messages never
// reach a later call.
bool Instance::Check(fmi2Status status, const char* function) {
    if (status == fmi2OK || status == fmi2Warning) {
        pending_.clear();
        return true;
    }
    lastError_ = std::string(function) + " failed";
    if (!pending_.empty()) lastError_ += ": " + pending_;
    pending_.clear();
    return false;
}

// Instantiates for co-simulation with the description's guid, invisible and with logging off. A
// null component is turned into an error through Check, so messages logged during the attempt are
// kept.
bool Instance::Instantiate() {
    const Description& d = fmu_.description();
    component_ =
        fmu_.functions().instantiate(name_.c_str(), fmi2CoSimulation, d.guid.c_str(),
                                     fmu_.ResourceUri().c_str(), &callbacks_, fmi2False, fmi2False);
    if (component_ == nullptr) return Check(fmi2Error, "fmi2Instantiate");
    return true;
}

// Neither tolerance nor stop time is defined. The && short-circuits, so initialization mode is
// entered only if the setup succeeded.
bool Instance::EnterInitialization(double startTime) {
    return Check(
               fmu_.functions().setupExperiment(component_, fmi2False, 0, startTime, fmi2False, 0),
               "fmi2SetupExperiment") &&
           Check(fmu_.functions().enterInitializationMode(component_),
                 "fmi2EnterInitializationMode");
}

bool Instance::ExitInitialization() {
    return Check(fmu_.functions().exitInitializationMode(component_), "fmi2ExitInitializationMode");
}

// The last argument tells the FMU that no earlier state will be restored, so it may discard
// history.
bool Instance::DoStep(double t, double h) {
    return Check(fmu_.functions().doStep(component_, t, h, fmi2True), "fmi2DoStep");
}

bool Instance::Terminate() {
    return Check(fmu_.functions().terminate(component_), "fmi2Terminate");
}

bool Instance::Reset() {
    return Check(fmu_.functions().reset(component_), "fmi2Reset");
}

bool Instance::SetReal(unsigned vr, double value) {
    return Check(fmu_.functions().setReal(component_, &vr, 1, &value), "fmi2SetReal");
}

bool Instance::SetInteger(unsigned vr, int value) {
    return Check(fmu_.functions().setInteger(component_, &vr, 1, &value), "fmi2SetInteger");
}

// FMI booleans are integers, so the value is converted both ways through fmi2True and fmi2False.
bool Instance::SetBoolean(unsigned vr, bool value) {
    const fmi2Boolean b = value ? fmi2True : fmi2False;
    return Check(fmu_.functions().setBoolean(component_, &vr, 1, &b), "fmi2SetBoolean");
}

bool Instance::SetString(unsigned vr, const std::string& value) {
    const fmi2String s = value.c_str();
    return Check(fmu_.functions().setString(component_, &vr, 1, &s), "fmi2SetString");
}

bool Instance::GetReal(unsigned vr, double& value) {
    return Check(fmu_.functions().getReal(component_, &vr, 1, &value), "fmi2GetReal");
}

bool Instance::GetInteger(unsigned vr, int& value) {
    return Check(fmu_.functions().getInteger(component_, &vr, 1, &value), "fmi2GetInteger");
}

bool Instance::GetBoolean(unsigned vr, bool& value) {
    fmi2Boolean b = fmi2False;
    const bool ok = Check(fmu_.functions().getBoolean(component_, &vr, 1, &b), "fmi2GetBoolean");
    // Any non-zero value reads as true; value is assigned even when the call failed.
    value = b != fmi2False;
    return ok;
}

bool Instance::GetString(unsigned vr, std::string& value) {
    fmi2String s = nullptr;
    const bool ok = Check(fmu_.functions().getString(component_, &vr, 1, &s), "fmi2GetString");
    // The FMU's string is copied into value, and a null pointer becomes empty.
    value = s ? s : "";
    return ok;
}

// An unknown name sets lastError_ without calling into the FMU.
bool Instance::SetReal(const std::string& name, double value) {
    const HostVariable* v = fmu_.description().Find(name);
    if (v == nullptr) {
        lastError_ = "no variable \"" + name + "\"";
        return false;
    }
    return SetReal(v->valueReference, value);
}

// An unknown name and a failed read both give NaN, and lastError_ tells them apart.
double Instance::Real(const std::string& name) {
    const HostVariable* v = fmu_.description().Find(name);
    double value = 0;
    if (v == nullptr || !GetReal(v->valueReference, value)) return std::nan("");
    return value;
}

}  // namespace fmu
