// The no-reply notice and the current wait and stop, as the request
// routines and the GUI's waiting hook use them.
#include "data/NetworkWait.h"

#include <gtest/gtest.h>

#include "data/CancelToken.h"
#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;
using std::chrono::milliseconds;

// Seconds are cut, not rounded: 12999 ms shows 12, and 4999 ms is still under the limit of five
// and gives no notice.
TEST(NetworkWait, NoticeOnlyAfterFiveSilentSeconds) {
    const struct {
        const char* name;
        const char* peer;
        long long silentMs;
        const char* notice;
    } cases[] = {
        {"Fresh", "淘宝", 0, ""},
        {"JustUnder", "淘宝", 4999, ""},
        {"Five", "淘宝", 5000, "淘宝暂无应答，已等待5秒…"},
        {"Twelve", "淘宝", 12999, "淘宝暂无应答，已等待12秒…"},
        {"MemberSite", "会员站", 61000, "会员站暂无应答，已等待61秒…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The literals are converted to GBK because the notice is built and returned in GBK.
        EXPECT_EQ(NetworkWait::NoticeText(Gbk(c.peer), milliseconds(c.silentMs)), Gbk(c.notice));
    }
}

TEST(NetworkWait, CurrentWaitAndTokenNestAndGoAway) {
    EXPECT_EQ(NetworkWait::Current(), nullptr);
    {
        NetworkWait outer(Gbk("淘宝"));
        {
            NetworkWait inner(Gbk("会员站"));
            EXPECT_EQ(NetworkWait::Current(), &inner);
            // Without arguments the notice uses the time since this wait began, which is far below
            // five seconds here.
            EXPECT_EQ(inner.NoticeText(), "") << "just started";
        }
        // When the inner wait is destroyed, the one around it becomes current again, so waits have
        // to end in reverse order of their start.
        EXPECT_EQ(NetworkWait::Current(), &outer);
    }
    EXPECT_EQ(NetworkWait::Current(), nullptr);

    EXPECT_FALSE(CancelToken::CurrentCancelled());
    CancelToken outer;
    {
        CancelToken::Scope outerScope(outer);
        CancelToken inner;
        {
            CancelToken::Scope innerScope(inner);
            // Cancelling marks the inner token alone. Once its scope ends, the outer token is
            // current again and still reads as not cancelled.
            inner.Cancel();
            EXPECT_TRUE(CancelToken::CurrentCancelled());
        }
        EXPECT_FALSE(CancelToken::CurrentCancelled()) << "the outer work was not stopped";
    }
    EXPECT_EQ(CancelToken::Current(), nullptr);
}

}  // namespace
}  // namespace tovanu
