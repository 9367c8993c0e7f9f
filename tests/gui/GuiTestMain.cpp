// Test entry: one QApplication for every test, on the offscreen platform
// unless the caller chose another.
#include <gmock/gmock.h>
#include <QApplication>

#include "gui/ChineseTranslations.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Qt's texts in Chinese, as the program loads them.
    tovanu::LoadChineseTranslations();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
