#pragma once

#include "data/table_watch.h"

#include <QObject>
#include <QString>
#include <functional>

/// Base of the holders that follow one live query of the repository: each
/// delivered list is applied and announced; a failure is logged and the
/// previous list stays. The watch keeps running after a failure.
class LiveTableHolder : public QObject {
    Q_OBJECT
public:
    /// True until the first result or failure of the live query.
    bool loading() const { return m_loading; }

signals:
    void changed();

protected:
    explicit LiveTableHolder(QObject* parent) : QObject(parent) {}
    /// Connects the watch; `apply` takes the watch's latest result.
    void follow(TableWatch* watch, const QString& failurePrefix, std::function<void()> apply);

private:
    bool m_loading = true;
};
