// Loading a gauge module: the library, its two symbols, its gauge list and
// its bitmaps.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gauge_records.h"
#include "host/base/image.h"

namespace gaugehost {

class Module {
public:
    // Loads the library, stores `services` in its ImportTable, reads Linkage
    // and calls the module init routine. Throws std::runtime_error with a
    // clear message when the file is not a gauge module.
    Module(const std::string& path, HostServiceTable* services);
    // `later`: loads and checks the library but leaves the services and the
    // init routine to start(), so that a rebuilt module can be checked while
    // the build it replaces still runs, and started only once that is gone.
    enum class Start { now, later };
    Module(const std::string& path, HostServiceTable* services, Start when);
    // Stores the services and calls the init routine, once.
    void start();
    bool started() const { return started_; }
    // Calls the module deinit routine (if started) and unloads the library.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    const std::vector<GaugeHeader*>& gauges() const { return gauges_; }
    GaugeHeader* find_gauge(const std::string& gauge_name) const;
    ImportEntry* import_table() const { return import_table_; }
    // The loader's handle of the library (HMODULE in the Windows host).
    void* native_handle() const { return handle_; }
    // The library whose code runs: the module file itself, except for a
    // Windows module opened by the native host (see module_file_in).
    const std::string& code_path() const { return code_path_; }

    // The module's bitmap of that number, cached; null if it has none.
    const Bitmap* bitmap(int number);
    // Also empties the cache: the bitmaps are read again from the new source.
    void set_bitmap_source(std::unique_ptr<BitmapSource> source);
    BitmapSource* bitmap_source() const { return bitmaps_.get(); }
    // Every bitmap read so far read again now (the artwork was redrawn or
    // painted anew): all or nothing. Throws std::runtime_error for one that
    // cannot be read, and the bitmaps read before stay.
    void read_bitmaps_again();

private:
    std::string path_;
    std::string code_path_;
    std::string name_;
    void* handle_ = nullptr;
    int code_copy_ = -1;  // the in-memory copy the code was loaded from
    void close_code_copy();
    ImportEntry* import_table_ = nullptr;
    LinkageHead* linkage_ = nullptr;
    HostServiceTable* services_ = nullptr;
    bool started_ = false;
    std::vector<GaugeHeader*> gauges_;
    std::unique_ptr<BitmapSource> bitmaps_;
    using BitmapCache = std::map<int, std::optional<Bitmap>>;
    BitmapCache cache_;
    int64_t bitmap_pixels_ = 0;  // of the bitmaps in the cache
    // Reads a bitmap from the source into `cache`, counting its pixels into
    // `pixels` against the module's limit.
    BitmapCache::iterator read_bitmap(int number, BitmapCache& cache, int64_t& pixels);
};

// A module is named by its file name without the extension: 1 to 64
// letters, digits, '_', '-' and '.', not starting with '.'. A name is never
// a path, so a panel file or a conformance case cannot make the host load a
// library from anywhere but the gauges folder.
bool is_plain_module_name(std::string_view name);
// Throws std::invalid_argument naming the rule for any other name.
void require_plain_module_name(const std::string& name);

// File name of a module of this build's kind: "Orvane.so" natively,
// "Orvane.gau" in the Windows host. Throws for a name that is not plain.
std::string module_file_name(const std::string& module_name);
// Module names of the modules in a folder, sorted.
std::vector<std::string> modules_in_folder(const std::string& folder);
// The file of a module in a folder, empty if there is none. The native host
// also accepts a folder of Windows deliverables (NAME.gau without NAME.so):
// it then runs the code of the native build's NAME.so from the default
// gauges folder and draws with the bitmap resources of NAME.gau.
std::string module_file_in(const std::string& folder, const std::string& module_name);

}  // namespace gaugehost
