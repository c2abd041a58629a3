/*
 * Holds what the front and back cover cards share: the rules for their actions, the thumbnail, the
 * preview, the dialogs and the flows that change a picture. buildCard makes the foldable frame,
 * buildBody fills it, and refresh brings both in line with the book after each relevant change. A
 * click goes through trigger, which checks the action's present state and then runs a shared flow
 * or hands the key to the subclass's runOwn. Flows ask through askPrompt or askConfirm, continue
 * in goOn, call the covers controller, and end in finished, which shows errors and emits
 * flowFinished.
 */
#include "screens/book_editor/cover_side_card.h"

#include "l10n/app_localizations.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "screens/scene_editor/scene_illustration.h"
#include "services/prompts/back_cover_layout_prompt.h"
#include "services/prompts/cover_layout_prompt.h"
#include "services/prompts/prompt_builder.h"
#include "widgets/action_bar.h"
#include "widgets/asset_image_timeline.h"
#include "widgets/asset_subjects_panel.h"
#include "widgets/fade_in_image.h"
#include "widgets/hover_image_preview.h"
#include "widgets/image_drop_zone.h"
#include "widgets/image_file_actions.h"
#include "widgets/image_info_badge.h"
#include "widgets/shared_icons.h"
#include "widgets/mascot_animation.h"
#include "widgets/resizable_views.h"
#include "widgets/small_dialogs.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/upscale_asset_action.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"
#include "utils/async.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

constexpr int kCoverPreviewSide = 132;
constexpr int kCoverThumbSide = 34;

// The rounded outline is turned into a polygon with whole-number points, since a widget mask takes
// a pixel either fully or not at all.
QRegion coverRoundedRegion(const QSize& size, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

QFuture<void> coverCardDone()
{
    return QtFuture::makeReadyFuture();
}

/// Logs nothing and keeps a failed book write from surfacing as an
/// unhandled future: the book state reports its failed writes itself.
void coverCardIgnore(QFuture<void> running)
{
    // A continuation that takes the future itself also runs after a failure. waitForFinished then
    // throws the stored exception, and the empty handler ends it here.
    running.then(QCoreApplication::instance(), [](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
        }
    });
}

// An unset choice becomes an empty string, so compose can fill its fields without testing each
// one.
template <class E>
QString coverCardPhrase(const std::optional<E>& value)
{
    return value ? promptPhrase(*value) : QString();
}

} // namespace

// --- actions ---------------------------------------------------------------------

QList<CoverCardAction> coverCardActions(CoverSide side, const CoverCardFacts& f)
{
    const AppLocalizations& t = uiTexts(nullptr);
    const bool front = side == CoverSide::front;
    const bool aiReady = f.aiButtons && !f.generating;
    // Making, importing or editing a picture needs a book that takes it.
    const bool make = aiReady && f.editable;
    // The order of appending is the order on the card; the last field puts an action into the menu
    // instead of the bar. An editable front card with a picture, AI on and all targets present
    // shows generate, fromStory, edit, layout and spine in the bar, and variants, pick, paste,
    // copy, saveAs and anatomy in the menu.
    QList<CoverCardAction> out;
    out.append({QStringLiteral("generate"), t.coverCardCreate(), make, false});
    if (f.storyTools)
        out.append({QStringLiteral("fromStory"), front ? t.coverCardFromStory() : t.backCardFromStory(), make, false});
    if (f.hasImage)
        out.append({QStringLiteral("edit"), t.coverCardEdit(), make, false});
    if (f.design)
        out.append({QStringLiteral("layout"), t.coverCardLayout(), f.editable, false});
    if (front && f.spine)
        out.append({QStringLiteral("spine"), t.coverCardSpine(), f.editable, false});
    if (front)
        out.append({QStringLiteral("variants"), t.coverCardVariants(), make, true});
    // A file or the clipboard needs no AI, so these two depend on the book alone and stay enabled
    // while a picture is being generated.
    out.append({QStringLiteral("pick"), t.coverCardPickFile(), f.editable, true});
    out.append({QStringLiteral("paste"), t.coverCardPaste(), f.editable, true});
    // Copying and saving only read the picture and therefore stay enabled on a locked book; the
    // figure check can change it and follows the rule for making one.
    if (f.hasImage) {
        out.append({QStringLiteral("copy"), t.coverCardCopy(), true, true});
        out.append({QStringLiteral("saveAs"), t.coverCardSaveAs(), true, true});
        if (f.anatomy)
            out.append({QStringLiteral("anatomy"), t.coverCardAnatomy(), make, true});
    }
    // Offered during generation only, and enabled even if the book has been locked since, so that
    // a running job can still be stopped.
    if (f.generating)
        out.append({QStringLiteral("cancel"), t.sharedCancel(), true, true});
    return out;
}

