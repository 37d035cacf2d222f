/*
 * Parses a PE image held wholly in memory. open() reads the file, and the constructor calls
 * read_headers(), which checks the DOS and PE headers and the section table, then reads the
 * export, import and resource directories into members that the const accessors serve. Every
 * address the file gives is an RVA mapped to a file offset through the section table.
 * file_offset() demands the bytes lie in one section's file data, while word_at() also reads the
 * zero-filled tail of a section's memory. Any malformed value throws PeError through fail(), so a
 * constructed PeFile has passed these checks.
 */
#include "pe_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "host/base/format.h"
#include "host/base/input_file.h"
#include "host/base/limits.h"

namespace gaugehost::pe {

namespace {

// Limits that keep a hostile file from making the reader work forever.
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kMaxExports = 65536;
constexpr uint32_t kMaxImports = 4096;
// kMaxStringLength bounds each name read by string_at, and the other limits cap the counts the
// directories claim.
constexpr uint32_t kMaxStringLength = 4096;

}  // namespace

PeFile PeFile::open(const std::string& path)
{
    // PeError derives from std::runtime_error, so the first handler rethrows it as it is.
    // Otherwise the second handler would catch it again and wrap it.
    try {
        return PeFile(read_input_bytes(path, limits::kMaxModuleFileBytes, "the module file"), path);
    } catch (const PeError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw PeError(e.what());
    }
}

PeFile::PeFile(std::vector<uint8_t> data, std::string what) : data_(std::move(data)), what_(std::move(what))
{
    read_headers();
}

void PeFile::fail(const std::string& why) const
{
    throw PeError(what_ + ": not a readable Windows module: " + why);
}

namespace {

// Little-endian reads with no bounds checks: callers must already have checked at + 2, or at + 4,
// against the vector's size.
uint16_t u16(const std::vector<uint8_t>& d, size_t at)
{
    return uint16_t(d[at] | d[at + 1] << 8);
}

uint32_t u32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

}  // namespace

void PeFile::read_headers()
{
    const size_t size = data_.size();
    // 64 bytes covers the DOS header, including the 4-byte PE header offset at 0x3C read next.
    if (size < 64 || data_[0] != 'M' || data_[1] != 'Z') fail("no DOS header (file too short or no 'MZ')");
    const uint32_t pe_at = u32(data_, 0x3C);
    // The PE offset must lie past the DOS header and leave room for the 4-byte signature and the
    // 20-byte COFF header. The uint64_t sum keeps a huge offset from wrapping past the check.
    if (pe_at < 64 || uint64_t(pe_at) + 24 > size)
        fail("PE header offset " + hex(pe_at) + " lies outside the file");
    if (u32(data_, pe_at) != 0x00004550) fail("no PE signature at " + hex(pe_at));

    // COFF fields: machine at +0, section count at +2, optional header size at +16 and
    // characteristics at +18. The optional header follows 20 bytes in.
    const size_t coff = pe_at + 4;
    machine_ = u16(data_, coff);
    const uint32_t section_count = u16(data_, coff + 2);
    const uint32_t optional_size = u16(data_, coff + 16);
    characteristics_ = u16(data_, coff + 18);
    const size_t optional_at = coff + 20;
    if (optional_at + optional_size > size) fail("optional header runs past the end of the file");
    // Fewer than 2 bytes leave no room for the magic read next.
    if (optional_size < 2) fail("no optional header");
    const uint16_t magic = u16(data_, optional_at);
    size_t directories_at;
    size_t count_at;
    // The magic selects the layout. In the 0x10B form the directory count sits at 92 and the
    // directories at 96; in the 0x20B form both sit 16 bytes later, and only that form stores a
    // 64-bit image base across offsets 24 and 28.
    if (magic == 0x10B) {
        count_at = 92;
        directories_at = 96;
    } else if (magic == 0x20B) {
        count_at = 108;
        directories_at = 112;
    } else {
        fail("unknown optional header magic " + hex(magic));
    }
    // Requiring directories_at bytes also covers the image base and the directory count, which
    // both lie before that offset.
    if (optional_size < directories_at)
        fail("optional header too short (" + std::to_string(optional_size) + " bytes)");
    image_base_ = magic == 0x10B
                      ? u32(data_, optional_at + 28)
                      : uint64_t(u32(data_, optional_at + 24)) | uint64_t(u32(data_, optional_at + 28)) << 32;
    uint32_t directory_count = u32(data_, optional_at + count_at);
    // Each directory entry is 8 bytes, so a 224-byte header of the 0x10B form holds at most (224 -
    // 96) / 8 = 16 entries, and a larger count fails.
    if (directory_count > (optional_size - directories_at) / 8)
        fail(std::to_string(directory_count) + " data directories do not fit the optional header");

    if (section_count == 0 || section_count > kMaxSections)
        fail("impossible section count " + std::to_string(section_count));
    // The section table starts right after the optional header at its stated size, with 40 bytes
    // per section.
    const size_t table_at = optional_at + optional_size;
    if (table_at + size_t(section_count) * 40 > size) fail("section table runs past the end of the file");
    for (uint32_t i = 0; i < section_count; ++i) {
        const size_t at = table_at + i * 40;
        Section s;
        // A name fills up to 8 bytes and has a zero terminator only when it is shorter.
        for (size_t k = 0; k < 8 && data_[at + k]; ++k) s.name += char(data_[at + k]);
        s.virtual_size = u32(data_, at + 8);
        s.virtual_address = u32(data_, at + 12);
        s.raw_size = u32(data_, at + 16);
        s.raw_offset = u32(data_, at + 20);
        s.characteristics = u32(data_, at + 36);
        // A section with no file data is allowed, but any file data it has must end inside the
        // file; the uint64_t sum keeps offset + size from wrapping.
        if (s.raw_size && uint64_t(s.raw_offset) + s.raw_size > size)
            fail("section '" + s.name + "' data (" + hex(s.raw_offset) + " + " + hex(s.raw_size) +
                 ") lies beyond the end of the file (" + hex(uint32_t(size)) + " bytes)");
        sections_.push_back(s);
    }

    // Gives false when the header lists fewer directories than `index` needs or the entry is
    // empty. In the PE layout, index 0 is exports, 1 imports and 2 resources.
    auto directory = [&](uint32_t index, uint32_t& rva, uint32_t& length) {
        rva = length = 0;
        if (index >= directory_count) return false;
        rva = u32(data_, optional_at + directories_at + index * 8);
        length = u32(data_, optional_at + directories_at + index * 8 + 4);
        return rva != 0 && length != 0;
    };
    uint32_t rva, length;
    // Each reader receives the directory's size, but only read_resources uses it.
    if (directory(0, rva, length)) read_exports(rva, length);
    if (directory(1, rva, length)) read_imports(rva, length);
    if (directory(2, rva, length)) read_resources(rva, length);
}

uint32_t PeFile::file_offset(uint32_t rva, uint32_t size, const char* purpose) const
{
    for (const Section& s : sections_) {
        // A section's span is the larger of its memory and file sizes, and the first section in
        // table order whose span holds the RVA wins.
        uint32_t span = std::max(s.virtual_size, s.raw_size);
        if (rva < s.virtual_address || rva - s.virtual_address >= span) continue;
        uint32_t inside = rva - s.virtual_address;
        // The bytes must lie in the file data, so an RVA in the zero-filled memory past raw_size
        // fails here, unlike in word_at.
        if (uint64_t(inside) + size > s.raw_size)
            fail(std::string(purpose) + " at " + hex(rva) + " (" + std::to_string(size) +
                 " bytes) runs past the file data of section '" + s.name + "'");
        return s.raw_offset + inside;
    }
    fail(std::string(purpose) + " at " + hex(rva) + " lies in no section");
}

std::string PeFile::string_at(uint32_t rva, const char* purpose) const
{
    const uint32_t at = file_offset(rva, 1, purpose);
    // The string ends inside the file data of the section it starts in.
    uint32_t limit = at;
    // The limit is the end of the file data of the section whose file range holds the first byte,
    // found by file offset rather than by RVA.
    for (const Section& s : sections_)
        if (at >= s.raw_offset && at - s.raw_offset < s.raw_size) limit = s.raw_offset + s.raw_size;
    std::string text;
    // The loop also ends once the text passes kMaxStringLength, so 4096 characters followed by a
    // zero are accepted while 4097 fail even when a zero follows.
    for (uint32_t p = at; p < limit && text.size() <= kMaxStringLength; ++p) {
        if (!data_[p]) return text;
        text += char(data_[p]);
    }
    fail(std::string(purpose) + " at " + hex(rva) + " has no end within its section");
}

void PeFile::read_exports(uint32_t rva, uint32_t /*size*/)
{
    // The export directory is 40 bytes: name RVA at +12, function count at +20, name count at +24,
    // and the RVAs of the address, name and ordinal tables at +28, +32 and +36.
    const uint32_t at = file_offset(rva, 40, "export directory");
    export_module_name_ = string_at(u32(data_, at + 12), "export module name");
    const uint32_t name_count = u32(data_, at + 24);
    const uint32_t names_rva = u32(data_, at + 32);
    export_table_ = ExportTable{u32(data_, at + 20), u32(data_, at + 28), u32(data_, at + 36), names_rva};
    // Capping the count first keeps name_count * 4 below overflow; with zero names, no name table
    // is looked up.
    if (name_count > kMaxExports) fail("export directory claims " + std::to_string(name_count) + " names");
    if (name_count == 0) return;
    const uint32_t names_at = file_offset(names_rva, name_count * 4, "export name table");
    // Names may share their bytes in the file; together they may still not
    // exceed it, or a small file could ask for gigabytes of names.
    size_t total = 0;
    for (uint32_t i = 0; i < name_count; ++i) {
        // Names stay in stored order, because export_rva uses a name's position as its index into
        // the ordinal table.
        exports_.push_back(string_at(u32(data_, names_at + i * 4), "export name"));
        total += exports_.back().size() + 1;
        if (total > data_.size()) fail("export names longer together than the file itself");
    }
}

void PeFile::read_imports(uint32_t rva, uint32_t /*size*/)
{
    size_t imported_names_size = 0;
    // Import descriptors are 20 bytes each, and the array ends at an all-zero descriptor. The DLL
    // name RVA sits at +12.
    for (uint32_t i = 0;; ++i) {
        if (i >= kMaxImports) fail("import directory has no end");
        const uint32_t at = file_offset(rva + i * 20, 20, "import directory");
        bool end = true;
        for (uint32_t k = 0; k < 20; ++k) end &= data_[at + k] == 0;
        if (end) break;
        imported_dlls_.push_back(string_at(u32(data_, at + 12), "imported DLL name"));
        // As with the export names, the names together are capped at the file's size.
        imported_names_size += imported_dlls_.back().size() + 1;
        if (imported_names_size > data_.size())
            fail("imported DLL names longer together than the file itself");
    }
}

void PeFile::read_resources(uint32_t rva, uint32_t size)
{
    // Offsets in the tree are relative to the start of the resource
    // directory; every one must lie inside the directory's stated size.
    const uint32_t base = file_offset(rva, size, "resource directory");
    // visited holds the table offsets already read, so a subtable offset that points back up the
    // tree fails instead of looping.
    std::set<uint32_t> visited;

    auto entries_of = [&](uint32_t offset, int level) {
        if (!visited.insert(offset).second)
            fail("resource directory loop (the table at offset " + hex(offset) + " is reached twice)");
        if (uint64_t(offset) + 16 > size)
            fail("resource table at offset " + hex(offset) + " lies outside the resource directory");
        // A table is a 16-byte header whose last two 16-bit fields count named and numbered
        // entries, followed by 8-byte entries. One named and two numbered entries make the table
        // 16 + 24 = 40 bytes.
        const uint32_t count = uint32_t(u16(data_, base + offset + 12)) + u16(data_, base + offset + 14);
        if (uint64_t(offset) + 16 + uint64_t(count) * 8 > size)
            fail("resource table at offset " + hex(offset) + " (level " + std::to_string(level) + ", " +
                 std::to_string(count) + " entries) runs past the resource directory");
        std::vector<std::pair<uint32_t, uint32_t>> entries;  // (name word, data word)
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = base + offset + 16 + i * 8;
            entries.emplace_back(u32(data_, at), u32(data_, at + 4));
        }
        return entries;
    };
    // A set high bit marks the word as an offset to a subtable. Without it, the word points to a
    // data entry, which is only valid at the third level.
    auto subtable = [&](uint32_t word, int level) -> uint32_t {
        if (!(word & 0x80000000u))
            fail("resource tree has a data entry at level " + std::to_string(level) +
                 " where a table belongs");
        return word & 0x7FFFFFFFu;
    };

