/*
 * Shows one subject of a book as a card: header with title and buttons, description, the scenes
 * that use it, its reference gallery and progress rows, all inside a zone that takes dropped or
 * pasted images. The constructor builds the widgets once and subscribes to changes of the book;
 * refresh then sets what depends on the lock, on running jobs and on the available width. Drops,
 * pastes and cancellations go straight to the book's references controller, while generate, edit,
 * duplicate, delete and the extra menu entries leave the card as signals for its owner to act on.
 * Drop, paste and menu handlers read the book's lock again when they run, so they do not depend on
 * the last refresh.
 */
#include "screens/subject_manager/subject_cards.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_drop_zone.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Up to this many scene numbers are spelled out: 8 scenes give a list, 9 give only the count.
constexpr int kSubjectUsageListLimit = 8;

// The visible text is a bare glyph, so the tip also serves as the accessible name for screen
// readers.
QToolButton* subjectHeaderButton(const QString& glyph, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QProgressBar* subjectSpinner(QWidget* parent)
{
    auto* spin = new QProgressBar(parent);
    // An equal minimum and maximum of 0 puts a QProgressBar into its busy state, which suits jobs
    // that report no percentage.
    spin->setRange(0, 0);
    spin->setTextVisible(false);
    spin->setFixedSize(18, 18);
    return spin;
}

} // namespace

QString subjectKindIcon(const QString& kind)
{
    if (kind == QLatin1String("character"))
        return QStringLiteral("👤");
    if (kind == QLatin1String("place"))
        return QStringLiteral("📍");
    // Any kind other than the two above, including an empty one, gets this icon.
    return QStringLiteral("🧩");
}

// Turns the scene list into one line in three steps: a fixed text for none, a count above the
// limit, otherwise the numbers in the given order, so 2, 5, 7 becomes "2, 5, 7" inside the
// translated sentence. Neither sorts nor removes duplicates.
QString subjectUsageText(const QList<int>& scenes, const AppLocalizations& l)
{
    if (scenes.isEmpty())
        return l.subjRefNoScenes();
    if (scenes.size() > kSubjectUsageListLimit)
        return l.subjectsUsedInSceneCount(scenes.size());
    QStringList numbers;
    for (int n : scenes)
        numbers << QString::number(n);
    return l.subjectsUsedInScenes(numbers.join(QStringLiteral(", ")));
}