QString coverStoryText(const BookEditorProvider& book)
{
    QStringList parts;
    // Hidden scenes and blank texts are left out. The result is thus empty exactly when no visible
    // scene has text, which confirmedStory relies on to refuse the flow.
    for (const Scene& s : book.scenes()) {
        if (s.hidden)
            continue;
        const QString text = s.sceneText.trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString coverStoryProposal(const QString& answer, bool textInImage, const QString& layoutText)
{
    // The sentence about lettering comes right after the answer, then the layout text as a
    // paragraph of its own. A blank layout adds nothing, not even the empty line.
    QString out = answer.trimmed() + QLatin1Char(' ')
                  + (textInImage ? PromptBuilder::kExplicitTextSentence : PromptBuilder::kNoTextSentence);
    if (!layoutText.trimmed().isEmpty())
        out += QStringLiteral("\n\n") + layoutText;
    return out;
}

// --- header thumbnail ------------------------------------------------------------

CoverHeaderThumb::CoverHeaderThumb(const QString& fallbackIcon, QWidget* parent)
    : QWidget(parent), m_icon(fallbackIcon)
{
    setFixedSize(kCoverThumbSide, kCoverThumbSide);
    auto* inner = new QWidget;
    inner->setFixedSize(kCoverThumbSide, kCoverThumbSide);
    m_image = new FadeInImageFile(inner);
    m_image->setFit(ImageFit::cover);
    // Decoded at 72 px for 34 px on screen, slightly more than twice the size, which keeps it
    // sharp on a display with doubled pixels.
    m_image->setDecodeWidth(72);
    m_image->setGeometry(0, 0, kCoverThumbSide, kCoverThumbSide);
    m_image->setMask(coverRoundedRegion(m_image->size(), 6));
    m_hover = new HoverImagePreview(inner, 260, this);
    m_hover->setGeometry(rect());
    m_image->hide();
}

void CoverHeaderThumb::setImage(const std::optional<QString>& file, int revision)
{
    m_image->setVisible(bool(file));
    m_image->setImage(file.value_or(QString()), revision);
    m_hover->setFile(file.value_or(QString()), revision);
    // The placeholder is painted by this widget itself and depends on whether the picture is
    // visible, so it needs a repaint of its own.
    update();
}

void CoverHeaderThumb::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_hover->setGeometry(rect());
}

void CoverHeaderThumb::paintEvent(QPaintEvent*)
{
    // The rounded box and the icon stand in for a missing picture only.
    if (m_image->isVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(uicolor::withAlpha(uicolor::outlineVariant(this), 0.45));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    QFont f = font();
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(uicolor::muted(this));
    drawEmojiText(p, rect(), Qt::AlignCenter, m_icon);
}

// --- preview ---------------------------------------------------------------------

CoverCardPreview::CoverCardPreview(CoverSide side, QWidget* parent) : QWidget(parent), m_side(side)
{
    setFixedSize(kCoverPreviewSide, kCoverPreviewSide);
    setCursor(Qt::PointingHandCursor);
    const double radius = side == CoverSide::front ? 16 : 12;
    m_image = new FadeInImageFile(this);
    m_image->setFit(ImageFit::cover);
    m_image->setDecodeWidth(side == CoverSide::front ? 280 : 200);
    m_image->setGeometry(rect());
    m_image->setMask(coverRoundedRegion(size(), radius));
    // Clicks pass through the picture to this widget, whose mouseReleaseEvent turns them into
    // tapped(). The badge is set up the same way.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->hide();
    m_badge = new ScenePrintDpiBadge(this);
    m_badge->setCompact(true);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    // The badge keeps 4 px from the bottom right corner whatever its text.
    auto* corner = new QVBoxLayout(this);
    corner->setContentsMargins(4, 4, 4, 4);
    corner->addStretch(1);
    corner->addWidget(m_badge, 0, Qt::AlignRight | Qt::AlignBottom);

    // The veil is placed by hand over the full square and kept out of the corner layout, whose 4
    // px margins would leave a rim uncovered. Its alpha of 138 out of 255 darkens the picture by
    // about 54 %.
    m_veil = new QWidget(this);
    m_veil->setObjectName(QStringLiteral("coverVeil"));
    m_veil->setAttribute(Qt::WA_StyledBackground);
    m_veil->setStyleSheet(QStringLiteral("#coverVeil { background: rgba(0,0,0,138); border-radius: %1px; }")
                              .arg(int(radius)));
    m_veil->setGeometry(rect());
    auto* veilLayout = new QVBoxLayout(m_veil);
    veilLayout->setContentsMargins(0, 0, 0, 0);
    m_veil->hide();
}

void CoverCardPreview::setImage(const std::optional<QString>& file, int revision)
{
    // Kept as a flag of its own because both the painted placeholder and the tap depend on it.
    m_hasImage = bool(file);
    m_image->setVisible(m_hasImage);
    m_badge->setVisible(m_hasImage);
    m_image->setImage(file.value_or(QString()), revision);
    // Without a picture the badge is merely hidden and keeps its last file until the next one
    // arrives.
    if (file)
        m_badge->setFile(*file, revision);
    update();
}

void CoverCardPreview::setPageSize(double widthMm, double heightMm)
{
    m_badge->setPageSize(widthMm, heightMm);
}

void CoverCardPreview::setGenerating(bool generating)
{
    if (generating && !m_mascot) {
        // Made on the first drawing only: the animation reads its frames when made.
        auto* spinner = createSpinnerArc(m_side == CoverSide::front ? 28 : 24, 3, nullptr);
        m_mascot = new MascotAnimation(QStringLiteral("zeichnen"), 105.6, spinner, m_veil);
        m_veil->layout()->addWidget(m_mascot);
        m_veil->layout()->setAlignment(m_mascot, Qt::AlignCenter);
    }
    m_veil->setVisible(generating);
    // The order decides what lies on top: the badge goes above the picture, and during a drawing
    // the veil is then raised above the badge.
    m_badge->raise();
    if (generating)
        m_veil->raise();
}

bool CoverCardPreview::isGenerating() const
{
    // Asks for isHidden and not isVisible: a veil inside a folded or not yet shown card is never
    // visible, yet the drawing may well be running.
    return !m_veil->isHidden();
}

void CoverCardPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Neither widget is in the layout, so both have to follow the size by hand.
    m_image->setGeometry(rect());
    m_veil->setGeometry(rect());
}

void CoverCardPreview::paintEvent(QPaintEvent*)
{
    if (m_hasImage)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const bool front = m_side == CoverSide::front;
    const QRectF box(rect());
    QFont f = font();
    if (front) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        const QColor primary = uicolor::primary(this);
        g.setColorAt(0, uicolor::withAlpha(primary, 0.22));
        // The second colour lies 60 degrees further round the colour wheel; the remainder keeps it
        // in range, so hue 330 gives 30. A grey primary colour reports hue -1, which gives 59 and
        // is still valid.
        g.setColorAt(1, uicolor::withAlpha(QColor::fromHsv((primary.hsvHue() + 60) % 360, 140, 220), 0.35));
        p.setBrush(g);
        p.drawRoundedRect(box, 16, 16);
        f.setPixelSize(44);
        p.setFont(f);
        p.setPen(uicolor::primary(this));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("📖"));
    } else {
        p.setBrush(uicolor::withAlpha(uicolor::outlineVariant(this), 0.45));
        p.drawRoundedRect(box, 12, 12);
        f.setPixelSize(40);
        p.setFont(f);
        p.setOpacity(0.5);
        p.setPen(uicolor::text(this));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("⟲"));
    }
}