    for (auto [type_word, type_data] : entries_of(0, 1)) {
        const uint32_t names = subtable(type_data, 1);
        for (auto [name_word, name_data] : entries_of(names, 2)) {
            const uint32_t languages = subtable(name_data, 2);
            // first marks the one leaf per name whose range is kept. Later languages still pass
            // every check below but are discarded.
            bool first = true;
            for (auto [language_word, leaf] : entries_of(languages, 3)) {
                (void)language_word;
                if (leaf & 0x80000000u) fail("resource tree nested deeper than three levels");
                if (uint64_t(leaf) + 16 > size)
                    fail("resource data entry at offset " + hex(leaf) +
                         " lies outside the resource directory");
                // Unlike the tree offsets, the data entry's first word is an image RVA. It goes
                // through file_offset, which also checks that all data_size bytes lie in one
                // section's file data.
                const uint32_t data_rva = u32(data_, base + leaf);
                const uint32_t data_size = u32(data_, base + leaf + 4);
                const uint32_t data_at = file_offset(data_rva, data_size, "resource data");
                // Named types and names are not used by gauge modules: they
                // are checked like the others but not kept.
                if (first && !(type_word & 0x80000000u) && !(name_word & 0x80000000u))
                    resources_[type_word][name_word] = DataRange{data_at, data_size};
                first = false;
            }
        }
    }
}

