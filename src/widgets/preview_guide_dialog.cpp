/*
 * Lets the user choose an enum value from a screen of picture cards and reports the choice, or
 * none, through a callback. Inside, a value travels as an int index: openGuideOf converts the enum
 * on the way in and back on the way out, and guideOverWireNames adds the same step for names.
 * openPreviewGuide finds the host, builds a PreviewGuideScreen and opens it as a modal screen. A
 * click on a GuideCard runs choose, the back button and the close keys run goBack, and m_done lets
 * just the first of them give the answer.
 */
#include "widgets/preview_guide_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "widgets/modal_screen.h"
#include "widgets/prompt_block_preview.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int guideCardWidth = 260;
constexpr int guideCardGap = 12;
// Multiplies before dividing, 260 * 3 / 4 = 195; with 3 / 4 taken first, integer division would
// give 0.
constexpr int guidePictureHeight = guideCardWidth * 3 / 4;

/// The tint of the chosen card: the primary colour lightened towards the surface.
QColor guideChosenTint(const QWidget* w)
{
    const QColor p = uicolor::primary(w);
    const QColor s = uicolor::surface(w);
    // Integer mix of 30 parts primary and 70 parts surface: channels of 100 and 200 give (3000 +
    // 14000) / 100 = 170.
    const auto mix = [](int a, int b) { return (a * 30 + b * 70) / 100; };
    QColor tint(mix(p.red(), s.red()), mix(p.green(), s.green()), mix(p.blue(), s.blue()));
    return uicolor::withAlpha(tint, 0.55);
}

/// The example picture in a 4:3 box, cropped to fill, or the placeholder.
class GuidePicture final : public QWidget {
public:
    GuidePicture(const QString& path, const QString& placeholder, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("guidePicture"));
        // The size has to be fixed before the image is loaded, because the scaling below uses
        // size().
        setFixedSize(guideCardWidth, guidePictureHeight);
        // An absolute path is used as it stands and a relative one goes through blockAssetFile. An
        // empty path stays empty and skips the loading.
        const QString file = path.isEmpty() || QFileInfo(path).isAbsolute() ? path : blockAssetFile(path);
        if (!file.isEmpty()) {
            QImageReader reader(file);
            const QImage image = reader.read();
            // Expanding makes the image cover the whole box and overhang on one axis. An 800 x 400
            // picture becomes 390 x 195 for the 260 x 195 box; paintEvent centres it and cuts off
            // the rest.
            if (!image.isNull())
                m_pixmap = QPixmap::fromImage(image.scaled(size(), Qt::KeepAspectRatioByExpanding,
                                                           Qt::SmoothTransformation));
        }
        // One test covers an empty path, a path that can't be resolved and a file that can't be
        // decoded, since each leaves m_pixmap null.
        if (m_pixmap.isNull()) {
            // A missing or unreadable picture: a camera and a short note, the card still works.
            auto* layout = new QVBoxLayout(this);
            layout->addStretch(1);
            auto* camera = new QLabel(QStringLiteral("📷"), this);
            QFont big = camera->font();
            big = uifont::scaled(big, 2.2);
            camera->setFont(big);
            camera->setAlignment(Qt::AlignCenter);
            auto* note = new QLabel(placeholder, this);
            note->setObjectName(QStringLiteral("guidePicturePending"));
            note->setAlignment(Qt::AlignCenter);
            QPalette pal = note->palette();
            pal.setColor(QPalette::WindowText, uicolor::muted(this));
            note->setPalette(pal);
            camera->setPalette(pal);
            layout->addWidget(camera);
            layout->addWidget(note);
            layout->addStretch(1);
        }
    }

    bool hasPicture() const { return !m_pixmap.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The path reaches 12 below the widget, so its lower curves fall outside: with a height of
        // 195 they start where the widget ends, and the bottom corners stay square.
        QPainterPath clip;
        // Only the top corners follow the card's rounding.
        clip.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 12), 12, 12);
        p.setClipPath(clip);
        if (hasPicture()) {
            // Half the difference in size, which is negative on the overhanging axis: (260 - 390)
            // / 2 = -65 shifts the picture left and trims both sides equally.
            const QPoint origin((width() - m_pixmap.width()) / 2, (height() - m_pixmap.height()) / 2);
            p.drawPixmap(origin, m_pixmap);
            return;
        }
        // Just the backdrop of the placeholder; the camera and the note are child widgets and
        // paint themselves over it.
        p.fillRect(rect(), uicolor::withAlpha(uicolor::outlineVariant(this), 0.35));
    }

