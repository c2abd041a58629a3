#pragma once

#include <QWidget>

class CloudProvider;
class FeedbackBadgeProvider;
class PodProvider;

/// The badge of the "Mehr" menus: new feedback entries (for testers) and
/// unseen print order changes (while a print service is set up).
int overflowMenuBadge(const FeedbackBadgeProvider* feedback, const CloudProvider* cloud, const PodProvider* pod);

/// The menu glyph with a badge of new feedback entries and unseen print
/// order changes (no badge at 0).
class OverflowMenuIcon : public QWidget {
    Q_OBJECT
public:
    explicit OverflowMenuIcon(QWidget* parent = nullptr);
    void setBadge(int count);
    int badge() const { return m_count; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count = 0;
};
