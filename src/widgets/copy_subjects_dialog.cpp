/*
 * Lets the user choose another book, tick subjects in it and copy them into the open one.
 * chooseBook loads the subjects into m_subjects, setSelected and toggleKind edit m_selection, and
 * confirm splits the selected ids by kind and hands them to m_copy. The first three change the
 * state and then redraw through rebuildList, which creates the rows anew, and refreshButtons.
 * Loading and copying finish later in continuations on qApp, which check a QPointer because the
 * dialog may be gone by then. showCopySubjectsDialog wraps the dialog in a future that yields the
 * count.
 */
#include "widgets/copy_subjects_dialog.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/project_list_provider.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "utils/async.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The emoji must stay the first character of each heading: rebuildList cuts it off again to stand
// in for a missing picture. Any kind other than the two tested here gets the elements heading.
QString copySubjectsKindHeading(const QString& kind, const AppLocalizations& t)
{
    if (kind == QLatin1String("character"))
        return QStringLiteral("👤 ") + t.copySubjCharacters();
    if (kind == QLatin1String("place"))
        return QStringLiteral("📍 ") + t.copySubjPlaces();
    return QStringLiteral("🧩 ") + t.copySubjElements();
}

// Returns a 38 x 38 centre crop of the picture, or a null pixmap when there is no file or it can't
// be read; the caller then shows the emoji instead.
QPixmap copySubjectsThumb(const std::optional<QString>& file)
{
    if (!file)
        return {};
    QImageReader reader(*file);
    const QSize size = reader.size();
    // Asking the reader for a reduced size spares holding a large picture at full resolution. The
    // expanding mode makes the shorter side 80: a 400 x 200 picture is read as 160 x 80. If the
    // size can't be told beforehand, the picture is read unscaled.
    if (size.isValid() && size.width() > 0)
        reader.setScaledSize(size.scaled(80, 80, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // The shorter side becomes 38 and the longer one sticks out, so 160 x 80 turns into 76 x 38
    // and the crop below starts at x = (76 - 38) / 2 = 19.
    const QImage square = image.scaled(38, 38, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return QPixmap::fromImage(square.copy((square.width() - 38) / 2, (square.height() - 38) / 2, 38, 38));
}

} // namespace

CopySubjectsDialog::CopySubjectsDialog(BookEditorProvider& book, const ProjectListProvider& projects, CopyRun copy,
                                       QWidget* parent)
    : QDialog(parent)
    , m_book(book)
    , m_copy(std::move(copy))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("copySubjectsDialog"));
    setWindowTitle(t.copySubjTitle());
    // An empty CopyRun means the real copy through the open book's details controller. The lambda
    // and m_book both hold the book by reference, so the book must outlive the dialog.
    if (!m_copy)
        m_copy = [&book](const QStringList& c, const QStringList& e, const QStringList& p, const QString& source) {
            return book.details().copySubjectsFrom(c, e, p, source);
        };
    const QString openId = book.project().id;
    for (const ProjectSummary& summary : projects.projects()) {
        // The open book can't be its own source.
        if (summary.project.id == openId)
            continue;
        const QString title = summary.project.title.trimmed();
        m_books.emplace_back(summary.project.id, title.isEmpty() ? t.copySubjUnnamed() : title);
    }
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(t.copySubjTitle(), this);
    QFont hf = heading->font();
    hf.setBold(true);
    hf = uifont::scaled(hf, 1.2);
    heading->setFont(hf);
    layout->addWidget(heading);
    auto* body = new QWidget(this);
    body->setFixedWidth(dialogWidthFor(520, parent && parent->window() ? parent->window()->width() : 0));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Without another book neither m_source nor m_list is created. Both stay null, which is why
    // chooseBook, rebuildList and refreshButtons test them first.
    if (m_books.empty()) {
        auto* none = new QLabel(t.copySubjNoOtherBook(), body);
        none->setObjectName(QStringLiteral("copyNoBook"));
        none->setWordWrap(true);
        bodyLayout->addWidget(none);
    } else {
        bodyLayout->addWidget(new QLabel(t.copySubjSource(), body));
        m_source = new QComboBox(body);
        m_source->setPlaceholderText(t.copySubjSource());
        for (const auto& [id, title] : m_books)
            m_source->addItem(title, id);
        // No book is chosen at the start, so the placeholder shows and nothing is loaded until the
        // user picks one.
        m_source->setCurrentIndex(-1);
        // activated fires only on a user's choice. The setCurrentIndex call inside chooseBook
        // therefore doesn't lead back here and start a second load.
        connect(m_source, &QComboBox::activated, this,
                [this](int index) { chooseBook(m_source->itemData(index).toString()); });
        bodyLayout->addWidget(m_source);
        auto* scroll = new QScrollArea(body);
        scroll->setWidgetResizable(true);
        scroll->setMinimumHeight(280);
        // Created without a parent because setWidget below hands it to the scroll area.
        m_listHost = new QWidget;
        m_list = new QVBoxLayout(m_listHost);
        m_list->setAlignment(Qt::AlignTop);
        scroll->setWidget(m_listHost);
        bodyLayout->addWidget(scroll, 1);
    }
    m_error = new QLabel(body);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::error(this).name()));
    m_error->setVisible(false);
    bodyLayout->addWidget(m_error);
    layout->addWidget(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(t.sharedCancel(), this);
    m_apply = new QPushButton(this);
    m_apply->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &CopySubjectsDialog::confirm);
    // Gives the apply button its first text, with a count of 0, and disables it because nothing is
    // selected yet.
    refreshButtons();
}