private:
    QPixmap m_pixmap;
};

/// One card: picture, label (with a check when it is the current value),
/// text and the optional usage hint. A click chooses it.
class GuideCard final : public QWidget {
public:
    GuideCard(const GuideItem& item, bool current, const AppLocalizations& l, std::function<void()> tap,
              QWidget* parent)
        : QWidget(parent)
        , m_current(current)
        , m_tap(std::move(tap))
    {
        setObjectName(QStringLiteral("guideCard"));
        setFixedWidth(guideCardWidth);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        // No margin at the top and sides, so the picture meets the card's edges; the texts get
        // their own side margins below.
        layout->setContentsMargins(0, 0, 0, 10);
        layout->setSpacing(4);
        layout->addWidget(new GuidePicture(item.picture, l.guidePicturePending(), this));

        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(12, 6, 12, 0);
        texts->setSpacing(4);
        auto* title = new QLabel((current ? QStringLiteral("✔ ") : QString()) + item.label, this);
        title->setObjectName(QStringLiteral("guideCardLabel"));
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        if (current) {
            QPalette pal = title->palette();
            pal.setColor(QPalette::WindowText, uicolor::primary(this));
            title->setPalette(pal);
        }
        texts->addWidget(title);
        auto* text = new QLabel(item.text, this);
        text->setObjectName(QStringLiteral("guideCardText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        QFont small = text->font();
        small = uifont::scaled(small, 0.88);
        text->setFont(small);
        texts->addWidget(text);
        // A hint of nothing but spaces counts as no hint, which avoids a bulb with no text beside
        // it.
        if (!item.hint.trimmed().isEmpty()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(new QLabel(QStringLiteral("💡"), this), 0, Qt::AlignTop);
            auto* hint = new QLabel(this);
            hint->setObjectName(QStringLiteral("guideCardHint"));
            hint->setTextFormat(Qt::RichText);
            hint->setWordWrap(true);
            hint->setFont(small);
            // This label is rich text for the sake of its bold lead-in, so both parts are escaped
            // and a hint such as "a < b" appears literally. Passing both to one arg() call fills
            // the markers in a single pass, so a "%2" within the first text isn't replaced.
            hint->setText(QStringLiteral("<span style=\"font-weight:600\">%1: </span>%2")
                              .arg(l.guideWhenToUse().toHtmlEscaped(), item.hint.toHtmlEscaped()));
            row->addWidget(hint, 1);
            texts->addLayout(row);
        }
        layout->addLayout(texts);
        layout->addStretch(1);
    }

    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double pen = m_current ? 2 : 1;
        // A stroke is centred on its path, so the rectangle moves in by half the pen, 1 for the
        // chosen card and 0.5 for the others. Otherwise the outer half of the border would be cut
        // off.
        const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        p.setPen(QPen(m_current ? uicolor::primary(this) : uicolor::outlineVariant(this), pen));
        p.setBrush(m_current ? guideChosenTint(this) : uicolor::surface(this));
        p.drawRoundedRect(r, 12, 12);
    }

    // Remembers that the press began on this card; the choice itself waits for the release.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressed = true;
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Counts as a tap if the left button went down on this card and comes up inside it, so
        // dragging off the card before letting go cancels the choice.
        const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        // Reset before the callback runs, because m_tap can end the whole screen. Nothing after
        // the call touches the card.
        m_pressed = false;
        if (tapped && m_tap)
            m_tap();
    }

private:
    bool m_current;
    bool m_pressed = false;
    std::function<void()> m_tap;
};

