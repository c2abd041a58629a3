/*
 * Carries a stored cover template from its JSON into the working copy of an open dialog or into an
 * update for the book. Values are read with a fallback, mostly the current one, so a partial
 * template changes little more than what it holds. The updates also derive show flags from the
 * cells, so that position and visibility agree. A small separate dialog asks for the name of a
 * template.
 */
#include "screens/cover_design/cover_series.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "records/tables.h"
#include "widgets/dialog_answer.h"
#include "widgets/widget_texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace coverseries {

namespace R = SeriesTemplateRead;

void applyToState(CoverDesignState& s, const Json& c)
{
    // The fallback takes the detour over the enum's name, because the reader works on strings.
    s.coverTemplate = enumFromName<CoverTemplate>(R::str(c, "template", enumName(s.coverTemplate)));
    // The fallback is an empty name and not the current lettering, so the lettering of a template
    // applied earlier does not linger.
    s.lettering = coverLetteringFromName(R::str(c, "lettering", QString()));
    s.titleCell = int(R::cell(c, "titleCell", s.titleCell));
    s.subtitleCell = int(R::cell(c, "subtitleCell", s.subtitleCell));
    s.authorCell = int(R::cell(c, "authorCell", s.authorCell));
    s.publisherCell = int(R::cell(c, "publisherCell", s.publisherCell));
    s.isbnCell = int(R::cell(c, "isbnCell", s.isbnCell));
    s.titleAlign = R::str(c, "titleAlign", s.titleAlign);
    s.textInImage = R::flag(c, "textInImage", s.textInImage);
    s.textColor = R::str(c, "textColor", s.textColor);
    s.textShadow = R::flag(c, "textShadow", s.textShadow);
    s.titleFont = R::str(c, "titleFont", s.titleFont);
    s.colorHex = R::str(c, "color", s.colorHex);
    // A stored 1.5 becomes 0.8, and a negative number becomes 0.
    s.scrim = std::clamp(R::number(c, "scrim", s.scrim), 0.0, 0.8);
    // A scene that is missing or cannot be decoded ends as empty choices.
    s.scene = PromptChoices::tryDecode(R::str(c, "scene", QString())).value_or(PromptChoices{});
}

// Only builds the update; nothing is written here. The cells that decide a show flag are read into
// locals first, so cell and flag come from the same value.
BookDetailsUpdate backUpdate(const Project& p, const Json& b)
{
    BookDetailsUpdate u;
    u.backCoverTemplate = R::str(b, "template", p.backCoverTemplate);
    u.backCoverTitleCell = R::cell(b, "titleCell", p.backCoverTitleCell);
    u.backCoverBlurbCell = R::cell(b, "blurbCell", p.backCoverBlurbCell);
    const qint64 author = R::cell(b, "authorCell", p.backCoverAuthorCell);
    const qint64 publisher = R::cell(b, "publisherCell", p.backCoverPublisherCell);
    const qint64 isbn = R::cell(b, "isbnCell", p.backCoverIsbnCell);
    const qint64 url = R::cell(b, "urlCell", p.backCoverUrlCell);
    const qint64 barcode = R::cell(b, "barcodeCell", p.backCoverBarcodeCell);
    u.backCoverAuthorCell = author;
    u.backCoverPublisherCell = publisher;
    u.backCoverIsbnCell = isbn;
    u.backCoverUrlCell = url;
    u.backCoverBarcodeCell = barcode;
    u.backCoverTextAlign = R::str(b, "textAlign", p.backCoverTextAlign);
    u.backCoverTextInImage = R::flag(b, "textInImage", p.backCoverTextInImage);
    u.backCoverUseCover = R::flag(b, "useCover", p.backCoverUseCover);
    u.backCoverShowAuthor = author >= 0;
    u.backCoverShowPublisher = publisher >= 0;
    // ISBN and web address share one flag: with the ISBN at -1 and the address in cell 22 it is
    // still true.
    u.backCoverShowMeta = isbn >= 0 || url >= 0;
    u.backCoverShowIsbnBarcode = barcode >= 0;
    return u;
}

// Unlike `applyToState`, a template without lettering or scene keeps the book's values here.
// Template, lettering and scene are passed on as raw strings, without a conversion to their types.
BookDetailsUpdate coverUpdate(const Project& p, const Json& c)
{
    BookDetailsUpdate u;
    u.coverTemplate = R::str(c, "template", p.coverTemplate);
    u.coverLettering = R::str(c, "lettering", p.coverLettering);
    const qint64 title = R::cell(c, "titleCell", p.coverTitleCell);
    const qint64 author = R::cell(c, "authorCell", p.coverAuthorCell);
    const qint64 publisher = R::cell(c, "publisherCell", p.coverPublisherCell);
    u.coverTitleCell = title;
    u.coverSubtitleCell = R::cell(c, "subtitleCell", p.coverSubtitleCell);
    u.coverAuthorCell = author;
    u.coverPublisherCell = publisher;
    u.coverIsbnCell = R::cell(c, "isbnCell", p.coverIsbnCell);
    u.coverTitleAlign = R::str(c, "titleAlign", p.coverTitleAlign);
    u.coverTextInImage = R::flag(c, "textInImage", p.coverTextInImage);
    u.coverTextColor = R::str(c, "textColor", p.coverTextColor);
    u.coverTextShadow = R::flag(c, "textShadow", p.coverTextShadow);
    u.coverTitleFont = R::str(c, "titleFont", p.coverTitleFont);
    // Every reader clamps the darkening; a stored template may hold any number.
    u.coverScrim = std::clamp(R::number(c, "scrim", p.coverScrim), 0.0, 0.8);
    u.coverColor = R::str(c, "color", p.coverColor);
    u.coverSceneChoices = R::str(c, "scene", p.coverSceneChoices);
    // A cell of -1 turns the flag off, 0 is the first cell and turns it on. Subtitle and ISBN have
    // only their cell here, without a flag.
    u.coverShowTitle = title >= 0;
    u.coverShowAuthor = author >= 0;
    u.coverShowPublisher = publisher >= 0;
    return u;
}

// The fallbacks come from the project as it is at the time of the call; the returned future is
// that of the write.
QFuture<void> applyCoverSettings(BookEditorProvider& book, const Json& cover)
{
    return book.details().updateBookDetails(coverUpdate(book.project(), cover));
}

} // namespace coverseries

QFuture<std::optional<QString>> askSeriesName(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    // Without a parent the texts are looked up through the dialog itself.
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : dialog);
    dialog->setWindowTitle(t.seriesNameTitle());
    dialog->setMaximumWidth(460);
    auto* column = new QVBoxLayout(dialog);
    auto* text = new QLabel(t.seriesNameText(), dialog);
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    column->addWidget(text);
    column->addWidget(new QLabel(t.seriesNameLabel(), dialog));
    auto* field = new QLineEdit(dialog);
    field->setPlaceholderText(t.seriesNameHint());
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(t.designCancel(), QDialogButtonBox::RejectRole);
    buttons->addButton(t.designSave(), QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Enter accepts even an empty field; the answer below then turns the blank name into none.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    column->addWidget(buttons);
    field->setFocus();
    return dialogFinished<std::optional<QString>>(
        dialog,
        [field](QDialog& d) {
            // The field is read when the dialog finishes: "  Foxes " gives "Foxes", while spaces
            // alone give the same empty answer as cancelling.
            const QString name = field->text().trimmed();
            return d.result() == QDialog::Accepted && !name.isEmpty() ? std::optional<QString>(name) : std::nullopt;
        },
        parent);
}
