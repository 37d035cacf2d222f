/*
 * Gathers a ModuleFacts report on a loaded Module and renders it as JSON or text. module_facts
 * takes the name and paths from the Module, then reads the export and import directories and the
 * version resource. On Windows they come from the image the loader mapped; natively they come from
 * the .gau file through PeFile, and a native library gets none. A .gau file also has its gauge
 * records checked for read-only placement. Each gauge is then built against a throwaway Host, and
 * the report lists the bitmap numbers its elements name and which of them the module lacks.
 */
#include "module_facts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "host.h"
#include "host/pe/pe_file.h"
#include "loaded_gauge.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace gaugehost {

using pe::module_records;
using pe::PeFile;
using pe::read_version_info;
using pe::record_kind_name;

namespace {

#if defined(_WIN32)

// Bytes go through unsigned char so that bytes above 127 never reach tolower as negative values;
// the system-folder test below compares paths case-insensitively with this.
std::string lower(std::string s)
{
    for (char& c : s) c = char(tolower((unsigned char)c));
    return s;
}

// Export and import directories of the image as the loader mapped it.
void read_loaded_image(void* handle, ModuleFacts& facts)
{
    // The loader's handle is the image base, so every RVA in the headers is added to it directly.
    const auto* base = static_cast<const uint8_t*>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // Both signatures are checked before e_lfanew is followed; the runtime_error passes out of
    // module_facts to its caller.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        throw std::runtime_error(facts.file + ": loaded image has no DOS header");
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        throw std::runtime_error(facts.file + ": loaded image has no PE header");
    const auto& directories = nt->OptionalHeader.DataDirectory;

    const auto& exports = directories[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // An image without an export directory leaves export_name and exports empty.
    if (exports.VirtualAddress && exports.Size) {
        const auto* e = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exports.VirtualAddress);
        facts.export_name = reinterpret_cast<const char*>(base + e->Name);
        const auto* names = reinterpret_cast<const DWORD*>(base + e->AddressOfNames);
        for (DWORD i = 0; i < e->NumberOfNames; ++i) {
            const char* name = reinterpret_cast<const char*>(base + names[i]);
            // Every name must also resolve through the loader.
            if (!GetProcAddress(static_cast<HMODULE>(handle), name))
                throw std::runtime_error(facts.file + ": export '" + name + "' does not resolve");
            facts.exports.push_back(name);
        }
    }

    char system_folder[MAX_PATH];
    UINT n = GetSystemDirectoryA(system_folder, MAX_PATH);
    // For example "c:\windows\system32\": lowercased and ending in a backslash, so the prefix test
    // below cannot match a sibling folder whose name merely begins the same way.
    const std::string system_prefix = lower(std::string(system_folder, n)) + "\\";
    const auto& imports = directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress && imports.Size) {
        const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
        // The descriptor array ends with a zeroed entry, so a Name of zero stops the walk.
        for (; d->Name; ++d) {
            ImportedDll dll;
            dll.name = reinterpret_cast<const char*>(base + d->Name);
            // A DLL that is not among the process's loaded modules keeps an empty path, which
            // makes system false below.
            HMODULE loaded = GetModuleHandleA(dll.name.c_str());
            if (loaded) {
                char path[MAX_PATH];
                DWORD len = GetModuleFileNameA(loaded, path, MAX_PATH);
                dll.path.assign(path, len);
            }
            // A DLL counts as system only if it lies directly in the system folder:
            // "...\System32\kernel32.dll" is system, "...\System32\drivers\x.dll" is not.
            dll.system = !dll.path.empty() && lower(dll.path).rfind(system_prefix, 0) == 0 &&
                         dll.path.find('\\', system_prefix.size()) == std::string::npos;
            facts.imports.push_back(dll);
        }
    }
}

#endif

// Bitmap numbers an element record names: its own, an icon's pictures, the
// window of a moving image and the mask of a sprite.
void named_bitmaps(const ElementHeader* e, std::set<int>& out)
{
    switch (e->kind) {
        case ELEMENT_STRING:
            return;
        case ELEMENT_ICON: {
            const auto* icon = reinterpret_cast<const Icon*>(e);
            // An icon with bitmap 10 and 3 pictures names 10, 11 and 12; a larger picture_count is
            // cut to WALK_MAX_ICON_PICTURES.
            for (uint32_t i = 0; i < std::min<uint32_t>(icon->picture_count, WALK_MAX_ICON_PICTURES); ++i)
                out.insert(e->bitmap + int(i));
            return;
        }
        case ELEMENT_MOVING:
        case ELEMENT_SPRITE:
            out.insert(e->bitmap);
            out.insert(e->bitmap + 1);
            return;
        default:
            out.insert(e->bitmap);
    }
}

}  // namespace

