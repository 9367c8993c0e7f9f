// What the windows of 全自动 (全自动设置, 待处理) work with: the program's
// 全自动, the member-site client and the lists the main window's workspace
// page filled from it, the main window (its lists' names, its recipient
// box) and the journal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovanu {

class FullAuto;
class MainWindow;
class MemberApi;
class ShipmentJournal;

struct FullAutoWindowParts {
    FullAuto* full = nullptr;
    MemberApi* memberApi = nullptr;
    // The member site's gift types and sender addresses as the workspace
    // page keeps them: item i of the main window's list at index i - 1.
    const std::vector<std::string>* giftRecords = nullptr;
    const std::vector<std::string>* senderRecords = nullptr;
    MainWindow* mainWindow = nullptr;
    ShipmentJournal* journal = nullptr;  // may be null
    // Seconds since the epoch (忽略's time); the system clock when empty.
    std::function<std::int64_t()> now;
};

}  // namespace tovanu