void CoverCardPreview::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts as a tap only if the left button is let go inside the square, so dragging away
    // cancels it. Without a picture there is nothing to open.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_hasImage)
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

// --- dialogs ---------------------------------------------------------------------

CoverVariantCountDialog::CoverVariantCountDialog(QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent);
    setWindowTitle(t.coverCardVariantCountTitle());
    auto* col = new QVBoxLayout(this);
    col->addWidget(dialogHeading(t.coverCardVariantCountTitle(), this));
    auto* text = new QLabel(t.coverCardVariantCountText(), this);
    text->setWordWrap(true);
    col->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Offers 2, 3 and 4. The number is captured by value, so each button keeps its own; closing
    // the dialog in another way leaves m_count untouched.
    for (int n = 2; n <= 4; ++n) {
        auto* b = new QPushButton(QString::number(n), this);
        connect(b, &QPushButton::clicked, this, [this, n] {
            m_count = n;
            accept();
        });
        row->addWidget(b);
        m_buttons.append(b);
    }
    col->addLayout(row);
}

CoverCandidateDialog::CoverCandidateDialog(const QStringList& files, QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent);
    setWindowTitle(t.coverCardPickTitle());
    setFixedWidth(560);
    auto* col = new QVBoxLayout(this);
    col->addWidget(dialogHeading(t.coverCardPickTitle(), this));
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // Two tiles per row: 560 less two margins of 12 and the gap of 12 leaves 524, so each tile is
    // 262 px wide.
    const int side = (560 - 2 * 12 - 12) / 2;
    for (int i = 0; i < files.size(); ++i) {
        auto* tile = new QPushButton(this);
        tile->setFlat(true);
        tile->setFixedSize(side, side);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setProperty("candidateFile", files[i]);
        auto* image = new FadeInImageFile(tile);
        image->setFit(ImageFit::cover);
        image->setDecodeWidth(560);
        image->setImage(files[i], 0);
        image->setGeometry(0, 0, side, side);
        image->setMask(coverRoundedRegion(image->size(), 12));
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(tile, &QPushButton::clicked, this, [this, i] { pick(i); });
        // Filled row by row: index 3 lands in row 1, column 1. Tiles are appended in file order,
        // so a tile's index is also the index of its file.
        grid->addWidget(tile, i / 2, i % 2);
        m_tiles.append(tile);
    }
    col->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(t.sharedCancel(), this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancel);
    col->addLayout(row);
}

void CoverCandidateDialog::pick(int index)
{
    // An index outside the tiles is ignored and the dialog stays open; a valid one is stored
    // before accept() so that the caller finds it.
    if (index < 0 || index >= m_tiles.size())
        return;
    m_picked = index;
    accept();
}

// --- the card --------------------------------------------------------------------

CoverSideCard::CoverSideCard(BookEditorProvider& book, CoverSide side, CoverCardEnv env, QWidget* parent)
    : QWidget(parent), m_book(book), m_side(side), m_env(std::move(env))
{
}

CoverSideCard::~CoverSideCard()
{
    // The book may outlive the card. QObject would cut the connections too, but only after this
    // class's members are gone; doing it here keeps a late change from reaching refresh() on a
    // half-destroyed card.
    disconnect(&m_book, nullptr, this, nullptr);
}

// To be called once, from the constructor of the subclass. The body is made by the builder
// function when the collapsible card asks for it, which may already happen inside that card's
// constructor.
void CoverSideCard::buildCard(const QString& icon, const QString& title, const QString& prefsKey)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_thumb = new CoverHeaderThumb(icon);
    m_card = new CollapsibleCard(icon, title, prefsKey, m_env.prefs, CollapsibleCard::HostedBodyBuilder([this](QWidget* host) { return buildBody(host); }), false,
                                 summaryText(), m_thumb, this);
    layout->addWidget(m_card);
    onBookChanged(&m_book, this, BookChange::Covers | BookChange::Details | BookChange::Pictures | BookChange::Jobs | BookChange::ImageSets | BookChange::References, [this] { refresh(); });
    // Fills the header for the first time, and also a body that was built before m_card was set,
    // since refresh() returned early then.
    refresh();
}

QString CoverSideCard::slot() const
{
    // This id tells the timeline, the subjects panel, the reference list and the edit and upscale
    // helpers which side they work on, so the two cards must answer different values.
    return m_side == CoverSide::front ? QStringLiteral("cover") : QStringLiteral("back");
}

QWidget* CoverSideCard::body() const
{
    // Null as long as the card has not been made or has no body yet.
    return m_card ? m_card->body() : nullptr;
}

