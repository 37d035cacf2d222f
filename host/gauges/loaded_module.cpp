/*
 * Finds gauge module files, loads them as shared libraries and unloads them. Free functions check
 * that module names are plain and locate module files in a folder under either extension. The
 * Module constructor opens the library, from a private in-memory copy outside Windows, and checks
 * its ImportTable and Linkage symbols. It then collects the gauge headers and chooses a bitmap
 * source. start() hands over the service table and runs init once; the destructor runs deinit only
 * for a started module and then closes the library. Bitmaps are read on first request and cached
 * by number, misses included, under a total pixel budget.
 */
#include "loaded_module.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "host/base/input_file.h"
#include "host/base/limits.h"
#include "host/base/paths.h"
#include "host/pe/resource_bitmaps.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

#include "host/base/write_all.h"
#endif

namespace gaugehost {

namespace fs = std::filesystem;

#if defined(_WIN32)
static const char* kModuleExtension = ".gau";
#else
static const char* kModuleExtension = ".so";
#endif

bool is_plain_module_name(std::string_view name)
{
    // Names are 1 to 64 characters and may contain dots but may not start with one; "fuel.v2"
    // passes and "../x" fails. No slash can appear, so a name never reaches into another folder.
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

void require_plain_module_name(const std::string& name)
{
    // The name is cut to 80 characters in the message.
    if (!is_plain_module_name(name))
        throw std::invalid_argument("'" + name.substr(0, 80) +
                                    "' is not a module name (1 to 64 letters, digits, '_', '-' or '.', "
                                    "not starting with '.'; no folders)");
}

std::string module_file_name(const std::string& module_name)
{
    require_plain_module_name(module_name);
    return module_name + kModuleExtension;
}

// A Windows module that the native host reads for its bitmaps.
static const char* kWindowsModuleExtension = ".gau";

std::vector<std::string> modules_in_folder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A read error ends the loop and is reported after it. Sorting and removing duplicates lists a
    // module only once when both extensions are present.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) continue;
        const auto extension = entry.path().extension();
        if (extension == kModuleExtension || extension == kWindowsModuleExtension)
            names.push_back(entry.path().stem().string());
    }
    if (ec) throw std::runtime_error(folder + ": cannot read folder (" + ec.message() + ")");
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string module_file_in(const std::string& folder, const std::string& module_name)
{
    require_plain_module_name(module_name);
    std::error_code ec;
    // The platform's own extension is tried first. The empty string means neither file exists.
    for (const char* extension : {kModuleExtension, kWindowsModuleExtension}) {
        fs::path file = fs::path(folder) / (module_name + extension);
        if (fs::is_regular_file(file, ec)) return file.string();
    }
    return "";
}

namespace {

#if !defined(_WIN32)
// Each load gets its own copy of the code, in memory. dlopen hands out the
// library already loaded from the same path, so two builds of a module
// compared from one folder, or a module rebuilt in place and loaded again,
// would otherwise share one set of module data with the first. -1 when no
// copy can be made: the file itself is loaded then.
int private_copy(const std::string& path)
{
    // Any failure to read the file falls back to loading the file itself.
    std::vector<uint8_t> code;
    try {
        code = read_input_bytes(path, limits::kMaxModuleFileBytes, "the module");
    } catch (const std::runtime_error&) {
        return -1;
    }
    // If memfd_create fails, copy is negative and is returned as is. A failed write closes the
    // copy.
    const int copy = ::memfd_create(fs::path(path).filename().c_str(), MFD_CLOEXEC);
    if (copy >= 0 && !write_all(copy, code.data(), code.size())) {
        ::close(copy);
        return -1;
    }
    return copy;
}
#endif

void* open_library(const std::string& path, std::string& error, [[maybe_unused]] int& code_copy)
{
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) error = "LoadLibrary failed (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
#else
    int copy = private_copy(path);
    // The /proc path gives every copy a distinct name, so dlopen cannot hand back a library loaded
    // earlier.
    const std::string opened = copy >= 0 ? "/proc/self/fd/" + std::to_string(copy) : path;
    void* h = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        error = dlerror();
        if (copy >= 0) ::close(copy);
        return nullptr;
    }
    // The copy's descriptor is kept only when the load succeeds; close_code_copy closes it.
    code_copy = copy;
    return h;
#endif
}

