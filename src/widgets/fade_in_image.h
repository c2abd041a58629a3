#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

class Timer;
class TimerSource;

/// How a picture fills its box.
enum class ImageFit {
    /// Whole picture inside the box, centred.
    contain,
    /// The box filled, the picture centred and cut at the longer side.
    cover,
};

/// One image file drawn from the shared ImageCache at a decode width. A
/// picture the cache already holds is shown at once; otherwise the view stays
/// clear until the decode arrives and then fades in over 300 ms (ease-out).
/// It is keyed on path + revision: the same pair keeps what is shown, a new
/// revision reads the file again. A file that cannot be read shows a neutral
/// box with a broken-picture mark.
class FadeInImageFile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 300;

    explicit FadeInImageFile(QWidget* parent = nullptr, TimerSource* timers = nullptr);
    ~FadeInImageFile() override;

    /// Shows `path` (empty: nothing); `revision` is the book's image revision.
    void setImage(const QString& path, int revision);
    void setFit(ImageFit fit);
    /// Pixels across the decode; 0 decodes at full size. Default 360.
    void setDecodeWidth(int width);
    /// Decodes at the width the view takes on screen (in device pixels, in
    /// steps so a resize does not decode for every pixel), the decode width
    /// above being the most. A view that grows decodes anew and keeps showing
    /// the smaller picture until then.
    void setDecodeToShownSize(bool on);
    /// The width the current picture is (to be) decoded at.
    int requestedWidth() const { return m_requestedWidth; }

    QString path() const { return m_path; }
    int revision() const { return m_revision; }
    ImageFit fit() const { return m_fit; }
    int decodeWidth() const { return m_decodeWidth; }
    /// The decoded picture (null until it arrived or when the file is unreadable).
    QImage image() const { return m_image; }
    /// The file's own pixel size once known.
    QSize originalSize() const { return m_originalSize; }
    bool failed() const { return m_failed; }
    /// 0 … 1 while fading, 1 when shown.
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override;

signals:
    /// The picture arrived (or failed: a null image).
    void imageReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// `keepShown`: the same picture at another size, shown until it arrives.
    void load(bool keepShown = false);
    void startFade();
    int widthToDecode() const;
    /// Gives a large decode back to the cache once this view stops showing it.
    void releaseLargeDecode();

    TimerSource* m_timers;
    QString m_path;
    int m_revision = 0;
    bool m_hasKey = false;
    ImageFit m_fit = ImageFit::cover;
    int m_decodeWidth = 360;
    bool m_toShownSize = false;
    int m_requestedWidth = 0;
    QImage m_image;
    QSize m_originalSize;
    bool m_failed = false;
    double m_opacity = 0;
    /// Tells late answers of an earlier key apart.
    quint64 m_ticket = 0;
    qint64 m_fadeStart = 0;
    std::unique_ptr<Timer> m_fadeTimer;
};

/// The rectangle `source` takes in `box` under `fit` (cover: larger than the box).
QRectF fittedImageRect(QSizeF source, const QRectF& box, ImageFit fit);

class QPainter;
/// What image views draw for a file that cannot be shown: a neutral box with
/// a broken-picture mark in the colours of `w`.
void paintBrokenImage(QPainter& painter, const QRectF& box, const QWidget* w);
