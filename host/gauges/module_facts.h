// What a loaded gauge module carries as a Windows module: its version
// resource, export and import directories and the bitmaps its records name.
// The Windows host asks the loader and the version API; the native host
// reads a .gau file with the PE reader (and knows nothing of this kind
// about a native shared object).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/pe/module_records.h"
#include "host/pe/version.h"
#include "loaded_module.h"

namespace gaugehost {

struct ImportedDll {
    std::string name;            // as the import directory names it
    std::string path;            // where the loader found it (Windows host), else empty
    std::optional<bool> system;  // loaded from the system folder (Windows host)
};

struct ModuleFacts {
    std::string name;
    std::string file;
    std::string code;    // the library whose code runs (see Module::code_path)
    std::string source;  // "loader" (Windows host), "file" (PE reader) or "none"
    std::optional<pe::VersionInfo> version;
    std::string export_name;
    std::vector<std::string> exports;
    std::vector<ImportedDll> imports;
    struct GaugeBitmaps {
        std::string gauge;
        uint32_t size = 0;
        std::vector<int> named;    // bitmap numbers named by the element records
        std::vector<int> missing;  // those the module does not have
        std::string refused;       // why the host cannot load the gauge, if it cannot
    };
    std::vector<GaugeBitmaps> gauges;
    // A Windows module file: how many gauge records it holds and those that
    // lie in read-only sections (the host writes into every one).
    struct RecordCheck {
        size_t count = 0;
        std::vector<pe::RecordPlacement> read_only;
    };
    std::optional<RecordCheck> records;

    // A gauge the host refuses, or a record where the host cannot write.
    bool sound() const;
};

// Throws std::runtime_error for a module whose headers cannot be read.
ModuleFacts module_facts(Module& module);

nlohmann::json facts_json(const ModuleFacts& facts);
std::string facts_text(const ModuleFacts& facts);

}  // namespace gaugehost
