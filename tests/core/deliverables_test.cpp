// The modules as files: what the native shared objects and the Windows
// deliverables export, import and carry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "host/pe/module_records.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using orvane_test::run_command;

namespace {

// The same version string is expected as both file version and product version.
struct ModuleFacts {
    const char* name;
    const char* version;
};

const ModuleFacts kModules[] = {
    {"Orvane", "2.9.60418.11"},
    {"Orvane_engine", "2.9.60227.8"},
    {"Orvane_electric", "2.9.60410.6"},
};

// Collects the chosen capture group of every match. The set drops duplicates and ignores order, so
// each comparison is against exact membership.
std::set<std::string> lines_matching(const std::string& text, const std::regex& pattern, int group)
{
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert((*it)[group].str());
    return found;
}

TEST(NativeModules, ExportOnlyImportTableAndLinkage)
{
    for (const auto& m : kModules) {
        std::string so = std::string(ORVANE_GAUGES_DIR) + "/" + m.name + ".so";
        // nm -D --defined-only lists only the dynamic symbols the shared object itself defines.
        // The regex keeps the name after the one-letter symbol type.
        auto r = run_command("nm -D --defined-only '" + so + "'");
        ASSERT_EQ(r.exit_code, 0) << r.output;
        auto symbols = lines_matching(r.output, std::regex(R"(\s[A-Za-z]\s(\S+))"), 1);
        // AddressSanitizer gives each exported variable a one-definition-rule
        // indicator beside it; the sanitized build is not a deliverable.
        std::erase_if(symbols, [](const std::string& s) { return s.rfind("__odr_asan.", 0) == 0; });
        // Nothing besides the two entry symbols may be exported.
        EXPECT_EQ(symbols, (std::set<std::string>{"ImportTable", "Linkage"})) << m.name << "\n" << r.output;
    }
}

std::string win32_module(const ModuleFacts& m)
{
    return std::string(ORVANE_WIN32_GAUGES_DIR) + "/" + m.name + ".gau";
}

TEST(WindowsModules, ExportTheTwoSymbolsUnderTheirOwnNameAndImportOnlySystemDlls)
{
    for (const auto& m : kModules) {
        std::string gau = win32_module(m);
        ASSERT_TRUE(fs::exists(gau)) << gau << " missing: the test command builds the Windows deliverables";
        // objdump -p prints the PE headers, the export table and the import table as text.
        auto r = run_command("i686-w64-mingw32-objdump -p '" + gau + "'");
        ASSERT_EQ(r.exit_code, 0) << r.output;
        // pei-i386 marks a 32-bit x86 PE image.
        EXPECT_NE(r.output.find("file format pei-i386"), std::string::npos) << m.name;
        // Export entries print as "[ n] name" on a line of their own, and the lookahead requires
        // the line to end right after the name.
        auto exports = lines_matching(r.output, std::regex(R"(\n\s+\[\s*\d+\] ([A-Za-z_]\w*)(?=\n))"), 1);
        EXPECT_EQ(exports, (std::set<std::string>{"ImportTable", "Linkage"})) << m.name;
        // The export directory's Name field holds the DLL's own name, which must match the file's
        // name.
        auto dll_name = lines_matching(r.output, std::regex(R"(\nName\s+[0-9a-f]+ (\S+))"), 1);
        EXPECT_EQ(dll_name, (std::set<std::string>{std::string(m.name) + ".gau"})) << m.name;
        auto imports = lines_matching(r.output, std::regex(R"(DLL Name: (\S+))"), 1);
        // Only these two DLLs are allowed as imports, so anything else pulled in by a runtime
        // library fails here.
        for (const auto& dll : imports)
            EXPECT_TRUE(dll == "KERNEL32.dll" || dll == "msvcrt.dll") << m.name << " imports " << dll;
        EXPECT_NE(r.output.find("DllCharacteristics"), std::string::npos);
    }
}

// The fixed file information of the version resource: the signature
// 0xFEEF04BD, the structure version, then file version MS/LS and product
// version MS/LS.
std::string fixed_file_version(const std::vector<uint8_t>& data, bool product)
{
    // The little-endian bytes of 0xFEEF04BD, as the signature is stored in the file.
    const uint8_t signature[4] = {0xBD, 0x04, 0xEF, 0xFE};
    auto it = std::search(data.begin(), data.end(), signature, signature + 4);
    // The signature, structure version and both version pairs take 24 bytes. A shorter tail, or no
    // signature, gives "none", which matches no expected version.
    if (it == data.end() || data.end() - it < 24) return "none";
    // File version MS follows the signature and structure version at offset 8, and product version
    // MS comes at offset 16.
    size_t at = size_t(it - data.begin()) + (product ? 16 : 8);
    auto u32 = [&](size_t p) {
        // The top byte is widened to uint32_t before its shift of 24, so it isn't shifted into the
        // sign bit of an int.
        return uint32_t(data[p]) | data[p + 1] << 8 | data[p + 2] << 16 | uint32_t(data[p + 3]) << 24;
    };
    uint32_t ms = u32(at), ls = u32(at + 4);
    // For example, ms = 2 << 16 | 9 and ls = 60418 << 16 | 11 print as 2.9.60418.11.
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) +
           "." + std::to_string(ls & 0xFFFF);
}

