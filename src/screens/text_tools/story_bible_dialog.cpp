/*
 * Runs the dialog that generates, checks, edits, saves and exports a book's story bible. The bible
 * is decoded once into m_bible, a working copy; hand edits pass through setBible(), which marks it
 * dirty, and save() writes it back to the book. Body and action buttons are not updated in place:
 * redraw() builds both anew from the members, so a change of state has to be followed by a redraw.
 * The two AI requests, generate() and check(), first show the busy view, then finish in a
 * continuation that either stores the answer or hands the exception to fail(). Continuations and
 * prompt answers may arrive after the dialog is gone, so they hold it through a QPointer and test
 * that first.
 */
#include "screens/text_tools/story_bible_dialog.h"

#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "screens/text_tools/text_tools_rules.h"
#include "screens/text_tools/text_tools_widgets.h"
#include "widgets/dialog_answer.h"
#include "services/settings/layout_prefs.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fixed look of one section. The title is a function instead of a string because the table is
// static while the text depends on the language in use when the body is built.
struct SectionLook {
    StoryBibleDialog::Section section;
    QString (*title)(const AppLocalizations&);
    // Written as 0xAARRGGBB; buildBody() derives the lighter background, border and pill tints
    // from it by changing the alpha.
    QRgb color;
    const char* icon;
};

// The order here is the order of the sections on screen. A section left out of this table would
// not be drawn, as buildBody() loops over it and not over the enum.
const SectionLook kSections[] = {
    {StoryBibleDialog::Section::tone, [](const AppLocalizations& t) { return t.aiToolsBibleSectionTone(); }, 0xFF7048E8, "🎨"},
    {StoryBibleDialog::Section::characters, [](const AppLocalizations& t) { return t.aiToolsBibleSectionCharacters(); }, 0xFF1565C0, "👥"},
    {StoryBibleDialog::Section::places, [](const AppLocalizations& t) { return t.aiToolsBibleSectionPlaces(); }, 0xFF2E7D32, "📍"},
    {StoryBibleDialog::Section::items, [](const AppLocalizations& t) { return t.aiToolsBibleSectionItems(); }, 0xFFE8710A, "🧩"},
    {StoryBibleDialog::Section::timeline, [](const AppLocalizations& t) { return t.aiToolsBibleSectionTimeline(); }, 0xFF00897B, "🕒"},
    {StoryBibleDialog::Section::canon, [](const AppLocalizations& t) { return t.aiToolsBibleSectionCanon(); }, 0xFF8D6E63, "📖"},
};

