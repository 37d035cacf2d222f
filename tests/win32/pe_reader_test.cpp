// The PE reader: a built image whose every offset is known, the same image
// broken in each way a file can be broken, and the real deliverables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>

#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "host/gauges/module_facts.h"
#include "host/gauges/record_lists.h"
#include "host/pe/module_records.h"
#include "host/pe/pe_file.h"
#include "host/pe/resource_bitmaps.h"
#include "host/pe/version.h"
#include "host/probe/conform_compare.h"
#include "host/probe/default_cases.h"
#include "tests/support/support.h"
#include "tests/win32/pe_builder.h"
#include "tests/win32/win32_support.h"

namespace fs = std::filesystem;
using gaugehost::pe::PeError;
using gaugehost::pe::PeFile;
using orvane_test::PeBuilder;

namespace {

// A 3 x 2 DIB with 8 bits per pixel and a three-colour palette, bottom-up:
// the bottom row is red, green, blue; the top row blue, blue, red.
std::vector<uint8_t> small_dib()
{
    // 40 bytes of BITMAPINFOHEADER, three 4-byte palette entries, then two pixel rows; each row
    // holds 3 one-byte pixels padded to 4 bytes, so the DIB is 60 bytes in all.
    std::vector<uint8_t> d(40 + 3 * 4 + 2 * 4, 0);
    // Header size 40, width 3, height 2; the positive height is what makes the rows bottom-up.
    PeBuilder::put32(d, 0, 40);
    PeBuilder::put32(d, 4, 3);
    PeBuilder::put32(d, 8, 2);
    // One plane, 8 bits per pixel.
    PeBuilder::put16(d, 12, 1);
    PeBuilder::put16(d, 14, 8);
    // Offset 32 is the palette colour count, 3 here, so only the first 12 bytes after the header
    // are palette.
    PeBuilder::put32(d, 32, 3);
    // Read in four-byte groups of blue, green, red, unused: {0,0,255,0} is red, {0,255,0,0} green,
    // {255,0,0,0} blue.
    const uint8_t palette[12] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // BGRx: red, green, blue
    std::copy(palette, palette + 12, d.begin() + 40);
    // The first stored row is the bottom one: indices 0,1,2 (red, green, blue) plus a pad byte;
    // then the top row 2,2,0 (blue, blue, red) plus a pad byte.
    const uint8_t rows[8] = {0, 1, 2, 0, 2, 2, 0, 0};
    std::copy(rows, rows + 8, d.begin() + 52);
    return d;
}

// A version block: node(key, value, children) as the resource compiler
// writes it.
std::vector<uint8_t> version_node(const std::string& key, const std::vector<uint8_t>& value, bool text,
                                  const std::vector<std::vector<uint8_t>>& children)
{
    // Six bytes left zero for length, value length and type, which are only known once everything
    // else is appended, so they are filled last.
    std::vector<uint8_t> n(6, 0);
    // The key becomes UTF-16LE by widening each char, which is right only for ASCII keys.
    for (char c : key) n.push_back(uint8_t(c)), n.push_back(0);
    // Key terminator, then padding so the value starts on a four-byte boundary.
    n.push_back(0), n.push_back(0);
    while (n.size() % 4) n.push_back(0);
    n.insert(n.end(), value.begin(), value.end());
    while (n.size() % 4) n.push_back(0);
    // Each child is padded to four bytes, and that padding counts in this node's length.
    for (const auto& c : children) {
        n.insert(n.end(), c.begin(), c.end());
        while (n.size() % 4) n.push_back(0);
    }
    // The length covers header, key, value, children and all padding; for the FileVersion leaf: 6
    // + 22 + 2 = 30, padded to 32, plus 26 value bytes gives 58, padded to 60.
    PeBuilder::put16(n, 0, uint32_t(n.size()));
    // Text values are counted in UTF-16 units, binary ones in bytes: the FileVersion value gives
    // 26 / 2 = 13, the fixed block 52.
    PeBuilder::put16(n, 2, uint32_t(text ? value.size() / 2 : value.size()));
    // Type 1 marks a text value, 0 a binary one.
    PeBuilder::put16(n, 4, text ? 1 : 0);
    return n;
}

// ASCII string to null-terminated UTF-16LE; "Orvane" becomes 6 × 2 + 2 = 14 bytes.
std::vector<uint8_t> utf16(const std::string& s)
{
    std::vector<uint8_t> v;
    for (char c : s) v.push_back(uint8_t(c)), v.push_back(0);
    v.push_back(0), v.push_back(0);
    return v;
}

std::vector<uint8_t> version_resource(uint32_t ms, uint32_t ls)
{
    // The 52-byte fixed file information: signature, structure version, then file version and
    // product version, both set from the same ms/ls pair.
    std::vector<uint8_t> fixed(52, 0);
    PeBuilder::put32(fixed, 0, 0xFEEF04BD);
    PeBuilder::put32(fixed, 4, 0x10000);
    // With ms 0x00020009 and ls 0xEC02000B the parts read 2, 9, 60418 (0xEC02) and 11 (0x000B),
    // matching the FileVersion string below.
    PeBuilder::put32(fixed, 8, ms);
    PeBuilder::put32(fixed, 12, ls);
    PeBuilder::put32(fixed, 16, ms);
    PeBuilder::put32(fixed, 20, ls);
    // StringFileInfo holds one string table keyed 040904b0 with two strings; the empty text values
    // make both outer nodes pure containers.
    auto strings = version_node("StringFileInfo", {}, true,
                                {version_node("040904b0", {}, true,
                                              {version_node("FileVersion", utf16("2.9.60418.11"), true, {}),
                                               version_node("ProductName", utf16("Orvane"), true, {})})});
    // The root carries the fixed block as its binary value and the string info as its only child.
    return version_node("VS_VERSION_INFO", fixed, false, {strings});
}

PeBuilder fixture_builder()
{
    // Both bitmaps are listed next to each other because resource_tree only merges consecutive
    // resources of one type; split apart, type 2 would get two root entries.
    PeBuilder b;
    // This gives a root with two type entries (2, then 16), which the broken-image cases reach as
    // type_entries[0] and [1].
    b.resources = {
        {2, 100, small_dib()}, {2, 101, small_dib()}, {16, 1, version_resource(0x00020009, 0xEC02000B)}};
    return b;
}

TEST(PeReader, ReadsExportsImportsBitmapsAndVersionOfABuiltImage)
{
    PeBuilder b = fixture_builder();
    // The name given here is the prefix of every error message, as the malformed-image test
    // checks.
    PeFile file(b.build(), "fixture");
    EXPECT_EQ(file.machine(), 0x14C);
    EXPECT_TRUE(file.is_dll());
    EXPECT_EQ(file.export_module_name(), "Fixture.gau");
    EXPECT_EQ(file.exports(), (std::vector<std::string>{"ImportTable", "Linkage"}));
    EXPECT_EQ(file.imported_dlls(), (std::vector<std::string>{"KERNEL32.dll"}));
    EXPECT_EQ(file.resource_ids(2), (std::vector<uint32_t>{100, 101}));
    // A missing id of a present type and a missing type both give an empty result rather than
    // throwing.
    EXPECT_FALSE(file.resource(2, 102));
    EXPECT_FALSE(file.resource(3, 100));

    auto data = file.resource(2, 100);
    ASSERT_TRUE(data);
    auto bitmap = gaugehost::decode_bmp(*data, false, "bitmap 100");
    ASSERT_EQ(bitmap.image.width, 3);
    ASSERT_EQ(bitmap.image.height, 2);
    EXPECT_EQ(bitmap.bits_per_pixel, 8);
    // at(x, y) counts y from the top, so row 1 is the bottom row stored first: x 0 red, x 2 blue;
    // in row 0 x 2 is red. Alpha is 255 though the palette's fourth bytes are 0.
    EXPECT_EQ(bitmap.image.at(0, 1), (gaugehost::Rgba{255, 0, 0, 255}));  // bottom row: red, green, blue
    EXPECT_EQ(bitmap.image.at(2, 1), (gaugehost::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(bitmap.image.at(2, 0), (gaugehost::Rgba{255, 0, 0, 255}));

    // The product version comes from the fixed block, whose product pair equals the file pair, so
    // both read 2.9.60418.11.
    auto version = gaugehost::pe::parse_version_resource(*file.resource(16, 1), "fixture");
    EXPECT_EQ(version.file_version, "2.9.60418.11");
    EXPECT_EQ(version.product_version, "2.9.60418.11");
    EXPECT_EQ(version.strings.at("FileVersion"), "2.9.60418.11");
    EXPECT_EQ(version.strings.at("ProductName"), "Orvane");
}

// One damaged variant of the fixture: damage edits the built bytes, using the builder's recorded
// resource-tree offsets where needed, and message is a substring the error must contain.
struct BrokenImage {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const PeBuilder&)> damage;
    const char* message;
};

TEST(PeReader, RejectsMalformedAndTruncatedImagesWithAClearError)
{
    using B = PeBuilder;
    // Each case breaks one check on the way in: DOS header, PE header, optional header, data
    // directories, section table, exports, imports, resource tree. Offsets follow the builder:
    // optional header at 0x58, section table at 0x138, .rsrc's raw size at 0x138 + 40 + 16, a
    // 1536-byte image; an entry's second word with the top bit set points at a table, without it
    // at a data entry.
    const BrokenImage cases[] = {
        {"empty file", [](auto& f, auto&) { f.clear(); }, "no DOS header"},
        {"truncated DOS header", [](auto& f, auto&) { f.resize(40); }, "no DOS header"},
        {"not MZ", [](auto& f, auto&) { f[0] = 'Z'; }, "no DOS header"},
        {"PE header offset past the end", [](auto& f, auto&) { B::put32(f, 0x3C, 0x100000); },
         "PE header offset 0x100000 lies outside the file"},
        {"truncated PE header", [](auto& f, auto&) { f.resize(B::kPeHeader + 10); }, "lies outside the file"},
        {"no PE signature", [](auto& f, auto&) { f[B::kPeHeader] = 'X'; }, "no PE signature"},
        {"unknown optional header", [](auto& f, auto&) { B::put16(f, B::kOptionalHeader, 0x999); },
         "unknown optional header magic 0x999"},
        {"optional header too short", [](auto& f, auto&) { B::put16(f, B::kPeHeader + 20, 0x40); },
         "optional header too short"},
        {"optional header past the end", [](auto& f, auto&) { f.resize(B::kOptionalHeader + 100); },
         "optional header runs past the end"},
        {"too many data directories", [](auto& f, auto&) { B::put32(f, B::kOptionalHeader + 92, 1000); },
         "data directories do not fit"},
        {"no sections", [](auto& f, auto&) { B::put16(f, B::kPeHeader + 6, 0); },
         "impossible section count 0"},
        {"truncated section table", [](auto& f, auto&) { f.resize(B::kSectionTable + 50); },
         "section table runs past the end"},
        {"section larger than the file",
         [](auto& f, auto&) { B::put32(f, B::kSectionTable + 40 + 16, 0x100000); },
         "section '.rsrc' data (0x400 + 0x100000) lies beyond the end of the file"},
        {"file cut inside the resources", [](auto& f, auto&) { f.resize(B::kRsrcRaw + 0x20); },
         "lies beyond the end of the file"},
        {"export name in no section", [](auto& f, auto&) { B::put32(f, B::kExportDir + 12, 0x50000); },
         "export module name at 0x50000 lies in no section"},
        {"absurd export count", [](auto& f, auto&) { B::put32(f, B::kExportDir + 24, 0x7FFFFFFF); },
         "export directory claims 2147483647 names"},
        {"export names past the section", [](auto& f, auto&) { B::put32(f, B::kExportDir + 24, 200); },
         "export name table at 0x1040 (800 bytes) runs past the file data of section '.rdata'"},
        // 100 names that all point at one 47-byte string: 4800 bytes of
        // names from a file of 1536.
        {"export names longer than the file",
         [](auto& f, auto&) {
             // Export name count 100: the name table at raw 0x240 then spans 400 bytes, up to
             // 0x3D0.
             B::put32(f, B::kExportDir + 24, 100);
             // Every name pointer gets RVA 0x11D0, raw 0x3D0, where the filler string starts.
             for (uint32_t i = 0; i < 100; ++i)
                 B::put32(f, B::kRdataRaw + 0x40 + i * 4, B::kRdataRva + 0x1D0);
             // Bytes 0x3D0 to 0x3FE become 'N': 47 characters, so each name takes 48 bytes with
             // its terminator and 100 names take 4800.
             std::fill(f.begin() + B::kRdataRaw + 0x1D0, f.begin() + B::kRdataRaw + 0x1FF, 'N');
             // The last byte of .rdata ends the string, so each name alone is readable and only
             // the sum must be rejected.
             f[B::kRdataRaw + 0x1FF] = 0;
         },
         "export names longer together than the file itself"},
        {"string without end",
         [](auto& f, auto&) { std::fill(f.begin() + B::kStrings, f.begin() + B::kRsrcRaw, 'A'); },
         "export module name at 0x1100 has no end"},
        {"import directory without end",
         [](auto& f, auto&) { std::fill(f.begin() + B::kImportDir, f.begin() + B::kStrings, 1); },
         "imported DLL name at 0x1010101 lies in no section"},
        {"resource directory loop to the root",
         [](auto& f, auto& b) { B::put32(f, b.type_entries[0] + 4, 0x80000000u); },
         "resource directory loop (the table at offset 0x0 is reached twice)"},
        {"two types sharing one name table",
         [](auto& f, auto& b) {
             // The second type entry points at the first type's name table, so that table is
             // reached a second time; the reader reports this as a loop too.
             B::put32(f, b.type_entries[1] + 4, 0x80000000u | (b.name_tables[0] - B::kRsrcRaw));
         },
         "resource directory loop"},
        {"table outside the resource directory",
         [](auto& f, auto& b) { B::put32(f, b.type_entries[0] + 4, 0x80000000u | 0x7FFF0000u); },
         "resource table at offset 0x7FFF0000 lies outside the resource directory"},
        {"entry count past the directory", [](auto& f, auto&) { B::put16(f, B::kRsrcRaw + 14, 5000); },
         "runs past the resource directory"},
        {"data entry where a table belongs",
         [](auto& f, auto& b) { B::put32(f, b.type_entries[0] + 4, 0x10); },
         "data entry at level 1 where a table belongs"},
        {"tree deeper than three levels",
         [](auto& f, auto& b) { B::put32(f, b.language_entries[0] + 4, 0x80000000u | 0x10); },
         "nested deeper than three levels"},
        {"data entry outside the directory",
         [](auto& f, auto& b) { B::put32(f, b.language_entries[0] + 4, 0x7FFFFF00); },
         "resource data entry at offset 0x7FFFFF00 lies outside the resource directory"},
        {"resource data larger than its section",
         [](auto& f, auto& b) { B::put32(f, b.data_entries[0] + 4, 0x100000); }, "resource data at 0x20"},
        {"resource data in no section", [](auto& f, auto& b) { B::put32(f, b.data_entries[0], 0x900000); },
         "resource data at 0x900000 lies in no section"},
        {"resource directory larger than its section",
         [](auto& f, auto&) { B::put32(f, B::kOptionalHeader + 96 + 2 * 8 + 4, 0x10000); },
         "resource directory at 0x2000 (65536 bytes) runs past"},
    };
    // A fresh builder per case, since build() refills the recorded offsets that damage reads.
    for (const auto& c : cases) {
        PeBuilder b = fixture_builder();
        std::vector<uint8_t> image = b.build();
        c.damage(image, b);
        try {
            // Construction alone must throw; reaching the next line means the damaged image was
            // accepted.
            PeFile file(image, "fixture");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PeError& e) {
            std::string message = e.what();
            // rfind from position 0 can only match at the start, so this checks the prefix built
            // from the name passed in.
            EXPECT_EQ(message.rfind("fixture: not a readable Windows module: ", 0), 0u)
                << c.name << ": " << message;
            // The case message may be only part of the reason, such as "lies outside the file"
            // where the exact offset is not pinned.
            EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        }
    }
}

TEST(PeReader, EveryTruncationAndRandomDamageIsReadOrRejectedNeverACrash)
{
    PeBuilder b = fixture_builder();
    const std::vector<uint8_t> image = b.build();
    // Takes the bytes by value so each call owns its copy. Only exceptions derived from
    // std::runtime_error count as rejections; any other exception escapes and fails the test.
    auto read_all = [](std::vector<uint8_t> data) {
        try {
            PeFile file(std::move(data), "damaged");
            // Only types 2 and 16 are walked, the two the fixture holds.
            for (uint32_t type : {2u, 16u})
                for (uint32_t id : file.resource_ids(type)) {
                    auto r = file.resource(type, id);
                    if (type == 2)
                        gaugehost::decode_bmp(*r, false, "damaged bitmap");
                    else
                        gaugehost::pe::parse_version_resource(*r, "damaged");
                }
        } catch (const std::runtime_error&) {
            // PeError or a bitmap/version error: a clear rejection.
        }
    };
    // Every prefix from 0 bytes up to one byte short of the whole image, so each header field and
    // tree entry is cut at every byte.
    for (size_t size = 0; size < image.size(); ++size)
        read_all(std::vector<uint8_t>(image.begin(), image.begin() + long(size)));
    // Fixed seed: the 3000 damaged images are the same on every run, so a failure can be replayed.
    std::mt19937 random(8);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = image;
        // Four random bytes per round; half land in the first 0x200 bytes (DOS and PE headers,
        // section table), half inside the resource tree, bounded by the rsrc_size build() stored;
        // .rdata between them is not targeted.
        for (int k = 0; k < 4; ++k) {
            // Mostly headers and the resource tree, where the offsets are.
            size_t at =
                random() % 2 ? random() % PeBuilder::kRdataRaw : PeBuilder::kRsrcRaw + random() % b.rsrc_size;
            damaged[at] = uint8_t(random());
        }
        read_all(damaged);
    }
}

TEST(PeReader, RejectsMalformedVersionResources)
{
    // The root node is 6 + 32 bytes of header and key, padded to 40, before its 52-byte fixed
    // block, so 60 bytes cut it inside that block.
    const auto good = version_resource(0x00020009, 0xEC02000B);
    // Besides the cut copy: an empty blob, a wrong root key, a root without a value, and 52 zero
    // bytes where the 0xFEEF04BD signature belongs.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* message;
    } cases[] = {
        {"empty", {}, "no VS_VERSION_INFO block"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 60), "does not fit"},
        {"wrong key", version_node("VS_VERSION_INFX", std::vector<uint8_t>(52, 0), false, {}),
         "no VS_VERSION_INFO"},
        {"no fixed information", version_node("VS_VERSION_INFO", {}, false, {}), "no fixed file information"},
        {"wrong signature", version_node("VS_VERSION_INFO", std::vector<uint8_t>(52, 0), false, {}),
         "wrong signature"},
    };
    // No prefix check here; only the reason must appear in the message.
    for (const auto& c : cases) {
        try {
            gaugehost::pe::parse_version_resource(c.data, "v");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// ---------------------------------------------------------------------------
// The real deliverables

TEST(PeReader, ReadsTheDeliverablesAndTheirBitmapsMatchTheArtwork)
{
    // Each deliverable has a name and the version string it must carry.
    for (const auto& m : orvane_test::kDeliverables) {
        const std::string gau = orvane_test::win32_module_file(m.name);
        ASSERT_TRUE(fs::exists(gau)) << gau;
        // open reads the module from disk, unlike the byte-vector constructor used above.
        PeFile file = PeFile::open(gau);
        EXPECT_EQ(file.machine(), 0x14C) << m.name;
        EXPECT_EQ(file.export_module_name(), std::string(m.name) + ".gau");
        // Compared as sets so the order of the export name table does not matter.
        EXPECT_EQ(std::set<std::string>(file.exports().begin(), file.exports().end()),
                  (std::set<std::string>{"ImportTable", "Linkage"}));
        // The only DLLs a deliverable may import; an empty import list also passes.
        for (const auto& dll : file.imported_dlls())
            EXPECT_TRUE(dll == "KERNEL32.dll" || dll == "msvcrt.dll") << m.name << " imports " << dll;
        // The result is checked before use, so a module without version information stops here.
        auto version = gaugehost::pe::read_version_info(gau);
        ASSERT_TRUE(version) << m.name;
        EXPECT_EQ(version->file_version, m.version);
        EXPECT_EQ(version->product_version, m.version);
        EXPECT_EQ(version->strings.at("FileVersion"), m.version);

        // Each bitmap resource is the artwork's BMP file, pixel for pixel.
        gaugehost::pe::FileResourceBitmaps resources(gau);
        // The artwork folder of the same name supplies the same bitmap numbers from loose files.
        gaugehost::FolderBitmaps folder(std::string(ORVANE_GAUGES_DIR) + "/" + m.name);
        auto ids = file.resource_ids(gaugehost::pe::RESOURCE_BITMAP);
        // Counting the folder's .bmp files and matching that count with the resource ids, while
        // every id also loads from the folder, means no artwork file is left out of the .gau.
        size_t bmp_files = 0;
        for (const auto& e : fs::directory_iterator(std::string(ORVANE_GAUGES_DIR) + "/" + m.name))
            bmp_files += e.path().extension() == ".bmp";
        EXPECT_EQ(ids.size(), bmp_files) << m.name;
        for (uint32_t id : ids) {
            auto from_resource = resources.load(int(id));
            auto from_file = folder.load(int(id));
            ASSERT_TRUE(from_resource && from_file) << m.name << " bitmap " << id;
            // Bit depth must survive as well as the decoded pixels.
            EXPECT_EQ(from_resource->bits_per_pixel, from_file->bits_per_pixel) << id;
            EXPECT_TRUE(from_resource->image.pixels == from_file->image.pixels) << m.name << " bitmap " << id;
        }
    }
}

// The whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// File offset of the section table entry with the name, or 0.
size_t section_entry(const std::vector<uint8_t>& image, const std::string& name)
{
    // Little-endian 16-bit read.
    auto u16 = [&](size_t at) { return size_t(image[at] | image[at + 1] << 8); };
    // Only the low two bytes of the offset at 0x3C are read.
    const size_t pe = image[0x3C] | image[0x3D] << 8;
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header, whose size is at pe + 20.
    const size_t table = pe + 24 + u16(pe + 20);
    // pe + 6 holds the section count; each entry is 40 bytes with the name in its first 8.
    for (size_t i = 0; i < u16(pe + 6); ++i)
        if (std::string(reinterpret_cast<const char*>(&image[table + i * 40])).substr(0, 8) == name)
            return table + i * 40;
    // A found entry lies at least 24 bytes in, so 0 cannot be one.
    return 0;
}

// The record walker tells a record in a read-only section: the electric
// module with its data section's write permission taken away, as if every
// record had been declared const.
TEST(ModuleRecords, RecordsInASectionWithoutWritePermissionAreReported)
{
    std::vector<uint8_t> image = file_bytes(orvane_test::win32_module_file("Orvane_electric"));
    // The unmodified walk is the reference: its first record names the section whose write
    // permission is removed.
    auto sound = gaugehost::pe::module_records(PeFile(image, "electric"));
    ASSERT_FALSE(sound.empty());
    const std::string section = sound.front().section;
    const size_t entry = section_entry(image, section);
    ASSERT_NE(entry, 0u) << section;
    // Characteristics are the last four bytes of the 40-byte entry; bit 7 of the top byte is
    // 0x80000000, the write permission.
    image[entry + 39] &= 0x7F;  // IMAGE_SCN_MEM_WRITE off
    auto records = gaugehost::pe::module_records(PeFile(image, "electric"));
    // Clearing the permission must not change what is walked, only how records are flagged.
    ASSERT_EQ(records.size(), sound.size());
    bool table_seen = false;
    for (const auto& r : records) {
        if (r.section != section) continue;
        EXPECT_FALSE(r.writable) << r.gauge << " " << r.what;
        // At least the ammeter's nonlinearity table must be among the records in that section.
        table_seen |= r.kind == gaugehost::pe::RecordKind::NonlinearityTable && r.gauge == "Ammeter";
    }
    EXPECT_TRUE(table_seen) << "the ammeter's table lies in " << section;
}

// One table (framework/record_layout.h) says where the records' fields lie
// in the 32-bit deliverables: the compiler checks the records against it in
// the Windows build, and the PE reader walks the .gau by it. Here the walk of
// each deliverable is checked against the same modules built natively and
// read through their C++ types: kinds, record sizes, table rows and mouse
// lists must agree, record by record, which they cannot if the table's
// offsets or sizes were wrong.
TEST(ModuleRecords, TheFileWalkedByTheLayoutTableIsTheNativeBuildsRecords)
{
    // The three modules are walked from their .gau and loaded natively from ORVANE_GAUGES_DIR.
    for (const char* name : {"Orvane", "Orvane_engine", "Orvane_electric"}) {
        SCOPED_TRACE(name);
        auto walked =
            gaugehost::pe::module_records(PeFile(file_bytes(orvane_test::win32_module_file(name)), name));
        std::vector<std::string> from_file;
        for (const auto& r : walked)
            from_file.push_back(r.gauge + " " + gaugehost::pe::record_kind_name(r.kind) + " " + r.what + " " +
                                std::to_string(r.size));
        gaugehost::TokenStore tokens;
        gaugehost::Host host(tokens);
        // The native build is loaded through the host and read through its C++ types.
        gaugehost::Module& module =
            host.load_module((fs::path(ORVANE_GAUGES_DIR) / gaugehost::module_file_name(name)).string());
        std::vector<std::string> native;
        for (GaugeHeader* header : module.gauges()) {
            gaugehost::Gauge gauge(host, module, header);
            const std::string g = gauge.name() + " ";
            // The header record comes first for each gauge, as in the walk.
            native.push_back(g + gaugehost::pe::record_kind_name(gaugehost::pe::RecordKind::GaugeHeader) +
                             " gauge header " + std::to_string(LAYOUT_GAUGE_HEADER_SIZE));
            int n = 0;
            for (const auto& state : gauge.elements()) {
                const ElementHeader* e = state.element;
                const std::string what =
                    "element " + std::to_string(++n) + " (" + element_kind_name(e->kind) + ")";
                native.push_back(g + gaugehost::pe::record_kind_name(gaugehost::pe::RecordKind::Element) +
                                 " " + what + " " + std::to_string(kElementKindLayouts[e->kind].record_size));
                // The cast pointer is only read once the kind check below has passed, since &&
                // short-circuits.
                auto* needle = reinterpret_cast<const Needle*>(e);
                // A needle's table is listed right after its element, sized rows times
                // LAYOUT_NONLINEARITY_ROW_SIZE; a needle without a table adds no line.
                if (e->kind == ELEMENT_NEEDLE && needle->table)
                    native.push_back(
                        g + gaugehost::pe::record_kind_name(gaugehost::pe::RecordKind::NonlinearityTable) +
                        " " + what + "'s nonlinearity table " +
                        std::to_string(needle->row_count * LAYOUT_NONLINEARITY_ROW_SIZE));
            }
            if (header->mouse_list) {
                const auto areas = gaugehost::mouse_records(*header);
                for (size_t i = 0; i < areas.size(); ++i) {
                    // Only tooltip records have arguments; other kinds get an empty span.
                    const auto args = areas[i].kind == MOUSE_TOOLTIP ? gaugehost::tooltip_arguments(areas[i])
                                                                     : std::span<TooltipArg>{};
                    // Arguments are listed only when the record points at some and
                    // tooltip_arguments found at least one.
                    if (!args.empty() && areas[i].args)
                        native.push_back(
                            g + gaugehost::pe::record_kind_name(gaugehost::pe::RecordKind::TooltipArguments) +
                            " tooltip record " + std::to_string(i + 1) + "'s arguments " +
                            std::to_string(args.size() * LAYOUT_TOOLTIP_ARG_SIZE));
                }
                // The mouse list comes after all tooltip arguments and is sized for one area
                // record more than mouse_records returns.
                native.push_back(g + gaugehost::pe::record_kind_name(gaugehost::pe::RecordKind::MouseList) +
                                 " mouse list " +
                                 std::to_string((areas.size() + 1) * LAYOUT_MOUSE_AREA_SIZE));
            }
        }
        // More than 20 records stops an empty walk from passing by matching an empty native list.
        EXPECT_GT(from_file.size(), 20u);
        EXPECT_EQ(from_file, native);
    }
}

// Damaged records (loops, pointers out of the image, lists without end) are
// walked or rejected with a PeError, never a crash or a hang.
TEST(ModuleRecords, DamagedRecordsAreWalkedOrRejectedNeverACrash)
{
    // The undamaged walk supplies each record's RVA and size, the targets for damage.
    const std::vector<uint8_t> image = file_bytes(orvane_test::win32_module_file("Orvane_electric"));
    auto records = gaugehost::pe::module_records(PeFile(image, "electric"));
    ASSERT_FALSE(records.empty());
    // Damage lands on the records themselves: the span from the first to
    // the last record of the data section, in file offsets.
    const size_t entry = section_entry(image, records.front().section);
    ASSERT_NE(entry, 0u);
    auto u32 = [&](size_t at) {
        return uint32_t(image[at] | image[at + 1] << 8 | image[at + 2] << 16 | image[at + 3] << 24);
    };
    // Section entry fields: VirtualAddress at +12, SizeOfRawData at +16, PointerToRawData at +20.
    const uint32_t rva = u32(entry + 12), raw = u32(entry + 20), raw_size = u32(entry + 16);
    // Fixed seed, so the rounds are reproducible.
    std::mt19937 random(18);
    int rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = image;
        for (int k = 0; k < 3; ++k) {
            const auto& r = records[random() % records.size()];
            // RVA to file offset within the section, plus a random byte inside the record;
            // zero-size records use a span of 1. A record at section RVA + 0x30 of size 8, with
            // raw 0x600, is hit at 0x630 to 0x637.
            const size_t at = raw + (r.rva - rva) + random() % std::max<uint32_t>(r.size, 1);
            // Records from other sections give offsets that can fall anywhere; this keeps every
            // write inside this section's file data and the image.
            if (at < raw + raw_size && at < damaged.size()) damaged[at] = uint8_t(random());
        }
        try {
            gaugehost::pe::module_records(PeFile(damaged, "damaged"));
        } catch (const PeError& e) {
            ++rejected;
            // A rejection must name the image it came from.
            EXPECT_NE(std::string(e.what()).find("damaged: "), std::string::npos) << e.what();
        }
    }
    // At least one of the 3000 rounds must be rejected, so the damage reaches fields the walker
    // checks.
    EXPECT_GT(rejected, 0);
    // An image without a Linkage address table.
    EXPECT_THROW(gaugehost::pe::module_records(PeFile(fixture_builder().build(), "fixture")), PeError);
}

TEST(NativeHostOnDeliverables, TakesCodeFromTheNativeBuildAndBitmapsFromTheGau)
{
    gaugehost::TokenStore tokens;
    gaugehost::Host host(tokens);
    // The win32 folder holds the .gau files; the code still runs from the native build.
    const std::string folder = ORVANE_WIN32_GAUGES_DIR;
    // The module name resolves to the .gau in that folder.
    ASSERT_EQ(gaugehost::module_file_in(folder, "Orvane"), folder + "/Orvane.gau");
    gaugehost::Module& module = host.load_module(gaugehost::module_file_in(folder, "Orvane"));
    // Code comes from Orvane.so beside the native artwork; canonical paths make the folder
    // comparison independent of how each path is spelled.
    EXPECT_EQ(fs::path(module.code_path()).filename(), "Orvane.so");
    EXPECT_EQ(fs::canonical(fs::path(module.code_path()).parent_path()), fs::canonical(ORVANE_GAUGES_DIR));
    // Bitmaps come from the .gau, as the source's description shows.
    EXPECT_NE(module.bitmap_source()->describe().find("Orvane.gau"), std::string::npos);

    // Every bitmap the records name is in each deliverable, as far as the
    // artwork draws it: the .gau lacks nothing that the native build has.
    for (const auto& m : orvane_test::kDeliverables) {
        // Facts for each deliverable from its .gau and from its native .so, compared gauge by
        // gauge in the same order.
        auto facts = gaugehost::module_facts(host.load_module(gaugehost::module_file_in(folder, m.name)));
        auto native =
            gaugehost::module_facts(host.load_module(std::string(ORVANE_GAUGES_DIR) + "/" + m.name + ".so"));
        EXPECT_EQ(facts.source, "file");
        ASSERT_EQ(facts.gauges.size(), native.gauges.size()) << m.name;
        for (size_t i = 0; i < facts.gauges.size(); ++i) {
            const auto& g = facts.gauges[i];
            // Each gauge must name at least one bitmap, and the same ones on both sides.
            EXPECT_FALSE(g.named.empty()) << g.gauge;
            EXPECT_EQ(g.named, native.gauges[i].named) << g.gauge;
            // Missing numbers must match too: a bitmap absent from the artwork is absent from the
            // .gau as well, and the note below only reports them.
            EXPECT_EQ(g.missing, native.gauges[i].missing) << m.name << " " << g.gauge;
            if (!native.gauges[i].missing.empty())
                std::printf("note: the artwork has no bitmaps yet for %zu bitmap numbers of %s %s\n",
                            native.gauges[i].missing.size(), m.name, g.gauge.c_str());
        }
    }
}

TEST(NativeHostOnDeliverables, ProbesAndDrawsTheSameAsWithTheArtworkFolder)
{
    // Every default case gives the same report with the .gau bitmaps
    // (sizes of whole-gauge areas come from the background bitmap).
    auto cases = gaugehost::default_cases(ORVANE_GAUGES_DIR);
    ASSERT_FALSE(cases.empty());
    auto with_folder = gaugehost::run_cases(cases, ORVANE_GAUGES_DIR);
    auto with_gau = gaugehost::run_cases(cases, ORVANE_WIN32_GAUGES_DIR);
    // Each difference between the two runs is its own failure, described with the two sources'
    // labels.
    for (const auto& d : gaugehost::compare_results(with_folder, with_gau))
        ADD_FAILURE() << gaugehost::describe(d, "artwork folder", ".gau bitmaps");
    // Matching reports are not enough: no case may have failed on the .gau side.
    for (const auto& s : with_gau["cases"])
        EXPECT_FALSE(s.contains("error")) << s["name"] << ": " << s["error"];

    // And the renderer draws the same picture from either.
    const fs::path out = fs::path(ORVANE_BINARY_DIR) / "test-win32-render";
    fs::create_directories(out);
    // The same Airspeed render from each folder; the output is named after the folder's parent
    // directory, and the comparison below expects those names to be linux and win32.
    for (const char* folder : {ORVANE_GAUGES_DIR, ORVANE_WIN32_GAUGES_DIR}) {
        auto r = orvane_test::run_gaugehost(
            {"render", "Orvane", "Airspeed", "--token", "61=120", "--out",
             (out / (fs::path(folder).parent_path().filename().string() + ".png")).string(), "--gauges",
             folder});
        // A failing render shows its output.
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    EXPECT_TRUE(orvane_test::same_file(out / "linux.png", out / "win32.png"));
}

}  // namespace