// The inputs parameter is moved into m_inputs, so the body must read only the member. Widgets that
// refresh touches have to exist before the call at the end.
SubjectCard::SubjectCard(const SubjectViewContext& context, SubjectCardInputs inputs, QWidget* parent)
    : QWidget(parent), m_context(context), m_inputs(std::move(inputs))
{
    const AppLocalizations& l = uiTexts(this);
    setObjectName(QStringLiteral("subjectCard-") + m_inputs.id);

    m_body = new QFrame;
    m_body->setObjectName(QStringLiteral("subjectCardBody"));
    m_body->setStyleSheet(QStringLiteral("#subjectCardBody { background: palette(base); border: 1px solid palette(mid);"
                                         " border-radius: 16px; }"));
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    // An icon supplied with the inputs wins; the kind decides only when it is empty.
    m_icon = new QLabel(m_inputs.icon.isEmpty() ? subjectKindIcon(m_inputs.kind) : m_inputs.icon, m_body);
    header->addWidget(m_icon);
    header->addSpacing(10);
    m_title = new QLabel(m_body);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setCursor(Qt::PointingHandCursor);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600; text-decoration: underline;"));
    m_title->setMinimumWidth(40);
    // Maximum keeps the label from growing past its text, so the clickable area ends with the
    // title and the stretch further on takes the spare width.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // QLabel has no clicked signal; eventFilter turns a mouse release on the title into an edit
    // request.
    m_title->installEventFilter(this);
    header->addWidget(m_title);
    if (!m_inputs.badge.isEmpty()) {
        header->addSpacing(8);
        m_badge = new QLabel(m_inputs.badge, m_body);
        m_badge->setTextFormat(Qt::PlainText);
        m_badge->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700; border-radius: 8px; padding: 2px 8px;"
                                              " background: palette(highlight); color: palette(highlighted-text);"));
        header->addWidget(m_badge);
    }
    header->addStretch(1);
    // Starts without text because refresh sets glyph, label and tip according to whether a
    // generation is running.
    m_generate = subjectHeaderButton(QString(), QString(), m_body);
    // One button both starts and cancels. The state is asked at the moment of the click, not
    // captured here, so a job that has ended since the last refresh is not cancelled by mistake.
    connect(m_generate, &QToolButton::clicked, this, [this] {
        BookEditorProvider& book = *m_context.book;
        if (book.references().isGeneratingRef(m_inputs.id))
            book.references().cancelRefGeneration(m_inputs.id);
        else
            emit generateRequested();
    });
    header->addWidget(m_generate);
    m_paste = subjectHeaderButton(QStringLiteral("📋"), l.subjRefPaste(), m_body);
    connect(m_paste, &QToolButton::clicked, this, [this] { pasteReference(); });
    header->addWidget(m_paste);
    m_menu = subjectHeaderButton(QStringLiteral("⋮"), l.homeCardOptions(), m_body);
    connect(m_menu, &QToolButton::clicked, this, &SubjectCard::openMenu);
    header->addWidget(m_menu);
    col->addLayout(header);

    col->addSpacing(4);
    m_description = new QLabel(m_inputs.description, m_body);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setStyleSheet(QStringLiteral("font-size: 12px;"));
    col->addWidget(m_description);

    col->addSpacing(6);
    auto* usage = new QHBoxLayout;
    usage->setSpacing(6);
    m_usageIcon = new QLabel(m_body);
    m_usageIcon->setStyleSheet(QStringLiteral("font-size: 14px;"));
    m_usage = new QLabel(m_body);
    m_usage->setTextFormat(Qt::PlainText);
    // Ignored lets the label shrink below its text width; otherwise a long usage line would force
    // a minimum width on the card. Refresh then cuts the text to fit.
    m_usage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    usage->addWidget(m_usageIcon);
    usage->addWidget(m_usage, 1);
    col->addLayout(usage);

    col->addSpacing(10);
    m_gallery = new ReferenceGallery(m_context, m_inputs.kind, m_inputs.id, m_body);
    col->addWidget(m_gallery);

    // This row and the sheet row below are built once and stay in the layout; refresh merely shows
    // or hides them.
    m_refRow = new QWidget(m_body);
    auto* refRow = new QHBoxLayout(m_refRow);
    refRow->setContentsMargins(0, 6, 0, 0);
    refRow->setSpacing(10);
    refRow->addWidget(subjectSpinner(m_refRow));
    refRow->addWidget(new QLabel(l.subjRefDrawing(), m_refRow), 1);
    col->addWidget(m_refRow);

    m_sheetRow = new QWidget(m_body);
    auto* sheetRow = new QHBoxLayout(m_sheetRow);
    sheetRow->setContentsMargins(0, 6, 0, 0);
    sheetRow->setSpacing(10);
    sheetRow->addWidget(subjectSpinner(m_sheetRow));
    sheetRow->addWidget(new QLabel(l.subjRefSheetRunning(), m_sheetRow), 1);
    m_sheetStop = subjectHeaderButton(QStringLiteral("⏹"), l.sharedCancel(), m_sheetRow);
    // A running sheet is stopped through the same call and the same subject id as a single
    // reference image.
    connect(m_sheetStop, &QToolButton::clicked, this, [this] { m_context.book->references().cancelRefGeneration(m_inputs.id); });
    sheetRow->addWidget(m_sheetStop);
    col->addWidget(m_sheetRow);

    // These options match the unlocked case in refresh; keep the two in step, since refresh
    // replaces them only when image acceptance changes.
    ImageDropZoneOptions options;
    options.borderRadius = 16;
    options.images = DropTake::first;
    options.paste = true;
    m_zone = new ImageDropZone(m_body, options, this);
    // The zone reports a single path, which is wrapped in a list because handleDrop works on
    // lists.
    connect(m_zone, &ImageDropZone::imageDropped, this, [this](const QString& path) { handleDrop({path}); });
    connect(m_zone, &ImageDropZone::pasteRequested, this, [this] { pasteReference(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_zone);

    // Subscribes to the kinds of change that should redraw the card; a state newly read in refresh
    // may need its flag added here. The direct call that follows fills the card for the first
    // time.
    onBookChanged(m_context.book, this, BookChange::References | BookChange::Jobs | BookChange::Pictures | BookChange::ImageSets | BookChange::Details | BookChange::Scenes, &SubjectCard::refresh);
    refresh();
}

// Measures the window instead of the card, so cards in the same window agree on long or short
// button labels. Without a window width of at least kWideFrom only the glyph is shown.
bool SubjectCard::isWide() const
{
    const QWidget* w = window();
    return w && w->width() >= kWideFrom;
}

// Safe to repeat at any time: it derives every value from the book, m_inputs and the current
// widths, and adds no widgets.
void SubjectCard::refresh()
{
    const AppLocalizations& l = uiTexts(this);
    BookEditorProvider& book = *m_context.book;
    const bool locked = book.saving().isLocked();
    const bool generating = book.references().isGeneratingRef(m_inputs.id);
    const bool wide = isWide();

    const QString title = m_inputs.title;
    // Cut only what does not fit beside the header's buttons.
    const int room = std::max(40, m_body->width() - 28 - 240 - (m_badge ? m_badge->sizeHint().width() : 0));
    // The room is the body width less 28 for the two 14 px side margins, 240 reserved for the rest
    // of the header, and the badge. A 600 px body without a badge leaves 332; a 250 px one would
    // give -18, so the floor of 40, equal to the label's minimum width, applies. The tooltip keeps
    // the full title.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, room));
    m_title->setToolTip(title);
    const bool none = m_inputs.usedIn.isEmpty();
    m_usageIcon->setText(none ? QStringLiteral("⛓") : QStringLiteral("🔖"));
    const QString usage = subjectUsageText(m_inputs.usedIn, l);
    // The label's own width is not laid out yet on the first pass: cut to the card's room.
    const int usageRoom = std::max(60, std::max(m_usage->width(), m_body->width() - 28 - 20));
    // With a 400 px body the estimate is 400 - 28 - 20 = 352, which wins over a smaller label
    // width; 60 is the floor for very narrow cards.
    m_usage->setText(m_usage->fontMetrics().elidedText(usage, Qt::ElideRight, usageRoom));
    // Red marks a subject that no scene uses; the empty string leaves text and icon in their
    // normal colour.
    const QString colour = none ? QStringLiteral("color: #b3261e;") : QString();
    m_usage->setStyleSheet(QStringLiteral("font-size: 12px;") + colour);
    m_usageIcon->setStyleSheet(QStringLiteral("font-size: 14px;") + colour);

    if (generating) {
        m_generate->setText(wide ? QStringLiteral("⏹  ") + l.sharedCancel() : QStringLiteral("⏹"));
        m_generate->setToolTip(l.sharedCancel());
        m_generate->setStyleSheet(QString());
        // Cancelling stays possible even if the book is locked or generation has become
        // unavailable meanwhile. The line before clears the green style left from the idle state.
        m_generate->setEnabled(true);
    } else {
        m_generate->setText(wide ? QStringLiteral("✨  ") + l.imgPanelGenerate() : QStringLiteral("✨"));
        m_generate->setToolTip(l.subjRefGenerateTip());
        // The green of a fresh start, deep enough to read on the card.
        m_generate->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 600; }")
                                      .arg(uicolor::readableOn(QColor(0x2E, 0x7D, 0x32), uicolor::outlineVariant(this), 4.6).name()));
        // A reference image changes the book, which a locked book must not.
        m_generate->setEnabled(m_inputs.generationAvailable && !locked);
    }
    m_generate->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_paste->setEnabled(!locked);
    m_refRow->setVisible(generating);
    m_sheetRow->setVisible(book.references().isGeneratingSheet(m_inputs.id));

    // Drops and Ctrl+V add references; in a locked book the card takes neither.
    ImageDropZoneOptions options;
    options.borderRadius = 16;
    if (!locked) {
        options.images = DropTake::first;
        options.paste = true;
    }
    // Images and paste are switched together above, so comparing image acceptance is enough to
    // notice a change of the lock. The zone is left alone on the many refreshes, such as resizes,
    // where nothing changed.
    if (options.acceptsImages() != m_zone->options().acceptsImages())
        m_zone->setOptions(options);
}

void SubjectCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Title and usage line are cut to the width and the button label depends on it, so both must
    // be worked out again.
    refresh();
}

bool SubjectCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit editRequested();
        // Releases of other buttons on the title are swallowed too, without any signal.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Adds at most one reference, the first image among the paths; a drop without images ends
// silently.
void SubjectCard::handleDrop(const QStringList& paths)
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked())
        return;
    const dropzone::DropSplit split = dropzone::splitDroppedFiles(paths, true, false);
    if (split.images.isEmpty())
        return;
    reportReferenceFailure(this, book.references().addReferenceFromFile(m_inputs.kind, m_inputs.id, split.images.first()));
}

// Serves both the header button and the zone's paste request. It returns a future on every path:
// already finished when the book is locked or the clipboard holds nothing, otherwise the one that
// follows the adding. A missing value and empty bytes count alike and are reported to the user,
// while a lock ends it silently.
QFuture<void> SubjectCard::pasteReference()
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    const std::optional<QByteArray> bytes = m_context.readClipboard();
    if (!bytes || bytes->isEmpty()) {
        showSnack(this, uiTexts(this).trayViewClipboardEmpty());
        return QtFuture::makeReadyFuture();
    }
    return reportReferenceFailure(this, book.references().addReferenceFromBytes(m_inputs.kind, m_inputs.id, *bytes));
}

