#pragma once

#include <QChar>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

/// "3:2" for the reduced pixel ratio, or "1,50:1" with `separator` when a
/// reduced side is above 64; empty when a side is below 1.
QString aspectRatioLabel(int width, int height, QChar separator);

namespace imagebadge {

/// "{n} B", "{k} KB" (rounded) or "{m} MB" with one decimal and `separator` ("2,4 MB").
QString formatSize(qint64 bytes, QChar separator);
/// The print resolution of `pixels` on a page of `widthMm` × `heightMm`: the
/// lower of both sides, a side of 0 mm or less counting 0; rounded.
int printDpi(QSize pixels, double widthMm, double heightMm);
/// "," for a German locale, else ".".
QChar decimalSeparator();

} // namespace imagebadge

/// Shared part of the badges: the file whose pixel size they learn from the
/// image cache, and the look, a rounded pill with a text and an optional
/// mark, zero-sized while it has nothing to say.
class ImageBadgeBase : public QWidget {
    Q_OBJECT
public:
    explicit ImageBadgeBase(QWidget* parent = nullptr);
    /// None or an empty path: no file, nothing shown. Another file (or a new
    /// image revision of the book) first empties the badge.
    void setFile(const std::optional<QString>& file, int revision = 0);
    /// What the badge says now (empty while nothing is known).
    QString text() const { return m_text; }
    std::optional<QSize> pixelSize() const { return m_pixels; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    /// Says what is known now.
    virtual void refresh() = 0;
    /// A new file was set (values forgotten); `ticket` tells its answers apart.
    virtual void fileChanged(quint64 ticket) { Q_UNUSED(ticket); }
    bool isCurrent(quint64 ticket) const { return ticket == m_ticket; }
    QString path() const { return m_path; }

    enum class Mark { none, check, warning };
    struct Look {
        QColor background;
        QColor foreground;
        double radius = 6;
        int padX = 6;
        int padY = 2;
        double pixelSize = 11;
        int weight = 700;
        Mark mark = Mark::none;
    };
    void setContent(const QString& text, const Look& look);
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;
    QString m_text;
    Look m_look;
    QString m_path;
    std::optional<QSize> m_pixels;
    int m_revision = 0;
    bool m_hasFile = false;
    quint64 m_ticket = 0;
};

/// The print resolution of one image at a page size: green from 300 dpi, in
/// the error colours below; "{dpi} dpi", or the number alone when compact.
class ScenePrintDpiBadge : public ImageBadgeBase {
    Q_OBJECT
public:
    explicit ScenePrintDpiBadge(QWidget* parent = nullptr);
    void setPageSize(double widthMm, double heightMm);
    void setCompact(bool compact);

    std::optional<int> dpi() const;
    bool isOk() const { return dpi().value_or(0) >= 300; }

protected:
    void refresh() override;

private:
    double m_widthMm = 0;
    double m_heightMm = 0;
    bool m_compact = false;
};

/// One line over a picture: pixel size, ratio, print resolution (with a page
/// size) and file size, white on dark. It takes no pointer input.
class ImageInfoBadge : public ImageBadgeBase {
    Q_OBJECT
public:
    explicit ImageInfoBadge(QWidget* parent = nullptr);
    /// None for either side: no print resolution.
    void setPageSize(std::optional<double> widthMm, std::optional<double> heightMm);

    std::optional<qint64> fileBytes() const { return m_bytes; }

signals:
    /// A value was learnt (tests, layouts that place the badge).
    void contentChanged();

protected:
    void refresh() override;
    void fileChanged(quint64 ticket) override;

private:
    std::optional<double> m_widthMm;
    std::optional<double> m_heightMm;
    std::optional<qint64> m_bytes;
};

/// The pixel size as small muted text ("1536 × 1024"); empty until known.
class ImageResolutionText : public ImageBadgeBase {
    Q_OBJECT
public:
    explicit ImageResolutionText(QWidget* parent = nullptr);

protected:
    void refresh() override;
};