// The host writes into gauge headers, element records, nonlinearity tables,
// mouse lists and tooltip arguments: in the .gau files each must lie in a
// section the loader maps writable, as the records themselves say (read
// from Linkage by the PE reader, not through the modules' own headers).
TEST(WindowsModules, KeepEveryGaugeRecordInAWritableSection)
{
    using gaugehost::pe::RecordKind;
    // Exact counts are pinned only for gauge headers and nonlinearity tables. The other kinds are
    // checked relative to the header count below.
    const std::map<std::string, std::map<RecordKind, size_t>> expected = {
        {"Orvane", {{RecordKind::GaugeHeader, 11}, {RecordKind::NonlinearityTable, 18}}},
        {"Orvane_engine", {{RecordKind::GaugeHeader, 8}, {RecordKind::NonlinearityTable, 9}}},
        {"Orvane_electric", {{RecordKind::GaugeHeader, 6}, {RecordKind::NonlinearityTable, 1}}},
    };
    for (const auto& m : kModules) {
        auto records = gaugehost::pe::module_records(gaugehost::pe::PeFile::open(win32_module(m)));
        std::map<RecordKind, size_t> counts;
        for (const auto& r : records) {
            // Every record is counted and must be writable, whatever its kind.
            ++counts[r.kind];
            EXPECT_TRUE(r.writable) << m.name << ": " << r.gauge << " " << r.what << " lies in section "
                                    << r.section;
        }
        // expected.at throws for a module missing from the map, so each entry of kModules needs a
        // row here.
        for (const auto& [kind, count] : expected.at(m.name))
            EXPECT_EQ(counts[kind], count) << m.name << ": " << gaugehost::pe::record_kind_name(kind);
        // Every gauge has a mouse list and elements.
        EXPECT_EQ(counts[RecordKind::MouseList], counts[RecordKind::GaugeHeader]) << m.name;
        EXPECT_GT(counts[RecordKind::Element], counts[RecordKind::GaugeHeader]) << m.name;
        EXPECT_GT(counts[RecordKind::TooltipArguments], 0u) << m.name;
    }
}

TEST(WindowsModules, CarryTheirVersionNumbers)
{
    for (const auto& m : kModules) {
        std::ifstream in(win32_module(m), std::ios::binary);
        ASSERT_TRUE(in) << win32_module(m);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fixed_file_version(data, false), m.version) << m.name;
        EXPECT_EQ(fixed_file_version(data, true), m.version) << m.name;
    }
}

TEST(WindowsModules, StayWithinTheirBitmapsPlus32Kilobytes)
{
    // Plain C-like module code is a few kilobytes; pulling in the C++
    // runtime would add some 200 KB.
    for (const auto& m : kModules) {
        // Sums only the .bmp files in the module's bitmap folder.
        uintmax_t bitmaps = 0;
        fs::path folder = fs::path(ORVANE_WIN32_BITMAPS_DIR) / m.name;
        std::error_code ec;
        // With the error_code overload, a missing folder yields no entries instead of throwing, so
        // the limit falls to just 32 KB.
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".bmp") bitmaps += e.file_size();
        // file_size throws if the deliverable is missing, which fails the test.
        uintmax_t size = fs::file_size(win32_module(m));
        EXPECT_LE(size, bitmaps + 32 * 1024)
            << m.name << ": " << size << " bytes for " << bitmaps << " bytes of bitmaps";
    }
}

struct CliCase {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
};