QWidget* CoverSideCard::buildBody(QWidget* host)
{
    auto* body = new QWidget(host);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(m_side == CoverSide::front ? 18 : 14);

    m_preview = new CoverCardPreview(m_side);
    connect(m_preview, &CoverCardPreview::tapped, this, [this] { openViewer(); });
    // The preview sits in the hover preview and that in the drop zone, so one square takes taps,
    // hovering, drops, copy and paste. Only the outermost one is added to the row.
    m_hover = new HoverImagePreview(m_preview, 440);
    m_drop = new ImageDropZone(m_hover, {}, body);
    connect(m_drop, &ImageDropZone::imageDropped, this, [this](const QString& path) { dropFile(path); });
    connect(m_drop, &ImageDropZone::pasteRequested, this, [this] { paste(); });
    connect(m_drop, &ImageDropZone::copyRequested, this, &CoverSideCard::copyImage);
    row->addWidget(m_drop, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_barHost = new QWidget(body);
    auto* barLayout = new QVBoxLayout(m_barHost);
    barLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_barHost);
    CoverActionEnv assetEnv;
    assetEnv.prefs = m_env.prefs;
    assetEnv.viewerPeers = m_env.viewerPeers;
    assetEnv.settings = m_env.settings;
    assetEnv.cloud = m_env.cloud;
    assetEnv.usage = m_env.usage;
    m_timeline = new AssetImageTimeline(m_book, slot(), assetEnv, nullptr, body);
    column->addWidget(m_timeline);
    m_subjects = new AssetSubjectsPanel(m_book, slot(), m_env.prefs, body);
    column->addWidget(m_subjects);
    column->addStretch(1);
    row->addLayout(column, 1);
    // Forgetting the signature makes the next rebuildBar fill the new host even if the actions are
    // the same as before.
    m_barSignature.clear();
    // The body is made from inside the card's toggle: fill it on the next turn
    // as well, once the card has placed it.
    refresh();
    return body;
}

std::optional<QString> CoverSideCard::currentImage() const
{
    return m_side == CoverSide::front ? m_book.covers().coverImage() : m_book.covers().backCoverImage();
}

bool CoverSideCard::isGenerating() const
{
    return m_side == CoverSide::front ? m_book.covers().isGeneratingCover() : m_book.covers().isGeneratingBackCover();
}

bool CoverSideCard::editable() const
{
    // Without a cloud session the book's lock alone decides; with one, the session must allow
    // editing as well.
    return !m_book.saving().isLocked() && (!m_env.cloud || m_env.cloud->canEdit());
}

const AiAccess& CoverSideCard::access() const
{
    // Access handed in with the environment wins; otherwise it is looked up from this widget.
    return m_env.access ? *m_env.access : aiAccessOf(this);
}

bool CoverSideCard::settingOn(const char* which) const
{
    // Missing settings and an unknown name both answer false, so an optional step is left out
    // rather than run by accident.
    if (!m_env.settings)
        return false;
    if (qstrcmp(which, "auto_anatomy_check") == 0)
        return m_env.settings->autoAnatomyCheck();
    return false;
}

QList<CoverCardAction> CoverSideCard::actions() const
{
    CoverCardFacts f;
    f.hasImage = bool(const_cast<CoverSideCard*>(this)->currentImage());
    f.generating = isGenerating();
    f.aiButtons = aiButtonsEnabled(access());
    f.editable = editable();
    const bool front = m_side == CoverSide::front;
    f.storyTools = m_env.tools != nullptr;
    // A design button appears only if the navigator has a screen for its route. The spine fact is
    // filled for both sides, but coverCardActions uses it for the front alone.
    f.design = front ? m_env.navigator.offers<CoverDesignRoute>() : m_env.navigator.offers<BackCoverDesignRoute>();
    f.spine = m_env.navigator.offers<SpineDesignRoute>();
    f.anatomy = m_env.tools != nullptr;
    return coverCardActions(m_side, f);
}

std::optional<CoverCardAction> CoverSideCard::action(const QString& key) const
{
    // The list is worked out anew on each call, so the answer reflects the book at this moment and
    // not the bar as last drawn.
    for (const CoverCardAction& a : actions())
        if (a.key == key)
            return a;
    return std::nullopt;
}

void CoverSideCard::trigger(const QString& key)
{
    // Looked up again because the click may come from a bar or menu older than the book's state. A
    // key that is no longer offered or enabled does nothing.
    const std::optional<CoverCardAction> a = action(key);
    if (!a || !a->enabled)
        return;
    if (key == QLatin1String("pick"))
        pickFile();
    else if (key == QLatin1String("paste"))
        paste();
    else if (key == QLatin1String("copy"))
        copyImage();
    else if (key == QLatin1String("saveAs"))
        saveAs();
    else if (key == QLatin1String("edit"))
        edit();
    else if (key == QLatin1String("anatomy"))
        checkAnatomy(false);
    else if (key == QLatin1String("cancel")) {
        // Each side has its own running job, so cancelling one cover leaves the other's generation
        // alone.
        if (m_side == CoverSide::front)
            m_book.covers().cancelCoverGeneration();
        else
            m_book.covers().cancelBackCoverGeneration();
    } else
        runOwn(key);
}

void CoverSideCard::refresh()
{
    if (!m_card)
        return; // the body is being built inside the card's constructor
    const std::optional<QString> file = currentImage();
    const int revision = m_book.imageEpoch();
    m_card->setSummary(summaryText());
    m_thumb->setImage(file, revision);
    // While no body exists only the summary and the thumbnail are kept up to date; buildBody calls
    // refresh() itself once the rest is there.
    if (!m_preview)
        return;
    m_preview->setImage(file, revision);
    const PageSizeMm page = coveraction::pageSizeOf(m_book.project());
    m_preview->setPageSize(page.width, page.height);
    m_preview->setGenerating(isGenerating());
    m_hover->setFile(file.value_or(QString()), revision);

    // Dropping and pasting are switched on for an editable book only; copying needs nothing but a
    // picture and so works on a locked one too.
    ImageDropZoneOptions o;
    o.borderRadius = m_side == CoverSide::front ? 16 : 12;
    if (editable()) {
        o.images = DropTake::first;
        o.paste = true;
    }
    o.copy = file.has_value();
    m_drop->setOptions(o);
    rebuildBar();
}

