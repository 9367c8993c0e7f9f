// What the tests of the real executable share: waiting with Qt's events
// running, the seller's input through the X server (xdotool), where the
// main window's and the batch window's controls sit, and reads of the
// peer's and the journal's state that do not go through the program.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "WindowWatch.h"

namespace tovanu::apptest {

inline constexpr int kWaitMs = 60000;

// Runs Qt events until `done` holds or `timeoutMs` passed; whether it held.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs);

// The whole screen, as TOVANU_TEST_OUTPUT_DIR/`name`.
void SaveShot(const QString& name);

bool Xdotool(const QStringList& arguments);
void ClickAt(int x, int y);
void Key(const QString& keys);
void Type(const QString& text);
void Activate(quint32 window);

// The shown window `id`; an invalid geometry when it is not shown.
bench::ShownWindow WindowOf(quint32 id);
// Waits until window `id` is no longer shown; whether it went.
bool Gone(quint32 id);

// Where a control sits, in the design coordinates of its window (its centre).
struct Spot {
    int x, y;
};
// MainWindow: groups and controls as placed at design time.
inline constexpr Spot kAccountBox{5 + 45 + 136, 32 + 24 + 12};
inline constexpr Spot kPasswordBox{5 + 45 + 136, 32 + 64 + 13};
inline constexpr Spot kLoginButton{5 + 320 + 40, 32 + 24 + 16};
inline constexpr Spot kOrderLookupToggle{7 + 8 + 64, 368 + 24 + 16};
inline constexpr Spot kPlaceOrderButton{7 + 296 + 52, 368 + 24 + 16};
inline constexpr Spot kShopLoginButton{7 + 282 + 29, 368 + 71 + 14};
inline constexpr Spot kFetchOrdersButton{7 + 347 + 29, 368 + 72 + 14};
inline constexpr Spot kCheckButton{7 + 144 + 72, 368 + 24 + 16};
inline constexpr Spot kBatchShippingButton{7 + 345 + 32, 368 + 104 + 12};
inline constexpr Spot kOrderNumbersBox{456 + 8 + 140, 56 + 24 + 76};
inline constexpr Spot kOrderLookupButton{456 + 94 + 40, 56 + 179 + 12};
// The business page shows its design row 20 right under the tab bar and
// its frame, which end at row 26 of the window.
inline constexpr int kMainWindowShiftY = 6;
// 淘宝批量发货: the query group, its panel, the controls in them.
inline constexpr Spot kLatestButton{5 + 8 + 442 + 40, 6 + 24 + 34 + 16};
inline constexpr Spot kShipButton{5 + 8 + 531 + 40, 6 + 24 + 34 + 16};
inline constexpr Spot kRetryButton{5 + 8 + 618 + 40, 6 + 24 + 34 + 16};
inline constexpr Spot kAutoShippingBox{5 + 723 + 42, 6 + 24 + 13};
inline constexpr Spot kIntervalBox{5 + 810 + 50, 6 + 24 + 13};

void ClickMain(const bench::ShownWindow& main, Spot spot);
void ClickIn(const bench::ShownWindow& window, Spot spot);

// One value from the journal at `file`, read with SQLite; "" when there is
// none.
std::string QueryJournal(const std::filesystem::path& file, const std::string& sql);

// The member site's answer to a signed API call for the demo member at
// `memberDomain`.
std::string MemberApi(const std::string& memberDomain, const std::string& path,
                      const std::string& fields = {});
// The demo member's gift orders on the member site, of any day.
std::string MemberOrders(const std::string& memberDomain);

std::size_t Occurrences(const std::string& text, const std::string& part);

// The simulator's demo shop: its five paid orders, as 订单获取 lists them.
inline const std::vector<std::string> kDemoOrders = {"3561201987654321001", "3561201987654321002",
                                                     "3561201987654321003", "3561201987654321004",
                                                     "3561201987654321005"};

// How a question may name the time of an order sent between `from` and
// `to`: "01-05 17:50" (local), one text per minute.
std::vector<std::string> MinuteTexts(std::time_t from, std::time_t to);

}  // namespace tovanu::apptest
