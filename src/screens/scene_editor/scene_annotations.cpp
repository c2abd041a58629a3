/*
 * Shows a reviewer's annotations on one scene as a column of cards and runs the flows that add,
 * edit, close, delete or carry them out. The section holds only a scene id, a lock flag and the
 * widgets. Its card handlers look annotations up in the book state by id and write changes back
 * there, and the book's change notification then rebuilds the cards. Questions to the user and the
 * mascot's rewrite finish in callbacks, which carry the scene id they started with because the
 * section may show another scene by then. Free helpers supply category looks, quote anchoring and
 * the rewrite instruction.
 */
#include "screens/scene_editor/scene_annotations.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/scene_editor/scene_editor_host.h"
#include "screens/scene_editor/scene_illustration.h"
#include "screens/scene_editor/scene_text_ai.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/text_preview_dialog.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "widgets/shared_icons.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

QString catLabel(ProofCategory category)
{
    // This helper has no widget at hand, so it asks for the texts without one.
    const AppLocalizations& t = uiTexts(nullptr);
    switch (category) {
    case ProofCategory::spelling:
        return t.annotCatSpelling();
    case ProofCategory::style:
        return t.annotCatStyle();
    case ProofCategory::consistency:
        return t.annotCatConsistency();
    case ProofCategory::ageAppropriate:
        return t.annotCatAgeAppropriate();
    // Falls out of the switch to the shared return below, which also serves a value outside the
    // enum. With no default branch, a compiler that checks enum switches can point out a category
    // added later.
    case ProofCategory::other:
        break;
    }
    return t.annotCatOther();
}

QString catIcon(ProofCategory category)
{
    switch (category) {
    case ProofCategory::spelling:
        return QStringLiteral("🔤");
    case ProofCategory::style:
        return QStringLiteral("✍");
    case ProofCategory::consistency:
        return QStringLiteral("🔗");
    case ProofCategory::ageAppropriate:
        return QStringLiteral("🧸");
    case ProofCategory::other:
        break;
    }
    return QStringLiteral("💬");
}

// A raw hue only: makeCard passes it through uicolor::readableOn before using it for text, so a
// value here need not have enough contrast by itself.
QColor catColor(ProofCategory category)
{
    switch (category) {
    case ProofCategory::spelling:
        return QColor(0xC6, 0x28, 0x28);
    case ProofCategory::style:
        return QColor(0x15, 0x65, 0xC0);
    case ProofCategory::consistency:
        return QColor(0x6A, 0x1B, 0x9A);
    case ProofCategory::ageAppropriate:
        return QColor(0xEF, 0x6C, 0x00);
    case ProofCategory::other:
        break;
    }
    return QColor(0x54, 0x6E, 0x7A);
}

// Fills the category box of the dialog. A category missing here could not be chosen, and editing
// an annotation that has it would preselect the first entry instead.
QList<ProofCategory> proofCategoriesInOrder()
{
    return {ProofCategory::spelling, ProofCategory::style, ProofCategory::consistency, ProofCategory::ageAppropriate,
            ProofCategory::other};
}

bool annotationAnchoredIn(const SceneAnnotation& annotation, const QString& text)
{
    // A negative start, the mark for "no known place", and an empty quote both come back as -1
    // from the shared check, so neither counts as anchored.
    return verifiedAnnotationStart(int(annotation.start), annotation.quote, text) >= 0;
}

int verifiedAnnotationStart(int selectionStart, const QString& quote, const QString& text)
{
    // The bounds test has to come before the slice. With "Der Hund" (8 characters) and the quote
    // "Hund", start 4 gives 4 + 4 = 8, which still fits, while start 5 gives 9 and is turned down.
    if (selectionStart < 0 || quote.isEmpty() || selectionStart + quote.size() > text.size())
        return -1;
    // Compares character by character, including case and line breaks. There is no search for the
    // quote elsewhere, so a quote that has moved by one character yields -1.
    return QStringView(text).mid(selectionStart, quote.size()) == quote ? selectionStart : -1;
}

