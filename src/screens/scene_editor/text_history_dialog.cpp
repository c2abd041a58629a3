/*
 * Shows the saved versions of one text field of a scene in a dialog, newest first, and lets the
 * user save the current text, restore a version or delete one. Storage work goes through the
 * book's texts controller as futures, whose continuations run on the application's thread and
 * check that the dialog still exists. Saving and deleting both end in reload(), which replaces
 * m_versions and lets rebuild() make the rows anew, so the list follows storage and is not patched
 * in place. Restoring only emits a signal with the content; the text field itself is not written
 * here.
 */
#include "screens/scene_editor/text_history_dialog.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// A fixed text, not an entry of uiTexts(): saveCurrent() hands it over with the version, and
// rebuild() puts a version's note after the time stamp.
QString manualTextVersionNote()
{
    return QStringLiteral("manuell gespeichert");
}

// Local time without year or seconds, such as "04.03. 09:05". Two versions can therefore show the
// same stamp, so sorting uses the full time value instead.
QString textVersionStamp(const DateTime& when)
{
    return when.toLocal().toQDateTime().toString(QStringLiteral("dd.MM. HH:mm"));
}

// Flattens a text to one line for the row title. Only the ends are trimmed, so a blank line inside
// leaves two spaces; an empty or all-blank text gives a dash, so the row never lacks a title.
QString textVersionTitle(const QString& content)
{
    QString line = content;
    // The pair must go first: "a\r\nb" becomes "a b", whereas replacing the single characters
    // first would leave two spaces.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line = line.trimmed();
    return line.isEmpty() ? QStringLiteral("—") : line;
}

namespace {

/// Swallows the failure of a step whose outcome the dialog shows by reloading.
template <class T>
QFuture<void> textHistoryQuiet(QFuture<T> step)
{
    // Taking the QFuture itself, not its value, makes the continuation run after an exception too;
    // waitForFinished() rethrows it here, where it is caught. Steps chained behind this one, such
    // as the reload, then still run.
    return step.then(QCoreApplication::instance(), [](QFuture<T> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            // The list shows what storage holds; a failed step leaves it as it was.
        }
    });
}

} // namespace

