/*
 * Creates scratch folders and runs shell commands, including the built gaugehost binary with each
 * argument single-quoted.
 */
#include "tests/support/support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace orvane_test {

std::filesystem::path fresh_folder(const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    // Clears anything left by an earlier run that had the same process id.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

CommandResult run_command(const std::string& command_line)
{
    CommandResult result;
    FILE* pipe = popen((command_line + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    int status = pclose(pipe);
    // The exit code is -1 when popen fails or the child did not exit normally, for example when it
    // was killed by a signal.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps the text in single quotes. Each embedded quote becomes '\'', so it's becomes 'it'\''s'.
static std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

CommandResult run_gaugehost(const std::vector<std::string>& args)
{
    std::string line = quote(GAUGEHOST_BIN);
    for (const auto& a : args) line += " " + quote(a);
    return run_command(line);
}

}  // namespace orvane_test