/// The cards in rows that wrap with the width, 12 apart both ways.
class GuideCardGrid final : public QWidget {
public:
    explicit GuideCardGrid(QWidget* parent)
        : QWidget(parent)
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(guideCardGap);
        m_grid->setVerticalSpacing(guideCardGap);
        m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // Placement relies on m_columns still being 0, a value that relayout never computes. So set
    // the cards once, before the grid gets its first resize.
    void setCards(QList<QWidget*> cards)
    {
        m_cards = std::move(cards);
        relayout(std::max(1, width()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout(event->size().width());
    }

private:
    void relayout(int width)
    {
        // n cards need n * 260 + (n - 1) * 12, so adding one gap to the width makes a plain
        // division work: 804 gives 816 / 272 = 3, while 803 gives 2. The lower bound of 1 covers
        // narrow widths and keeps the division by `columns` below valid.
        const int columns = std::max(1, (width + guideCardGap) / (guideCardWidth + guideCardGap));
        // Most of a drag keeps the same count, so nothing is moved then. This also ends the
        // recursion if activating the layout causes another resize.
        if (columns == m_columns)
            return;
        m_columns = columns;
        // Takes out the layout items alone; the cards themselves remain children of the grid.
        for (QWidget* card : m_cards)
            m_grid->removeWidget(card);
        // Fills row by row: with 3 columns, card 4 goes to row 1, column 1, counted from 0.
        for (int i = 0; i < m_cards.size(); ++i)
            m_grid->addWidget(m_cards[i], i / columns, i % columns, Qt::AlignTop);
        // The layout already placed the cards for this size; place them again in the new rows.
        m_grid->invalidate();
        m_grid->activate();
    }

    QGridLayout* m_grid;
    QList<QWidget*> m_cards;
    // 0 means that no cards have been placed yet.
    int m_columns = 0;
};

} // namespace

// A dialog layer already blocks the window beneath it, and would block a
// sibling layer too: a guide goes over that layer.
QWidget* guideHostOf(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    // Climbs to the ancestor of `context` that is a direct child of the window. If `context` is
    // the window itself, the climb runs past it and ends at null, which the next check answers
    // with the window.
    QWidget* top = context;
    while (top && top->parentWidget() != window)
        top = top->parentWidget();
    if (!top || top == window || top->isWindow())
        return window;
    auto* main = qobject_cast<QMainWindow*>(window);
    // A central widget or a member of the window's layout is ordinary content, even when it fills
    // the window. A child outside both that covers the window exactly is taken for a layer.
    const bool content = (main && main->centralWidget() == top) || (window->layout() && window->layout()->indexOf(top) >= 0);
    if (!content && top->geometry() == window->rect())
        return top;
    return window;
}

// Builds the bar but doesn't connect the button: the caller gets it through `backButton`, which
// must not be null, and decides what a click does.
QWidget* guideTopBar(QWidget* screen, const QString& title, QToolButton** backButton)
{
    const AppLocalizations& l = uiTexts(screen);
    auto* bar = new QWidget(screen);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    auto* arrow = new QToolButton(bar);
    arrow->setObjectName(QStringLiteral("guideBack"));
    arrow->setIcon(screen->style()->standardIcon(QStyle::SP_ArrowBack));
    arrow->setToolTip(l.guideBack());
    arrow->setAutoRaise(true);
    arrow->setMinimumSize(36, 36);
    markModalCloseButton(arrow);
    auto* heading = new QLabel(title, bar);
    heading->setObjectName(QStringLiteral("guideTitle"));
    QFont hf = heading->font();
    hf = uifont::scaled(hf, 1.3);
    hf.setBold(true);
    heading->setFont(hf);
    barLayout->addWidget(arrow);
    barLayout->addWidget(heading, 1);
    *backButton = arrow;
    return bar;
}

bool isGuideCloseKey(const QWidget* screen, QObject* watched, QEvent* event)
{
    // Meant for a filter on the application, which sees the events of all objects. This first test
    // drops what isn't a key press and is what makes the cast to QKeyEvent below valid.
    if (event->type() != QEvent::KeyPress || !screen->isVisible())
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Receivers that aren't widgets, such as a QWindow, and widgets in other windows are left
    // alone, so a key typed elsewhere doesn't close the guide.
    if (!w || w->window() != screen->window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrlBackspace = key->key() == Qt::Key_Backspace && key->modifiers().testFlag(Qt::ControlModifier);
    // Escape would otherwise reach the dialog beneath and close it under the open guide.
    return ctrlBackspace || key->key() == Qt::Key_Escape;
}

namespace {

// Builds one item per enum value, in the order of enumValues. `texts` supplies label, text and
// hint; the index and picture it returns are overwritten here, which is why the callers below put
// 0 and an empty picture there. E can't be deduced from the arguments and has to be named.
template <class E, class Texts>
QList<GuideItem> guideItemsOf(const AppLocalizations& l, Texts texts)
{
    QList<GuideItem> out;
    for (E value : enumValues<E>()) {
        GuideItem item = texts(value);
        item.index = enumIndex(value);
        item.picture = previewAsset(value);
        out.append(item);
    }
    Q_UNUSED(l);
    return out;
}

// The way back from a picked index to the enum; no pick stays no pick.
template <class E>
std::optional<E> guideValueAt(std::optional<int> index)
{
    if (!index)
        return std::nullopt;
    return enumTryFromIndex<E>(*index);
}

template <class E>
std::optional<int> guideIndexOf(std::optional<E> value)
{
    return value ? std::optional<int>(enumIndex(*value)) : std::nullopt;
}

/// A guide over enum values: the items' indices are the values' positions.
template <class E>
void openGuideOf(QWidget* context, std::optional<E> current, LayoutPrefs* prefs, const QString& intro,
                 QList<GuideItem> items, const char* key, const QString& title, GuideAnswer<E> done)
{
    // The typed callback is moved into a wrapper that takes an index, so openPreviewGuide needs no
    // knowledge of the enum. An empty `done` is allowed and is simply not called.
    openPreviewGuide(context, prefs, intro, std::move(items), guideIndexOf(current), QString::fromLatin1(key), title,
                     [done = std::move(done)](std::optional<int> picked) {
                         if (done)
                             done(guideValueAt<E>(picked));
                     });
}

// Wraps a typed guide for callers that hold names. If enumTryFromName finds no value for the
// current name, the guide opens with no card marked, just as it does without a name.
template <class E, class Open>
void guideOverWireNames(const std::optional<QString>& current, Open open, GuideAnswer<QString> done)
{
    const std::optional<E> from = current ? enumTryFromName<E>(*current) : std::nullopt;
    open(from, [done = std::move(done)](std::optional<E> picked) {
        if (done)
            done(picked ? std::optional<QString>(enumName(*picked)) : std::nullopt);
    });
}

} // namespace

// The fourth field is the hint; left empty here, it gives cards without the bulb row. The lambda
// may capture `l` by reference because it runs only during this call.
QList<GuideItem> weatherGuideItems(const AppLocalizations& l)
{
    return guideItemsOf<Weather>(l, [&](Weather v) {
        return GuideItem{0, WeatherL10n::displayLabel(v, l), promptPhrase(v), {}, {}};
    });
}

QList<GuideItem> dayTimeGuideItems(const AppLocalizations& l)
{
    return guideItemsOf<DayTime>(l, [&](DayTime v) {
        return GuideItem{0, DayTimeL10n::displayLabel(v, l), promptPhrase(v), {}, {}};
    });
}

QList<GuideItem> expressionGuideItems(const AppLocalizations& l)
{
    return guideItemsOf<FaceExpression>(l, [&](FaceExpression v) {
        return GuideItem{0, FaceExpressionL10n::displayLabel(v, l), promptPhrase(v), {}, {}};
    });
}

QList<GuideItem> moodGuideItems(const AppLocalizations& l)
{
    // A mood's card explains it rather than quoting the prompt phrase.
    return guideItemsOf<Mood>(l, [&](Mood v) { return GuideItem{0, MoodL10n::displayLabel(v, l), hint(v), {}, {}}; });
}

QList<GuideItem> shotSizeGuideItems(const AppLocalizations& l)
{
    return guideItemsOf<ShotSize>(l, [&](ShotSize v) {
        return GuideItem{0, ShotSizeL10n::displayLabel(v, l), promptPhrase(v), {}, {}};
    });
}

QList<GuideItem> perspectiveGuideItems(const AppLocalizations& l)
{
    return guideItemsOf<Perspective>(l, [&](Perspective v) {
        // Fills the hint as well, so these cards can show the bulb row below the prompt phrase.
        return GuideItem{0, PerspectiveL10n::displayLabel(v, l), promptPhrase(v), hint(v), {}};
    });
}

// ---- PreviewGuideScreen -------------------------------------------------

PreviewGuideScreen::PreviewGuideScreen(const QString& title, const QString& intro, QList<GuideItem> items,
                                       std::optional<int> current, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previewGuideScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // A parent, when given, is the source for the texts; openPreviewGuide passes none, so there
    // the lookup starts from the screen itself.
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QToolButton* back = nullptr;
    root->addWidget(guideTopBar(this, title, &back));
    connect(back, &QToolButton::clicked, this, [this] { goBack(); });
    m_back = back;

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 8, 16, 16);
    bodyLayout->setSpacing(12);
    auto* introRow = new QHBoxLayout;
    introRow->setSpacing(8);
    introRow->addWidget(new QLabel(QStringLiteral("ℹ"), body), 0, Qt::AlignTop);
    auto* introText = new QLabel(intro, body);
    introText->setObjectName(QStringLiteral("guideIntro"));
    introText->setWordWrap(true);
    introRow->addWidget(introText, 1);
    bodyLayout->addLayout(introRow);
    auto* grid = new GuideCardGrid(body);
    for (const GuideItem& item : items) {
        const int index = item.index;
        // The lambda copies the index rather than referring to the item, because `items` is gone
        // once the constructor returns. An empty `current` compares unequal to every index, so no
        // card is marked then.
        m_cards.append(new GuideCard(item, current == index, l, [this, index] { choose(index); }, grid));
    }
    // Called after the loop so that the grid gets the full list in a single placement.
    grid->setCards(m_cards);
    bodyLayout->addWidget(grid);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    // Installed after any layer beneath, so this filter sees the keys first.
    qApp->installEventFilter(this);
}

// Qt drops an event filter when its object is destroyed, so the one on the application needs no
// removal here.
PreviewGuideScreen::~PreviewGuideScreen() = default;

void PreviewGuideScreen::choose(int index)
{
    // A second click or a close key arriving while the screen is still closing is ignored, so the
    // answer is given once.
    if (m_done)
        return;
    // Set before finish() and the signal, so that anything they trigger already finds the screen
    // done.
    m_done = true;
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish(index);
    // Sent with or without a ModalScreen around, so a screen used on its own can report its result
    // too.
    emit closed(index);
}

void PreviewGuideScreen::goBack()
{
    if (m_done)
        return;
    m_done = true;
    // Finishing without a value is what openPreviewGuide's callback turns into an empty answer.
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish();
    emit closed(std::nullopt);
}

bool PreviewGuideScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Once the screen is done, keys pass through again even if it is still visible.
    if (m_done || !isGuideCloseKey(this, watched, event))
        return false;
    goBack();
    // Swallows the key, so it doesn't go on to the widget it was meant for.
    return true;
}

