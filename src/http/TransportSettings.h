// Process-wide settings of the HTTP transport.
//
// Certificate checks are always on; the only trust setting is an extra CA
// file (PEM) for users behind their own CA, and for tests. It is used in
// place of the default CA bundle (the system's certificate directory stays
// trusted as well). Empty by default.
//
// The member-site routine (InetRequest) sets no timeouts of its own; the
// transport's defaults for it are a 15-second connect timeout, so that an
// unreachable member site fails in seconds, a 60-second limit on a reply
// that stalls (no byte moving at all), and 3 minutes for the whole call, so
// a server that trickles its reply cannot hold the call for ever.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tovanu {

class TransportSettings {
public:
    // False, with the setting unchanged, when the file cannot be loaded as
    // a set of trusted certificates. An empty path goes back to the default.
    static bool SetCaFile(const std::string& path);
    static std::string CaFile();
    // Counts the CA-file settings made, so a store built from the file can
    // tell when to load it again (the same path may hold another file).
    static unsigned long CaFileGeneration();

    // Simulator mode: a connection to `host` on `port` goes to `toAddress`
    // on `toPort` instead, while the URL, the Host line and the name the
    // server certificate must carry stay those of `host` (libcurl's
    // connect-to). No mapping by default.
    struct ConnectTo {
        std::string host;
        int port = 443;
        std::string toAddress;  // host name, IPv4 address or [IPv6 address]
        int toPort = 0;
    };
    // Replaces the mappings; an empty list turns them off. False, with the
    // setting unchanged, when a name or address is empty or malformed or a
    // port lies outside 1 to 65535.
    static bool SetConnectTo(std::vector<ConnectTo> mappings);
    static std::vector<ConnectTo> ConnectToList();

    struct Timeouts {
        std::chrono::milliseconds connect{15000};
        std::chrono::seconds stalled{60};
        std::chrono::seconds total{180};
    };
    static Timeouts InetDefaults();
    static void SetInetDefaults(Timeouts timeouts);
};

}  // namespace tovanu