QString annotationRewriteInstruction(const SceneAnnotation& annotation)
{
    // The quote points the mascot to the passage meant, since applyWithMascot sends the whole page
    // text along. Without a quote the note has to stand alone.
    if (!annotation.quote.isEmpty())
        return QStringLiteral("Setze diese Lektoratsanmerkung zur Textstelle „") + annotation.quote
            + QStringLiteral("\" um: ") + annotation.note;
    return QStringLiteral("Setze diese Lektoratsanmerkung um: ") + annotation.note;
}

// The dialogs --------------------------------------------------------------

namespace {

int annotationDialogWidth(const QWidget* parent)
{
    // Measures the screen the parent is on, which on a desktop with several monitors need not be
    // the primary one. Without any screen, 1280 is assumed.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1280;
    // At most 640, with 80 pixels left free on narrow screens: a width of 1280 gives min(640,
    // 1200) = 640, a width of 500 gives 420.
    return std::min(640, screenWidth - 80);
}

QLabel* annotationSmallLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Notes and quotes are free text. By default a QLabel guesses the format and would render
    // something like <b> as markup instead of showing it.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Builds one of two forms. Adding offers an editable quote and an empty note; editing shows the
// quote as a plain line, if there is one, and fills in the note.
AnnotationDialog::AnnotationDialog(const AnnotationDraft& preset, bool editing, LayoutPrefs* prefs, QWidget* parent)
    : QDialog(parent)
    , m_preset(preset)
{
    const AppLocalizations& t = uiTexts(parent);
    const QString title = editing ? t.annotEditTitle() : t.annotAddTitle();
    setWindowTitle(title);
    setObjectName(QStringLiteral("annotationDialog"));
    setFixedWidth(annotationDialogWidth(parent));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(dialogHeading(title, this));

    layout->addWidget(annotationSmallLabel(t.annotCategory(), this));
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("annotationCategory"));
    for (ProofCategory c : proofCategoriesInOrder())
        m_category->addItem(catIcon(c) + QStringLiteral("  ") + catLabel(c), enumName(c));
    // findData returns -1 for a name not in the box; max turns that into 0, so some category is
    // selected in every case.
    m_category->setCurrentIndex(std::max(0, m_category->findData(enumName(preset.category))));
    layout->addWidget(m_category);

    // m_quote is created in this branch alone. It stays null while editing, and draft() relies on
    // that to tell the two forms apart.
    if (!editing) {
        layout->addWidget(annotationSmallLabel(t.annotQuoteLabel(), this));
        m_quote = new QPlainTextEdit(preset.quote, this);
        m_quote->setObjectName(QStringLiteral("annotationQuote"));
        // Tab moves on to the next field instead of being typed into the text; the note field
        // below does the same.
        m_quote->setTabChangesFocus(true);
        layout->addWidget(new ResizableField(m_quote, QStringLiteral("field.annotationQuote"), prefs, 70, 48, 600, this));
    } else if (!preset.quote.isEmpty()) {
        auto* place = annotationSmallLabel(t.annotationPlace(preset.quote), this);
        place->setObjectName(QStringLiteral("annotationPlace"));
        QFont f = place->font();
        f.setItalic(true);
        place->setFont(f);
        layout->addWidget(place);
    }

    layout->addWidget(annotationSmallLabel(t.annotNoteLabel(), this));
    // When adding, a note in the preset is ignored; only the category and the quote are taken
    // over.
    m_note = new QPlainTextEdit(editing ? preset.note : QString(), this);
    m_note->setObjectName(QStringLiteral("annotationNote"));
    m_note->setPlaceholderText(t.annotNoteHint());
    m_note->setTabChangesFocus(true);
    layout->addWidget(new ResizableField(m_note, QStringLiteral("field.annotationNote"), prefs, 200, 90, 600, this));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(t.annotCancel(), QDialogButtonBox::RejectRole);
    QPushButton* accept = buttons->addButton(editing ? t.annotSave() : t.annotAddButton(),
                                             QDialogButtonBox::AcceptRole);
    // Line breaks belong to the note; Enter must not close the dialog.
    cancel->setAutoDefault(false);
    accept->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The note is what the user came to write, so the caret starts there and not in the category
    // box at the top.
    m_note->setFocus(Qt::OtherFocusReason);
}

