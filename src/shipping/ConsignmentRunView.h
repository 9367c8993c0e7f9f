// What a consignment run shows and where it waits: the batch window, or a
// test's recorder.
#pragma once

#include <string>

#include "shop/ConsignOutcome.h"

namespace tovanu {

class ConsignmentRunView {
public:
    virtual ~ConsignmentRunView() = default;
    // Before each row leaves: "正在发货：第3/10行　已发货2　失败0　跳过1".
    virtual void ShowProgress(const std::string& gbkText) = 0;
    // A row's outcome. False when the view went away meanwhile: the run ends
    // at once and touches the view no more.
    virtual bool ShowOutcome(int row, const ConsignOutcome& outcome) = 0;
    // The pause after a row. False when the run is to end (stopped, or the
    // view went away).
    virtual bool Pause(int milliseconds) = 0;
    // True once the view went away (its owner, and what the run's caller
    // holds there, with it).
    virtual bool Gone() const = 0;
};

}  // namespace tovanu