void openPreviewGuide(QWidget* context, LayoutPrefs* prefs, const QString& intro, QList<GuideItem> items,
                      std::optional<int> current, const QString& key, const QString& title, GuideAnswer<int> done)
{
    QWidget* host = guideHostOf(context);
    // Without a window to open over, the callback gets an empty answer before this function
    // returns, so callers must be ready for it to run inside the call.
    if (!host) {
        if (done)
            done(std::nullopt);
        return;
    }
    auto* screen = new PreviewGuideScreen(title, intro, std::move(items), current);
    // The answer goes to `context` only while it lives.
    openModalScreen(
        host, screen, key, prefs, context,
        [done = std::move(done)](const std::optional<QVariant>& result) {
            // Tests whether there is a value, not what it is: index 0 is a genuine choice, and a
            // QVariant holding 0 is valid. A missing or invalid result means that nothing was
            // chosen.
            if (done)
                done(result && result->isValid() ? std::optional<int>(result->toInt()) : std::nullopt);
        },
        900, 720);
}

void openWeatherGuide(QWidget* context, std::optional<Weather> current, LayoutPrefs* prefs, GuideAnswer<Weather> done)
{
    const AppLocalizations& l = uiTexts(context);
    // The key and the title belong to this one guide; the items come in enum order, with indices
    // that fit the conversion in openGuideOf.
    openGuideOf(context, current, prefs, l.guideIntro(), weatherGuideItems(l), "guide.weather", l.guideWeatherTitle(),
                std::move(done));
}