ModuleFacts module_facts(Module& module)
{
    ModuleFacts facts;
    facts.name = module.name();
    facts.file = module.path();
    facts.code = module.code_path();
#if defined(_WIN32)
    facts.source = "loader";
    read_loaded_image(module.native_handle(), facts);
    facts.version = read_version_info(module.path());
#else
    // Natively only a .gau file has PE directories to read; any other file leaves source "none"
    // and the export and import fields empty.
    if (std::filesystem::path(module.path()).extension() == ".gau") {
        facts.source = "file";
        PeFile file = PeFile::open(module.path());
        facts.export_name = file.export_module_name();
        facts.exports = file.exports();
        // The file gives no load path, so path stays empty and system unset; facts_json writes
        // that unset flag as null.
        for (const auto& dll : file.imported_dlls()) facts.imports.push_back({dll, "", std::nullopt});
        facts.version = read_version_info(module.path());
    } else {
        facts.source = "none";
    }
#endif
    // Runs on both hosts and opens the file again with PeFile. A file without the .gau extension
    // leaves records unset, which sound then ignores.
    if (std::filesystem::path(module.path()).extension() == ".gau") {
        ModuleFacts::RecordCheck check;
        for (auto& r : module_records(PeFile::open(module.path()))) {
            ++check.count;
            // count includes every record, but only the read-only ones are kept.
            if (!r.writable) check.read_only.push_back(std::move(r));
        }
        facts.records = std::move(check);
    }
    // This Host and TokenStore exist only for this call: each Gauge is built against them and is
    // destroyed at the end of its loop iteration.
    TokenStore tokens;
    Host host(tokens);
    for (GaugeHeader* header : module.gauges()) {
        ModuleFacts::GaugeBitmaps g;
        // The name is read for at most 256 bytes, so a name with no terminator is cut rather than
        // read on; a null name becomes "(unnamed)".
        g.gauge = header->name ? std::string(header->name, strnlen(header->name, 256)) : "(unnamed)";
        g.size = header->size;
        std::optional<Gauge> gauge;
        try {
            gauge.emplace(host, module, header);
        } catch (const std::runtime_error& e) {
            g.refused = e.what();
            facts.gauges.push_back(g);
            continue;
        }
        // The set drops duplicates across elements and sorts them, so named is ascending and each
        // number is looked up only once.
        std::set<int> named;
        for (const ElementState& s : gauge->elements()) named_bitmaps(s.element, named);
        for (int number : named) {
            g.named.push_back(number);
            // Module::bitmap returns null for a number the module lacks; it also caches each
            // bitmap it reads, so this check fills the module's cache.
            if (!module.bitmap(number)) g.missing.push_back(number);
        }
        facts.gauges.push_back(g);
    }
    return facts;
}

bool ModuleFacts::sound() const
{
    // Missing bitmaps do not make a module unsound; only read-only records or a refused gauge do.
    if (records && !records->read_only.empty()) return false;
    for (const auto& g : gauges)
        if (!g.refused.empty()) return false;
    return true;
}

nlohmann::json facts_json(const ModuleFacts& f)
{
    // Unset optionals are written as JSON null instead of being left out, so every key is present;
    // the one exception is "refused", which only a refused gauge gets.
    nlohmann::json j;
    j["name"] = f.name;
    j["file"] = f.file;
    j["code"] = f.code;
    j["source"] = f.source;
    if (f.version) {
        j["version"] = {{"file", f.version->file_version},
                        {"product", f.version->product_version},
                        {"strings", f.version->strings}};
    } else {
        j["version"] = nullptr;
    }
    j["export_name"] = f.export_name;
    j["exports"] = f.exports;
    j["imports"] = nlohmann::json::array();
    for (const auto& d : f.imports) {
        nlohmann::json i = {{"dll", d.name}, {"path", d.path}};
        i["system"] = d.system ? nlohmann::json(*d.system) : nlohmann::json(nullptr);
        j["imports"].push_back(i);
    }
    if (f.records) {
        nlohmann::json read_only = nlohmann::json::array();
        for (const auto& r : f.records->read_only)
            read_only.push_back({{"gauge", r.gauge},
                                 {"record", r.what},
                                 {"kind", record_kind_name(r.kind)},
                                 {"section", r.section}});
        j["records"] = {{"count", f.records->count}, {"read_only", read_only}};
    } else {
        j["records"] = nullptr;
    }
    j["gauges"] = nlohmann::json::array();
    for (const auto& g : f.gauges) {
        nlohmann::json gauge = {
            {"name", g.gauge}, {"size", g.size}, {"bitmaps", g.named}, {"missing", g.missing}};
        if (!g.refused.empty()) gauge["refused"] = g.refused;
        j["gauges"].push_back(gauge);
    }
    return j;
}

std::string facts_text(const ModuleFacts& f)
{
    std::ostringstream out;
    out << f.name << ": " << f.file << "\n";
    // The "code from" line appears only for a Windows module run from a native build's library.
    if (f.code != f.file) out << "  code from " << f.code << "\n";
    if (f.version)
        out << "  version " << f.version->file_version << " (product " << f.version->product_version << ")\n";
    else if (f.source != "none")
        out << "  no version resource\n";
    if (f.source != "none") {
        out << "  exports (" << f.source << ", as " << f.export_name << "):";
        for (const auto& e : f.exports) out << " " << e;
        out << "\n  imports:";
        for (const auto& d : f.imports) {
            out << " " << d.name;
            if (!d.path.empty())
                out << " (" << d.path << (d.system.value_or(false) ? ", system" : ", NOT system") << ")";
        }
        out << "\n";
    }
    if (f.records) {
        if (f.records->read_only.empty()) {
            out << "  records: " << f.records->count << ", all in writable sections\n";
        } else {
            out << "  records: " << f.records->count << ", " << f.records->read_only.size()
                << " in read-only sections (a host that writes into them faults):\n";
            for (const auto& r : f.records->read_only)
                out << "    " << r.gauge << ": " << r.what << " in " << r.section << "\n";
        }
    }
    for (const auto& g : f.gauges) {
        if (!g.refused.empty()) {
            // A refused gauge prints only its reason, since its bitmap lists are empty.
            out << "  " << g.gauge << ": REFUSED: " << g.refused << "\n";
            continue;
        }
        out << "  " << g.gauge << ": size " << g.size << ", " << g.named.size() << " bitmaps named";
        if (g.missing.empty()) {
            out << ", all present\n";
        } else {
            out << ", missing:";
            for (int m : g.missing) out << " " << m;
            out << "\n";
        }
    }
    return out.str();
}

}  // namespace gaugehost
