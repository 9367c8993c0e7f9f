// Filling the order list of the batch-shipping window with 10,000 rows: the
// window's own fill (reply parsed, or parsing included) and, as baseline,
// the same cells put into a QStandardItemModel behind a QTreeView. Each
// iteration ends with the view laid out and painted.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <string>

#include "GiftOrderReply.h"
#include "data/AllocatorTuning.h"
#include "data/JsonDocument.h"
#include "gui/QtText.h"
#include "member/MemberApi.h"
#include "shipping/ui/BatchOrderModel.h"
#include "shipping/ui/BatchShippingWindow.h"

namespace {

using tovanu::BatchShippingWindow;
using tovanu::JsonDocument;
using tovanu::MemberApi;

constexpr int kRows = 10000;

const std::string& Reply() {
    static const std::string reply = tovanu::bench::GiftOrderReply(kRows);
    return reply;
}

// The callable takes the place of the network: whatever its two arguments are, it returns a new
// copy of the shared reply, so each request includes copying the whole string.
MemberApi& Api() {
    static MemberApi api("bench.test",
                         [](const std::string&, const std::string&) { return Reply(); });
    return api;
}

// processEvents() delivers pending layout work first; repaint() then paints at once, where
// update() would only queue a paint that could fall outside the iteration.
void Settle(QWidget& window) {
    QApplication::processEvents();
    window.repaint();
}

void BM_WindowFillFromParsedReply(benchmark::State& state) {
    JsonDocument reply;
    reply.Parse(Reply());
    BatchShippingWindow window(Api(), {});
    window.show();
    // Showing the window and its first paint are done before the loop, so they are not timed.
    Settle(window);
    for (auto _ : state) {
        window.FillFromReply(reply);
        Settle(window);
    }
    // This also catches a fill that appends instead of replacing: two iterations would leave
    // 20,000 rows.
    if (window.Orders().rowCount() != kRows) state.SkipWithError("rows missing");
}
BENCHMARK(BM_WindowFillFromParsedReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowLatestOrdersWithParse(benchmark::State& state) {
    BatchShippingWindow window(Api(), {});
    window.show();
    Settle(window);
    for (auto _ : state) {
        window.LoadLatestOrders();
        Settle(window);
    }
    if (window.Orders().rowCount() != kRows) state.SkipWithError("rows missing");
}
BENCHMARK(BM_WindowLatestOrdersWithParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same ten cells per row as QStandardItems.
void BM_BaselineStandardItemModel(benchmark::State& state) {
    JsonDocument reply;
    reply.Parse(Reply());
    QTreeView view;
    QStandardItemModel model;
    view.setModel(&model);
    // Lets the view use one row's height for all rows instead of measuring each.
    view.setUniformRowHeights(true);
    view.resize(930, 453);
    view.show();
    Settle(view);
    // These nine cells plus the row number fill the ten columns; order_status is used twice.
    const char* members[] = {"order_no", "lipin",      "kuadi",        "note_no",     "rec_zipcode",
                             "rec_name", "order_time", "order_status", "order_status"};
    for (auto _ : state) {
        // clear() deletes the previous iteration's items, within the timed part, and sets the
        // column count to zero, so it has to be set again.
        model.clear();
        model.setColumnCount(10);
        const int count = reply.GetCount("list");
        for (int i = 0; i < count; ++i) {
            const std::string path = "list[" + std::to_string(i) + "].";
            QList<QStandardItem*> items;
            items.append(new QStandardItem(QString::number(i + 1)));
            for (const char* member : members)
                items.append(new QStandardItem(tovanu::FromGbk(reply.GetText(path + member))));
            // The model takes ownership of the items here.
            model.appendRow(items);
        }
        Settle(view);
    }
    if (model.rowCount() != kRows) state.SkipWithError("rows missing");
}
BENCHMARK(BM_BaselineStandardItemModel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tovanu::TuneAllocator();  // as the program's own main does
    // Qt picks its platform while constructing QApplication, so this must come before it; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already removed Qt's own options from argv, so the benchmark library sees
    // only the rest.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
