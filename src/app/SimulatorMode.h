// The simulator mode: the program talks to a local marketplace simulator
// while keeping the real host names in addresses, Host headers and TLS
// names. Only the command line turns it on:
//   --marketplace-simulator=ADDRESS:PORT --marketplace-ca=CA.pem
// The transport connects both marketplace names to ADDRESS:PORT and trusts
// CA.pem besides the system's CAs; the browser engine resolves both names
// to it and accepts a certificate only when its chain ends in that CA.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

#include "shop/MarketHosts.h"

namespace tovanu {

class BrowserEngine;

struct SimulatorMode {
    std::string address;  // IPv4 address or host name
    int port = 0;
    std::string caFile;
};

struct SimulatorModeParse {
    std::optional<SimulatorMode> mode;  // empty: off
    std::string error;                  // non-empty: the command line is wrong
    // --message-log=FILE: each message box's text also goes there, for a
    // test that drives the program from outside ("": none).
    std::string messageLog;
    // --schedule-minute=SECONDS, with the simulator only: a minute of the
    // background work's intervals lasts that many seconds (1 to 60), so a
    // demo or a test sees its rounds come within seconds.
    int minuteSeconds = 60;
};

SimulatorModeParse ParseSimulatorMode(const QStringList& arguments);

// Routes the transport and the engine; false (with `error`) when the CA file
// cannot be used.
bool ApplySimulatorMode(const SimulatorMode& mode, const MarketHosts& hosts, BrowserEngine& engine,
                        std::string& error);

// What the main window's caption adds while the mode is on.
QString SimulatorCaption(const SimulatorMode& mode);

}  // namespace tovanu