void CoverSideCard::rebuildBar()
{
    const QList<CoverCardAction> list = actions();
    // Sums up keys and their state to tell whether the bar must change. A front card with no
    // picture, tools or design screens gives "generate+variants+pick+paste+"; once a drawing
    // starts it becomes "generate-variants-pick+paste+cancel+". Labels are not part of it, so a
    // change of label alone does not rebuild the bar.
    QString signature;
    for (const CoverCardAction& a : list)
        signature += a.key + (a.enabled ? QLatin1Char('+') : QLatin1Char('-'));
    // refresh() runs on many book changes; leaving an unchanged bar in place keeps its buttons
    // from being replaced under the pointer.
    if (signature == m_barSignature && m_bar)
        return;
    m_barSignature = signature;
    if (m_bar) {
        // The old bar may be the sender of the click that led here.
        m_bar->hide();
        // Deleted on a later turn of the event loop, so a click handler of the old bar can still
        // return into it.
        m_bar->deleteLater();
    }
    m_bar = nullptr;
    m_main = nullptr;
    QList<AdaptiveAction> shown;
    QList<std::pair<QString, QString>> entries;
    QSet<QString> disabled;
    QPointer<CoverSideCard> self(this);
    // Makes a click handler for one key; the guarded pointer turns it into a no-op once the card
    // is gone.
    const auto runner = [self](const QString& key) {
        return [self, key] {
            if (self)
                self->trigger(key);
        };
    };
    for (const CoverCardAction& a : list) {
        // The generate action is taken out of the list and becomes the bar's main button.
        if (a.key == QLatin1String("generate")) {
            m_main = new QPushButton(QStringLiteral("✨  ") + a.label);
            m_main->setObjectName(QStringLiteral("coverCardMain"));
            m_main->setEnabled(a.enabled);
            connect(m_main, &QPushButton::clicked, this, runner(a.key));
            continue;
        }
        if (a.inMenu) {
            // A disabled menu action stays listed and is marked in a separate set, so the menu's
            // lines do not jump with the state.
            entries.append({a.key, a.label});
            if (!a.enabled)
                disabled.insert(a.key);
            continue;
        }
        QIcon icon;
        // Of the keys that reach this point only the spine is left for the last glyph. A new bar
        // action needs a case here or it gets the ruler as well.
        const QString glyph = a.key == QLatin1String("fromStory") ? QStringLiteral("📜")
                              : a.key == QLatin1String("edit")    ? QStringLiteral("🪄")
                              : a.key == QLatin1String("layout")  ? QStringLiteral("🎨")
                                                                  : QStringLiteral("📏");
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is copied into the icon; a pixmap
            // should not be copied while it is still being painted on.
            QPainter p(&pm);
            QFont f = font();
            f.setPixelSize(18);
            p.setFont(f);
            p.drawText(pm.rect(), Qt::AlignCenter, glyph);
        }
        icon = QIcon(pm);
        shown.append({icon, a.label, a.key, a.enabled});
    }
    m_bar = new AdaptiveActionBar(m_main, shown, entries, m_barHost);
    connect(m_bar, &AdaptiveActionBar::triggered, this, &CoverSideCard::trigger);
    m_bar->setDisabledEntries(disabled);
    m_barHost->layout()->addWidget(m_bar);
}

PromptChoices CoverSideCard::storedChoices() const
{
    // Choices that are absent or cannot be decoded fall back to the defaults, so the dialogs can
    // open in either case.
    const Project& p = m_book.project();
    return PromptChoices::tryDecode(m_side == CoverSide::front ? p.coverSceneChoices : p.backCoverSceneChoices)
        .value_or(PromptChoices{});
}

QString CoverSideCard::layoutText(const std::optional<QString>& blurbOverride) const
{
    const Project& p = m_book.project();
    const QString publisher = m_env.settings ? m_env.settings->imprint().publisherName : QString();
    // A blank guide mode is passed on as none and not as an empty text. The blurb override counts
    // for the back cover only; the front has no use for it.
    std::optional<QString> mode;
    if (m_env.settings && !m_env.settings->printGuideMode().trimmed().isEmpty())
        mode = m_env.settings->printGuideMode();
    if (m_side == CoverSide::front)
        return coverLayoutPromptFor(p, publisher, mode);
    return backCoverLayoutPromptFor(p, publisher, blurbOverride, mode);
}

QString CoverSideCard::compose(const PromptChoices& choices, const std::optional<QString>& blurbOverride) const
{
    // Gathers what both sides have in common, then adds the side's own layout text. It reads the
    // project at the time of the call, so a dialog that composes again picks up later changes to
    // title, style or layout.
    const Project& p = m_book.project();
    const QString s = slot();
    CoverSceneInput in;
    in.characters = m_book.subjects().assetCharacterContext(s);
    in.places = m_book.subjects().assetPlacesContext(s);
    in.elements = m_book.subjects().assetElementsContext(s);
    in.colorMode = m_book.colorMode();
    in.setting = p.setting;
    in.perspective = choices.perspective;
    in.mood = coverCardPhrase(choices.mood);
    in.shotSize = coverCardPhrase(choices.shotSize);
    in.dayTime = coverCardPhrase(choices.dayTime);
    in.weather = coverCardPhrase(choices.weather);
    // A style among the choices replaces the book's own style prompt for this picture.
    in.style = choices.style ? *choices.style : p.stylePrompt;
    in.textInImage = m_side == CoverSide::front ? p.coverTextInImage : p.backCoverTextInImage;
    in.title = p.title;
    in.withStyleReference = const_cast<BookEditorProvider&>(m_book).references().hasStyleReference();
    // Stands in when the book has no prompt builder; made on the first call and shared by all
    // cards afterwards.
    static const PromptBuilder fallbackBuilder;
    const PromptBuilder* builder = m_book.promptBuilder();
    const PromptBuilder& b = builder ? *builder : fallbackBuilder;
    if (m_side == CoverSide::front) {
        CoverPromptInput front;
        // Assigning through the base type copies the shared fields in one go and leaves just the
        // side's own field to be set.
        static_cast<CoverSceneInput&>(front) = in;
        front.textLayout = layoutText();
        return b.coverPrompt(front);
    }
    BackCoverPromptInput back;
    static_cast<CoverSceneInput&>(back) = in;
    back.layout = layoutText(blurbOverride);
    return b.backCoverPrompt(back);
}

