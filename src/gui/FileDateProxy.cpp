/*
 * Answers display requests for the date column with the source model's timestamp in the default
 * QLocale's short format; other roles, other columns and invalid timestamps fall through to the
 * identity proxy.
 */
#include "gui/FileDateProxy.h"

#include <QFileSystemModel>
#include <QLocale>

namespace tovanu {

QVariant FileDateProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && index.column() == kDateColumn) {
        if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
            const QDateTime modified = files->lastModified(mapToSource(index));
            if (modified.isValid()) return QLocale().toString(modified, QLocale::ShortFormat);
        }
    }
    return QIdentityProxyModel::data(index, role);
}

}  // namespace tovanu
