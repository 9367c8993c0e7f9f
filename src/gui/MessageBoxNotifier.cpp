#include "gui/MessageBoxNotifier.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>
#include <fstream>

#include "gui/QtText.h"

namespace tovanu {

namespace {

// Lines kept of a longer text: the first and the last ones.
constexpr int kHeadLines = 20;
constexpr int kTailLines = 9;

// The widest a line of the box may be: two thirds of the screen.
int LineWidthBound() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1024;
    return std::max(screenWidth * 2 / 3, 200);
}

// The text as the box shows it: each line too wide shortened in its middle,
// a text of too many lines cut in its middle, so that the box stays on the
// screen and both ends of every line read. True in `shortened` when
// anything was left out.
QString Readable(const QString& text, const QFontMetrics& metrics, bool& shortened) {
    shortened = false;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > kHeadLines + kTailLines + 1) {
        lines = lines.mid(0, kHeadLines) + QStringList{QStringLiteral("…")} +
                lines.mid(lines.size() - kTailLines);
        shortened = true;
    }
    const int bound = LineWidthBound();
    for (QString& line : lines) {
        // Measuring a very long line is slow and pointless: its ends suffice.
        if (line.size() > 4 * bound) {
            line = line.left(2 * bound) + QStringLiteral("…") + line.right(2 * bound);
            shortened = true;
        }
        if (metrics.horizontalAdvance(line) <= bound) continue;
        line = metrics.elidedText(line, Qt::ElideMiddle, bound);
        shortened = true;
    }
    return lines.join(QLatin1Char('\n'));
}

// Sets the box's text; a shortened text keeps the whole one in the details.
void SetText(QMessageBox& box, std::string_view gbkText) {
    const QString text = FromGbk(gbkText);
    bool shortened = false;
    // Measured in the label's font, which a style may set apart from the box's.
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics = label != nullptr ? label->fontMetrics() : box.fontMetrics();
    box.setText(Readable(text, metrics, shortened));
    if (shortened) box.setDetailedText(text);
}

// Keeps the box at least as wide as its title bar needs to show the whole
// caption: the caption in the title font, bold as window managers draw it,
// beside the bar's icon and its three buttons, each about as wide as the bar
// is high, inside the window frame.
void FitCaption(QMessageBox& box) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QStyle* style = box.style();
    const int button = std::max(style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box),
                                2 * metrics.height());
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &box);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 4 * button + 2 * frame +
                      2 * metrics.averageCharWidth();
    // The box sizes itself to its layout: a spacer row as wide as the caption needs.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(std::max(width - margins.left() - margins.right(), 0), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

void MessageBoxNotifier::Log(std::string_view kind, std::string_view gbkText) const {
    if (logFile_.empty()) return;
    std::ofstream out(logFile_, std::ios::binary | std::ios::app);
    out << kind << gbkText << '\n' << std::flush;
}

void MessageBoxNotifier::Show(std::string_view gbkText) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), QString(), QMessageBox::Ok,
                    nullptr);
    SetText(box, gbkText);
    FitCaption(box);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    Log("show: ", gbkText);
    box.exec();
}

bool MessageBoxNotifier::Ask(std::string_view gbkText) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("请确认"), QString(),
                    QMessageBox::Yes | QMessageBox::No, nullptr);
    SetText(box, gbkText);
    FitCaption(box);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    Log("ask: ", gbkText);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace tovanu
