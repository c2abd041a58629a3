#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

/// The small front cover of a book in the publisher programme: always a
/// box 1.5 × height wide and height high; the cover fitted inside, left and
/// vertically centred, with rounded corners; empty while it loads, without a
/// cover or when the file is missing.
class PublisherCoverThumb : public QWidget {
    Q_OBJECT
public:
    /// Looks up the stored file of a book's image; none when there is none.
    using Resolver = std::function<QFuture<std::optional<QString>>(const QString& projectId,
                                                                   const std::optional<QString>& fileName)>;

    PublisherCoverThumb(Resolver resolve, const QString& projectId, const std::optional<QString>& coverImageName,
                        double height, double radius, QWidget* parent = nullptr);

    /// Resolves and decodes a book's cover at most `decodeBox` large; a null
    /// image without a name, for a missing file or a failed look-up.
    static QFuture<QImage> loadCover(const Resolver& resolve, const QString& projectId,
                                     const std::optional<QString>& coverImageName, QSize decodeBox);
    /// 1.5 × height by height.
    static QSizeF boxSize(double height);
    /// Where an image of `image` size stands in `box`: fitted, left, centred vertically.
    static QRectF fittedRect(QSizeF image, const QRectF& box);
    /// Paints a loaded cover into `box` (nothing for a null image).
    static void paintCover(QPainter& painter, const QRectF& box, const QImage& image, double radius);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    const QImage& image() const { return m_image; }
    /// Whether the look-up has finished (found or not).
    bool isSettled() const { return m_settled; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_height;
    double m_radius;
    QImage m_image;
    bool m_settled = false;
};
