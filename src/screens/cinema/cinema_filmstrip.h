#pragma once

#include "services/cinema/cinema_page_flow.h"
#include "utils/timer_source.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AnimationClock;
class AppLocalizations;
class QScrollArea;
class QAbstractButton;

/// Thumbnail width in the presentation's filmstrip for a page aspect ratio
/// (width / height): 60 high, clamp(aspect × 60, 40, 110), never above the item's 88.
double filmstripThumbWidth(double pageAspect);
/// The short label of a view: "3", "3–4", "Titel", "Ende", "Autor", "Impressum".
QString filmstripLabel(const CinemaView& view, const AppLocalizations& texts);
/// The picture a view's thumbnail shows, if any.
std::optional<QString> filmstripImage(const CinemaView& view, const std::optional<QString>& cover,
                                      const std::optional<QString>& backCover,
                                      const std::optional<QString>& authorPhoto);
/// The scroll offset that centres item `index` (96 pixels each), clamped to [0, maxOffset].
double filmstripCenterTarget(int index, double viewportWidth, double maxOffset);

/// The strip of page thumbnails along the bottom of the presentation; a tap
/// on an item selects its view. The current item is centred (250 ms).
class CinemaFilmstrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemWidth = 96;
    static constexpr std::chrono::milliseconds kCenterTime{250};

    struct Input {
        std::vector<CinemaView> views;
        int currentIndex = 0;
        double pageAspect = 1;
        std::optional<QString> coverImage;
        std::optional<QString> backCoverImage;
        std::optional<QString> authorPhoto;
    };

    explicit CinemaFilmstrip(Input input, TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);
    ~CinemaFilmstrip() override;

    void setCurrentIndex(int index);
    int currentIndex() const { return m_input.currentIndex; }
    int itemCount() const;
    QAbstractButton* item(int index) const;
    QScrollArea* scrollArea() const { return m_scroll; }
    /// Scrolls to centre the current item (the animation).
    void center();
    /// Where the running centring ends; none when none runs.
    std::optional<double> centerTarget() const;

    QSize sizeHint() const override;

signals:
    /// A tap on the item of view `index`.
    void selected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Input m_input;
    QScrollArea* m_scroll = nullptr;
    std::vector<QAbstractButton*> m_items;
    std::unique_ptr<AnimationClock> m_scrollClock;
    double m_scrollFrom = 0;
    std::optional<double> m_scrollTo;
    bool m_centredOnce = false;
};
