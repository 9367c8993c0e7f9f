/*
 * Runs a table of Qt log messages through IsStartupNoise, which judges by type and text together:
 * a debug message is dropped with the text "anything", while the sandbox sentence is dropped as a
 * warning but kept as a critical message with more text after it.
 */
#include "gui/QuietMessages.h"

#include <gtest/gtest.h>

namespace tovanu {
namespace {

TEST(QuietMessages, DropsNoiseAndKeepsWarnings) {
    struct Case {
        QtMsgType type;
        const char* message;
        bool dropped;
    } cases[] = {
        {QtInfoMsg, "qt.webenginecontext: GL Type: desktop", true},
        {QtDebugMsg, "anything", true},
        {QtWarningMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'",
         true},
        {QtWarningMsg, "Sandboxing disabled by user.", true},
        {QtWarningMsg, "QStandardPaths: wrong permissions on runtime directory /run/user/0", false},
        {QtWarningMsg, "Release of profile requested but WebEnginePage still not deleted.", false},
        {QtCriticalMsg, "Sandboxing disabled by user. And more", false},
        {QtFatalMsg, "fatal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(IsStartupNoise(c.type, QString::fromUtf8(c.message)), c.dropped);
    }
}

}  // namespace
}  // namespace tovanu
