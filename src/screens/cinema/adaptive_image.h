#pragma once

#include "utils/timer_source.h"

#include <QColor>
#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AnimationClock;
class QPainter;

namespace cinema_image {

/// Decode widths of the page pictures.
inline constexpr int kPageWidth = 1400;
inline constexpr int kFloatWidth = 1200;

/// The cinema's image placeholder: a diagonal gradient from 0xFFF3E4D6 to
/// 0xFFE9D6C4 with the picture symbol (`iconSize`, black at 26 %) in the middle.
void paintPlaceholder(QPainter& painter, const QRectF& area, double iconSize = 56);

/// The average colour of an image file: decoded scaled to 24 × 24 (Qt's
/// allocation limit kept, so a huge file cannot exhaust memory), R, G and B
/// averaged over the pixels with alpha ≥ 8 and rounded; the paper colour when
/// no pixel counts. None when the file cannot be read or decoded.
std::optional<QColor> averageColor(const QString& path);

/// The process-wide store of average colours. An entry is keyed by the path,
/// the file's size and its modification time, so a picture replaced under
/// the same name gets its own colour.
class AverageColorCache {
public:
    static AverageColorCache& instance();
    std::optional<QColor> lookup(const QString& path) const;
    void store(const QString& path, const QColor& color);
    void clear();
    int size() const { return int(m_colors.size()); }

private:
    static QString keyOf(const QString& path);
    QHash<QString, QColor> m_colors;
};

} // namespace cinema_image

/// One picture of a page: decoded through the image cache at a given width,
/// fitted inside or cropped to fill its box (optionally inset and with
/// rounded corners), moved by the Ken Burns driver on its own, the
/// placeholder while it loads or when it cannot be decoded. Sizes are design
/// units; `unitScale` turns them into pixels.
class PageImageView : public QWidget {
    Q_OBJECT
public:
    enum class Fit { contain, cover };

    PageImageView(std::optional<QString> file, int decodeWidth, Fit fit, QWidget* parent = nullptr);

    void setFile(std::optional<QString> file, int revision = 0);
    const std::optional<QString>& file() const { return m_file; }
    void setUnitScale(double scale);
    /// Space to the box edges and corner radius, design units.
    void setInset(double inset) { m_inset = inset; update(); }
    void setCornerRadius(double radius) { m_radius = radius; update(); }
    /// Where a fitted picture sits in its box.
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }
    /// The Ken Burns driver (none: still) and the page's direction index.
    void setKen(AnimationClock* driver, int motionIndex);
    bool hasImage() const { return !m_image.isNull(); }
    /// True once decoding failed (the placeholder stays).
    bool failed() const { return m_failed; }
    /// Rectangle the picture is drawn in, before the Ken Burns motion (pixels).
    QRectF imageRect() const;

signals:
    /// The decode ended (successfully or not).
    void loaded(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void request();

    std::optional<QString> m_file;
    int m_revision = 0;
    int m_decodeWidth;
    Fit m_fit;
    double m_unit = 1;
    double m_inset = 0;
    double m_radius = 0;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QPointer<AnimationClock> m_ken;
    int m_motionIndex = 0;
    QImage m_image;
    bool m_failed = false;
    quint64 m_serial = 0;
};

/// The full-page picture: fitted 14 units from the edges, on a background
/// that starts as paper and turns to the picture's average colour in 250 ms.
class AdaptiveImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 250;

    AdaptiveImage(std::optional<QString> file, TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);
    ~AdaptiveImage() override;

    void setFile(std::optional<QString> file);
    void setUnitScale(double scale);
    void setKen(AnimationClock* driver, int motionIndex);
    /// The background now (paper until the colour is known, then fading to it).
    QColor background() const;
    /// The average colour once known.
    std::optional<QColor> targetColor() const { return m_target; }
    PageImageView* image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void resolve();
    void apply(const QColor& color);

    std::optional<QString> m_file;
    TimerSource& m_timers;
    PageImageView* m_image;
    std::unique_ptr<AnimationClock> m_fade;
    QColor m_from;
    std::optional<QColor> m_target;
    QFutureWatcher<std::optional<QColor>>* m_watcher = nullptr;
};
