// The simulator program as the demo starts it: its request log on disk is
// written as the requests arrive, so a simulator killed outright leaves the
// requests it got.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/Simulator.h"

extern char** environ;

namespace tovanu::sim {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The simulator program started with `arguments`, its standard output read
// up to its banner's last line; killed with SIGKILL when the test ends.
class SimulatorProgram {
public:
    explicit SimulatorProgram(std::vector<std::string> arguments) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        arguments.insert(arguments.begin(), TOVANU_SIMULATOR_FILE);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output_ = out[0];
        // The banner ends with the line that says how to stop it.
        while (banner_.find("Press Ctrl+C to stop.") == std::string::npos) {
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, 30000) <= 0) break;
            char bytes[4096];
            const ssize_t got = read(output_, bytes, sizeof bytes);
            if (got <= 0) break;
            banner_.append(bytes, static_cast<std::size_t>(got));
        }
    }
    ~SimulatorProgram() {
        Kill();
        if (output_ >= 0) close(output_);
    }

    const std::string& Banner() const { return banner_; }
    // The member site's port from the banner's "member site: http://127.0.0.1:PORT/".
    int MemberPort() const {
        std::smatch found;
        if (!std::regex_search(banner_, found,
                               std::regex("member site: +http://127\\.0\\.0\\.1:(\\d+)/")))
            return 0;
        return std::stoi(found[1]);
    }
    // SIGKILL: no clean stop, nothing written at exit. True once it is gone.
    bool Kill() {
        if (pid_ <= 0) return false;
        kill(pid_, SIGKILL);
        int status = 0;
        const bool gone = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return gone && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string banner_;
};

TEST(SimulatorProgram, RequestLogIsWrittenAsTheRequestsArrive) {
    const fs::path log =
        fs::temp_directory_path() / ("tovanu-sim-log-" + std::to_string(getpid()) + ".txt");
    fs::remove(log);
    SimulatorProgram program({"--port", "0", "--market-port", "0", "--request-log", log.string()});
    const int port = program.MemberPort();
    ASSERT_NE(port, 0) << program.Banner();

    const auto first = SimFetch("127.0.0.1", port, "GET", "/index.html?first=1");
    ASSERT_TRUE(first.has_value());
    const auto second = SimFetch("127.0.0.1", port, "POST", "/Api/login", "username=a&password=b");
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(program.Kill());

    const std::string text = ReadFile(log);
    const auto firstAt = text.find("member GET /index.html?first=1\n");
    const auto secondAt = text.find("member POST /Api/login\n");
    ASSERT_NE(firstAt, std::string::npos) << text;
    ASSERT_NE(secondAt, std::string::npos) << text;
    EXPECT_LT(firstAt, secondAt) << "in the order they arrived";
    EXPECT_NE(text.find("\n\n21\nusername=a&password=b\n", secondAt), std::string::npos) << text;
    fs::remove(log);
}

}  // namespace
}  // namespace tovanu::sim
