#pragma once

#include "data/repository_texts.h"
#include "data/table_watch.h"
#include "providers/repository_call.h"

#include <QObject>
#include <QString>
#include <functional>
#include <utility>

/// Base of the holders that follow one live query of the repository: each
/// delivered list is applied and announced; a failure is logged and the
/// previous list stays. The watch keeps running after a failure. Their
/// operations run on the executor the query reads on and settle on the
/// holder's thread; failures arrive as `UserError`.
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
    /// Runs a repository operation where `watch` reads (see RepositoryWriter).
    template <class F>
    auto callRepository(const TableWatch* watch, F&& work)
    {
        return settleOn(this, runRepositoryCall(m_writer.executorFor(watch), std::forward<F>(work),
                                                repositoryTexts().repositoryWriteFailed()));
    }
    void waitForOwnWrites() { m_writer.waitForOwnWrites(); }

private:
    bool m_loading = true;
    RepositoryWriter m_writer;
};
