// The member site's file downloads, served as a PHP site behind a plain web
// server sends them: the server's own header lines first and the script's
// Content-Disposition line last. (The HTTP library that serves the rest of
// the site sorts its header lines by name.) Plain HTTP on loopback, one
// connection at a time, each closed after its reply, and closed without one
// when its request has not arrived within the deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "sim/MemberSite.h"

namespace tovanu::sim {

class ExportServer {
public:
    using Handler = std::function<SiteReply(const SiteRequest& request)>;

    ExportServer(Handler handler, std::chrono::milliseconds requestDeadline);
    ~ExportServer();
    ExportServer(const ExportServer&) = delete;
    ExportServer& operator=(const ExportServer&) = delete;

    // Listens on `address` at a free port; false when it cannot.
    bool Start(const std::string& address);
    void Stop();
    int Port() const { return port_; }

private:
    void Serve();
    void Answer(int connection);

    Handler handler_;
    std::chrono::milliseconds requestDeadline_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tovanu::sim
