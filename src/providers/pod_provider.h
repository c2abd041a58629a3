#pragma once

#include <QObject>

/// The app-wide holder of the print-on-demand state the shelf reads: whether
/// a print service can be used and how many stored orders changed unseen.
/// Without a configured print service it stays disabled with no changes.
class PodProvider : public QObject {
    Q_OBJECT
public:
    explicit PodProvider(QObject* parent = nullptr);

    /// False while no print service is configured.
    bool isEnabled() const { return m_enabled; }
    /// Stored print orders whose state changed and was not seen yet.
    int unseenOrderChanges() const { return m_unseen; }

    /// Fed by the print service layer once it is configured.
    void setState(bool enabled, int unseenOrderChanges);

signals:
    void changed();

private:
    bool m_enabled = false;
    int m_unseen = 0;
};
