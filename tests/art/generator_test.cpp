// The generator as a command: a full run into a fresh folder with the
// contact sheet, and clear errors for bad arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/base/image.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// Builds a shell command: the generator's path in single quotes, then the arguments as given.
std::string art(const std::string& args)
{
    return std::string("'") + ORVANE_ART_BIN + "' " + args;
}

TEST(Generator, WritesEveryModuleAndAContactSheetIntoAFreshFolder)
{
    // The three module objects are copied into an empty folder, so the run writes all its output
    // there.
    const fs::path dir = orvane_test::fresh_folder("orvane_art_test");
    for (const char* m : {"Orvane", "Orvane_engine", "Orvane_electric"})
        fs::copy_file(fs::path(ORVANE_GAUGES_DIR) / (std::string(m) + ".so"), dir / (std::string(m) + ".so"));
    fs::path sheet = dir / "sheet.png";
    auto r = orvane_test::run_command(
        art("--gauges '" + dir.string() + "' --contact-sheet '" + sheet.string() + "'"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Orvane: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("contact sheet: "), std::string::npos) << r.output;

    // The same bitmaps as the build's own run, byte for byte.
    int compared = 0;
    // Each module folder must hold a bitmaps.rc. Each .bmp in it is compared by decoded pixels
    // with the same-named file of the build's run.
    for (const char* m : {"Orvane", "Orvane_engine", "Orvane_electric"}) {
        ASSERT_TRUE(fs::is_regular_file(dir / m / "bitmaps.rc")) << m;
        for (const auto& f : fs::directory_iterator(dir / m)) {
            if (f.path().extension() != ".bmp") continue;
            auto ours = gaugehost::load_bmp_file(f.path().string());
            auto built =
                gaugehost::load_bmp_file((fs::path(ORVANE_GAUGES_DIR) / m / f.path().filename()).string());
            EXPECT_EQ(ours.image.pixels, built.image.pixels) << f.path();
            ++compared;
        }
    }
    // At least one bitmap must be compared, so empty folders cannot pass.
    EXPECT_GT(compared, 0);

    // The contact sheet read by an independent PNG reader (ImageMagick's
    // identify, installed by tools/deps.sh), not only by our own.
    auto id = orvane_test::run_command("identify '" + sheet.string() + "'");
    ASSERT_EQ(id.exit_code, 0) << id.output;
    // Only the sheet's width of 1800 is checked; its height may be anything.
    EXPECT_NE(id.output.find(" PNG 1800x"), std::string::npos) << id.output;
    // The folder is removed only when every assertion above passed.
    fs::remove_all(dir);
}

TEST(Generator, BadArgumentsAreRefusedWithAMessage)
{
    // Usage errors exit with 2, a failed run with 1, and help with 0.
    auto unknown = orvane_test::run_command(art("--colour red"));
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.output.find("unknown argument --colour"), std::string::npos) << unknown.output;

    auto missing = orvane_test::run_command(art(""));
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.output.find("--gauges DIR is required"), std::string::npos) << missing.output;

    // A flag with no value is refused as a usage error; its message is not checked.
    auto no_value = orvane_test::run_command(art("--gauges"));
    EXPECT_EQ(no_value.exit_code, 2);

    // A folder that does not exist passes argument parsing and fails in the run itself.
    auto nowhere = orvane_test::run_command(art("--gauges /nonexistent/orvane"));
    EXPECT_EQ(nowhere.exit_code, 1);
    EXPECT_NE(nowhere.output.find("no such module file"), std::string::npos) << nowhere.output;

    auto help = orvane_test::run_command(art("--help"));
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("usage: orvane_art"), std::string::npos);
}

}  // namespace