QFuture<std::optional<QString>> CoverSideCard::askPrompt(const QString& prompt, const QString& title,
                                                         PromptDialogOptions options, std::shared_ptr<void> keep)
{
    // Questions from the environment answer at once, which gives a finished future and lets goOn
    // continue in the same turn without any dialog.
    if (m_env.questions)
        return QtFuture::makeReadyFuture(m_env.questions->prompt(this, prompt, title, std::move(options)));
    // Without a guard the answer lives with the dialog, and so does `keep`,
    // which the dialog may write into; the flow checks the card itself.
    return answerLater<std::optional<QString>>([&](auto done) {
        openPromptDialog(this, prompt, title, std::move(options), nullptr,
                         [done, keep](std::optional<QString> chosen) { done(std::move(chosen)); });
    });
}

QFuture<bool> CoverSideCard::askConfirm(const QString& message, const QString& title, const ConfirmOptions& options)
{
    if (m_env.questions)
        return QtFuture::makeReadyFuture(m_env.questions->confirm(this, message, title, options));
    return answerLater<bool>(
        [&](auto done) { ::askConfirm(this, m_env.prefs, message, title, options, this, std::move(done)); });
}

QFuture<void> CoverSideCard::goOn(QFuture<std::optional<QString>> answer,
                                  std::function<QFuture<void>(const std::optional<QString>&)> go)
{
    // An answer that is already there is used directly and not through the event loop. A cancelled
    // future is finished without a result, so the count is tested before result() is read.
    if (answer.isFinished())
        return answer.resultCount() > 0 ? go(answer.result()) : coverCardDone();
    QPointer<CoverSideCard> self(this);
    return answer
        .then(QCoreApplication::instance(),
              [self, go = std::move(go)](const std::optional<QString>& given) {
                  // The card is tested here once for all callers; their functions may use it
                  // freely at their start, but must check again after a wait of their own.
                  return self ? go(given) : coverCardDone();
              })
        .unwrap();
}

PromptDialogOptions CoverSideCard::promptOptions(std::function<QString(const PromptChoices&)> composeFn,
                                                 bool withReferences, QSet<QString>* excluded)
{
    PromptDialogOptions o;
    PromptComposer composer;
    composer.compose = std::move(composeFn);
    composer.initialChoices = storedChoices();
    composer.visibleBlocks = {PromptBlock::perspective, PromptBlock::shotSize, PromptBlock::mood,
                              PromptBlock::dayTime, PromptBlock::weather, PromptBlock::style};
    o.composer = composer;
    o.blockGuides = m_env.blockGuides;
    // The reference list and the set of excluded ones go together. The set is passed as a plain
    // pointer, so the caller must keep it alive as long as the dialog; promptAndGenerate does so
    // with a shared pointer.
    if (withReferences) {
        o.references = m_book.references().referenceInfosForAsset(slot());
        o.excludedReferences = excluded;
    }
    const Project& p = m_book.project();
    o.resolution = enumFromName<ImageResolution>(p.imageResolution);
    o.aspect = enumFromName<ImageAspect>(p.imageAspect);
    const PageSizeMm page = coveraction::pageSizeOf(p);
    o.pageSizeMm = QSizeF(page.width, page.height);
    BookEditorProvider* book = &m_book;
    // A change is written to the book as soon as it is reported, not when the prompt is confirmed.
    // The update sets this one field, and the function holds the book instead of the card, so the
    // book must outlive the dialog.
    o.onResolutionChanged = [book](ImageResolution r) {
        BookDetailsUpdate u;
        u.imageResolution = r;
        coverCardIgnore(book->details().updateBookDetails(u));
    };
    o.onAspectChanged = [book](ImageAspect a) {
        BookDetailsUpdate u;
        u.imageAspect = a;
        coverCardIgnore(book->details().updateBookDetails(u));
    };
    o.forceTextInImage = m_side == CoverSide::front ? p.coverTextInImage : p.backCoverTextInImage;
    o.prefs = m_env.prefs;
    o.cloud = m_env.cloud;
    o.book = &m_book;
    o.usage = m_env.usage;
    return o;
}

QFuture<void> CoverSideCard::generateFrom(const QString& prompt, const QSet<QString>& excluded, bool checkAfter)
{
    QPointer<CoverSideCard> self(this);
    // The picture before the call is kept for comparison: a call that fails or is cancelled leaves
    // it unchanged, and then there is nothing new to check.
    const std::optional<QString> before = currentImage();
    BookEditorProvider* book = &m_book;
    const bool front = m_side == CoverSide::front;
    return guardAiCall(
        this,
        [book, front, prompt, excluded] {
            return front ? book->covers().generateCover(prompt, excluded) : book->covers().generateBackCover(prompt, excluded);
        },
        [self, before, checkAfter]() -> QFuture<void> {
            // The figure check follows only if the card lives, the flow asked for it, the picture
            // has changed and the setting is on.
            if (!self || !checkAfter || self->currentImage() == before || !self->settingOn("auto_anatomy_check"))
                return coverCardDone();
            return self->checkAnatomy(true);
        });
}

