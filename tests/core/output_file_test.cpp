// Outputs are written beside their target and renamed into place: a failed
// write leaves the earlier file whole and no temporary file behind.
#include "host/base/output_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh_folder()
{
    return orvane_test::fresh_folder("orvane_output");
}

std::string content(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t files_in(const fs::path& folder)
{
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() || e.is_directory();
    return n;
}

TEST(OutputFile, AFailedWriteLeavesTheEarlierFileWhole)
{
    fs::path folder = fresh_folder();
    fs::path target = folder / "keep.png";
    std::ofstream(target) << "earlier";
    EXPECT_THROW(gaugehost::replace_file(target.string(),
                                         [](std::FILE* file) {
                                             std::fputs("half a fi", file);
                                             throw std::runtime_error("disk full");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(content(target), "earlier");
    EXPECT_EQ(files_in(folder), 1u);  // no temporary file left

    gaugehost::replace_file(target.string(), std::vector<uint8_t>{'n', 'e', 'w'});
    EXPECT_EQ(content(target), "new");
    EXPECT_EQ(files_in(folder), 1u);
    fs::remove_all(folder);
}

TEST(OutputFile, ARenameThatFailsNamesTheTargetAndCleansUp)
{
    fs::path folder = fresh_folder();
    fs::path target = folder / "busy";
    fs::create_directories(target / "inside");  // a non-empty folder cannot be replaced by a file
    try {
        gaugehost::replace_file(target.string(), std::vector<uint8_t>{'x'});
        ADD_FAILURE() << "replaced a folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(target.string() + ": cannot write file"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(files_in(folder), 1u);
    fs::remove_all(folder);
}

// A file written over many calls (the run's GIF): nothing at the target
// until commit(), and no temporary file when it is given up.
TEST(OutputFile, APendingFileAppearsOnlyWhenCommitted)
{
    fs::path folder = fresh_folder();
    fs::path target = folder / "panel.gif";
    std::ofstream(target) << "earlier";
    {
        gaugehost::PendingFile file(target.string());
        EXPECT_EQ(fs::path(file.temporary()).parent_path(), folder);
        std::ofstream(file.temporary()) << "half";
        EXPECT_EQ(content(target), "earlier");
    }
    EXPECT_EQ(content(target), "earlier");
    EXPECT_EQ(files_in(folder), 1u);
    {
        gaugehost::PendingFile first(target.string()), second(target.string());
        EXPECT_NE(first.temporary(), second.temporary());
        std::ofstream(first.temporary()) << "whole";
        first.commit();
    }
    EXPECT_EQ(content(target), "whole");
    EXPECT_EQ(files_in(folder), 1u);
    fs::remove_all(folder);
}

// Output folders may be shared: links planted at the names a writer could
// be expected to use are never written through, and the names in use
// cannot be foreseen.
TEST(OutputFile, TemporaryFilesCannotBeForeseenNorRedirected)
{
    fs::path folder = fresh_folder();
    fs::path target = folder / "log.csv";
    fs::path victim = folder / "victim";
    std::ofstream(victim) << "precious";
    const std::string pid = std::to_string(getpid());
    fs::create_symlink(victim, folder / (".log.csv." + pid + ".part"));
    for (int i = 0; i < 8; ++i)
        fs::create_symlink(victim, folder / (".log.csv." + pid + "." + std::to_string(i) + ".part"));
    {
        gaugehost::PendingFile first(target.string()), second(target.string());
        EXPECT_NE(first.temporary(), second.temporary());
        const std::regex form(R"(\.log\.csv\.[0-9]+\.[0-9a-f]{16}\.part)");
        EXPECT_TRUE(std::regex_match(fs::path(first.temporary()).filename().string(), form))
            << first.temporary();
        EXPECT_FALSE(fs::is_symlink(first.temporary()));
        std::fputs("new", first.stream());
        first.commit();
    }
    EXPECT_EQ(content(victim), "precious");
    EXPECT_EQ(content(target), "new");
    EXPECT_FALSE(fs::is_symlink(target));
    fs::remove_all(folder);
}

// A writer killed mid-write leaves its temporary file; the next writer of
// the same target removes those of processes that are gone, and nothing
// else.
TEST(OutputFile, LeftoversOfAKilledWriterGoWithTheNextWrite)
{
    fs::path folder = fresh_folder();
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    auto leftover = [&](const std::string& name) {
        std::ofstream(folder / name) << "half";
        return folder / name;
    };
    const fs::path stale = leftover(".panel.gif." + std::to_string(gone) + ".0123456789abcdef.part");
    const fs::path running = leftover(".panel.gif." + std::to_string(getppid()) + ".0123456789abcdef.part");
    const fs::path other_target = leftover(".other.gif." + std::to_string(gone) + ".0123456789abcdef.part");
    const fs::path not_ours = leftover(".panel.gif.notes.part");
    gaugehost::replace_file((folder / "panel.gif").string(), std::vector<uint8_t>{'x'});
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other_target));
    EXPECT_TRUE(fs::exists(not_ours));
    EXPECT_EQ(content(folder / "panel.gif"), "x");
    fs::remove_all(folder);
}

// The render command: a failed render keeps the earlier picture.
TEST(OutputFile, RenderThatFailsKeepsTheEarlierPicture)
{
    fs::path folder = fresh_folder();
    fs::path target = folder / "keep.png";
    std::ofstream(target) << "earlier picture";
    auto r = orvane_test::run_gaugehost({"render", "Orvane", "Airspeed", "--width", "4096", "--out",
                                         target.string(), "--gauges", ORVANE_GAUGES_DIR});
    EXPECT_NE(r.exit_code, 0) << r.output;
    EXPECT_EQ(content(target), "earlier picture");
    r = orvane_test::run_gaugehost(
        {"render", "Orvane", "Airspeed", "--out", target.string(), "--gauges", ORVANE_GAUGES_DIR});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(content(target).substr(1, 3), "PNG");
    EXPECT_EQ(files_in(folder), 1u);
    fs::remove_all(folder);
}

}  // namespace