void openDayTimeGuide(QWidget* context, std::optional<DayTime> current, LayoutPrefs* prefs, GuideAnswer<DayTime> done)
{
    const AppLocalizations& l = uiTexts(context);
    openGuideOf(context, current, prefs, l.guideIntro(), dayTimeGuideItems(l), "guide.dayTime", l.guideDayTimeTitle(),
                std::move(done));
}

void openExpressionGuide(QWidget* context, std::optional<FaceExpression> current, LayoutPrefs* prefs,
                         GuideAnswer<FaceExpression> done)
{
    const AppLocalizations& l = uiTexts(context);
    openGuideOf(context, current, prefs, l.guideIntro(), expressionGuideItems(l), "guide.expression",
                l.guideExpressionTitle(), std::move(done));
}

void openMoodGuide(QWidget* context, std::optional<Mood> current, LayoutPrefs* prefs, GuideAnswer<Mood> done)
{
    const AppLocalizations& l = uiTexts(context);
    openGuideOf(context, current, prefs, l.guideIntro(), moodGuideItems(l), "guide.mood", l.guideMoodTitle(),
                std::move(done));
}

void openShotSizeGuide(QWidget* context, std::optional<ShotSize> current, LayoutPrefs* prefs,
                       GuideAnswer<ShotSize> done)
{
    const AppLocalizations& l = uiTexts(context);
    openGuideOf(context, current, prefs, l.guideIntro(), shotSizeGuideItems(l), "guide.shotSize",
                l.guideShotSizeTitle(), std::move(done));
}