QFuture<void> CoverSideCard::promptAndGenerate(const QString& prompt, const QString& title,
                                               std::function<QString(const PromptChoices&)> composeFn,
                                               bool checkAfter)
{
    QPointer<CoverSideCard> self(this);
    // Held in two places: by askPrompt for as long as the dialog can write to it, and by the
    // continuation, which reads it after the dialog has closed.
    auto excluded = std::make_shared<QSet<QString>>();
    return goOn(askPrompt(prompt, title, promptOptions(std::move(composeFn), true, excluded.get()), excluded),
                [self, excluded, checkAfter](const std::optional<QString>& chosen) {
                    // A cancelled dialog and a blank prompt both end the flow without a call.
                    if (!self || !chosen || chosen->trimmed().isEmpty())
                        return coverCardDone();
                    return self->generateFrom(*chosen, *excluded, checkAfter);
                });
}

QFuture<std::optional<QString>> CoverSideCard::confirmedStory(const QString& skipKey, const QString& title,
                                                              const QString& message)
{
    const AppLocalizations& t = uiTexts(this);
    const QString story = coverStoryText(m_book);
    // With no visible text the question is not asked at all; the user gets a message and the
    // caller sees the same answer as for a declined question.
    if (story.isEmpty()) {
        showSnack(this, t.coverCardNoStory());
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    ConfirmOptions ask;
    ask.destructive = false;
    ask.confirmLabel = t.coverCardContinue();
    ask.dontAskAgainKey = skipKey;
    QFuture<bool> asked = askConfirm(message, title, ask);
    // An answer that comes at once leaves no time for a change, so the story read above is used as
    // it is.
    if (asked.isFinished())
        return QtFuture::makeReadyFuture(asked.resultCount() > 0 && asked.result() ? std::optional(story)
                                                                                     : std::nullopt);
    // The story is read again once confirmed: the book may have changed meanwhile.
    QPointer<CoverSideCard> self(this);
    return asked.then(QCoreApplication::instance(), [self](bool yes) -> std::optional<QString> {
        const QString now = yes && self ? coverStoryText(self->m_book) : QString();
        // A story emptied during the question counts as declined, so a caller that gets a value
        // can rely on it having text.
        return now.isEmpty() ? std::nullopt : std::optional(now);
    });
}

QFuture<void> CoverSideCard::finished(QFuture<void> flow)
{
    QPointer<CoverSideCard> self(this);
    // Runs after success and failure alike. The error is shown and ends here, so the returned
    // future succeeds and an outer finished() does not report it again; the signal is emitted in
    // both cases as long as the card lives.
    return flow.then(QCoreApplication::instance(), [self](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            if (self)
                showErrorSnackBar(self, std::current_exception());
        }
        if (self)
            emit self->flowFinished();
    });
}

QFuture<void> CoverSideCard::pickFile()
{
    if (!editable())
        return coverCardDone();
    const AppLocalizations& t = uiTexts(this);
    const QString title = m_side == CoverSide::front ? t.coverCardFileTitle() : t.backCardFileTitle();
    const QString path = m_env.questions ? m_env.questions->pickImageFile(this, title)
                                         : askOpenFileName(this, title, t.coverCardImageFilter());
    // A cancelled choice still counts as an ended flow. With a path, dropFile calls finished()
    // itself, so it is not wrapped a second time.
    if (path.isEmpty())
        return finished(coverCardDone());
    return dropFile(path);
}

QFuture<void> CoverSideCard::dropFile(const QString& path)
{
    // Also tested here because the book may have been locked while the file dialog was open, and
    // because drops arrive without passing through trigger.
    if (!editable())
        return coverCardDone();
    return finished(m_side == CoverSide::front ? m_book.covers().setCoverFromFile(path) : m_book.covers().setBackCoverFromFile(path));
}

QFuture<void> CoverSideCard::paste()
{
    if (!editable())
        return coverCardDone();
    const AppLocalizations& t = uiTexts(this);
    BookEditorProvider* book = &m_book;
    const bool front = m_side == CoverSide::front;
    // Holds the book and the side but not the card, so the bytes still reach the right cover if
    // the card goes away meanwhile.
    std::function<QFuture<void>(const QByteArray&)> into = [book, front](const QByteArray& bytes) {
        return front ? book->covers().setCoverFromBytes(bytes) : book->covers().setBackCoverFromBytes(bytes);
    };
    std::function<QImage()> read;
    if (CoverCardQuestions* questions = m_env.questions)
        read = [questions] { return questions->readClipboard(); };
    return finished(
        pasteImageInto(this, std::move(into), front ? t.coverCardLabel() : t.backCardLabel(), std::move(read)));
}

void CoverSideCard::copyImage()
{
    const AppLocalizations& t = uiTexts(this);
    copyImageFileToClipboard(this, currentImage(), m_side == CoverSide::front ? t.coverCardLabel() : t.backCardLabel());
}

void CoverSideCard::saveAs()
{
    const AppLocalizations& t = uiTexts(this);
    const QString label = m_side == CoverSide::front ? t.coverCardLabel() : t.backCardLabel();
    saveImageFileAsPng(this, currentImage(), m_book.project().title + QLatin1Char(' ') + label);
}

QFuture<void> CoverSideCard::edit()
{
    // The lock is tested first, so a locked book ends the flow before the AI access check has
    // anything to say.
    if (!editable() || !ensureAiAllowed(this, &access()))
        return coverCardDone();
    const AppLocalizations& t = uiTexts(this);
    const QString title = m_side == CoverSide::front ? t.coverCardEditTitle() : t.backCardEditTitle();
    QFuture<std::optional<QString>> asked = openEditInstructionDialog(this, title, this);
    QPointer<CoverSideCard> self(this);
    return goOn(asked, [self](const std::optional<QString>& instruction) { return self->editWith(instruction); });
}