// Drops the old subjects and selection before the load starts, so confirm has nothing to copy
// while the spinner shows. The returned future ends after the result or the error has been put on
// screen.
QFuture<void> CopySubjectsDialog::chooseBook(const QString& bookId)
{
    m_sourceId = bookId;
    m_loading = true;
    m_subjects.reset();
    m_selection.clear();
    m_error->setVisible(false);
    if (m_source)
        m_source->setCurrentIndex(m_source->findData(bookId));
    rebuildList();
    refreshButtons();
    QPointer<CopySubjectsDialog> self(this);
    return m_book.details().loadCopyableSubjects(bookId).then(qApp, [self, bookId](QFuture<std::vector<CopyableSubject>> f) {
        // If the user has moved on from book A to book B, a late answer for A no longer matches
        // m_sourceId and is dropped; the loading state then belongs to B.
        if (!self || self->m_sourceId != bookId)
            return;
        // The continuation takes the future itself, so a failed load arrives here too and result()
        // rethrows its error.
        try {
            self->m_subjects = f.result();
        } catch (...) {
            // An empty list rather than none: the load is over, and rebuildList shows the
            // "nothing" text below the error message.
            self->m_subjects = std::vector<CopyableSubject>{};
            self->m_error->setText(errorSnackText(std::current_exception()));
            self->m_error->setVisible(true);
        }
        self->m_loading = false;
        self->rebuildList();
        self->refreshButtons();
    });
}

void CopySubjectsDialog::setSelected(const QString& id, bool on)
{
    if (on)
        m_selection.insert(id);
    else
        m_selection.remove(id);
    rebuildList();
    refreshButtons();
}

// Selects the whole kind unless it is already fully selected, in which case it clears it. With
// characters a and b and only a selected, the first call selects both and the next one removes
// both. Other kinds keep their selection.
void CopySubjectsDialog::toggleKind(const QString& kind)
{
    if (!m_subjects)
        return;
    // Must be settled before the second loop, because that loop changes the selection being
    // tested. If no subject has this kind it stays true, and the second loop finds nothing to
    // remove.
    bool all = true;
    for (const CopyableSubject& s : *m_subjects)
        if (s.kind == kind && !m_selection.contains(s.id))
            all = false;
    for (const CopyableSubject& s : *m_subjects)
        if (s.kind == kind) {
            if (all)
                m_selection.remove(s.id);
            else
                m_selection.insert(s.id);
        }
    rebuildList();
    refreshButtons();
}

void CopySubjectsDialog::confirm()
{
    // Also stops a second call while a copy is running, which would start the same copy twice.
    if (m_busy || m_selection.isEmpty() || !m_subjects || !m_sourceId)
        return;
    m_busy = true;
    m_error->setVisible(false);
    refreshButtons();
    QStringList characters, elements, places;
    // Walking m_subjects instead of the set gives the ids in the order in which they were loaded;
    // a QSet has no fixed order.
    for (const CopyableSubject& s : *m_subjects) {
        if (!m_selection.contains(s.id))
            continue;
        if (s.kind == QLatin1String("character"))
            characters << s.id;
        else if (s.kind == QLatin1String("place"))
            places << s.id;
        else
            elements << s.id;
    }
    QPointer<CopySubjectsDialog> self(this);
    QFuture<int> run;
    try {
        // The argument order is characters, elements, places, unlike the order on screen. All
        // three are string lists, so the compiler wouldn't notice a swap.
        run = m_copy(characters, elements, places, *m_sourceId);
    } catch (...) {
        // An error thrown before a future exists is wrapped into a failed one, so the continuation
        // below handles both kinds of failure.
        run = QtFuture::makeExceptionalFuture<int>(std::current_exception());
    }
    run.then(qApp, [self](QFuture<int> done) {
        if (!self)
            return;
        try {
            // Stored before accept(), because the finished handler in showCopySubjectsDialog reads
            // it through copiedCount().
            self->m_count = done.result();
        } catch (...) {
            // What was copied before the failure stays; the user may retry or cancel.
            self->m_busy = false;
            self->m_error->setText(errorSnackText(std::current_exception()));
            self->m_error->setVisible(true);
            // m_selection hasn't been cleared, so the rebuilt rows show the same ticks and a retry
            // sends the current selection.
            self->rebuildList();
            self->refreshButtons();
            return;
        }
        self->m_busy = false;
        self->accept();
    });
}