AnnotationDraft AnnotationDialog::draft() const
{
    AnnotationDraft d;
    d.category = enumFromName<ProofCategory>(m_category->currentData().toString());
    // While editing there is no quote field, and the preset's quote is handed back unchanged. Both
    // texts are returned as typed; trimming and the test for a blank note are left to the
    // receiver.
    d.quote = m_quote ? m_quote->toPlainText() : m_preset.quote;
    d.note = m_note->toPlainText();
    return d;
}

void askAnnotationDraft(QWidget* parent, const AnnotationDraft& preset, bool editing, LayoutPrefs* prefs,
                        std::function<void(std::optional<AnnotationDraft>)> done)
{
    // Lives on the heap because open() returns at once, long before the user answers.
    auto* dialog = new AnnotationDialog(preset, editing, prefs, parent);
    // Deletion on close is deferred to the event loop, so the handler below can still read the
    // fields through draft().
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is its own context object: when the parent destroys it unanswered, the connection
    // and the captured callback go with it.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        if (done)
            done(result == QDialog::Accepted ? std::optional(dialog->draft()) : std::nullopt);
    });
    dialog->open();
}

AnnotationTapFrame::AnnotationTapFrame(QWidget* parent) : QFrame(parent) {}

void AnnotationTapFrame::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // The release has to fall inside the frame, as with a button, so dragging off the card before
    // letting go cancels the tap. Clicks on the card's labels arrive here because plain labels
    // pass mouse events on to their parent, while the tool buttons keep theirs.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void AnnotationTapFrame::tap()
{
    emit tapped();
}

// The section --------------------------------------------------------------

namespace {

} // namespace

QToolButton* annotationActionButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setAccessibleName(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

namespace {

// Builds on the text button and replaces its accessible name with the tip, as a screen reader
// could make little of the bare glyph.
QToolButton* annotationIconButton(const QString& name, const QString& glyph, const QString& tip, QWidget* parent)
{
    auto* b = annotationActionButton(name, glyph, parent);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setMinimumSize(30, 30);
    return b;
}

} // namespace

// Creates the fixed parts: header row, empty hint and card layout. They must all exist before the
// first rebuild(), which uses them unchecked. The scene and the environment arrive later through
// setScene() and setEnv().
SceneAnnotationsSection::SceneAnnotationsSection(BookEditorProvider& book, QPlainTextEdit* pageText, LayoutPrefs* prefs,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_text(pageText)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("sceneAnnotations"));
    const AppLocalizations& t = uiTexts(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = new EmojiLabel(QStringLiteral("🗒"), this);
    QPalette ip = icon->palette();
    ip.setColor(QPalette::WindowText, uicolor::primary(this));
    icon->setPalette(ip);
    head->addWidget(icon);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("annotationsHeader"));
    QFont hf = m_header->font();
    hf.setWeight(QFont::DemiBold);
    m_header->setFont(hf);
    head->addWidget(m_header, 1);
    m_listButton = annotationIconButton(QStringLiteral("annotationsList"), QStringLiteral("☰"),
                                        t.annotSectionListTip(), this);
    connect(m_listButton, &QToolButton::clicked, this, [this] {
        // Asked again at the click, since m_env.host is dereferenced right after and the host
        // decides for itself what it offers.
        if (offersList())
            m_env.host->openAnnotationList(this, m_book);
    });
    head->addWidget(m_listButton);
    m_addButton = annotationActionButton(QStringLiteral("annotationsAdd"), QStringLiteral("+ ") + t.annotAdd(), this);
    connect(m_addButton, &QToolButton::clicked, this, &SceneAnnotationsSection::addFromSelection);
    head->addWidget(m_addButton);
    col->addLayout(head);

    m_empty = annotationSmallLabel(t.annotEmpty(), this);
    m_empty->setObjectName(QStringLiteral("annotationsEmpty"));
    QPalette ep = m_empty->palette();
    ep.setColor(QPalette::WindowText, uicolor::muted(this));
    m_empty->setPalette(ep);
    col->addWidget(m_empty);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(6);
    col->addLayout(m_cards);

    // The single link from the book back to the cards. Methods such as setStatus() and
    // deleteAnnotation() only write to the book and leave the redrawing to this subscription.
    onBookChanged(&m_book, this, BookChange::Scenes | BookChange::Texts, &SceneAnnotationsSection::rebuild);
    rebuild();
}