QFuture<void> CoverSideCard::editWith(const std::optional<QString>& instruction)
{
    // No instruction means the dialog was cancelled; like a blank one it ends the flow without an
    // AI call.
    if (!instruction || instruction->trimmed().isEmpty())
        return finished(coverCardDone());
    CoverActionEnv assetEnv;
    assetEnv.prefs = m_env.prefs;
    assetEnv.viewerPeers = m_env.viewerPeers;
    assetEnv.settings = m_env.settings;
    assetEnv.cloud = m_env.cloud;
    assetEnv.usage = m_env.usage;
    return finished(refineCoverAsset(this, m_book, slot(), *instruction, assetEnv));
}

QFuture<void> CoverSideCard::checkAnatomy(bool automatic)
{
    // Only a check asked for by hand needs an editable book; the automatic one follows a picture
    // that generateFrom has just stored. Neither runs without the tools.
    if (!m_env.tools || (!automatic && !editable()))
        return coverCardDone();
    AnatomyCheckRun run;
    // The copy of the shared pointer keeps the tools alive for the whole run, even if the card is
    // destroyed before it ends.
    run.check = [tools = m_env.tools](const QByteArray& image, const QString& characters) {
        return tools->checkAnatomy(image, characters);
    };
    run.automatic = automatic;
    run.characters = m_book.characters();
    QPointer<CoverSideCard> self(this);
    // Every pass reads the newest picture: a fix stores a new version.
    run.loadImage = [self] { return loadImageFileBytes(self ? self->currentImage() : std::nullopt); };
    BookEditorProvider* book = &m_book;
    const bool front = m_side == CoverSide::front;
    // A fix is an edit of the same side made from the instruction alone, without sending the
    // book's reference pictures along.
    run.applyFix = [book, front](const QString& instruction) {
        AssetEditOptions o;
        o.withReferences = false;
        return front ? book->covers().editCover(instruction, o) : book->covers().editBackCover(instruction, o);
    };
    return finished(runAnatomyCheck(this, std::move(run), &access()));
}

void CoverSideCard::openViewer()
{
    const std::optional<QString> file = currentImage();
    if (!file)
        return;
    const AppLocalizations& t = uiTexts(this);
    const Project& p = m_book.project();
    const bool front = m_side == CoverSide::front;
    ImageViewerOptions o;
    o.title = front ? p.title : t.backCardLabel();
    // The back cover is shown without prompt and style, since these two project fields belong to
    // the front.
    if (front) {
        o.prompt = p.coverPrompt;
        o.style = p.coverStyle;
    }
    // The viewer can stay open longer than the book, so its functions lock this pointer on each
    // call and answer "not busy" or "no picture" once the book is gone. That needs a book owned by
    // a shared pointer; for one that is not, lock() yields nothing from the start.
    const std::weak_ptr<BookEditorProvider> weak = m_book.weak_from_this();
    o.busyListenable = &m_book;
    o.isBusy = [weak, front] {
        const std::shared_ptr<BookEditorProvider> book = weak.lock();
        return book && (front ? book->covers().isGeneratingCover() : book->covers().isGeneratingBackCover());
    };
    // Answers the picture at the time of the call, so the viewer can notice one that was replaced
    // after it opened.
    o.currentFile = [weak, front]() -> std::optional<QString> {
        const std::shared_ptr<BookEditorProvider> book = weak.lock();
        if (!book)
            return std::nullopt;
        return front ? book->covers().coverImage() : book->covers().backCoverImage();
    };
    const PageSizeMm page = coveraction::pageSizeOf(p);
    o.printWidthMm = page.width;
    o.printHeightMm = page.height;
    o.project = p;
    o.prefs = m_env.prefs;
    o.peers = m_env.viewerPeers;
    QPointer<CoverSideCard> self(this);
    const QString s = slot();
    // Decided once, when the viewer opens. On a book that is not editable these three functions
    // stay unset.
    if (editable()) {
        // A locked book takes no new picture: no crop, upscale or reformat there.
        o.onEdit = [self, weak, front, peers = o.peers] {
            const std::shared_ptr<BookEditorProvider> book = weak.lock();
            const std::optional<QString> current = self ? self->currentImage() : std::nullopt;
            if (!self || !book || !current)
                return;
            // The save function takes the weak book pointer and the side only, so a crop can still
            // be stored after the card has gone; if the book has gone too, it ends without doing
            // anything.
            showImageCropEditor(self, peers, *current, [weak, front](const QByteArray& bytes) {
                const std::shared_ptr<BookEditorProvider> b = weak.lock();
                if (!b)
                    return QtFuture::makeReadyFuture();
                return front ? b->covers().setCoverFromBytes(bytes) : b->covers().setBackCoverFromBytes(bytes);
            });
        };
        o.onUpscale = [self, weak, s] {
            const std::shared_ptr<BookEditorProvider> book = weak.lock();
            if (self && book)
                confirmAndUpscaleAsset(self, *book, s, self->m_env.prefs);
        };
        o.onReformat = [self, weak, s](int widthPart, int heightPart) {
            const std::shared_ptr<BookEditorProvider> book = weak.lock();
            // Needs both card and book: the card serves as parent and source of the AI access, the
            // book takes the result.
            if (!self || !book)
                return QtFuture::makeReadyFuture();
            return reformatAssetAspect(self, *book, s, widthPart, heightPart, &self->access());
        };
    }
    showImageViewer(this, *file, std::move(o));
}

#include "moc_cover_side_card.cpp"
