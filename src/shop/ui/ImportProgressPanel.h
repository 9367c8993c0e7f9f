// The small non-modal panel "订单获取进度" that shows a running import of the
// shop's orders over the main window, with its stop button "停止": a
// StopPanel under the import's own names. Closing the panel (its close box,
// Escape) asks for the stop too; from Begin() to End() the import is the
// running work, so the stop cuts the request in flight off at once. The
// panel is wide enough for its whole line with a 19-digit order number; a
// longer line is shortened in its middle.
#pragma once

#include <QString>

#include "gui/StopPanel.h"

namespace tovanu {

class ImportProgressPanel : public StopPanel {
    Q_OBJECT

public:
    explicit ImportProgressPanel(QWidget* parent);

    // Shows `text`, shortened in its middle when wider than the panel.
    void SetText(const QString& text);
};

}  // namespace tovanu