TextHistoryDialog::TextHistoryDialog(BookEditorProvider& book, const QString& sceneId, const QString& field,
                                     bool locked, const QPlainTextEdit* source, QWidget* parent)
    : QDialog(parent)
    , m_book(book)
    , m_sceneId(sceneId)
    , m_field(field)
    , m_locked(locked)
    , m_source(source)
{
    const AppLocalizations& t = uiTexts(parent);
    setObjectName(QStringLiteral("textHistoryDialog"));
    setWindowTitle(t.textHistTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(t.textHistTitle(), this));

    auto* content = new QWidget(this);
    content->setFixedSize(460, 420);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // A locked dialog has no save button and m_save is not set here, so code that uses it has to
    // allow for that.
    if (!m_locked) {
        m_save = new QToolButton(content);
        m_save->setObjectName(QStringLiteral("textHistorySave"));
        m_save->setText(QStringLiteral("🔖 ") + t.textHistSave());
        m_save->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_save->setAutoRaise(true);
        connect(m_save, &QToolButton::clicked, this, [this] { saveCurrent(); });
        col->addWidget(m_save, 0, Qt::AlignLeft);
    }
    // Has no text of its own: it is the container that centres the spinner, so rebuild() shows or
    // hides both by switching this label.
    m_loadingLabel = new QLabel(content);
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    auto* ring = createSpinnerArc(28, 3, m_loadingLabel);
    auto* ringRow = new QHBoxLayout(m_loadingLabel);
    ringRow->addWidget(ring, 0, Qt::AlignCenter);
    col->addWidget(m_loadingLabel, 1);
    m_empty = new QLabel(t.textHistEmpty(), content);
    m_empty->setObjectName(QStringLiteral("textHistoryEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    QPalette ep = m_empty->palette();
    ep.setColor(QPalette::WindowText, uicolor::muted(this));
    m_empty->setPalette(ep);
    col->addWidget(m_empty, 1);

    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("textHistoryScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // The stretch stays the last item of the list and pushes a few rows to the top; rebuild()
    // relies on it when it inserts rows.
    m_list->addStretch(1);
    scroll->setWidget(listHost);
    col->addWidget(scroll, 1);
    layout->addWidget(content);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(t.textHistClose(), QDialogButtonBox::RejectRole);
    // Push buttons in a dialog are auto-default, so without this Return could close the dialog.
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Puts the labels into their starting state before the asynchronous load; the rows follow when
    // reload() is done.
    rebuild();
    reload();
}

// In display order. The pointers hold only until the next rebuild(), which discards every row.
QList<QWidget*> TextHistoryDialog::rows() const
{
    return m_rows;
}

// The returned future finishes after the rows are rebuilt, so callers can chain on a current list.
// The old rows stay visible while a later reload runs, since m_loading is not set again here.
QFuture<void> TextHistoryDialog::reload()
{
    // The continuation's context is the application, not the dialog, so it also runs when the
    // dialog was closed during the load; the guarded pointer detects that.
    QPointer<TextHistoryDialog> self(this);
    return m_book.texts().loadSceneTextVersions(m_sceneId, m_field)
        .then(QCoreApplication::instance(), [self](QFuture<std::vector<SceneTextVersion>> done) {
            std::vector<SceneTextVersion> loaded;
            try {
                loaded = done.result();
            } catch (...) {
                // Unreadable storage shows as no versions.
            }
            if (!self)
                return;
            // Newest first, compared in microseconds; versions with equal times keep the order in
            // which storage returned them.
            std::stable_sort(loaded.begin(), loaded.end(), [](const SceneTextVersion& a, const SceneTextVersion& b) {
                return a.createdAt.microsecondsSinceEpoch() > b.createdAt.microsecondsSinceEpoch();
            });
            self->m_versions = std::move(loaded);
            self->m_loading = false;
            self->rebuild();
        });
}

// Reads the field at the moment of the call, not when the dialog opened. A missing field counts as
// empty text, and blank text is not saved; other text is passed on untrimmed.
QFuture<void> TextHistoryDialog::saveCurrent()
{
    const QString text = m_source ? m_source->toPlainText() : QString();
    if (m_locked || text.trimmed().isEmpty())
        return QtFuture::makeReadyFuture();
    QPointer<TextHistoryDialog> self(this);
    return textHistoryQuiet(m_book.texts().captureSceneTextVersion(m_sceneId, m_field, text, manualTextVersionNote()))
        .then(QCoreApplication::instance(), [self] {
            // Both branches return a future, so the chain holds a future within a future; unwrap()
            // flattens it, and the result finishes only after the reload.
            if (!self)
                return QtFuture::makeReadyFuture();
            showSnack(self, uiTexts(self).textHistSaved());
            return self->reload();
        })
        .unwrap();
}

QFuture<void> TextHistoryDialog::deleteVersion(const QString& versionId)
{
    QPointer<TextHistoryDialog> self(this);
    return textHistoryQuiet(m_book.texts().deleteSceneTextVersion(versionId))
        .then(QCoreApplication::instance(), [self] { return self ? self->reload() : QtFuture::makeReadyFuture(); })
        .unwrap();
}

// Does nothing when locked, even if called without the button.
void TextHistoryDialog::restoreVersion(const SceneTextVersion& version)
{
    if (m_locked)
        return;
    emit restoreRequested(version.content);
    // The message goes to the parent because the dialog is closing, and showTextHistory() has it
    // deleted on close.
    QWidget* host = parentWidget();
    accept();
    if (host)
        showSnack(host, uiTexts(host).textHistRestored());
}

// Can be called at any time: it derives the labels and all rows from m_loading, m_versions and
// m_locked alone.
void TextHistoryDialog::rebuild()
{
    m_loadingLabel->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_versions.empty());
    for (QWidget* row : m_rows) {
        m_list->removeWidget(row);
        // deleteLater() waits for the event loop, so the row is hidden at once or it would linger
        // over the new ones. Deleting directly could destroy a button whose click is still being
        // handled.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    if (m_loading)
        return;
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_list->parentWidget();
    for (const SceneTextVersion& v : m_versions) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("textVersion-") + v.id);
        auto* rowCol = new QVBoxLayout(row);
        rowCol->setContentsMargins(0, 0, 0, 0);
        rowCol->setSpacing(0);
        // m_rows is still empty for the first row, so a divider stands only between rows: three
        // versions get two.
        if (!m_rows.isEmpty()) {
            auto* divider = new QFrame(row);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            QPalette dp = divider->palette();
        dp.setColor(QPalette::WindowText, uicolor::outlineVariant(this));
        divider->setPalette(dp);
            rowCol->addWidget(divider);
        }
        auto* line = new QHBoxLayout;
        line->setContentsMargins(4, 6, 4, 6);
        rowCol->addLayout(line);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(row);
        title->setObjectName(QStringLiteral("textVersionTitle"));
        // A scene text containing something like "<b>" is shown as typed, not interpreted as
        // markup.
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        // At most two lines: the rest is cut with an ellipsis.
        const QFontMetrics fm(title->font());
        const QString full = textVersionTitle(v.content);
        // The budget is two lines of 360 pixels less one ellipsis: with an ellipsis 12 pixels
        // wide, 720 - 12 = 708. The tooltip keeps the full text.
        title->setText(fm.elidedText(full, Qt::ElideRight, 2 * 360 - fm.horizontalAdvance(QStringLiteral("…"))));
        title->setToolTip(full);
        texts->addWidget(title);
        QString sub = textVersionStamp(v.createdAt);
        if (!v.note.trimmed().isEmpty())
            sub += QStringLiteral(" · ") + v.note;
        auto* subtitle = new QLabel(sub, row);
        subtitle->setObjectName(QStringLiteral("textVersionSubtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        QPalette sp = subtitle->palette();
        sp.setColor(QPalette::WindowText, uicolor::muted(this));
        subtitle->setPalette(sp);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        if (!m_locked) {
            auto* restore = new QToolButton(row);
            restore->setObjectName(QStringLiteral("textVersionRestore"));
            restore->setText(QStringLiteral("↺"));
            restore->setToolTip(t.textHistRestore());
            restore->setAccessibleName(t.textHistRestore());
            restore->setAutoRaise(true);
            // The version is captured by value, because a reload replaces m_versions while this
            // button may still exist.
            connect(restore, &QToolButton::clicked, this, [this, v] { restoreVersion(v); });
            line->addWidget(restore);
        }
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("textVersionDelete"));
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(t.textHistDelete());
        remove->setAccessibleName(t.textHistDelete());
        remove->setAutoRaise(true);
        QPalette rp = remove->palette();
        rp.setColor(QPalette::ButtonText, uicolor::error(this));
        remove->setPalette(rp);
        connect(remove, &QToolButton::clicked, this, [this, id = v.id] { deleteVersion(id); });
        line->addWidget(remove);
        // Inserts before the closing stretch: with only the stretch present count() is 1 and the
        // row goes to index 0, the next one to index 1.
        m_list->insertWidget(m_list->count() - 1, row);
        m_rows << row;
    }
    // The rows are made anew after the close button: Tab reaches it last.
    tabAfter(host, findChild<QDialogButtonBox*>());
}

TextHistoryDialog* showTextHistory(QWidget* parent, BookEditorProvider& book, const QString& sceneId,
                                   const QString& field, const QPlainTextEdit* source)
{
    // The dialog lives on its own over the pane: the pane stays responsive
    // underneath, and the dialog goes with the pane if the pane goes first.
    auto* dialog = new TextHistoryDialog(book, sceneId, field, book.saving().isLocked(), source, parent);
    // The dialog deletes itself once closed and open() returns immediately, so a caller that keeps
    // the returned pointer needs a guarded one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

#include "moc_text_history_dialog.cpp"