void* find_symbol(void* handle, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void close_library(void* handle)
{
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

}  // namespace

Module::Module(const std::string& path, HostServiceTable* services) : Module(path, services, Start::now) {}

Module::Module(const std::string& path, HostServiceTable* services, Start when)
    : path_(path), code_path_(path), services_(services)
{
    name_ = fs::path(path).stem().string();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw std::runtime_error(path + ": no such module file");
#if !defined(_WIN32)
    // A Windows deliverable: its bitmaps are read from the file, its code
    // is the native build of the same sources.
    std::unique_ptr<BitmapSource> resource_bitmaps;
    // Outside Windows, a .gau file supplies only its bitmaps; its code is the .so with the same
    // name in the default gauges folder. module_file_name throws for a stem that is not a plain
    // name.
    if (fs::path(path).extension() == kWindowsModuleExtension) {
        resource_bitmaps = std::make_unique<pe::FileResourceBitmaps>(path);
        code_path_ = (fs::path(default_gauges_folder()) / module_file_name(name_)).string();
        if (!fs::is_regular_file(code_path_, ec))
            throw std::runtime_error(path +
                                     ": the native host runs a Windows module with the code of the native "
                                     "build, and there is no " +
                                     code_path_);
    }
#endif
    std::string error;
    // The path is made absolute so that dlopen takes it as a path and does not search library
    // folders.
    handle_ = open_library(fs::absolute(code_path_).string(), error, code_copy_);
    if (!handle_) throw std::runtime_error(code_path_ + ": cannot load module: " + error);

    import_table_ = static_cast<ImportEntry*>(find_symbol(handle_, "ImportTable"));
    linkage_ = static_cast<LinkageHead*>(find_symbol(handle_, "Linkage"));
    // A constructor that throws never runs the destructor, so reject releases the library and the
    // copy itself.
    auto reject = [&](const std::string& why) {
        close_library(handle_);
        handle_ = nullptr;
        close_code_copy();
        throw std::runtime_error(path + ": not a gauge module: " + why);
    };
    if (!import_table_) reject("no ImportTable symbol");
    if (!linkage_) reject("no Linkage symbol");
    // The first import entry must be the service table, since start() writes into it.
    if (import_table_[0].id != IMPORT_SERVICE_TABLE_ID)
        reject("ImportTable entry 1 is not the service table");
    if (linkage_->module_id != LINKAGE_MODULE_ID) reject("Linkage has the wrong module identifier");

    GaugeHeader* const* list = linkage_gauges(linkage_);
    // The gauge list ends with a null pointer and may hold at most WALK_MAX_GAUGES entries. The
    // header checks guarantee the non-null name and element_list that Gauge relies on.
    for (size_t i = 0; list[i]; ++i) {
        if (i >= WALK_MAX_GAUGES) reject("gauge list has no end");
        if (list[i]->version != GAUGE_HEADER_VERSION || !list[i]->name || !list[i]->element_list)
            reject("gauge " + std::to_string(i + 1) + " has a malformed header");
        gauges_.push_back(list[i]);
    }

#if defined(_WIN32)
    bitmaps_ = std::make_unique<pe::LoadedResourceBitmaps>(handle_, path);
#else
    if (resource_bitmaps) {
        bitmaps_ = std::move(resource_bitmaps);
    } else {
        // Bitmaps come from a folder beside the module, named after it: gauges/fuel.so reads
        // gauges/fuel/.
        fs::path folder = fs::path(path).parent_path() / name_;
        bitmaps_ = std::make_unique<FolderBitmaps>(folder.string());
    }
#endif
    // With Start::later the caller must call start(), as replace_module does after the old module
    // is gone.
    if (when == Start::now) start();
}

void Module::start()
{
    if (started_) return;
    started_ = true;
    // The services pointer is stored before init, so init can already call the host.
    import_table_[0].services = services_;
    if (linkage_->init) linkage_->init();
}

Module::~Module()
{
    if (!handle_) return;
    // deinit runs only when init did.
    if (started_ && linkage_->deinit) linkage_->deinit();
    close_library(handle_);
    close_code_copy();
}

void Module::close_code_copy()
{
#if !defined(_WIN32)
    // std::exchange leaves -1 behind, so a second call does nothing.
    if (code_copy_ >= 0) ::close(std::exchange(code_copy_, -1));
#endif
}

GaugeHeader* Module::find_gauge(const std::string& gauge_name) const
{
    for (GaugeHeader* g : gauges_)
        if (gauge_name == g->name) return g;
    return nullptr;
}

void Module::set_bitmap_source(std::unique_ptr<BitmapSource> source)
{
    bitmaps_ = std::move(source);
    cache_.clear();
    bitmap_pixels_ = 0;
}

Module::BitmapCache::iterator Module::read_bitmap(int number, BitmapCache& cache, int64_t& pixels)
{
    // Without a source, or for a missing bitmap, nullopt is cached as well, so a miss is not read
    // again. Only bitmaps that load count against the pixel budget.
    std::optional<Bitmap> loaded = bitmaps_ ? bitmaps_->load(number) : std::nullopt;
    if (loaded) {
        const int64_t more = int64_t(loaded->image.width) * loaded->image.height;
        if (pixels + more > limits::kMaxModuleBitmapPixels)
            throw std::runtime_error(name_ + ": bitmap " + std::to_string(number) +
                                     " would take the module's bitmaps beyond " +
                                     std::to_string(limits::kMaxModuleBitmapPixels) + " pixels");
        pixels += more;
    }
    return cache.insert_or_assign(number, std::move(loaded)).first;
}

const Bitmap* Module::bitmap(int number)
{
    auto it = cache_.find(number);
    if (it == cache_.end()) it = read_bitmap(number, cache_, bitmap_pixels_);
    return it->second ? &*it->second : nullptr;
}

void Module::read_bitmaps_again()
{
    BitmapCache fresh;
    int64_t pixels = 0;
    // Every number requested so far is read again into a fresh cache with a fresh count. If the
    // budget throws, the old cache stays, because the swap comes last.
    for (const auto& [number, old] : cache_) read_bitmap(number, fresh, pixels);
    cache_.swap(fresh);
    bitmap_pixels_ = pixels;
}

}  // namespace gaugehost
