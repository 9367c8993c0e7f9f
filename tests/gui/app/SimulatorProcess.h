// tovanu_simulator as its own process, for the tests of the real executable:
// its member site's domain and its marketplace's port, and what it printed
// (each request it handled, each reply it held), read line by line.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tovanu::apptest {

class SimulatorProcess {
public:
    // Started on free ports, announcing its requests, with `arguments` besides.
    explicit SimulatorProcess(QStringList arguments);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool Started() const { return !memberDomain_.empty() && marketPort_ > 0; }
    const std::string& MemberDomain() const { return memberDomain_; }
    int MarketPort() const { return marketPort_; }
    QString CaFile() const { return caDirectory_.filePath("ca.pem"); }

    // Waits for a line of output that `matches` (lines already read count);
    // false when none came within the time.
    bool WaitForLine(const std::function<bool(const QString&)>& matches, int timeoutMs = 60000);
    bool WaitForLine(const QString& line, int timeoutMs = 60000);
    // The lines read so far.
    const std::vector<QString>& Lines();
    // The consignment posts the marketplace received, per order.
    std::map<std::string, int> ConsignPosts();
    // The lines that read `line` (or, with `prefix`, begin with it).
    std::size_t Count(const QString& line, bool prefix = false);

    void Stop();

private:
    void Read();

    QTemporaryDir caDirectory_;
    QProcess process_;
    std::vector<QString> lines_;
    std::string memberDomain_;
    int marketPort_ = 0;
};

}  // namespace tovanu::apptest
