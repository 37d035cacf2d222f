// The tests call programs beside the ones they build (an image reader, the
// cross-compiler's objdump, JSBSim, ...). A program that no set-up script
// installs makes a test pass only on a machine where someone installed it
// by hand: every program a test runs must be listed in
// tools/prerequisites.txt, which tools/test.sh checks before it builds, and
// every package listed there must be installed by a set-up script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kSource = ORVANE_SOURCE_DIR;

std::string regex_escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Program -> package or set-up script, as tools/prerequisites.txt lists them.
std::map<std::string, std::string> listed_prerequisites()
{
    std::map<std::string, std::string> listed;
    std::istringstream in(read_file(kSource / "tools/prerequisites.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string program, package;
        words >> program >> package;
        listed[program] = package;
    }
    return listed;
}

// Programs the test sources run by name: the first word of a literal
// command line given to run_command in C++, and what `command -v` looks for
// in shell and C++ alike.
std::map<std::string, std::string> programs_the_tests_run()
{
    const std::regex run_command(R"re(run_command\("([A-Za-z0-9_.+-]+)[ '"])re");
    const std::regex command_v(R"(command -v ([A-Za-z0-9_.+-]+))");
    std::map<std::string, std::string> found;  // program -> a file that runs it
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "tests")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".sh" && ext != ".mjs") continue;
        if (entry.path().string().find("node_modules") != std::string::npos) continue;
        const std::string text = read_file(entry.path());
        for (const std::regex* pattern : {&run_command, &command_v})
            for (std::sregex_iterator m(text.begin(), text.end(), *pattern), end; m != end; ++m)
                found.emplace((*m)[1].str(), fs::relative(entry.path(), kSource).string());
    }
    return found;
}

TEST(Prerequisites, EveryProgramATestRunsIsListed)
{
    const auto listed = listed_prerequisites();
    const auto run = programs_the_tests_run();
    ASSERT_GE(run.size(), 5u) << "the scan found too few programs to be working";
    for (const auto& [program, file] : run)
        EXPECT_TRUE(listed.count(program))
            << file << " runs '" << program << "', which tools/prerequisites.txt does not list";
}

TEST(Prerequisites, EveryListedPackageIsInstalledByASetUpScript)
{
    std::string setup;
    for (const char* script : {"tools/deps.sh", "tools/test.sh", "tools/jsbsim.sh", "tools/wine/setup.sh"})
        setup += read_file(kSource / script);
    for (const auto& [program, package] : listed_prerequisites()) {
        ASSERT_FALSE(package.empty()) << program << " names no package";
        if (package.rfind("tools/", 0) == 0) {
            EXPECT_TRUE(fs::is_regular_file(kSource / package)) << program << ": no " << package;
            continue;
        }
        const std::regex named("(^|[\\s(\"])" + regex_escaped(package) + "($|[\\s)\":])");
        EXPECT_TRUE(std::regex_search(setup, named))
            << program << ": no set-up script installs the package " << package;
    }
}

}  // namespace
