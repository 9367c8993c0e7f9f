// The workspace page on the real widgets.
//
// BM_CheckAndFill/N/F: "检测格式是否正确" on a box of N pasted recipient lines
// (about 60 bytes each; F=1 with full-width commas, which the check writes
// back as ASCII ones): reading the box, checking, filling the list, and the
// list view laid out and painted (CPU: the whole process's, as the check
// runs on a second thread). Baseline: the same rows put into a
// QStandardItemModel behind a QTreeView (the usual item-based list).
//
// BM_ImportThroughTheWindow/N: the pending-order import of N orders into the
// real recipient box and progress panel, every marketplace reply taken from
// memory (the simulator's pages, made beforehand) so only the client's work
// counts; 10,000 orders should cost little more than 10 times 1,000.
//
// BM_LongestGapWhileWaiting: the member login while the simulator holds its
// reply 3 s; a 10 ms timer and the window's paints record the longest gap
// between two of them (counter longest_gap_ms; the goal is at most 100 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include "ImportReplies.h"
#include "app/Program.h"
#include "data/AllocatorTuning.h"
#include "data/Charset.h"
#include "gui/GuiPumpHooks.h"
#include "gui/Notifier.h"
#include "gui/PlaceholderPane.h"
#include "shop/ShopClient.h"
#include "sim/Simulator.h"
#include "workspace/RecipientLines.h"

namespace {

using namespace tovanu;

class SilentNotifier : public Notifier {
public:
    void Show(std::string_view) override {}
    bool Ask(std::string_view) override { return false; }
};

// `fullWidth`: the fields separated by full-width commas, as lines pasted
// from a chat often are (the check writes them back with ASCII commas).
QString RecipientText(int lines, bool fullWidth = false) {
    QString text;
    text.reserve(lines * 48);
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("张三丰,138%1,浙江省 杭州市 西湖区 文三路100号,356120198765%2\n")
                    .arg(10000000 + i)
                    .arg(1000000 + i);
    }
    if (fullWidth) text.replace(QLatin1Char(','), QChar(0xFF0C));
    return text;
}

struct Workspace {
    // `prepare` may replace process-wide objects before the windows exist.
    explicit Workspace(const std::function<void(ProcessObjects&)>& prepare = {}) {
        objects.siteDomain = "127.0.0.1:1";
        if (prepare) prepare(objects);
        program = std::make_unique<Program>(
            objects, directory, [](QWidget* parent) { return new PlaceholderPane(parent); });
        const MainWindowControls& c = program->Window().Controls();
        objects.giftRecords = {R"({"item_id":"12","lipin":"x","price":"2.00","faddress":"a"})"};
        objects.senderRecords = {R"({"address_id":"102"})"};
        c.giftList->addItem(QStringLiteral("x"), 1);
        c.senderList->addItem(QStringLiteral("y"), 1);
        program->Window().resize(1280, 800);
        program->Window().show();
        QApplication::processEvents();
    }
    ~Workspace() {
        program.reset();
        std::error_code error;
        std::filesystem::remove_all(directory, error);
    }
    // The run directory of the benchmark's program (its journal lies there).
    std::filesystem::path directory = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("tovanu-workspace-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    SilentNotifier notes;
    ScopedNotifier scoped{notes};
    ProcessObjects objects;
    std::unique_ptr<Program> program;
};

void BM_CheckAndFill(benchmark::State& state) {
    Workspace workspace;
    const MainWindowControls& c = workspace.program->Window().Controls();
    const QString text = RecipientText(static_cast<int>(state.range(0)), state.range(1) == 1);
    for (auto _ : state) {
        state.PauseTiming();
        workspace.program->Workspace().Rows().Clear();
        c.addressBox->setPlainText(text);
        QApplication::processEvents();
        state.ResumeTiming();
        workspace.program->Workspace().CheckAddresses();
        c.checkedList->viewport()->repaint();
        QApplication::processEvents();
    }
    if (workspace.program->Workspace().Rows().rowCount() != state.range(0))
        state.SkipWithError("rows missing");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckAndFill)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ItemListBaseline(benchmark::State& state) {
    Workspace workspace;
    const MainWindowControls& c = workspace.program->Window().Controls();
    const RecipientCheck check =
        CheckRecipientText(charset::Utf8ToGbk(RecipientText(static_cast<int>(state.range(0)))
                                                  .replace(u'\n', QStringLiteral("\r\n"))
                                                  .toStdString()));
    QTreeView view(c.checkedList->parentWidget());
    view.setGeometry(c.checkedList->geometry());
    view.setUniformRowHeights(true);
    view.show();
    for (auto _ : state) {
        QStandardItemModel model(0, 8);
        for (std::size_t i = 0; i < check.rows.size(); ++i) {
            const RecipientRow& row = check.rows[i];
            QList<QStandardItem*> items;
            auto* number = new QStandardItem(QString::number(i + 1));
            number->setCheckable(true);
            number->setCheckState(Qt::Checked);
            items << number;
            for (const std::string* field : {&row.name, &row.phone, &row.province, &row.city,
                                             &row.district, &row.street, &row.orderNumber}) {
                items << new QStandardItem(QString::fromUtf8(charset::GbkToUtf8(*field)));
            }
            model.appendRow(items);
        }
        view.setModel(&model);
        view.viewport()->repaint();
        QApplication::processEvents();
        view.setModel(nullptr);
    }
}
BENCHMARK(BM_ItemListBaseline)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ImportThroughTheWindow(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const MarketHosts hosts;
    const bench::ImportReplies replies(count, hosts);
    Workspace workspace([&](ProcessObjects& objects) {
        objects.shopClient = std::make_unique<ShopClient>(objects.shopCookie, workspace.directory,
                                                          hosts, nullptr, std::cref(replies));
    });
    const MainWindowControls& c = workspace.program->Window().Controls();
    for (auto _ : state) {
        state.PauseTiming();
        c.addressBox->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        workspace.objects.shopClient->StartImport();
        QApplication::processEvents();
    }
    if (c.addressBox->document()->blockCount() < count) state.SkipWithError("orders missing");
}
BENCHMARK(BM_ImportThroughTheWindow)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LongestGapWhileWaiting(benchmark::State& state) {
    sim::Simulator simulator;
    if (!simulator.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    GuiPumpHooks hooks;
    Workspace workspace;
    workspace.objects.siteDomain = simulator.MemberDomain();
    workspace.objects.memberApi->SetSiteDomain(simulator.MemberDomain());
    const MainWindowControls& c = workspace.program->Window().Controls();
    c.accountBox->setText(QStringLiteral("demo"));
    c.passwordBox->setText(QStringLiteral("demo123"));
    double longest = 0;
    for (auto _ : state) {
        simulator.Member().SetApiDelay(std::chrono::seconds(3));
        QElapsedTimer clock;
        qint64 last = 0;
        double gap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, static_cast<double>(now - last));
            last = now;
            workspace.program->Window().update();
        });
        clock.start();
        ticker.start();
        // Only the first call waits: the delay is lifted once it answered.
        QTimer::singleShot(3500, [&] { simulator.Member().SetApiDelay({}); });
        workspace.program->Workspace().Login();
        ticker.stop();
        longest = std::max(longest, gap);
    }
    state.counters["longest_gap_ms"] = longest;
}
BENCHMARK(BM_LongestGapWhileWaiting)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tovanu::TuneAllocator();  // as the program's own main does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
