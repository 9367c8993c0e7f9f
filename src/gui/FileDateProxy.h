// The file dialogs' model as they show it, with the modification dates in
// the program's (Chinese) locale: Qt's own file list writes them in the
// system's locale, which on an English system reads "12/16/26 9:30 PM".
#pragma once

#include <QIdentityProxyModel>

namespace tovanu {

class FileDateProxy : public QIdentityProxyModel {
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The date column of QFileSystemModel.
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace tovanu