// Shows one of four states: a spinner while loading, nothing before a book is chosen, a text for
// an empty result, or the rows grouped by kind.
void CopySubjectsDialog::rebuildList()
{
    if (!m_list)
        return;
    const AppLocalizations& t = uiTexts(this);
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater leaves the widget alive until control returns to the event loop, so it
            // is hidden at once. Deleting it directly would destroy a toggle button during its own
            // clicked signal, since toggleKind leads here.
            w->hide();
            w->deleteLater();
        }
        // takeAt passes ownership of the layout item to the caller; the widget in it is separate
        // and was dealt with above.
        delete item;
    }
    if (m_loading) {
        m_list->addWidget(createSpinnerArc(24, 3, m_listHost), 0, Qt::AlignCenter);
        return;
    }
    if (!m_subjects)
        return;
    if (m_subjects->empty()) {
        auto* none = new QLabel(t.copySubjNothing(), m_listHost);
        none->setObjectName(QStringLiteral("copyNothing"));
        m_list->addWidget(none);
        return;
    }
    for (const QString kind : {QStringLiteral("character"), QStringLiteral("place"), QStringLiteral("element")}) {
        // These pointers into m_subjects are only used within this pass. The lambdas below outlive
        // it and capture copies of the kind and id instead.
        std::vector<const CopyableSubject*> ofKind;
        for (const CopyableSubject& s : *m_subjects)
            if (s.kind == kind)
                ofKind.push_back(&s);
        if (ofKind.empty())
            continue;
        bool all = true;
        for (const CopyableSubject* s : ofKind)
            all = all && m_selection.contains(s->id);
        auto* head = new QWidget(m_listHost);
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 6, 0, 0);
        auto* title = new QLabel(copySubjectsKindHeading(kind, t), head);
        QFont bf = title->font();
        bf.setBold(true);
        title->setFont(bf);
        headRow->addWidget(title, 1);
        auto* toggle = new QPushButton(all ? t.copySubjAllOff() : t.copySubjAllOn(), head);
        toggle->setObjectName(QStringLiteral("kindToggle_") + kind);
        toggle->setFlat(true);
        toggle->setEnabled(!m_busy);
        connect(toggle, &QPushButton::clicked, this, [this, kind] { toggleKind(kind); });
        headRow->addWidget(toggle);
        m_list->addWidget(head);
        for (const CopyableSubject* s : ofKind) {
            auto* row = new QWidget(m_listHost);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* box = new QCheckBox(row);
            box->setObjectName(QStringLiteral("subject_") + s->id);
            // Set before the signal is connected. Otherwise creating a ticked row would call
            // setSelected, which rebuilds the list and creates the row again.
            box->setChecked(m_selection.contains(s->id));
            box->setEnabled(!m_busy);
            const QString id = s->id;
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                // Queued so that the checkbox finishes its own signal handling before setSelected
                // rebuilds the list and discards the row it sits in.
                QMetaObject::invokeMethod(this, [this, id, on] { setSelected(id, on); }, Qt::QueuedConnection);
            });
            rowLayout->addWidget(box);
            auto* thumb = new QLabel(row);
            thumb->setFixedSize(38, 38);
            thumb->setAlignment(Qt::AlignCenter);
            const QPixmap picture = copySubjectsThumb(s->thumb);
            // Each heading emoji takes two UTF-16 units, so left(2) yields the complete symbol.
            if (picture.isNull())
                thumb->setText(copySubjectsKindHeading(kind, t).left(2).trimmed());
            else
                thumb->setPixmap(picture);
            thumb->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.15); border-radius: 6px;"));
            rowLayout->addWidget(thumb);
            auto* texts = new QVBoxLayout;
            const QString name = s->name.trimmed();
            texts->addWidget(new QLabel(name.isEmpty() ? t.copySubjUnnamed() : name, row));
            if (!s->description.trimmed().isEmpty()) {
                auto* description = new QLabel(s->description.trimmed(), row);
                description->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
                description->setMaximumWidth(400);
                texts->addWidget(description);
            }
            rowLayout->addLayout(texts, 1);
            m_list->addWidget(row);
        }
    }
}

// While a copy runs, cancel and the book choice are locked as well; choosing another book then
// would clear the subjects and the selection.
void CopySubjectsDialog::refreshButtons()
{
    const AppLocalizations& t = uiTexts(this);
    m_apply->setText((m_busy ? QStringLiteral("⏳ ") : QStringLiteral("❐ ")) +
                     t.copySubjApplyCount(m_selection.size()));
    m_apply->setEnabled(!m_busy && !m_selection.isEmpty());
    m_cancel->setEnabled(!m_busy);
    if (m_source)
        m_source->setEnabled(!m_busy);
}

QFuture<std::optional<int>> showCopySubjectsDialog(QWidget* parent, BookEditorProvider& book,
                                                   const ProjectListProvider& projects)
{
    auto* dialog = new CopySubjectsDialog(book, projects, {}, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return answerLater<std::optional<int>>([&](auto done) {
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, held = book.shared_from_this(), done = std::move(done)](int code) {
                             // Runs while the dialog still exists, since WA_DeleteOnClose only
                             // schedules the deletion. Closing without a copy yields none, not 0.
                             done(code == QDialog::Accepted ? dialog->copiedCount() : std::nullopt);
                         });
        dialog->open();
    });
}

#include "moc_copy_subjects_dialog.cpp"