void openPerspectiveGuide(QWidget* context, std::optional<Perspective> current, LayoutPrefs* prefs,
                          GuideAnswer<Perspective> done)
{
    const AppLocalizations& l = uiTexts(context);
    // Takes an intro of its own, where the other guides share guideIntro.
    openGuideOf(context, current, prefs, l.guidePerspectiveIntro(), perspectiveGuideItems(l), "guide.perspective",
                l.guidePerspectiveTitle(), std::move(done));
}

void openBlockGuideFor(QWidget* context, PromptBlock block, const std::optional<QString>& current,
                       LayoutPrefs* prefs, GuideAnswer<QString> done)
{
    // Adapts an opener with four parameters to the two that guideOverWireNames passes, the start
    // value and the callback. Context and preferences are captured as pointers by value, so the
    // inner lambda doesn't depend on the outer one.
    const auto with = [context, prefs](auto open) {
        return [context, prefs, open](auto from, auto answer) { open(context, from, prefs, std::move(answer)); };
    };
    switch (block) {
    case PromptBlock::weather:
        // Each case with a guide returns straight away, so `done` is moved from only on a path
        // that ends there.
        return guideOverWireNames<Weather>(current, with(openWeatherGuide), std::move(done));
    case PromptBlock::dayTime:
        return guideOverWireNames<DayTime>(current, with(openDayTimeGuide), std::move(done));
    case PromptBlock::expression:
        return guideOverWireNames<FaceExpression>(current, with(openExpressionGuide), std::move(done));
    case PromptBlock::mood:
        return guideOverWireNames<Mood>(current, with(openMoodGuide), std::move(done));
    case PromptBlock::shotSize:
        return guideOverWireNames<ShotSize>(current, with(openShotSizeGuide), std::move(done));
    case PromptBlock::perspective:
        return guideOverWireNames<Perspective>(current, with(openPerspectiveGuide), std::move(done));
    // This block has no guide to open, so it leaves the switch and gets the empty answer below.
    case PromptBlock::style:
        break;
    }
    // Reached with `done` still intact, and also for a value outside the enumerators, so a caller
    // waiting for an answer gets one even when no guide opens.
    if (done)
        done(std::nullopt);
}

#include "moc_preview_guide_dialog.cpp"
