#pragma once

#include "data/project_repository.h"
#include "models/imprint_info.h"
#include "screens/publisher_programme/programme_rules.h"
#include "widgets/publisher_cover_thumb.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

/// The publisher programme page as it is laid out on a book page: the
/// heading and one entry per listed book, drawn at the page's true size in
/// points and scaled to the space, optionally over a background picture.
class PublisherPagePreview : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString heading;
        bool showCovers = false;
    };
    static constexpr int kAuthorRgb = 0x6B5747;
    static constexpr int kTextRgb = 0x3D2B1F;

    explicit PublisherPagePreview(QWidget* parent = nullptr);

    void setBooks(const std::vector<Project>& books);
    void setPage(double aspect, double pageWidthPoints);
    void setBackground(const std::optional<QString>& path);
    void setLook(const Look& look);
    void setCoverResolver(PublisherCoverThumb::Resolver resolve);

    /// The built-in heading when the imprint's is blank.
    QString heading() const;
    const QList<PublisherEntry>& entries() const { return m_entries; }
    programme::PreviewLayout layoutFor(QSizeF available) const;
    /// Paints the page (or the hint when nothing is listed) into `size`.
    void paintPage(QPainter& painter, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadCovers();

    QList<PublisherEntry> m_entries;
    double m_aspect = 1;
    double m_pageWidth = 595;
    std::optional<QString> m_backgroundPath;
    QImage m_background;
    Look m_look;
    PublisherCoverThumb::Resolver m_resolve;
    QHash<QString, QImage> m_covers;
};
