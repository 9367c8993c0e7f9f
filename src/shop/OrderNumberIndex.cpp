#include "shop/OrderNumberIndex.h"

namespace tovanu {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

OrderNumberIndex::OrderNumberIndex(std::string boxText) : text_(std::move(boxText)) {
    IndexDigits(0);
}

void OrderNumberIndex::Append(std::string_view text) {
    // A run of digits at the old end may go on in the new text.
    std::size_t from = text_.size();
    while (from > 0 && IsDigit(text_[from - 1]))
        --from;
    if (from < text_.size()) {
        const auto run = digitRuns_.find(text_.substr(from));
        if (run != digitRuns_.end() && --run->second == 0) digitRuns_.erase(run);
    }
    text_ += text;
    IndexDigits(from);
}

void OrderNumberIndex::Update(std::string boxText) {
    if (boxText.size() >= text_.size() && boxText.compare(0, text_.size(), text_) == 0) {
        Append(std::string_view(boxText).substr(text_.size()));
        return;
    }
    text_ = std::move(boxText);
    digitRuns_.clear();
    IndexDigits(0);
}

// GBK trail bytes are never ASCII digits, so every digit byte is a digit.
void OrderNumberIndex::IndexDigits(std::size_t from) {
    std::size_t at = from;
    while (at < text_.size()) {
        if (!IsDigit(text_[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < text_.size() && IsDigit(text_[at]))
            ++at;
        ++digitRuns_[text_.substr(start, at - start)];
    }
}

bool OrderNumberIndex::Contains(std::string_view number) const {
    if (number.empty()) return false;
    bool allDigits = true;
    for (const char c : number)
        allDigits = allDigits && IsDigit(c);
    if (allDigits) return digitRuns_.contains(std::string(number));
    // Any other number: an occurrence not bordered by digits on a digit end.
    for (std::size_t at = text_.find(number); at != std::string::npos;
         at = text_.find(number, at + 1)) {
        const bool digitBefore = at > 0 && IsDigit(text_[at - 1]) && IsDigit(number.front());
        const std::size_t end = at + number.size();
        const bool digitAfter = end < text_.size() && IsDigit(text_[end]) && IsDigit(number.back());
        if (!digitBefore && !digitAfter) return true;
    }
    return false;
}

}  // namespace tovanu