void SceneAnnotationsSection::setEnv(SceneAnnotationsEnv env)
{
    // The environment decides whether the list button and the rewrite buttons appear, hence the
    // rebuild after it is replaced.
    m_env = std::move(env);
    rebuild();
}

void SceneAnnotationsSection::setScene(const QString& sceneId)
{
    if (sceneId == m_sceneId)
        return;
    m_sceneId = sceneId;
    rebuild();
}

void SceneAnnotationsSection::setLocked(bool locked)
{
    // Only a real change rebuilds, as the lock affects nothing but the rewrite button on open
    // cards.
    if (locked == m_locked)
        return;
    m_locked = locked;
    rebuild();
}

bool SceneAnnotationsSection::offersList() const
{
    return m_env.host && m_env.host->offers(SceneEditorHost::Screen::annotationList);
}

// Searches the shown scene only and returns a copy, so the result stays valid when the book
// changes afterwards. Click handlers thus work with the annotation as it is now, not as it was
// when the card was built.
std::optional<SceneAnnotation> SceneAnnotationsSection::find(const QString& id) const
{
    for (const SceneAnnotation& a : m_book.texts().annotationsFor(m_sceneId))
        if (a.id == id)
            return a;
    return std::nullopt;
}

QWidget* SceneAnnotationsSection::cardFor(const QString& id) const
{
    // Goes through the tracked list instead of the child widgets: right after a rebuild, replaced
    // cards with the same object name may still be waiting for deletion.
    for (const QPointer<QWidget>& card : m_cardWidgets)
        if (card && card->objectName() == QStringLiteral("annotationCard-") + id)
            return card;
    return nullptr;
}

int SceneAnnotationsSection::cardCount() const
{
    return int(m_cardWidgets.size());
}