// Lists the keys in the order openMenu adds them, regardless of the lock: extra entries "a" and
// "b" give edit, duplicate, a, b, delete. Change both together.
QStringList SubjectCard::menuValues() const
{
    QStringList out{QStringLiteral("edit"), QStringLiteral("duplicate")};
    for (const SubjectCardMenuEntry& e : m_inputs.extraEntries)
        out << e.key;
    out << QStringLiteral("delete");
    return out;
}

void SubjectCard::openMenu()
{
    const AppLocalizations& l = uiTexts(this);
    // A locked book takes no change: only the edit dialog (to read) stays open.
    const bool unlocked = !m_context.book->saving().isLocked();
    // Locked entries are greyed out, not left out, so the order of the menu stays the same.
    auto* menu = new ValueMenu(this);
    menu->addValueAction(QStringLiteral("edit"), {}, QStringLiteral("✏  ") + l.coverCardEdit());
    menu->addValueAction(QStringLiteral("duplicate"), {}, QStringLiteral("❐  ") + l.sceneCardDuplicate(), unlocked);
    for (const SubjectCardMenuEntry& e : m_inputs.extraEntries)
        menu->addValueAction(e.key, {}, e.label, unlocked);
    deletePopupMenuItem(menu, unlocked);
    // Opens at the lower left corner of the menu button, converted to screen coordinates; the
    // chosen value goes on to runMenuValue.
    popUpMenuThen(menu, m_menu->mapToGlobal(QPoint(0, m_menu->height())), this,
                  [this](const QString& value) { runMenuValue(value); });
}

void SubjectCard::runMenuValue(const QString& value)
{
    // The greying in openMenu reflects the lock when the menu opened; this check covers a lock set
    // since then and calls that bypass the menu.
    if (value != QLatin1String("edit") && m_context.book->saving().isLocked())
        return;
    // The card's own values never reach a further entry of the same key.
    if (value == QLatin1String("edit")) {
        emit editRequested();
    } else if (value == QLatin1String("duplicate")) {
        emit duplicateRequested();
    } else if (value == QLatin1String("delete")) {
        emit deleteRequested();
    } else {
        // Only keys that are among the extra entries are passed on, so an unknown value does
        // nothing. The loop does not stop at a match, so keys need to be unique for one signal per
        // choice.
        for (const SubjectCardMenuEntry& e : m_inputs.extraEntries)
            if (e.key == value)
                emit entryChosen(value);
    }
}

#include "moc_subject_cards.cpp"
