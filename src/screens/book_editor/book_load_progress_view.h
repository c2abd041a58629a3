#pragma once

#include "providers/book_editor/book_editor_provider.h"

#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;

/// The staged progress of opening a book: a header, a bar (endless until
/// the first report) and one row per load stage, checked once passed.
class BookLoadProgressView : public QWidget {
    Q_OBJECT
public:
    explicit BookLoadProgressView(QWidget* parent = nullptr);

    void setProgress(const std::optional<BookLoadProgress>& progress);
    /// 0 before the first report, 5 once done, else the row of the reported stage.
    int currentRow() const { return m_current; }
    static int rowOf(const std::optional<BookLoadProgress>& progress);
    QString rowLabel(int row) const;
    QProgressBar* bar() const { return m_bar; }

private:
    struct Row {
        QLabel* mark;
        QLabel* icon;
        QLabel* label;
        /// What the row shows now: 0 not yet set, 1 done, 2 current, 3 later.
        int shownState = 0;
    };
    void apply();

    std::optional<BookLoadProgress> m_progress;
    std::optional<int> m_sceneCount;
    int m_current = 0;
    QProgressBar* m_bar;
    QList<Row> m_rows;
    QList<QWidget*> m_spinners;
};
