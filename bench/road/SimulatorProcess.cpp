/*
 * Spawns a child with its standard output on a pipe and reads that pipe line by line until the
 * closing "Press Ctrl+C" line or end of file, picking the addresses out on the way. Start() and
 * Stop() share pid_ and out_; a positive pid_ means there is a child to end. A Start() that fails
 * after the spawn leaves pid_ set, so Stop() or the destructor still ends that child.
 */
#include "SimulatorProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tovanu::bench {

namespace {

// The text after `label` on a line that holds it, without the line break.
bool ValueAfter(const std::string& line, const std::string& label, std::string& value) {
    const auto at = line.find(label);
    if (at == std::string::npos) return false;
    value = line.substr(at + label.size());
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return true;
}

}  // namespace

SimulatorProcess::~SimulatorProcess() {
    Stop();
}

bool SimulatorProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                             std::string& error) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in the order added, so the write end becomes its standard
    // output before both pipe descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end must go too: fgets below sees end of file only once nobody holds that
    // end open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        pid_ = -1;
        error = "cannot start " + program + ": " + std::strerror(spawned);
        return false;
    }
    // Kept open until the simulator ended, so its last words find a reader.
    out_.reset(::fdopen(pipeEnds[0], "r"));
    if (!out_) {
        ::close(pipeEnds[0]);
        error = "fdopen failed";
        return false;
    }
    // The simulator prints its addresses, then "Press Ctrl+C to stop.".
    char buffer[1024];
    std::string value;
    while (std::fgets(buffer, sizeof buffer, out_.get()) != nullptr) {
        const std::string line = buffer;
        if (ValueAfter(line, "domain to bind: ", value)) memberDomain_ = value;
        // atoi stops at the first non-digit, so "8080/" gives 8080; text without a number gives 0,
        // which the check below rejects.
        if (ValueAfter(line, "served on 127.0.0.1:", value)) marketPort_ = std::atoi(value.c_str());
        if (line.rfind("Press Ctrl+C", 0) == 0) break;
    }
    if (memberDomain_.empty() || marketPort_ <= 0) {
        error = program + " did not print its addresses";
        return false;
    }
    return true;
}

bool SimulatorProcess::Stop() {
    // kill() with 0 or -1 would signal a whole group of processes, not one child.
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    out_.reset();
    // A child that SIGTERM kills outright has not exited in this sense, so the result is then
    // false.
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tovanu::bench
