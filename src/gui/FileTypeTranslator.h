// Chinese for the file types a file dialog lists ("Folder", "%1 File"),
// which Qt's own Chinese translations leave out.
#pragma once

#include <QTranslator>

namespace tovanu {

class FileTypeTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
};

}  // namespace tovanu
