// The product's message boxes: a notice with one OK button, a question with
// "是" and "否" that answers no unless the user chose yes.
#include "gui/MessageBoxNotifier.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "data/Charset.h"

namespace tovanu {
namespace {

TEST(MessageBoxNotifier, QuestionHasYesAndNoWithNoAsTheDefault) {
    MessageBoxNotifier notifier;
    struct Case {
        const char* click;  // the button pressed, "" for Escape
        bool expected;
    } cases[] = {{"是", true}, {"否", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        QString caption, text, defaultButton;
        QStringList buttons;
        test::WhenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (*c.click == '\0') {
                box->reject();
                return;
            }
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QString::fromUtf8(c.click)) button->click();
            }
        });
        EXPECT_EQ(notifier.Ask(charset::Gbk("第 3 行与第 1 行重复，仍然下单？")), c.expected);
        EXPECT_EQ(caption, QStringLiteral("请确认"));
        EXPECT_EQ(text, QStringLiteral("第 3 行与第 1 行重复，仍然下单？"));
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
        EXPECT_EQ(defaultButton, QStringLiteral("否"));
    }
}

// Qt's own button text in Chinese (the test program loads the translations
// as the program does).
TEST(MessageBoxNotifier, NoticeHasOneChineseOkButton) {
    MessageBoxNotifier notifier;
    QStringList buttons;
    test::WhenModalShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        box->accept();
    });
    notifier.Show(charset::Gbk("请先登陆"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
}

// A text too wide for the screen: the box stays within two thirds of it,
// each line keeps both its ends, and the whole text is in the details.
TEST(MessageBoxNotifier, LongTextsAreShortenedInTheMiddleAndKeptWhole) {
    const QString wide =
        QStringLiteral("订单") + QString(200000, QLatin1Char('7')) + QStringLiteral("地址过长");
    const QString chinese =
        QStringLiteral("开头") + QString(5000, QChar(0x5E97)) + QStringLiteral("结尾");
    QStringList many;
    for (int i = 1; i <= 100; ++i)
        many << QStringLiteral("第%1行").arg(i);
    const struct {
        const char* name;
        QString text;
        QString head, tail;  // the shown text's ends
        bool details;        // the whole text in the details
    } cases[] = {
        {"short text as it is", QStringLiteral("请先登陆"), QStringLiteral("请先登陆"),
         QStringLiteral("请先登陆"), false},
        {"200,000 digits on one line", wide, QStringLiteral("订单7"), QStringLiteral("7地址过长"),
         true},
        {"a long Chinese line", chinese, QStringLiteral("开头"), QStringLiteral("结尾"), true},
        {"a short line above a long one", QStringLiteral("发货失败：\n") + wide,
         QStringLiteral("发货失败：\n订单7"), QStringLiteral("7地址过长"), true},
        {"a hundred lines", many.join(QLatin1Char('\n')), QStringLiteral("第1行\n第2行"),
         QStringLiteral("第99行\n第100行"), true},
    };
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxNotifier notifier;
        QString shown, details;
        QSize size;
        test::WhenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shown = box->text();
            details = box->detailedText();
            // The hint too: a platform may clamp the window to the screen.
            size = box->size().expandedTo(box->sizeHint());
            box->accept();
        });
        notifier.Show(charset::Gbk(c.text.toStdString()));
        EXPECT_TRUE(shown.startsWith(c.head)) << shown.left(40).toStdString();
        EXPECT_TRUE(shown.endsWith(c.tail)) << shown.right(40).toStdString();
        EXPECT_EQ(details, c.details ? c.text : QString());
        if (c.details) {
            EXPECT_TRUE(shown.contains(QChar(0x2026)));  // "…"
        }
        EXPECT_LE(size.width(), screenWidth * 2 / 3 + 200);
        EXPECT_LE(size.height(), screenHeight);
    }
}

