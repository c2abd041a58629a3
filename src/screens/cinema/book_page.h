#pragma once

#include "models/cinema_settings.h"
#include "screens/cinema/book_page_text.h"
#include "services/cinema/cinema_page_flow.h"
#include "utils/timer_source.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AnimationClock;
class AdaptiveImage;
class EndStory;
class GoldenInitial;
class IntroPoseEffect;
class PageImageView;
class QTextDocument;
class Typewriter;

/// The text of a page fitted to its box: the shown spans drawn at the
/// largest scale (1.0 down to 0.4 in steps of 0.05) at which the measured
/// spans fit, across the full width, from the top. A golden initial among
/// the shown spans gets its view at the letter's place.
class AutoFitText : public QWidget {
    Q_OBJECT
public:
    AutoFitText(PageSpans shown, PageSpans measured, SceneTextAlign align,
                TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);

    void setSpans(PageSpans shown);
    const PageSpans& shown() const { return m_shown; }
    /// Pixels per design unit.
    void setUnitScale(double scale);
    /// The scale the measured spans got for the current size.
    double fitScale() const;
    /// Height at scale 1 for a width (design units).
    double naturalHeight(double width) const;
    GoldenInitial* goldenInitial() const { return m_golden; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeGolden();

    PageSpans m_shown;
    PageSpans m_measured;
    SceneTextAlign m_align;
    double m_unit = 1;
    mutable std::optional<double> m_scale;
    mutable QSize m_scaleFor;
    GoldenInitial* m_golden = nullptr;
    TimerSource* m_timers;
};

/// What one book page shows; the screen sets it per page of a spread.
struct BookPageInput {
    CinemaLeafPtr leaf;
    CinemaSettings settings;
    QString fontFamily;
    /// Line height factor of the body text (the book's).
    double lineHeight = 1.5;
    /// The book allows a drop cap.
    bool allowDropCap = true;
    /// Soft hyphens (German books).
    bool hyphenate = false;
    int pageNumber = 0;
    /// Selects the Ken Burns direction.
    int motionIndex = 0;
    /// Read-aloud state: `reading` while read-aloud is on and this view is current.
    page_text::ReadingState reading;
    /// The page holds the book's last text leaf.
    bool isLastTextPage = false;
    /// The Ken Burns driver (0 … 1 forth and back), none when the motion is off.
    QPointer<AnimationClock> ken;
    /// This page's view is current and no countdown runs.
    bool active = false;
    bool paused = false;
    /// Receives the typewriter's status.
    std::function<void(bool)> onTypewriterStatus;
    /// The text waits for the left page's typewriter.
    bool waitForLeft = false;
};

/// Rules of a book page that the view follows (pure).
namespace book_page {
/// No text, an image, and a layout that is neither imageOnly nor textOnly: the image alone.
bool imageAlone(const CinemaLeaf& leaf);
/// The image is full-page: imageOnly, or no text outside textOnly.
bool imageFullPage(const CinemaLeaf& leaf);
/// Whether the text (and its effect) shows: see the typewriter hand-off.
bool textShowing(const BookPageInput& input);
/// The drop cap is allowed by the text and the options (before the "…" test).
bool dropCapWanted(const QString& plain, bool allowDropCap, bool decoratedOrDropCap);
} // namespace book_page

/// One book page of the presentation: the paper card with the picture
/// (Ken Burns, intro effect), the text placed by the scene's layout and
/// fitted to its box, the flourishes and the page number. Laid out for a
/// page 720 units high and scaled to the widget's height.
class BookPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntroMs = 600;

    BookPage(BookPageInput input, TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);
    ~BookPage() override;

    /// Applies new inputs; the typewriter keeps its state across changes of
    /// active, paused, held and the reveal count.
    void setInput(BookPageInput input);
    const BookPageInput& input() const { return m_input; }
    double unitScale() const;

    // For tests and the screen: the parts as built.
    QWidget* imageBlock() const { return m_imageBlock; }
    QWidget* textBlock() const { return m_textBlock; }
    AutoFitText* autoFitText() const { return m_fit; }
    Typewriter* typewriter() const { return m_typewriter; }
    EndStory* endStory() const { return m_endStory; }
    IntroPoseEffect* textPose() const { return m_textPose; }
    IntroPoseEffect* imagePose() const { return m_imagePose; }
    bool showsFooter() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TextOptions {
        Qt::Alignment blockAlign = Qt::AlignTop;
        bool decorated = false;
        bool dropCap = false;
        bool flourished = false;
        bool large = false;
    };
    struct Parts;

    void rebuild();
    void place();
    QWidget* buildImage(Qt::Alignment align, bool withIntro = true);
    QWidget* buildText(const TextOptions& options);
    QWidget* buildParagraph(std::function<void(bool)> onStatus, QWidget* parent);
    QWidget* wrapIntro(IntroEffect effect, QWidget* child, bool started, IntroPoseEffect** pose,
                       std::unique_ptr<AnimationClock>& clock);
    PageSpans shownSpans() const;
    void refreshTextState();
    void startTextIntro();

    BookPageInput m_input;
    TimerSource& m_timers;
    std::unique_ptr<Parts> m_parts;
    QWidget* m_imageBlock = nullptr;
    QWidget* m_textBlock = nullptr;
    AutoFitText* m_fit = nullptr;
    Typewriter* m_typewriter = nullptr;
    EndStory* m_endStory = nullptr;
    IntroPoseEffect* m_textPose = nullptr;
    IntroPoseEffect* m_imagePose = nullptr;
    std::unique_ptr<AnimationClock> m_imageIntro;
    std::unique_ptr<AnimationClock> m_textIntro;
    bool m_footer = false;
    bool m_shown = false;
    bool m_textWasShowing = false;
};

/// A page without a scene: an empty paper card, or with a page number and
/// settings the flourishes and the number in their places.
class BlankPage : public QWidget {
    Q_OBJECT
public:
    BlankPage(std::optional<int> pageNumber, QString fontFamily, std::optional<CinemaSettings> settings,
              QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<int> m_pageNumber;
    QString m_fontFamily;
    std::optional<CinemaSettings> m_settings;
    QWidget* m_top = nullptr;
    QWidget* m_bottom = nullptr;
};

namespace cinema_page {
/// The paper card: paper colour, a 1-unit border, corners of radius 10 (`unit` pixels per design unit).
void paintCard(QPainter& painter, const QRectF& rect, double unit);
/// The page number's text style (16, semi-bold, ink at 60 %).
PageTextStyle pageNumberStyle(const QString& family);
/// Height of the footer in design units (6 above, the number, 10 below).
double footerHeight();
/// Gives the children of `page` their updates back while `page` has its
/// own. Qt holds a widget's updates while it hands it a resize that waited
/// while the widget was hidden (a hidden page drawn by QWidget::render(),
/// as the opening effect and the page turns do, or grabbed with its
/// window); the parts a page builds for its new size in that resize would
/// keep their updates off for good and never be drawn. Called when the page
/// paints, before its children are drawn.
void releaseHeldUpdates(QWidget& page);
} // namespace cinema_page