// Replaces all cards instead of comparing old with new, so each card can be built once from its
// annotation and never needs updating.
void SceneAnnotationsSection::rebuild()
{
    const QList<SceneAnnotation> list = m_book.texts().annotationsFor(m_sceneId);
    // Done and discarded annotations count in the total only: two open, one done and one discarded
    // give 2 and 4.
    const auto open = std::count_if(list.begin(), list.end(),
                                    [](const SceneAnnotation& a) { return a.status == AnnotationStatus::open; });
    m_header->setText(uiTexts(this).annotationsHeader(int(open), int(list.size())));
    m_listButton->setVisible(offersList());
    // Nothing can be added while the id matches no scene of the book, for instance before
    // setScene() was called or after the scene was deleted.
    m_addButton->setEnabled(m_book.sceneById(m_sceneId).has_value());
    m_empty->setVisible(list.isEmpty());
    // A card's own button may have started this rebuild: the old cards go
    // once the event loop is back, never under a running click.
    for (const QPointer<QWidget>& card : m_cardWidgets) {
        if (!card)
            continue;
        // Deletion comes later, so the card has to leave the layout and be hidden now, or it would
        // share the column with its successor for a moment.
        m_cards->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cardWidgets.clear();
    for (const SceneAnnotation& a : list) {
        QWidget* card = makeCard(a);
        m_cards->addWidget(card);
        m_cardWidgets << card;
    }
}

QWidget* SceneAnnotationsSection::makeCard(const SceneAnnotation& a)
{
    const AppLocalizations& t = uiTexts(this);
    const bool open = a.status == AnnotationStatus::open;
    // The handlers below capture this copy. The annotation itself belongs to the list in rebuild()
    // and is gone by the time a button is clicked.
    const QString id = a.id;
    auto* card = new AnnotationTapFrame(this);
    connect(card, &AnnotationTapFrame::tapped, this, [this, id] { jumpToAnnotation(id); });
    card->setObjectName(QStringLiteral("annotationCard-") + id);
    card->setFrameShape(QFrame::StyledPanel);
    // Without it the frame would not paint the palette's window colour, and the tint of closed
    // cards set below would not show.
    card->setAutoFillBackground(true);
    if (!open) {
        QPalette cp = card->palette();
        cp.setColor(QPalette::Window, uicolor::withAlpha(uicolor::outlineVariant(this), 0.4));
        card->setPalette(cp);
    }
    // The same condition as in jumpToAnnotation(), so the hand cursor appears just where a tap
    // leads somewhere.
    if (a.start >= 0)
        card->setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 6, 6, 8);
    col->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* category = new QLabel(catIcon(a.category) + QStringLiteral("  ") + catLabel(a.category), card);
    category->setObjectName(QStringLiteral("annotationCategoryLabel"));
    QFont small = category->font();
    small = uifont::scaled(small, 0.85);
    category->setFont(small);
    QPalette catPalette = category->palette();
    // The category's hue, deep enough to read on the tinted card.
    catPalette.setColor(QPalette::WindowText, uicolor::readableOn(catColor(a.category), uicolor::surface(this), 5.4));
    category->setPalette(catPalette);
    top->addWidget(category);
    // An open annotation gets no mark; the two closed states differ by their sign here, as both
    // strike the note through further down.
    if (a.status == AnnotationStatus::done) {
        auto* mark = new QLabel(QStringLiteral("✔"), card);
        mark->setObjectName(QStringLiteral("annotationDoneMark"));
        QPalette mp = mark->palette();
        mp.setColor(QPalette::WindowText, QColor(0x43, 0xA0, 0x47));
        mark->setPalette(mp);
        top->addWidget(mark);
    } else if (a.status == AnnotationStatus::discarded) {
        auto* mark = new QLabel(QStringLiteral("⊘"), card);
        mark->setObjectName(QStringLiteral("annotationDiscardedMark"));
        QPalette mp = mark->palette();
        mp.setColor(QPalette::WindowText, uicolor::muted(this));
        mark->setPalette(mp);
        top->addWidget(mark);
    }
    top->addStretch(1);
    auto* edit = annotationIconButton(QStringLiteral("annotationEdit"), QStringLiteral("✎"), t.annotEdit(), card);
    connect(edit, &QToolButton::clicked, this, [this, id] { editAnnotation(id); });
    top->addWidget(edit);
    auto* remove = annotationIconButton(QStringLiteral("annotationDelete"), QStringLiteral("🗑"), t.annotDelete(), card);
    connect(remove, &QToolButton::clicked, this, [this, id] { deleteAnnotation(id); });
    top->addWidget(remove);
    col->addLayout(top);

    if (!a.quote.isEmpty()) {
        auto* quote = annotationSmallLabel(uiTexts(this).annotQuoted(a.quote), card);
        quote->setObjectName(QStringLiteral("annotationQuoteLabel"));
        QFont qf = quote->font();
        qf.setItalic(true);
        quote->setFont(qf);
        QPalette qp = quote->palette();
        qp.setColor(QPalette::WindowText, uicolor::muted(this));
        quote->setPalette(qp);
        col->addWidget(quote);
    }
    auto* note = annotationSmallLabel(a.note, card);
    note->setObjectName(QStringLiteral("annotationNoteLabel"));
    if (!open) {
        QFont nf = note->font();
        nf.setStrikeOut(true);
        note->setFont(nf);
        QPalette np = note->palette();
        np.setColor(QPalette::WindowText, uicolor::muted(this));
        note->setPalette(np);
    }
    col->addWidget(note);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    actions->addStretch(1);
    if (open) {
        // Needs a text service that offers the revise call and an unlocked section, because this
        // action changes the page text. The status buttons next to it touch the annotation alone
        // and stay available.
        if (sceneTextAiOffers(m_env.ai, SceneTextAi::Call::revise) && !m_locked) {
            auto* apply = annotationActionButton(QStringLiteral("annotationApply"), QStringLiteral("🪄 ") + t.annotApplyPum(),
                                               card);
            connect(apply, &QToolButton::clicked, this, [this, id] { applyWithMascot(id); });
            actions->addWidget(apply);
        }
        auto* done = annotationActionButton(QStringLiteral("annotationDone"), t.annotDone(), card);
        connect(done, &QToolButton::clicked, this, [this, id] { setStatus(id, AnnotationStatus::done); });
        actions->addWidget(done);
        auto* discard = annotationActionButton(QStringLiteral("annotationDiscard"), t.annotDiscard(), card);
        connect(discard, &QToolButton::clicked, this, [this, id] { setStatus(id, AnnotationStatus::discarded); });
        actions->addWidget(discard);
    } else {
        // Done and discarded share this one way back to open; switching directly between them is
        // not offered.
        auto* reopen = annotationActionButton(QStringLiteral("annotationReopen"), t.annotReopen(), card);
        connect(reopen, &QToolButton::clicked, this, [this, id] { setStatus(id, AnnotationStatus::open); });
        actions->addWidget(reopen);
    }
    col->addLayout(actions);
    return card;
}