// Plain text is forced because these labels show text from the user or the AI: QLabel's automatic
// detection could take something like "<b>" in it for markup.
QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Makes user text fit for a rich-text label. Escaping has to come first, or the inserted breaks
// would be escaped too: "a<b", newline, "c" becomes "a&lt;b<br>c".
QString rich(const QString& plain)
{
    return plain.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

// Takes the bible from the project at this moment. A later change to the project's stored bible
// does not reach m_bible while the dialog is open.
StoryBibleDialog::StoryBibleDialog(BookEditorProvider& book, TextToolsEnv env, QWidget* parent)
    : ToolScaffold(uiTexts(parent).aiToolsBibleTitle(), parent)
    , m_book(book)
    , m_env(std::move(env))
    , m_bible(StoryBible::decode(book.project().storyBible))
{
    setObjectName(QStringLiteral("storyBibleDialog"));
    setLeading({}, 30);
    setContentWidth(560);
    connect(this, &ToolScaffold::retryRequested, this, [this] { generate(false); });
    redraw();
}

// Assembled anew on each call, so a request started later sends the scenes as they are then.
QString StoryBibleDialog::text() const
{
    return texttools::bookText(m_book.project(), m_book.scenes());
}

// Stable word for a section, used in the preference keys and in the widgets' object names.
// Renaming one would make the dialog lose the fold states already stored under the old key.
QString StoryBibleDialog::sectionWord(Section section)
{
    switch (section) {
    case Section::tone:
        return QStringLiteral("tone");
    case Section::characters:
        return QStringLiteral("characters");
    case Section::places:
        return QStringLiteral("places");
    case Section::items:
        return QStringLiteral("items");
    case Section::timeline:
        return QStringLiteral("timeline");
    case Section::canon:
        return QStringLiteral("canon");
    }
    // Reached only by a value outside the enumerators above; the switch has no default, so a
    // compiler can warn when a new section is not handled.
    return {};
}

// The fold state is kept per book and section, since the key holds both the project id and the
// section word. A section without a stored flag, or a dialog without preferences, counts as open.
bool StoryBibleDialog::isSectionOpen(Section section) const
{
    const QString key = texttools::bibleSectionKey(m_book.project().id, sectionWord(section));
    return m_env.prefs ? m_env.prefs->flag(key, true) : true;
}

// Stores the opposite of the current state and redraws. The state lives in the preferences alone,
// so without them nothing is stored and the section stays open.
void StoryBibleDialog::toggleSection(Section section)
{
    const bool open = isSectionOpen(section);
    if (m_env.prefs)
        m_env.prefs->setFlag(texttools::bibleSectionKey(m_book.project().id, sectionWord(section)), !open);
    redraw();
}

// Common end of a failed generate() or check(): leaves the busy view and shows the error. The
// bible and its dirty mark stay as they were; the next request clears m_error when it starts.
void StoryBibleDialog::fail(std::exception_ptr error)
{
    m_error = errorSnackText(error);
    m_busy = false;
    redraw();
}

// Closes at once when nothing is unsaved; otherwise closing waits for the answer to the discard
// question, and anything but a yes leaves the dialog open with its edits.
void StoryBibleDialog::askBeforeClosing()
{
    if (!m_dirty)
        return closeNow();
    QPointer<StoryBibleDialog> self(this);
    onAnswered(texttools::askDiscard(this, m_env), this, [self](bool yes) {
        if (self && yes)
            self->closeNow();
    });
}

// Asks the AI for a bible of the whole book. With merge the answer is combined with the current
// working copy, without it the answer takes its place. Either way the result is unsaved until
// save() runs.
void StoryBibleDialog::generate(bool merge)
{
    m_busy = true;
    m_busyMessage = uiTexts(this).aiToolsBibleBusy();
    m_error.reset();
    // Drawn before the request is prepared, so the action buttons are already gone and cannot
    // start a second request from there.
    redraw();
    // The names of the book's own characters go along as one string, for example "Anna, Ben"; a
    // book without characters sends an empty one.
    QStringList names;
    for (const Character& c : m_book.characters())
        names << c.name;
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    // Without a host the request is a future that has already failed, so the missing service ends
    // in the same catch block as a failed call.
    QFuture<StoryBible> request = m_env.host
        ? m_env.host->generateBible(names.join(QStringLiteral(", ")), language, text())
        : texttools::failedRequest<StoryBible>();
    QPointer<StoryBibleDialog> self(this);
    // The continuation is tied to the application object, so it runs on the main thread, where
    // widgets may be touched. It takes the future itself and not its value, so that it is also
    // called after a failure and result() can rethrow the exception.
    request.then(qApp, [self, merge](QFuture<StoryBible> done) {
        // Two cases: the dialog has been deleted, or it has been closed but still exists. In both
        // the answer is dropped.
        if (!self || !self->isOpen())
            return;
        try {
            StoryBible result = done.result();
            // Merging uses m_bible as it is when the answer arrives, not as it was when the
            // request began.
            self->m_bible = merge ? self->m_bible.mergedWith(result) : std::move(result);
            self->m_busy = false;
            self->m_dirty = true;
            // The findings were made about the earlier bible and may not hold for the new one.
            self->m_contradictions.clear();
            self->redraw();
        } catch (...) {
            self->fail(std::current_exception());
        }
    });
}

// Has the AI compare the working copy, unsaved edits included, with the book's text. It changes
// neither the bible nor the dirty mark, only the list of contradictions.
void StoryBibleDialog::check()
{
    m_busy = true;
    m_busyMessage = uiTexts(this).aiToolsBibleCheckBusy();
    m_error.reset();
    redraw();
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    QFuture<QStringList> request = m_env.host ? m_env.host->checkBible(m_bible, language, text())
                                                    : texttools::failedRequest<QStringList>();
    QPointer<StoryBibleDialog> self(this);
    request.then(qApp, [self](QFuture<QStringList> done) {
        if (!self || !self->isOpen())
            return;
        try {
            // Replaces the earlier findings as a whole. An empty answer therefore also removes the
            // red box of a previous check at the redraw below.
            self->m_contradictions = done.result();
            self->m_busy = false;
            self->redraw();
            // With 0 findings the message reports success; with 3, say, it is an info message
            // naming the number, and the findings themselves stand in the body.
            const int n = int(self->m_contradictions.size());
            if (n == 0)
                showSnack(self, uiTexts(self).aiToolsBibleNoContradictions(), SnackKind::success);
            else
                showSnack(self, uiTexts(self).aiToolsBibleContradictionsFound(n), SnackKind::info);
        } catch (...) {
            self->fail(std::current_exception());
        }
    });
}

// Writes the working copy to the book. The dialog does not go into the busy view meanwhile, so
// editing can go on while the write runs.
void StoryBibleDialog::save()
{
    // An empty bible is stored as no value at all instead of as an encoded empty one.
    const std::optional<QString> encoded =
        m_bible.isEmpty() ? std::nullopt : std::optional<QString>(m_bible.encode());
    // Remembers exactly what was handed over, so that the continuation can tell whether m_bible
    // has changed since.
    const StoryBible saved = m_bible;
    QPointer<StoryBibleDialog> self(this);
    m_book.details().saveStoryBible(encoded).then(qApp, [self, saved](QFuture<void> done) {
        if (!self || !self->isOpen())
            return;
        try {
            // There is no value to fetch from a QFuture<void>; waiting on the finished future is
            // what rethrows a stored exception.
            done.waitForFinished();
        } catch (...) {
            // A failed write keeps the edits marked unsaved.
            showSnack(self, errorSnackText(std::current_exception()), SnackKind::error);
            return;
        }
        // Edits made while the write ran stay unsaved.
        if (self->m_bible == saved)
            self->m_dirty = false;
        // Needed for the save button, whose symbol, tooltip and enabled state are fixed when it is
        // built.
        self->redraw();
        showSnack(self, uiTexts(self).aiToolsBibleSaved(), SnackKind::success);
    });
}

// Passes on the working copy as shown, whether saved or not, and leaves the dirty mark alone. The
// number that comes back picks the message: below 1 nothing was there to fill, otherwise the count
// is named.
void StoryBibleDialog::applyToArchive()
{
    QPointer<StoryBibleDialog> self(this);
    m_book.details().applyBibleToArchive(m_bible).then(qApp, [self](QFuture<int> done) {
        if (!self || !self->isOpen())
            return;
        try {
            const int n = done.result();
            showSnack(self,
                      n < 1 ? uiTexts(self).aiToolsBibleNothingToFill()
                            : uiTexts(self).aiToolsBibleArchiveFilled(n),
                      SnackKind::success);
        } catch (...) {
            showSnack(self, errorSnackText(std::current_exception()), SnackKind::error);
        }
    });
}

// Exports the working copy, so edits not yet saved are in the file too.
void StoryBibleDialog::exportMarkdown()
{
    texttools::saveMarkdown(this, m_env, uiTexts(this).aiToolsBibleSaveMarkdown(), QStringLiteral("konsistenz-bibel.md"),
                            m_bible.toMarkdown(m_book.project().title));
}

// Builds the PDF first and asks for a path afterwards, so a failed build is reported without
// troubling the user with a file dialog. Like the Markdown export it uses the unsaved state.
void StoryBibleDialog::exportPdf()
{
    QFuture<QByteArray> build = m_env.host ? m_env.host->biblePdf(m_bible, m_book.project().title)
                                               : texttools::failedRequest<QByteArray>();
    QPointer<StoryBibleDialog> self(this);
    build.then(qApp, [self](QFuture<QByteArray> done) {
        if (!self || !self->isOpen())
            return;
        QByteArray bytes;
        try {
            bytes = done.result();
        } catch (...) {
            showSnack(self, errorSnackText(std::current_exception()), SnackKind::error);
            return;
        }
        const FileDialogs& files = self->m_env.files;
        std::optional<QString> path =
            files.saveFile ? files.saveFile(self, uiTexts(self).aiToolsBibleSavePdf(),
                                            QStringLiteral("konsistenz-bibel.pdf"), QStringLiteral("PDF (*.pdf)"))
                           : std::nullopt;
        // The dialog is tested again because it may have been destroyed while the file dialog was
        // open. The reference `files` points into it, so this test must also come before openPath
        // is used. No path, or an empty one, counts as cancelled.
        if (!self || !path || path->isEmpty())
            return;
        // The completed name is used for both writing and opening, so the two refer to the same
        // file even if the extension was not typed.
        const QString target = texttools::withPdfExtension(*path);
        // A returned text means that the write failed; then neither the success message nor the
        // opening of the file follows.
        if (const std::optional<QString> failure = writeFileSafely(target, bytes)) {
            showSnack(self, *failure, SnackKind::error);
            return;
        }
        showSnack(self, uiTexts(self).aiToolsBiblePdfSaved(), SnackKind::success);
        if (files.openPath)
            files.openPath(target);
    });
}

// The way for every edit and removal by hand. It marks the bible dirty without comparing, so
// confirming an entry unchanged also counts as an edit.
void StoryBibleDialog::setBible(StoryBible bible)
{
    m_bible = std::move(bible);
    m_dirty = true;
    redraw();
}

// A cancelled prompt changes nothing, while a confirmed empty text is accepted and clears the
// tone.
void StoryBibleDialog::editTone()
{
    QPointer<StoryBibleDialog> self(this);
    onAnswered(texttools::prompt(this, m_env, uiTexts(this).aiToolsBibleTone(), m_bible.tone, true), this,
                      [self](std::optional<QString> tone) {
                          // Built on the bible of this moment, so what changed in other sections
                          // while the prompt was open is kept.
                          if (self && tone)
                              self->setBible(self->m_bible.copyWith({.tone = *tone}));
                      });
}

// Edits the character at the index, or adds one when there is none. The dialog then starts with a
// blank character, as it does for an index past the end.
void StoryBibleDialog::editCharacter(std::optional<int> index)
{
    const BibleCharacter current =
        index && *index < m_bible.characters.size() ? m_bible.characters.at(*index) : BibleCharacter{};
    QPointer<StoryBibleDialog> self(this);
    onAnswered(texttools::editCharacter(this, m_env, current), this,
                 [self, index](std::optional<BibleCharacter> edited) {
        // A name of nothing but spaces is refused as well, which leaves the list untouched.
        if (!self || !edited || edited->name.trimmed().isEmpty())
            return;
        // The list as it is now: the bible may have changed while the dialog was open.
        QList<BibleCharacter> list = self->m_bible.characters;
        // If the list has become shorter in the meantime, the entry is appended instead of lost:
        // with index 2 and only two characters left it becomes the third.
        if (index && *index < list.size())
            list[*index] = *edited;
        else
            list.append(*edited);
        self->setBible(self->m_bible.copyWith({.characters = list}));
    });
}

namespace {

/// Name, then description; `edited` gets the entry unless the name is left
/// empty or a prompt is cancelled, and only while `parent` lives.
template <class Entry>
void editNamed(QWidget* parent, TextToolsEnv env, const Entry& current, const QString& kind,
               std::function<void(const Entry&)> edited)
{
    // The second prompt is opened from the answer to the first, so the owner has to be checked at
    // both stages. Callers may capture it as a bare pointer in `edited`, because that is not
    // called once the owner is gone.
    QPointer<QWidget> owner(parent);
    onAnswered(
        texttools::prompt(parent, env, kind + uiTexts(nullptr).aiToolsBibleNameSuffix(), current.name, false), parent,
        [owner, env, current, kind, edited = std::move(edited)](std::optional<QString> name) {
            if (!owner || !name || name->isEmpty())
                return;
            // Unlike the name, the description may be empty. Cancelling here also drops the name
            // just entered, so no half-edited entry is stored.
            onAnswered(texttools::prompt(owner, env, kind + uiTexts(nullptr).aiToolsBibleDescriptionSuffix(),
                                           current.description, true),
                         owner.data(), [owner, name = *name, edited](std::optional<QString> description) {
                             if (owner && description)
                                 edited(Entry{name, *description});
                         });
        });
}

// Returns a changed copy and leaves the caller's list alone. With the list a, b: index 1 and x
// give a, x; no index, or index 2, gives a, b, x.
template <class Entry>
QList<Entry> placed(QList<Entry> list, std::optional<int> index, const Entry& entry)
{
    if (index && *index < list.size())
        list[*index] = entry;
    else
        list.append(entry);
    return list;
}

} // namespace

// The current entry only fills the prompts. The list is read again in the callback, when both
// prompts have been answered, so places added in between are not overwritten.
void StoryBibleDialog::editPlace(std::optional<int> index)
{
    const BiblePlace current = index && *index < m_bible.places.size() ? m_bible.places.at(*index) : BiblePlace{};
    editNamed<BiblePlace>(this, m_env, current, uiTexts(this).aiToolsBiblePlace(),
                          [this, index](const BiblePlace& entry) {
        setBible(m_bible.copyWith({.places = placed(m_bible.places, index, entry)}));
    });
}

// Same course as editPlace(), on the list of items.
void StoryBibleDialog::editItem(std::optional<int> index)
{
    const BibleItem current = index && *index < m_bible.items.size() ? m_bible.items.at(*index) : BibleItem{};
    editNamed<BibleItem>(this, m_env, current, uiTexts(this).aiToolsBibleItem(),
                          [this, index](const BibleItem& entry) {
        setBible(m_bible.copyWith({.items = placed(m_bible.items, index, entry)}));
    });
}

// Serves the two sections whose entries are plain strings. Any section other than the timeline is
// treated as canon, so callers must pass one of these two.
void StoryBibleDialog::editStringEntry(Section section, std::optional<int> index)
{
    const bool plot = section == Section::timeline;
    const QStringList& list = plot ? m_bible.timeline : m_bible.canon;
    const QString current = index && *index < list.size() ? list.at(*index) : QString();
    QPointer<StoryBibleDialog> self(this);
    onAnswered(texttools::prompt(this, m_env,
                                   plot ? uiTexts(this).aiToolsBiblePlotStep() : uiTexts(this).aiToolsBibleCanonFact(),
                                   current, true),
                 this, [self, plot, index](std::optional<QString> text) {
                          // An emptied text is ignored and does not delete the entry; that is left
                          // to removeEntry().
                          if (!self || !text || text->isEmpty())
                              return;
                          // The list as it is now: the bible may have changed meanwhile.
                          const QStringList& now = plot ? self->m_bible.timeline : self->m_bible.canon;
                          // placed() works on a copy, so m_bible stays as it is until setBible()
                          // takes over the new one.
                          const QStringList changed = placed(now, index, *text);
                          self->setBible(plot ? self->m_bible.copyWith({.timeline = changed})
                                              : self->m_bible.copyWith({.canon = changed}));
                      });
}

// Removes one entry, or clears the tone, for which the index has no meaning. It asks no question;
// the removal is not in the book until save() runs.
void StoryBibleDialog::removeEntry(Section section, int index)
{
    // Generic because the lists hold different entry types. It takes the list by value and returns
    // it unchanged when the index is out of range, since removeAt() requires a valid one.
    auto drop = [index](auto list) {
        if (index >= 0 && index < list.size())
            list.removeAt(index);
        return list;
    };
    switch (section) {
    case Section::tone:
        setBible(m_bible.copyWith({.tone = QString()}));
        break;
    case Section::characters:
        setBible(m_bible.copyWith({.characters = drop(m_bible.characters)}));
        break;
    case Section::places:
        setBible(m_bible.copyWith({.places = drop(m_bible.places)}));
        break;
    case Section::items:
        setBible(m_bible.copyWith({.items = drop(m_bible.items)}));
        break;
    case Section::timeline:
        setBible(m_bible.copyWith({.timeline = drop(m_bible.timeline)}));
        break;
    case Section::canon:
        setBible(m_bible.copyWith({.canon = drop(m_bible.canon)}));
        break;
    }
}

// Brings the window in line with the members: m_busy, m_error, m_bible, m_contradictions, m_dirty
// and the stored fold states.
void StoryBibleDialog::redraw()
{
    setState(m_busy, m_busyMessage, m_error);
    setBody(buildBody());
    // While a request runs or an error is shown there are no actions, so saving, exporting or a
    // further request cannot be started from the action bar.
    setActions(m_busy || m_error ? QList<QWidget*>{} : buildActions());
}

// Makes a fresh set of buttons for the present state; pointers to buttons from an earlier call
// must not be kept.
QList<QWidget*> StoryBibleDialog::buildActions()
{
    QList<QWidget*> out;
    auto button = [this](const QString& symbol, const QString& tip, const char* name) {
        auto* b = new QToolButton(this);
        b->setText(symbol);
        b->setToolTip(tip);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        return b;
    };
    // Checking, filling the archive and exporting need content, so an empty bible offers only
    // generating and saving.
    if (!m_bible.isEmpty()) {
        auto* check = button(QStringLiteral("🔎"), uiTexts(this).aiToolsBibleCheck(), "bibleCheck");
        connect(check, &QToolButton::clicked, this, &StoryBibleDialog::check);
        auto* archive = button(QStringLiteral("🗂"), uiTexts(this).aiToolsBibleToArchive(),
                               "bibleArchive");
        connect(archive, &QToolButton::clicked, this, &StoryBibleDialog::applyToArchive);
        auto* exporter = button(QStringLiteral("⤓"), uiTexts(this).aiToolsBibleExport(), "bibleExport");
        // Owned by its button, so the menu goes when the button does.
        auto* menu = new QMenu(exporter);
        connect(menu->addAction(uiTexts(this).aiToolsBibleAsPdf()), &QAction::triggered, this, &StoryBibleDialog::exportPdf);
        connect(menu->addAction(uiTexts(this).aiToolsBibleAsMarkdown()), &QAction::triggered, this,
                &StoryBibleDialog::exportMarkdown);
        exporter->setMenu(menu);
        // A press opens the menu directly; the button has no action of its own.
        exporter->setPopupMode(QToolButton::InstantPopup);
        out << check << archive << exporter;
    }
    auto* mascot = button(QStringLiteral("✨"), uiTexts(this).aiToolsBibleMascot(), "bibleMascot");
    auto* menu = new QMenu(mascot);
    connect(menu->addAction(uiTexts(this).aiToolsBibleRegenerateMerge()), &QAction::triggered, this,
            [this] { generate(true); });
    connect(menu->addAction(uiTexts(this).aiToolsBibleRegenerateReplace()), &QAction::triggered, this,
            [this] { generate(false); });
    mascot->setMenu(menu);
    mascot->setPopupMode(QToolButton::InstantPopup);
    out << mascot;
    // Present for an empty bible too: after the last entry has been deleted, that deletion still
    // has to be saved. The symbol and tooltip tell whether there is anything to save.
    auto* save = button(m_dirty ? QStringLiteral("💾") : QStringLiteral("✓"),
                        m_dirty ? uiTexts(this).aiToolsBibleSaveUnsaved() : uiTexts(this).aiToolsBibleSavedState(),
                        "bibleSave");
    save->setEnabled(m_dirty);
    connect(save, &QToolButton::clicked, this, &StoryBibleDialog::save);
    out << save;
    return out;
}

// Builds the whole content without a parent and leaves it to redraw() to hand it to the scaffold.
// Row buttons carry list positions, which stay right because setBible() leads to a new body after
// each edit.
QWidget* StoryBibleDialog::buildBody()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    // An empty bible shows a hint and a create button in place of six empty sections. Nothing can
    // be lost here, so creating uses the replacing form of generate().
    if (m_bible.isEmpty()) {
        auto* empty = wrapped(uiTexts(this).aiToolsBibleEmpty(),
                              body);
        empty->setAlignment(Qt::AlignCenter);
        column->addSpacing(12);
        column->addWidget(empty);
        auto* create = new QPushButton(uiTexts(this).aiToolsBibleCreate(), body);
        create->setObjectName(QStringLiteral("bibleCreate"));
        connect(create, &QPushButton::clicked, this, [this] { generate(false); });
        column->addWidget(create, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return body;
    }
    if (!m_contradictions.isEmpty()) {
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("bibleContradictions"));
        box->setAttribute(Qt::WA_StyledBackground);
        // The selector names the box by its object name, so the background does not spread to the
        // labels inside it.
        box->setStyleSheet(QStringLiteral("#bibleContradictions{background:%1;border-radius:10px;}")
                               .arg(uicolor::withAlpha(uicolor::error(this), 0.14).name(QColor::HexArgb)));
        auto* lines = new QVBoxLayout(box);
        auto* head = new QLabel(uiTexts(this).aiToolsBibleContradictionsHeading(), box);
        lines->addWidget(head);
        for (const QString& finding : m_contradictions)
            lines->addWidget(wrapped(QStringLiteral("• ") + finding, box));
        column->addWidget(box);
    }
    for (const SectionLook& look : kSections) {
        const Section section = look.section;
        const QColor color = QColor::fromRgba(look.color);
        // Rows are made before the section's frame and are children of the body at first; further
        // down they are either moved into the frame or deleted.
        QList<QWidget*> rows;
        int count = 0;
        // Makes one entry with its edit and delete buttons. The text is taken as HTML, so callers
        // must pass user text through rich(). The two actions outlive this loop pass and therefore
        // have to capture their values by copy.
        auto row = [&](const QString& html, std::function<void()> edit, std::function<void()> remove) {
            auto* line = new QWidget(body);
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(28, 0, 0, 0);
            auto* label = new QLabel(html, line);
            label->setWordWrap(true);
            label->setTextFormat(Qt::RichText);
            h->addWidget(label, 1);
            auto* pen = new QToolButton(line);
            pen->setText(QStringLiteral("✎"));
            pen->setToolTip(uiTexts(this).aiToolsEdit());
            pen->setAutoRaise(true);
            connect(pen, &QToolButton::clicked, this, std::move(edit));
            auto* cross = new QToolButton(line);
            cross->setText(QStringLiteral("✕"));
            cross->setToolTip(uiTexts(this).aiToolsDelete());
            cross->setAutoRaise(true);
            connect(cross, &QToolButton::clicked, this, std::move(remove));
            h->addWidget(pen, 0, Qt::AlignTop);
            h->addWidget(cross, 0, Qt::AlignTop);
            rows << line;
        };
        switch (section) {
        case Section::tone:
            // The tone is a single text, so its pill shows 0 or 1. It gets no row; its label is
            // made further down.
            count = m_bible.tone.isEmpty() ? 0 : 1;
            break;
        case Section::characters:
            count = int(m_bible.characters.size());
            for (int i = 0; i < count; ++i) {
                const BibleCharacter& c = m_bible.characters.at(i);
                QString html = QStringLiteral("<b>") + rich(c.name) + QStringLiteral("</b>");
                const std::pair<const char*, QString> fields[] = {{"Aussehen", c.appearance},
                                                                   {"Wesen", c.personality},
                                                                   {"Beziehungen", c.relationships},
                                                                   {"Notizen", c.notes}};
                for (const auto& [label, value] : fields) {
                    // Empty fields are left out together with their label, so a character with
                    // just a name takes one line.
                    if (!value.isEmpty())
                        html += QStringLiteral("<br><span style='font-weight:600'>%1:</span> %2")
                                    .arg(QString::fromUtf8(label), rich(value));
                }
                row(html, [this, i] { editCharacter(i); }, [this, i] { removeEntry(Section::characters, i); });
            }
            break;
        case Section::places:
        case Section::items: {
            const bool places = section == Section::places;
            count = int(places ? m_bible.places.size() : m_bible.items.size());
            for (int i = 0; i < count; ++i) {
                const QString name = places ? m_bible.places.at(i).name : m_bible.items.at(i).name;
                const QString description = places ? m_bible.places.at(i).description : m_bible.items.at(i).description;
                // Both values go into one arg() call, which fills the places in a single pass.
                // With two chained calls, a "%2" typed in a name would be replaced by the
                // description.
                row(QStringLiteral("<b>%1</b>: %2").arg(rich(name), rich(description)),
                    [this, i, places] { places ? editPlace(i) : editItem(i); },
                    [this, i, section] { removeEntry(section, i); });
            }
            break;
        }
        case Section::timeline:
        case Section::canon: {
            const QStringList& list = section == Section::timeline ? m_bible.timeline : m_bible.canon;
            count = int(list.size());
            for (int i = 0; i < count; ++i) {
                // The number comes from the position and is not stored: the first entry reads "1.
                // ", and after a removal the later ones move up by themselves.
                const QString prefix = section == Section::timeline ? QStringLiteral("%1. ").arg(i + 1) : QString();
                row(QStringLiteral("• ") + rich(prefix + list.at(i)), [this, i, section] { editStringEntry(section, i); },
                    [this, i, section] { removeEntry(section, i); });
            }
            break;
        }
        }

        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("bibleSection_") + sectionWord(section));
        box->setAttribute(Qt::WA_StyledBackground);
        // HexArgb is needed because QColor::name() leaves out the alpha by default, which would
        // turn the faint tints into full colours.
        box->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:10px;}")
                               .arg(box->objectName(), uicolor::withAlpha(color, 0.06).name(QColor::HexArgb),
                                    uicolor::withAlpha(color, 0.30).name(QColor::HexArgb)));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(10, 6, 10, 8);
        auto* header = new QHBoxLayout;
        const bool open = isSectionOpen(section);
        auto* toggle = new QToolButton(box);
        toggle->setObjectName(QStringLiteral("bibleToggle_") + sectionWord(section));
        toggle->setAutoRaise(true);
        // "&" would read as a shortcut mark.
        toggle->setText(QString::fromUtf8(look.icon) + QStringLiteral("  ")
                        + look.title(uiTexts(this)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        toggle->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(color.name()));
        connect(toggle, &QToolButton::clicked, this, [this, section] { toggleSection(section); });
        header->addWidget(toggle);
        auto* pill = new QLabel(QString::number(count), box);
        pill->setObjectName(QStringLiteral("biblePill"));
        pill->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;padding:0 7px;")
                                .arg(uicolor::withAlpha(color, 0.18).name(QColor::HexArgb)));
        header->addWidget(pill);
        header->addStretch(1);
        auto* action = new QToolButton(box);
        action->setAutoRaise(true);
        // The tone exists once and can only be edited; the other sections get a button that adds
        // an entry.
        if (section == Section::tone) {
            action->setText(QStringLiteral("✎"));
            action->setToolTip(uiTexts(this).aiToolsEdit());
            connect(action, &QToolButton::clicked, this, &StoryBibleDialog::editTone);
        } else {
            action->setText(QStringLiteral("+"));
            action->setToolTip(uiTexts(this).aiToolsAdd());
            connect(action, &QToolButton::clicked, this, [this, section] {
                switch (section) {
                case Section::characters:
                    editCharacter(std::nullopt);
                    break;
                case Section::places:
                    editPlace(std::nullopt);
                    break;
                case Section::items:
                    editItem(std::nullopt);
                    break;
                // Timeline and canon, which share one editor. The tone cannot arrive here, as it
                // has its own button above.
                default:
                    editStringEntry(section, std::nullopt);
                    break;
                }
            });
        }
        header->addWidget(action);
        auto* arrow = new QToolButton(box);
        arrow->setAutoRaise(true);
        arrow->setText(open ? QStringLiteral("▴") : QStringLiteral("▾"));
        connect(arrow, &QToolButton::clicked, this, [this, section] { toggleSection(section); });
        header->addWidget(arrow);
        v->addLayout(header);
        if (open) {
            if (section == Section::tone) {
                // A dash stands for an empty tone, as it does for an empty list below, so an open
                // section is never blank.
                auto* tone = wrapped(m_bible.tone.isEmpty() ? QStringLiteral("—") : m_bible.tone, box);
                tone->setContentsMargins(28, 0, 0, 0);
                v->addWidget(tone);
            } else if (rows.isEmpty()) {
                auto* none = new QLabel(QStringLiteral("—"), box);
                none->setContentsMargins(28, 0, 0, 0);
                none->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::muted(this).name()));
                v->addWidget(none);
            }
            // The rows were made before their heading: Tab reaches them after it.
            QWidget* previous = arrow;
            // Each row moves into the frame and its buttons join the tab chain: arrow, first
            // pencil, first cross, second pencil and so on.
            for (QWidget* r : rows) {
                r->setParent(box);
                v->addWidget(r);
                // Direct children are enough, as both buttons sit right on the row; the label is
                // passed over because it is not a QToolButton.
                for (QToolButton* b : r->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
                    QWidget::setTabOrder(previous, b);
                    previous = b;
                }
            }
        } else {
            // A folded section needs its rows only for the time they were built. Left alone they
            // would remain children of the body without a place in any layout.
            qDeleteAll(rows);
        }
        column->addWidget(box);
    }
    column->addStretch(1);
    return body;
}

// The dialog is created on the heap with `context` as its parent and handed to openToolDialog();
// it refers to the book instead of copying it, so `book` must outlive it.
void showStoryBibleDialog(QWidget* context, BookEditorProvider& book, TextToolsEnv env)
{
    openToolDialog(new StoryBibleDialog(book, std::move(env), context));
}

#include "moc_story_bible_dialog.cpp"
