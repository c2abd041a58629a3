/*
 * Runs the form for a new or an existing author. The constructor builds the widgets and copies the
 * record's photo and gender into members, which hold the current choice until saving. File picker,
 * drop and paste wait in runPhotoStep for the provider to store the image and then, like removal,
 * end in setPhoto. save() collects the fields and storeAuthor waits for the outcome, closing the
 * dialog on success and unlocking it on failure. Both waits are coroutines, so they check a
 * QPointer before they touch the dialog again.
 */
#include "screens/author_manager/author_edit_dialog.h"

#include "l10n/app_localizations.h"
#include "providers/author_list_provider.h"
#include "screens/author_manager/author_rules.h"
#include "models/author_summary.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/author_avatar.h"
#include "widgets/flow_layout.h"
#include "widgets/image_drop_zone.h"
#include "widgets/image_file_actions.h"
#include "widgets/modal_screen.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "widgets/text_fields.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarRadius = 34;

// The label doubles as placeholder, tooltip and accessible name because the form has no separate
// caption; once text hides the placeholder, the tooltip still tells what the field is.
QLineEdit* denseField(const QString& label, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    field->setToolTip(label);
    return field;
}

// In compact mode the button shows its icon alone, and the label stays reachable through the
// tooltip and the accessible name.
QPushButton* photoButton(const QString& icon, const QString& label, bool compact, bool outlined, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(materialicons::icon(icon, uicolor::text(parent), 18));
    button->setToolTip(label);
    button->setAccessibleName(label);
    if (!compact)
        button->setText(label);
    button->setFlat(!outlined);
    return button;
}

// Waits for a photo to be stored and passes the resulting file name to `done`. The future and the
// callback are taken by value because the coroutine outlives the call that started it. Callers may
// capture the dialog as a raw pointer in `done`, since it runs only while the guard is set.
// Cancellation ends silently; other errors appear as a snack and leave the current photo as it
// was.
FutureTask<void> runPhotoStep(AuthorEditDialog* dialog, QFuture<QString> storing,
                              std::function<void(const QString&)> done)
{
    QPointer<AuthorEditDialog> guard(dialog);
    try {
        const QString name = co_await awaitFuture(dialog, storing);
        if (guard)
            done(name);
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard)
            showSnack(guard, uiTexts(guard).authMgrPhotoFailed(errorSnackText(std::current_exception())),
                      SnackKind::error);
    }
}

} // namespace