void SceneAnnotationsSection::ask(const AnnotationDraft& preset, bool editing,
                                  std::function<void(std::optional<AnnotationDraft>)> done)
{
    // The supplied question answers at once, so `done` runs before ask() returns; the standard
    // dialog calls it later. Callers must therefore put everything that depends on the answer into
    // the callback.
    if (m_env.askDraft)
        done(m_env.askDraft(this, preset, editing));
    else
        askAnnotationDraft(this, preset, editing, m_prefs, std::move(done));
}

void SceneAnnotationsSection::addFromSelection()
{
    if (!m_text || !m_book.sceneById(m_sceneId))
        return;
    // Kept from the start: the section may show another scene before the answer comes, and the
    // annotation belongs to this one.
    const QString sceneId = m_sceneId;
    const QTextCursor cursor = m_text->textCursor();
    AnnotationDraft preset;
    // Stays -1 without a selection, and verifiedAnnotationStart() then returns -1 as well.
    int remembered = -1;
    if (cursor.hasSelection()) {
        // From the plain text, not the cursor: its selected text turns line
        // breaks into paragraph separators.
        const int from = cursor.selectionStart();
        // A line break counts as one position both for the cursor and in the plain text, so the
        // offsets match: a selection from 4 to 8 in "Der Hund" yields "Hund".
        preset.quote = m_text->toPlainText().mid(from, cursor.selectionEnd() - from).trimmed();
        remembered = from;
    }
    QPointer<SceneAnnotationsSection> self(this);
    ask(preset, false, [self, sceneId, remembered](std::optional<AnnotationDraft> draft) {
        // A cancelled dialog or a blank note adds nothing. A blank quote is accepted and leads to
        // an annotation without a start.
        if (!self || !draft || draft->note.trimmed().isEmpty() || !self->m_text)
            return;
        const QString quote = draft->quote.trimmed();
        // Looked up again because the scene may have been removed while the question was open.
        const std::optional<Scene> scene = self->m_book.sceneById(sceneId);
        if (!scene)
            return;
        // While the scene is still shown, the field is what the user sees and selected from;
        // otherwise the book's stored text has to serve.
        const QString text = self->m_sceneId == sceneId ? self->m_text->toPlainText() : scene->sceneText;
        // The quote could be changed in the dialog, so the remembered offset is checked against
        // the final wording. If they no longer agree, the annotation is kept with start -1 and its
        // card does not jump.
        self->m_book.texts().addAnnotation(sceneId, draft->category, draft->note.trimmed(), quote,
                                   verifiedAnnotationStart(remembered, quote, text));
    });
}

void SceneAnnotationsSection::editAnnotation(const QString& id)
{
    const std::optional<SceneAnnotation> a = find(id);
    if (!a)
        return;
    const QString sceneId = m_sceneId;
    QPointer<SceneAnnotationsSection> self(this);
    // The edit dialog cannot change the quote, so only the category and the note are written back,
    // to the scene shown when editing began.
    ask({a->category, a->quote, a->note}, true, [self, sceneId, id](std::optional<AnnotationDraft> draft) {
        if (!self || !draft || draft->note.trimmed().isEmpty())
            return;
        self->m_book.texts().updateAnnotation(sceneId, id, draft->category, draft->note.trimmed(), std::nullopt);
    });
}

void SceneAnnotationsSection::setStatus(const QString& id, AnnotationStatus status)
{
    // Category and note are left out, so this call carries the status alone.
    m_book.texts().updateAnnotation(m_sceneId, id, std::nullopt, std::nullopt, status);
}