// With a log file, each text is there (GBK) while its box is still up, a
// line per box, after what was logged before.
TEST(MessageBoxNotifier, LogFileGetsEachTextWhileItsBoxShows) {
    test::TempRunDirectory run;
    const std::filesystem::path log = run.Path() / "messages.log";
    MessageBoxNotifier notifier;
    notifier.SetLogFile(log);
    std::vector<std::string> whileShown;
    const auto watch = [&] {
        test::WhenModalShown([&](QWidget* modal) {
            whileShown.push_back(test::ReadFile(log));
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            box->reject();
        });
    };
    watch();
    notifier.Show(charset::Gbk("用户登陆成功"));
    watch();
    EXPECT_FALSE(
        notifier.Ask(charset::Gbk("第 1 行的订单 3561…001 已于 01-04 23:32 下过礼品，仍然下单？")));
    ASSERT_EQ(whileShown.size(), 2u);
    EXPECT_EQ(whileShown[0], charset::Gbk("show: 用户登陆成功\n"));
    EXPECT_EQ(whileShown[1],
              charset::Gbk("show: 用户登陆成功\nask: 第 1 行的订单 3561…001 已于 01-04 23:32 "
                           "下过礼品，仍然下单？\n"));
}

// The title bar the style draws across a window `width` wide: its icon
// and its minimise, maximise and close buttons, inside the window's frame.
QStyleOptionTitleBar TitleBar(QWidget* window, int width) {
    QStyle* style = window->style();
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    bar.text = window->windowTitle();
    bar.titleBarFlags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                        Qt::WindowCloseButtonHint;
    bar.titleBarState = 0;
    bar.state |= QStyle::State_Active;
    bar.rect =
        QRect(0, 0, width - 2 * frame, style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window));
    return bar;
}

// The width that bar leaves for the caption.
int CaptionRoom(QWidget* window, int width) {
    const QStyleOptionTitleBar bar = TitleBar(window, width);
    return window->style()
        ->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, window)
        .width();
}

// A picture of the box under that title bar, in the bar's bold font.
QPixmap WithTitleBar(QWidget* window, const QFont& font) {
    const QPixmap box = window->grab();
    const QStyleOptionTitleBar bar = TitleBar(window, box.width());
    QPixmap shot(box.width(), bar.rect.height() + box.height());
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.setFont(font);
    window->style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, window);
    painter.drawPixmap(0, bar.rect.height(), box);
    return shot;
}

// Every box, a question or a notice, even of one character, is captioned
// as it is and wide enough for its whole caption in the title bar's bold
// font. Pictures of the boxes go to test-output/.
TEST(MessageBoxNotifier, EveryBoxIsWideEnoughForItsCaption) {
    const struct {
        const char* name;
        std::function<void(MessageBoxNotifier&)> open;
        QString caption;
    } cases[] = {
        {"question of one character", [](MessageBoxNotifier& n) { n.Ask(charset::Gbk("好")); },
         QStringLiteral("请确认")},
        {"notice of one character", [](MessageBoxNotifier& n) { n.Show(charset::Gbk("好")); },
         QStringLiteral("信息：")},
        {"question of a line",
         [](MessageBoxNotifier& n) { n.Ask(charset::Gbk("第 3 行与第 1 行重复，仍然下单？")); },
         QStringLiteral("请确认")},
    };
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(output);
    int shot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxNotifier notifier;
        QString caption;
        int width = 0, room = 0;
        test::WhenModalShown([&](QWidget* modal) {
            caption = modal->windowTitle();
            width = modal->frameGeometry().width();
            room = CaptionRoom(modal, width);
            EXPECT_TRUE(
                WithTitleBar(modal, titleFont)
                    .save(output + QStringLiteral("/message-box-%1.png").arg(++shot), "PNG"));
            modal->close();
        });
        c.open(notifier);
        EXPECT_EQ(caption.toStdString(), c.caption.toStdString());
        EXPECT_GE(room, title.horizontalAdvance(c.caption)) << "box " << width << " wide";
    }
}

}  // namespace
}  // namespace tovanu