std::optional<uint32_t> PeFile::export_rva(const std::string& name) const
{
    // A linear search; when a name is stored twice, the first one wins.
    auto it = std::find(exports_.begin(), exports_.end(), name);
    if (it == exports_.end()) return std::nullopt;
    const uint32_t index = uint32_t(it - exports_.begin());
    // The name's ordinal index selects the entry of the address table.
    const uint32_t ordinal =
        u16(data_, file_offset(export_table_.ordinals_rva + index * 2, 2, "export ordinal table"));
    // The ordinal index is checked against the stated function count before it selects an
    // address-table entry.
    if (ordinal >= export_table_.function_count)
        fail("export '" + name + "' has ordinal index " + std::to_string(ordinal) + " beyond the " +
             std::to_string(export_table_.function_count) + " exported addresses");
    // Returns the address-table entry as stored: an RVA, not an address at the image base.
    return u32(data_, file_offset(export_table_.functions_rva + ordinal * 4, 4, "export address table"));
}

const PeFile::SectionInfo* PeFile::section_at(uint32_t rva) const
{
    for (const Section& s : sections_) {
        // Uses the same span rule as file_offset and word_at, so all three agree on which section
        // holds an RVA.
        const uint32_t span = std::max(s.virtual_size, s.raw_size);
        if (rva >= s.virtual_address && rva - s.virtual_address < span) return &s;
    }
    return nullptr;
}