AuthorEditDialog::AuthorEditDialog(AuthorEditDeps deps, std::optional<Author> author, QWidget* parent)
    : QDialog(parent), m_deps(std::move(deps)), m_author(std::move(author))
{
    const AppLocalizations& t = uiTexts(this);
    // Filling in the defaults here lets pastePhoto and copyPhoto call both functions without a
    // check; calling an empty std::function would throw.
    if (!m_deps.readClipboard)
        m_deps.readClipboard = [] { return readClipboardImage(); };
    if (!m_deps.writeClipboard)
        m_deps.writeClipboard = [](const QByteArray& bytes) { return writeClipboardImage(bytes); };
    // The layout is chosen once, from the width of the parent's window at this moment: 599 gives
    // the compact form, 600 the wide one. Without a parent the wide form is used.
    const QWidget* window = parent ? parent->window() : nullptr;
    m_compact = window && window->width() < kCompactBelow;
    setObjectName(QStringLiteral("authorEditDialog"));
    setWindowTitle(m_author ? t.authMgrEditTitle() : t.authMgrNewAuthor());
    setModal(true);

    // The fallback record only makes `a` usable; the fields below still test m_author, so a new
    // author starts with empty fields whatever defaults the Author type has.
    const Author a = m_author.value_or(Author{});
    m_photo = m_author ? a.photoFile : std::nullopt;
    m_genderValue = m_author ? a.gender : QString();

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* title = new QLabel(windowTitle(), form);
    QFont titleFont = title->font();
    titleFont = uifont::scaled(titleFont, 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    // Photo row: the drop zone around the avatar, the photo buttons beside it.
    auto* photoRow = new QHBoxLayout;
    m_avatarHost = new QWidget(form);
    m_avatarLayout = new QHBoxLayout(m_avatarHost);
    m_avatarLayout->setContentsMargins(0, 0, 0, 0);
    ImageDropZoneOptions drop;
    drop.images = DropTake::first;
    drop.paste = true;
    drop.borderRadius = kAvatarRadius;
    m_drop = new ImageDropZone(m_avatarHost, drop, form);
    // Drop, paste and copy on the zone call the same methods as the buttons, so both routes show
    // the same messages and end in the same state.
    connect(m_drop, &ImageDropZone::imageDropped, this, [this](const QString& path) { importPhoto(path); });
    connect(m_drop, &ImageDropZone::pasteRequested, this, [this] { pastePhoto(); });
    connect(m_drop, &ImageDropZone::copyRequested, this, [this] { copyPhoto(); });
    photoRow->addWidget(m_drop, 0, Qt::AlignTop);
    auto* buttons = new QWidget(form);
    auto* flow = new FlowLayout(buttons, 6);
    m_fileButton = photoButton(QStringLiteral("folder_open"), t.authMgrFile(), m_compact, true, buttons);
    m_pasteButton = photoButton(QStringLiteral("content_paste"), t.authMgrPaste(), m_compact, true, buttons);
    m_copyButton = photoButton(QStringLiteral("content_copy"), t.authMgrCopy(), m_compact, true, buttons);
    m_removeButton = photoButton(QStringLiteral("delete"), t.authMgrRemove(), m_compact, false, buttons);
    for (QPushButton* b : {m_fileButton, m_pasteButton, m_copyButton, m_removeButton})
        flow->addWidget(b);
    connect(m_fileButton, &QPushButton::clicked, this, &AuthorEditDialog::chooseFile);
    connect(m_pasteButton, &QPushButton::clicked, this, &AuthorEditDialog::pastePhoto);
    connect(m_copyButton, &QPushButton::clicked, this, &AuthorEditDialog::copyPhoto);
    connect(m_removeButton, &QPushButton::clicked, this, &AuthorEditDialog::removePhoto);
    photoRow->addWidget(buttons, 1);
    column->addLayout(photoRow);

    auto* names = new QHBoxLayout;
    m_first = denseField(t.authMgrFirstName(), m_author ? a.firstName : QString(), form);
    m_last = denseField(t.authMgrLastName(), m_author ? a.name : QString(), form);
    names->addWidget(m_first, 1);
    names->addWidget(m_last, 1);
    column->addLayout(names);

    m_gender = new SegmentedChoice({{QString(), t.authMgrGenderNone(), {}, {}},
                                    {QStringLiteral("female"), t.authMgrGenderFemale(), {}, {}},
                                    {QStringLiteral("male"), t.authMgrGenderMale(), {}, {}}},
                                   m_genderValue, form);
    // save() reads m_genderValue and not the widget, so this connection is what carries a new
    // choice into the record.
    connect(m_gender, &SegmentedChoice::chosen, this, [this](const QString& value) { m_genderValue = value; });
    column->addWidget(m_gender, 0, Qt::AlignLeft);

    auto* birth = new QHBoxLayout;
    // A missing year shows as an empty field and not as 0.
    m_year = denseField(t.authMgrBirthYear(),
                        m_author && a.birthYear ? QString::number(*a.birthYear) : QString(), form);
    m_year->setFixedWidth(120);
    m_year->setInputMethodHints(Qt::ImhDigitsOnly);
    m_place = denseField(t.authMgrBirthPlace(), m_author ? a.birthPlace : QString(), form);
    birth->addWidget(m_year);
    birth->addWidget(m_place, 1);
    column->addLayout(birth);

    m_residence = denseField(t.authMgrResidence(), m_author ? a.residence : QString(), form);
    column->addWidget(m_residence);

    m_bio = new QPlainTextEdit(m_author ? a.bio : QString(), form);
    m_bio->setPlaceholderText(t.authMgrBio());
    m_bio->setAccessibleName(t.authMgrBio());
    // Inside the scrolling compact form the text box gets a fixed height of four lines. In the
    // wide form it takes the stretch and grows with the dialog.
    if (m_compact)
        m_bio->setFixedHeight(multiLineFieldHeight(m_bio, 4));
    column->addWidget(m_bio, m_compact ? 0 : 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(t.authMgrCancel(), form);
    m_save = new QPushButton(t.authMgrSave(), form);
    m_save->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &AuthorEditDialog::save);

    auto* outer = new QVBoxLayout(this);
    if (m_compact) {
        // The compact form scrolls as a whole and keeps 12 px to the window's sides.
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(form);
        outer->addWidget(scroll);
        // The 24 is the 12 px margin on both sides. A window of 500 by 800 gives a dialog of 476
        // by 640, as the height is capped at 640; the width does not go below 200.
        if (window)
            resize(std::max(200, window->width() - 24), std::min(window->height() - 24, 640));
    } else {
        auto* body = new ResizableDialogContent(QStringLiteral("dialog.author"), form, m_deps.prefs, 560, 520, 320,
                                                440, 1000, 900, this);
        outer->addWidget(body);
    }
    // Has to come after the buttons and the drop zone exist, because it changes their visibility
    // and options.
    refreshPhoto();
}

AuthorEditDialog::~AuthorEditDialog() = default;

// Brings everything that depends on m_photo into line with it: the avatar, the copy and remove
// buttons, and copying from the drop zone. The avatar is replaced by a new widget and not updated
// in place.
void AuthorEditDialog::refreshPhoto()
{
    std::optional<QString> path;
    if (m_deps.authors)
        path = m_deps.authors->resolvePhoto(m_photo);
    // takeAt only detaches the item from the layout, so the widget and the item must each be
    // deleted. On the first call the layout is empty and there is nothing to remove.
    if (QLayoutItem* old = m_avatarLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    // The name comes from the text fields as they stand now, not from the stored record, so a name
    // typed before the photo changed is already taken into account.
    Author named;
    named.firstName = m_first ? m_first->text() : QString();
    named.name = m_last ? m_last->text() : QString();
    const QString name = authorrules::avatarName(named);
    auto* avatar = new AuthorAvatar(path.value_or(QString()), name, kAvatarRadius * 2, m_avatarHost);
    m_avatarLayout->addWidget(avatar);
    const bool hasPhoto = m_photo.has_value();
    m_copyButton->setVisible(hasPhoto);
    m_removeButton->setVisible(hasPhoto);
    // Starting from the current options keeps the other settings made in the constructor and
    // changes only whether copying is on.
    ImageDropZoneOptions drop = m_drop->options();
    drop.copy = hasPhoto;
    m_drop->setOptions(drop);
}

// Every photo change after construction goes through here. m_photo must be set before
// refreshPhoto, which reads it. The version goes up even when the name is the same as before, so
// it counts changes and not distinct photos.
void AuthorEditDialog::setPhoto(const std::optional<QString>& name)
{
    m_photo = name;
    ++m_photoVersion;
    refreshPhoto();
}

void AuthorEditDialog::chooseFile()
{
    if (!m_deps.files.openFile)
        return;
    const auto path = m_deps.files.openFile(
        this, uiTexts(this).authMgrPickPhoto(),
        QStringLiteral("Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)"));
    // No path means nothing was picked, and the current photo stays.
    if (path)
        importPhoto(*path);
}

void AuthorEditDialog::importPhoto(const QString& path)
{
    if (!m_deps.authors)
        return;
    // The form keeps the old photo until the provider delivers the stored file's name; setPhoto is
    // not reached if storing fails.
    runPhotoStep(this, m_deps.authors->importPhoto(path), [this](const QString& name) { setPhoto(name); });
}

void AuthorEditDialog::pastePhoto()
{
    const std::optional<QByteArray> bytes = m_deps.readClipboard();
    // An empty clipboard is reported before the provider is checked, so the user gets this message
    // even when no provider is set.
    if (!bytes) {
        showSnack(this, uiTexts(this).authMgrNoClipboardImage(), SnackKind::error);
        return;
    }
    if (!m_deps.authors)
        return;
    runPhotoStep(this, m_deps.authors->savePhotoBytes(*bytes), [this](const QString& name) { setPhoto(name); });
}

void AuthorEditDialog::copyPhoto()
{
    const AppLocalizations& t = uiTexts(this);
    const std::optional<QString> path = m_deps.authors ? m_deps.authors->resolvePhoto(m_photo) : std::nullopt;
    QFile file(path.value_or(QString()));
    // No provider, no resolvable photo and a file that can't be opened all end in the same
    // message. The path is tested first, so open() is not tried with an empty name.
    if (!path || !file.open(QIODevice::ReadOnly)) {
        showSnack(this, t.authMgrNoPhotoToCopy(), SnackKind::error);
        return;
    }
    if (m_deps.writeClipboard(file.readAll()))
        showSnack(this, t.authMgrPhotoCopied(), SnackKind::success);
    else
        showSnack(this, t.authMgrCopyFailed(), SnackKind::error);
}

// Clears only the form's reference to the photo. The author's record keeps its own until save()
// writes the change.
void AuthorEditDialog::removePhoto()
{
    setPhoto(std::nullopt);
}

// Locks or unlocks the two closing buttons together with m_saving, which save() tests to ignore a
// second call while the first is still running.
void AuthorEditDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("…") : uiTexts(this).authMgrSave());
}

