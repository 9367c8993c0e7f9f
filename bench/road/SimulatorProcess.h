// The simulator program started as a child process, so that its work is not
// counted in the caller's CPU time. Start() waits until it prints its
// addresses; the destructor stops it (SIGTERM) and waits for it to end.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tovanu::bench {

class SimulatorProcess {
public:
    SimulatorProcess() = default;
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Runs `program` with `arguments`; false (with `error`) when it did not
    // start or did not print the member domain and the marketplace port.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               std::string& error);
    // Asks it to end and waits; true when it exited with status 0.
    bool Stop();

    const std::string& MemberDomain() const { return memberDomain_; }
    int MarketPort() const { return marketPort_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    pid_t pid_ = -1;
    std::unique_ptr<std::FILE, FileCloser> out_;  // the simulator's standard output
    std::string memberDomain_;
    int marketPort_ = 0;
};

}  // namespace tovanu::bench