void SceneAnnotationsSection::deleteAnnotation(const QString& id)
{
    m_book.texts().deleteAnnotation(m_sceneId, id);
}

void SceneAnnotationsSection::jumpToAnnotation(const QString& id)
{
    const std::optional<SceneAnnotation> a = find(id);
    // Offset 0 is a real place, the very first character; only a negative start means there is
    // nothing to select.
    if (a && a->start >= 0)
        emit jumpRequested(int(a->start), int(a->quote.size()));
}

QFuture<void> SceneAnnotationsSection::applyWithMascot(const QString& id)
{
    const std::optional<SceneAnnotation> a = find(id);
    // The early exits return a finished future, so a caller can wait on the result without telling
    // the cases apart.
    if (!a || !sceneTextAiOffers(m_env.ai, SceneTextAi::Call::revise) || !m_text)
        return QtFuture::makeReadyFuture();
    // The whole page text is sent, not just the quoted passage, and the answer is likewise treated
    // as a full replacement.
    const QString text = m_text->toPlainText().trimmed();
    if (text.isEmpty()) {
        showSnack(this, uiTexts(this).annotNoText());
        return QtFuture::makeReadyFuture();
    }
    const QString instruction = annotationRewriteInstruction(*a);
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    // The shared pointer is copied into the call, so the service outlives a setEnv() or the end of
    // this section while the answer is pending.
    std::shared_ptr<SceneTextAi> ai = m_env.ai;
    const QString sceneId = m_sceneId;
    QPointer<SceneAnnotationsSection> self(this);
    // The request captures its inputs by value, so running it again would send the same
    // instruction and text even if the field was edited in between.
    return guardAiCall<QString>(
        this, [ai, instruction, language, text] { return ai->reviseText(instruction, language, text); },
        [self, sceneId, id, text](QString answer) {
            // Only the section's existence is checked here. A change of scene in the meantime is
            // allowed and is dealt with in takeAccepted().
            if (self)
                self->takeRewrite(sceneId, id, text, answer);
            return QtFuture::makeReadyFuture();
        });
}

void SceneAnnotationsSection::takeRewrite(const QString& sceneId, const QString& id, const QString& before,
                                          const QString& answer)
{
    const AppLocalizations& t = uiTexts(this);
    // Both ways show the text before and after and end in takeAccepted(): a supplied preview
    // returns the decision directly, the shared dialog delivers it through the callback.
    if (m_env.preview) {
        takeAccepted(sceneId, id, m_env.preview(this, before, answer, t.annotApplyTitle()));
        return;
    }
    openTextPreviewDialog(
        this, {before, answer, t.annotApplyTitle(), {}, {}}, this,
        [this, sceneId, id](std::optional<QString> accepted) { takeAccepted(sceneId, id, accepted); });
}

void SceneAnnotationsSection::takeAccepted(const QString& sceneId, const QString& id,
                                           const std::optional<QString>& accepted)
{
    // None means the proposal was discarded. An empty text is treated the same way, so a rewrite
    // can never blank a scene.
    if (!accepted || accepted->isEmpty())
        return;
    // Locked while the mascot worked: the book refuses the text, so the
    // annotation stays open instead of claiming a change that was not made.
    if (m_book.saving().isLocked())
        return;
    // The reviewer may have moved on meanwhile: the text and the status
    // belong to the scene the rewrite was asked for, and only a field that
    // still shows that scene takes the text.
    if (m_sceneId == sceneId && m_text && !m_text->isReadOnly() && m_text->toPlainText() != *accepted) {
        // Replacing the selected document through a cursor is a single undoable step, whereas
        // setPlainText() would clear the field's undo history.
        QTextCursor c(m_text->document());
        c.select(QTextCursor::Document);
        c.insertText(*accepted);
    }
    // Runs whether or not the field was touched, so the rewrite also reaches a scene that is no
    // longer shown.
    m_book.texts().updateSceneText(sceneId, *accepted);
    // Comes last, after the text was handed over. It uses the scene id passed in, because
    // setStatus() would go by the scene shown now.
    m_book.texts().updateAnnotation(sceneId, id, std::nullopt, std::nullopt, AnnotationStatus::done);
}

#include "moc_scene_annotations.cpp"