TEST(GaugehostCli, BadInputGetsAClearMessageAndNonZeroExit)
{
    const std::string gauges = ORVANE_GAUGES_DIR;
    // Exit code 2 marks a mistake in the arguments, and 1 a failure while carrying them out, such
    // as an unknown module or folder.
    CliCase cases[] = {
        {{}, 2, "usage"},
        {{"fly"}, 2, "unknown command 'fly'"},
        {{"probe"}, 2, "expected MODULE GAUGE"},
        {{"probe", "Orvane", "Airspeed", "--token", "61"}, 2, "bad value '61' for --token"},
        {{"probe", "Orvane", "Airspeed", "--token", "x=1"}, 2, "token number"},
        {{"probe", "Orvane", "Airspeed", "--token", "61=fast"}, 2, "bad value"},
        {{"probe", "Orvane", "Airspeed", "--click", "1"}, 2, "X,Y"},
        {{"probe", "Orvane", "Airspeed", "--hold", "1,2"}, 2, "X,Y,MS"},
        {{"probe", "Orvane", "Airspeed", "--updates", "-1"}, 2, "--updates"},
        {{"probe", "Orvane", "Airspeed", "--width", "0"}, 2, "--width"},
        {{"probe", "Orvane", "Airspeed", "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"probe", "Orvane", "Airspeed", "--gauges"}, 2, "--gauges needs a value"},
        {{"probe", "Nope", "Airspeed", "--gauges", gauges}, 1, "unknown module 'Nope'"},
        {{"probe", "Orvane", "Nope", "--gauges", gauges}, 1, "unknown gauge 'Nope'"},
        {{"list", "--gauges", "/nonexistent"}, 1, "no such folder"},
        {{"list", "--bogus"}, 2, "unexpected argument"},
        // Modules are plain names in the gauges folder, never paths.
        {{"probe", "../../x/evil", "Airspeed", "--gauges", gauges}, 2, "'../../x/evil' is not a module name"},
        {{"probe", "/tmp/evil", "Airspeed"}, 2, "'/tmp/evil' is not a module name"},
        {{"info", "..", "--gauges", gauges}, 2, "'..' is not a module name"},
        // One strict number syntax.
        {{"probe", "Orvane", "Airspeed", "--updates", "--5"}, 2, "bad value '--5' for --updates"},
        {{"probe", "Orvane", "Airspeed", "--token", "0x-5=1"}, 2, "bad value '0x-5=1' for --token"},
        {{"probe", "Orvane", "Airspeed", "--token", "61=+-1"}, 2, "bad value '61=+-1' for --token"},
        {{"probe", "Orvane", "Airspeed", "--width", "16384"},
         2,
         "bad value '16384' for --width: expected a width from 1 to 4096"},
    };
    for (const auto& c : cases) {
        auto r = orvane_test::run_gaugehost(c.args);
        std::string shown;
        // The arguments are joined so that a failure shows which command line caused it.
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exit_code, c.exit_code) << shown << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << shown << "\n" << r.output;
    }
}

TEST(GaugehostCli, ANonModuleFileIsRejected)
{
    // The folder lives under the build directory. create_directories succeeds quietly if it
    // already exists from an earlier run.
    fs::path folder = fs::path(ORVANE_BINARY_DIR) / "test-not-a-module";
    fs::create_directories(folder);
    // A text file with the .so name gets as far as loading, and must fail there.
    std::ofstream(folder / "Broken.so") << "this is not a shared object";
    auto r = orvane_test::run_gaugehost({"probe", "Broken", "X", "--gauges", folder.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("cannot load module"), std::string::npos) << r.output;
    // A shared object without the two symbols.
    r = run_command("cc -shared -o '" + (folder / "Empty.so").string() + "' -x c /dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = orvane_test::run_gaugehost({"probe", "Empty", "X", "--gauges", folder.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("not a gauge module: no ImportTable symbol"), std::string::npos) << r.output;
}

TEST(GaugehostCli, ProbeJsonMatchesTheAirspeedExample)
{
    auto r = orvane_test::run_gaugehost({"probe", "Orvane", "Airspeed", "--token", "61=100", "--token",
                                         "64=10240", "--hover", "100,60", "--hover", "190,150", "--json",
                                         "--gauges", ORVANE_GAUGES_DIR});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // parse throws on anything that isn't JSON, so any extra text printed by --json fails the
    // test.
    auto report = nlohmann::json::parse(r.output);
    for (const char* key : {"elements", "tooltips", "events", "windows"})
        EXPECT_TRUE(report.contains(key)) << key;
    // The JSON array is zero-based: index 3 is the needle that element(r, 4) reads in the airspeed
    // tests.
    EXPECT_NEAR(report["elements"][3]["values"][0].get<double>(), 115.078030303, 1e-9);
    EXPECT_EQ(report["elements"][1]["values"][0].get<double>(), 0.5);
    EXPECT_EQ(report["tooltips"][0]["text"], "Airspeed Indicator (115 mph)");
    EXPECT_EQ(report["tooltips"][1]["text"], "Machmeter (0.500 mach)");
}

TEST(GaugehostCli, ListShowsEveryModule)
{
    auto r = orvane_test::run_gaugehost({"list", "--gauges", ORVANE_GAUGES_DIR});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Airspeed"), std::string::npos);
    for (const auto& m : kModules)
        EXPECT_NE(r.output.find(std::string(m.name) + " ("), std::string::npos) << m.name;
}

}  // namespace
