/*
 * Runs the simulator as a child process and turns its standard output into a growing list of lines
 * that the waits and counts search. There is no reader in the background: output is collected when
 * a wait polls or a query asks for it. The constructor uses the same wait to learn the domain and
 * port from the startup text.
 */
#include "SimulatorProcess.h"

#include <QRegularExpression>

#include "ProgramDriving.h"

namespace tovanu::apptest {

SimulatorProcess::SimulatorProcess(QStringList arguments) {
    process_.setProgram(QStringLiteral(TOVANU_SIMULATOR_FILE));
    process_.setArguments(QStringList{"--port", "0", "--market-port", "0", "--ca-file",
                                      caDirectory_.filePath("ca.pem"), "--announce-requests"} +
                          arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(10000)) return;
    const QRegularExpression member(QStringLiteral("domain to bind: (\\S+)"));
    const QRegularExpression market(QStringLiteral("served on 127\\.0\\.0\\.1:(\\d+)"));
    // The match stores values as it goes and ends at the closing startup line, by which time both
    // have been looked for. If the process exits first, they may stay unset and Started() is
    // false.
    WaitForLine([&](const QString& line) {
        if (const auto found = member.match(line); found.hasMatch()) {
            memberDomain_ = found.captured(1).toStdString();
        }
        if (const auto found = market.match(line); found.hasMatch()) {
            marketPort_ = found.captured(1).toInt();
        }
        return line.startsWith(QStringLiteral("Press Ctrl+C"));
    });
}

SimulatorProcess::~SimulatorProcess() {
    Stop();
}

bool SimulatorProcess::WaitForLine(const std::function<bool(const QString&)>& matches,
                                   int timeoutMs) {
    // Kept across polls, so a line is tested once per wait, starting from the oldest.
    std::size_t next = 0;
    return WaitFor(
               [&] {
                   Read();
                   for (; next < lines_.size(); ++next) {
                       if (matches(lines_[next])) return true;
                   }
                   // An exit ends the polling early; the state check below then makes the result
                   // false.
                   return process_.state() == QProcess::NotRunning;
               },
               timeoutMs) &&
           process_.state() != QProcess::NotRunning;
}

bool SimulatorProcess::WaitForLine(const QString& line, int timeoutMs) {
    return WaitForLine([&](const QString& text) { return text == line; }, timeoutMs);
}

// A later Read() may reallocate the vector, so don't hold iterators across calls.
const std::vector<QString>& SimulatorProcess::Lines() {
    Read();
    return lines_;
}

std::map<std::string, int> SimulatorProcess::ConsignPosts() {
    std::map<std::string, int> posts;
    const QString prefix = QStringLiteral("request logistics POST /user/consign.htm?trade_id=");
    for (const QString& line : Lines()) {
        if (line.startsWith(prefix)) ++posts[line.mid(prefix.size()).toStdString()];
    }
    return posts;
}

std::size_t SimulatorProcess::Count(const QString& line, bool prefix) {
    std::size_t count = 0;
    for (const QString& text : Lines())
        count += prefix ? text.startsWith(line) : text == line;
    return count;
}

void SimulatorProcess::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(5000);
}

void SimulatorProcess::Read() {
    while (process_.canReadLine() || process_.waitForReadyRead(0)) {
        // A half-written line stays buffered until its newline arrives; reading it now would split
        // it into two entries.
        if (!process_.canReadLine()) break;
        lines_.push_back(QString::fromUtf8(process_.readLine()).trimmed());
    }
}

}  // namespace tovanu::apptest