uint32_t PeFile::word_at(uint32_t rva, const char* purpose) const
{
    for (const Section& s : sections_) {
        const uint32_t span = std::max(s.virtual_size, s.raw_size);
        if (rva < s.virtual_address || rva - s.virtual_address >= span) continue;
        const uint32_t inside = rva - s.virtual_address;
        // A word may run into the zero-filled memory past raw_size but not past the span. With
        // raw_size 0x200 and virtual_size 0x1000, the word at inside 0x1FE takes two file bytes
        // and two zeros.
        if (uint64_t(inside) + 4 > span)
            fail(std::string(purpose) + " at " + hex(rva) + " runs past the end of section '" + s.name + "'");
        uint32_t word = 0;
        for (uint32_t k = 0; k < 4; ++k)
            if (inside + k < s.raw_size) word |= uint32_t(data_[s.raw_offset + inside + k]) << (8 * k);
        return word;
    }
    fail(std::string(purpose) + " at " + hex(rva) + " lies in no section");
}

std::optional<std::span<const uint8_t>> PeFile::resource(uint32_t type, uint32_t id) const
{
    auto t = resources_.find(type);
    if (t == resources_.end()) return std::nullopt;
    auto r = t->second.find(id);
    if (r == t->second.end()) return std::nullopt;
    // The span points into data_, so it stays usable only while this PeFile lives.
    return std::span<const uint8_t>(data_.data() + r->second.offset, r->second.size);
}

std::vector<uint32_t> PeFile::resource_ids(uint32_t type) const
{
    std::vector<uint32_t> ids;
    auto t = resources_.find(type);
    if (t != resources_.end())
        for (const auto& [id, range] : t->second) ids.push_back(id);
    return ids;
}

}  // namespace gaugehost::pe
