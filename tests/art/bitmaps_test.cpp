// The drawn bitmaps against the modules' records: every bitmap a record
// names is there, with its stated size and bit depth, read by the host's
// reader and by an independent one; the resource scripts list them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>

#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// The expected width, height and bits per pixel of one bitmap.
struct Stated {
    int width, height, bits;
};

// Sizes and depths of every bitmap of the three modules, as the instruments
// are described.
const std::map<std::string, std::map<int, Stated>> kStated = {
    {"Orvane",
     {{2000, {283, 285, 8}},  {3000, {170, 20, 8}},   {4000, {283, 285, 8}},  {5000, {160, 160, 8}},
      {6000, {285, 285, 8}},  {7000, {135, 13, 8}},   {8000, {276, 276, 8}},  {9000, {201, 44, 8}},
      {10000, {62, 55, 8}},   {11000, {191, 28, 8}},  {12000, {352, 346, 8}}, {13000, {352, 346, 8}},
      {14000, {125, 120, 8}}, {14001, {125, 120, 8}}, {15000, {256, 256, 4}}, {15001, {256, 256, 4}},
      {16000, {256, 256, 4}}, {16001, {256, 256, 4}}, {17000, {163, 100, 8}}, {18000, {54, 89, 8}},
      {19000, {281, 294, 8}}, {19100, {210, 23, 8}},  {19200, {204, 44, 8}},  {20000, {283, 286, 8}},
      {20100, {137, 17, 8}},  {20200, {97, 29, 8}},   {20300, {51, 11, 8}},   {21000, {145, 202, 8}},
      {22000, {706, 33, 8}},  {22001, {87, 33, 8}},   {23000, {283, 285, 8}}, {23100, {68, 17, 8}},
      {23200, {88, 17, 8}},   {23300, {137, 17, 8}},  {24000, {19, 19, 8}},   {25000, {19, 19, 8}},
      {26000, {19, 19, 8}}}},
    {"Orvane_engine",
     {{2000, {283, 285, 8}}, {2100, {168, 19, 8}},  {2200, {282, 283, 8}}, {2300, {168, 19, 8}},
      {2400, {283, 285, 8}}, {2500, {283, 285, 8}}, {2600, {114, 13, 8}},  {2700, {68, 13, 8}},
      {2800, {68, 13, 8}},   {2900, {283, 285, 8}}, {3000, {181, 15, 8}},  {3100, {181, 15, 8}},
      {3200, {344, 530, 8}}, {3300, {120, 120, 8}}, {3400, {107, 107, 8}}, {3500, {100, 101, 8}},
      {3600, {264, 244, 8}}, {3700, {264, 244, 8}}, {3701, {264, 244, 8}}, {3702, {264, 244, 8}},
      {3703, {264, 244, 8}}, {3704, {264, 244, 8}}, {3800, {283, 285, 8}}, {3900, {283, 117, 8}},
      {4000, {138, 8, 8}},   {4100, {283, 285, 8}}, {4200, {283, 117, 8}}, {4300, {138, 8, 8}}}},
    {"Orvane_electric",
     {{2000, {351, 315, 8}}, {2100, {282, 207, 8}}, {2101, {282, 207, 8}}, {2102, {282, 207, 8}},
      {2103, {282, 207, 8}}, {2500, {62, 62, 8}},   {2501, {62, 62, 8}},   {3000, {190, 240, 8}},
      {3100, {52, 135, 8}},  {3101, {52, 135, 8}},  {3200, {54, 135, 8}},  {3201, {54, 135, 8}},
      {3202, {54, 135, 8}},  {3300, {210, 210, 8}}, {3400, {210, 210, 8}}, {3500, {120, 7, 8}},
      {3600, {206, 191, 8}}, {3700, {16, 94, 8}},   {3701, {16, 94, 8}},   {3800, {267, 329, 8}},
      {3900, {180, 284, 8}}, {3901, {180, 284, 8}}}},
};

// Every bitmap number the module's element records name, with the gauge
// that names it.
std::map<int, std::string> named_bitmaps(const std::string& module_name)
{
    // Loads the module's shared object from the gauges folder through a real Host, so its records
    // are read the way the host reads them.
    gaugehost::TokenStore tokens;
    gaugehost::Host host(tokens);
    gaugehost::Module& module =
        host.load_module((fs::path(ORVANE_GAUGES_DIR) / gaugehost::module_file_name(module_name)).string());
    std::map<int, std::string> named;
    // Each gauge header is instantiated as a Gauge so that its element list can be walked.
    for (GaugeHeader* header : module.gauges()) {
        gaugehost::Gauge gauge(host, module, header);
        for (const auto& state : gauge.elements()) {
            const ElementHeader* e = state.element;
            // Strings name no bitmap. Icons name picture_count consecutive numbers (bitmap 3700
            // with two pictures names 3700 and 3701). Sprites and moving elements name their
            // bitmap and the next number. Every other kind names one. A number named by several
            // gauges keeps the last gauge's name.
            switch (e->kind) {
                case ELEMENT_STRING:
                    break;
                case ELEMENT_ICON: {
                    auto* icon = reinterpret_cast<const Icon*>(e);
                    for (uint32_t i = 0; i < icon->picture_count; ++i)
                        named[e->bitmap + int(i)] = gauge.name();
                    break;
                }
                case ELEMENT_SPRITE:
                case ELEMENT_MOVING:
                    named[e->bitmap] = gauge.name();
                    named[e->bitmap + 1] = gauge.name();  // mask or window
                    break;
                default:
                    named[e->bitmap] = gauge.name();
            }
        }
    }
    return named;
}

