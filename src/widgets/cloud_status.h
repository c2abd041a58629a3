#pragma once

#include <QColor>
#include <QWidget>

class CloudProvider;
class QToolButton;

/// The cloud button of the tool bars: a spinner while a sync runs, else a
/// cloud that tells whether the last run failed, local changes wait, or
/// everything is synchronised; pressing it starts a manual sync. Takes no
/// space while nobody is signed in. Follows the cloud state holder.
class CloudStatus : public QWidget {
    Q_OBJECT
public:
    /// What the button shows, in the order the cases are tried.
    enum class Shown { nothing, syncing, failed, pending, synced };

    explicit CloudStatus(CloudProvider& cloud, QWidget* parent = nullptr);

    Shown shown() const { return m_shown; }
    /// The tooltip of what is shown (empty while nothing is).
    QString tip() const;
    /// The colour of the cloud symbol.
    QColor iconColor() const { return m_iconColor; }
    QToolButton* button() const { return m_button; }

    QSize sizeHint() const override;

    /// "HH:MM" of a local time, each part two digits.
    static QString clockText(const QDateTime& at);

private:
    void refresh();

    CloudProvider& m_cloud;
    QToolButton* m_button;
    QWidget* m_spinnerBox;
    Shown m_shown = Shown::nothing;
    QColor m_iconColor;
};