namespace {

// Waits for the record to be stored and then accepts the dialog. On an error the message is shown
// first and `failed` unlocks the form, so the entered text is kept for another try. A cancelled
// wait does neither.
FutureTask<void> storeAuthor(AuthorEditDialog* dialog, QFuture<void> storing, std::function<void()> failed)
{
    QPointer<AuthorEditDialog> guard(dialog);
    try {
        co_await awaitFuture(dialog, storing);
        if (guard)
            guard->accept();
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard) {
            showSnack(guard, uiTexts(guard).authMgrSaveFailed(errorSnackText(std::current_exception())),
                      SnackKind::error);
            failed();
        }
    }
}

} // namespace

void AuthorEditDialog::save()
{
    if (m_saving || !m_deps.authors)
        return;
    // Set before the store begins, so a repeated click or a direct call to save() can't start a
    // second one.
    setSaving(true);
    const std::optional<qint64> year = authorrules::parseBirthYear(m_year->text());
    QFuture<void> storing;
    if (!m_author) {
        AuthorFields fields;
        fields.firstName = m_first->text().trimmed();
        fields.name = m_last->text().trimmed();
        fields.photoFile = m_photo;
        fields.birthYear = year;
        fields.bio = m_bio->toPlainText().trimmed();
        fields.birthPlace = m_place->text().trimmed();
        fields.residence = m_residence->text().trimmed();
        fields.gender = m_genderValue;
        // The continuation drops the created author, turning the result into a QFuture<void> so
        // that both branches can share storeAuthor. If creating fails, the exception passes
        // through to the wait there.
        storing = m_deps.authors->create(fields).then([](const Author&) {});
    } else {
        // The pen name, not edited here, stays as the record holds it.
        Author changed = *m_author;
        changed.firstName = m_first->text().trimmed();
        changed.name = m_last->text().trimmed();
        changed.photoFile = m_photo;
        changed.birthYear = year;
        changed.bio = m_bio->toPlainText().trimmed();
        changed.birthPlace = m_place->text().trimmed();
        changed.residence = m_residence->text().trimmed();
        changed.gender = m_genderValue;
        storing = m_deps.authors->update(changed);
    }
    // The callback may run long after save() has returned, so it holds a guarded pointer and not a
    // bare `this`.
    QPointer<AuthorEditDialog> guard(this);
    storeAuthor(this, storing, [guard] {
        if (guard)
            guard->setSaving(false);
    });
}

#include "moc_author_edit_dialog.cpp"