// Each module's bitmaps live in a folder named after the module inside the gauges folder.
std::string folder_of(const std::string& module_name)
{
    return (fs::path(ORVANE_GAUGES_DIR) / module_name).string();
}

class ModuleBitmaps : public ::testing::TestWithParam<std::string> {};

TEST_P(ModuleBitmaps, EveryNamedBitmapHasItsStatedSizeAndDepthInBothReaders)
{
    const std::string module_name = GetParam();
    auto named = named_bitmaps(module_name);
    // A module whose elements name no bitmap is skipped, not failed.
    if (named.empty()) GTEST_SKIP() << module_name << " has no gauges yet";
    gaugehost::FolderBitmaps folder(folder_of(module_name));
    // This matches identify's "BMP" or "BMP3" line: the first two groups are the width and height,
    // and the last is the palette's colour count before "c".
    const std::regex identify_line(R"(BMP3? (\d+)x(\d+) .* (\d+)c )");
    for (const auto& [number, gauge] : named) {
        SCOPED_TRACE(module_name + " " + gauge + " bitmap " + std::to_string(number));
        // Every named bitmap must have an entry in kStated. A record naming an unlisted number
        // fails here before any file is read.
        auto stated = kStated.at(module_name).find(number);
        ASSERT_NE(stated, kStated.at(module_name).end()) << "a record names a bitmap with no stated size";
        auto bitmap = folder.load(number);
        ASSERT_TRUE(bitmap.has_value()) << "missing in " << folder_of(module_name);
        EXPECT_EQ(bitmap->image.width, stated->second.width);
        EXPECT_EQ(bitmap->image.height, stated->second.height);
        EXPECT_EQ(bitmap->bits_per_pixel, stated->second.bits);

        // A second, independent reader (ImageMagick's identify, installed by
        // tools/deps.sh): our own reader and writer could agree on a wrong
        // header, which a simulator's loader would then refuse.
        std::string file = folder_of(module_name) + "/" + std::to_string(number) + ".bmp";
        // The file path is passed to the shell in single quotes.
        auto r = orvane_test::run_command("identify '" + file + "'");
        ASSERT_EQ(r.exit_code, 0) << r.output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, identify_line)) << r.output;
        EXPECT_EQ(std::stoi(m[1]), stated->second.width);
        EXPECT_EQ(std::stoi(m[2]), stated->second.height);
        // The palette holds 2 to the power of the depth: 256 colours at 8 bits, 16 at 4.
        EXPECT_EQ(std::stoi(m[3]), 1 << stated->second.bits) << "palette size";
    }
}

// Checks bitmaps.rc three ways: against itself (each entry well formed and unique), against the
// folder's .bmp files, and against the numbers the records name.
TEST_P(ModuleBitmaps, ResourceScriptListsExactlyTheDrawnBitmaps)
{
    const std::string module_name = GetParam();
    std::ifstream rc(folder_of(module_name) + "/bitmaps.rc");
    ASSERT_TRUE(rc) << "no bitmaps.rc";
    std::set<int> listed;
    std::string line;
    // A whole line must read: number BITMAP "path".
    const std::regex entry(R"re(^(\d+) BITMAP "([^"]+)"$)re");
    while (std::getline(rc, line)) {
        // Blank lines and lines starting with // are skipped.
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        int number = std::stoi(m[1]);
        // A false insert means the number was already listed.
        EXPECT_TRUE(listed.insert(number).second) << "listed twice: " << number;
        fs::path file = m[2].str();
        // Each entry points by absolute path at an existing file called after its own number, such
        // as 2000.bmp.
        EXPECT_TRUE(file.is_absolute()) << line;
        EXPECT_TRUE(fs::is_regular_file(file)) << line;
        EXPECT_EQ(file.filename().string(), std::to_string(number) + ".bmp");
    }
    std::set<int> on_disk;
    for (const auto& f : fs::directory_iterator(folder_of(module_name)))
        if (f.path().extension() == ".bmp") on_disk.insert(std::stoi(f.path().stem().string()));
    // Equal sets mean no file lies unlisted and no entry lacks its file.
    EXPECT_EQ(listed, on_disk);
    // Every named number must be listed, so the resource script never misses a bitmap a record
    // uses.
    for (const auto& [number, gauge] : named_bitmaps(module_name))
        EXPECT_TRUE(listed.count(number)) << number;
}

// Both tests run once for each of the three modules.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleBitmaps,
                         ::testing::Values("Orvane", "Orvane_engine", "Orvane_electric"));

}  // namespace
