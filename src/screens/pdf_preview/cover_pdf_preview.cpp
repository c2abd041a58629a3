/*
 * Prepares the preview of a book's cover as PDF and the dialog that sets its page size. Opening it
 * first flushes pending saves, then fills the preview's parameters, among them a builder callback
 * that turns the chosen cover options into PDF bytes. That callback reads the project anew on each
 * run, so a rebuild uses the book's current state. Because flushing and building happen later than
 * the call that starts them, the book is held weakly and checked again before use. The size
 * helpers serve the dialog and turn formats and typed text into whole millimetres.
 */
#include "screens/pdf_preview/cover_pdf_preview.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "models/imprint_info.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pdf_preview/preview_checks.h"
#include "services/pdf/pdf_export_service.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace coverpreview {

// The bleed counts once in the width but twice in the height, and rounding comes last. A trim of
// 210 × 297 mm with a bleed of 3.5 gives 222.5 and 322, so the result is 223 × 322.
std::pair<int, int> coverSizeFor(PdfFormat format, const Project& project, double coverBleedMm)
{
    const PageSizeMm trim = sizeMm(format, project.customWidthMm, project.customHeightMm);
    return {int(std::lround(trim.width + 9 + coverBleedMm)), int(std::lround(trim.height + 18 + 2 * coverBleedMm))};
}

QList<PdfFormat> coverSizeFormats()
{
    return {PdfFormat::square,           PdfFormat::childrensBook,     PdfFormat::a4,
            PdfFormat::a4Landscape,      PdfFormat::a5,                PdfFormat::a5Landscape,
            PdfFormat::a6,               PdfFormat::a6Landscape,       PdfFormat::luluSquare75,
            PdfFormat::luluSquare85,     PdfFormat::luluLandscape9x7,  PdfFormat::luluLandscape11x85,
            PdfFormat::epubliSquare,     PdfFormat::custom};
}

// Turns a stored number into a selection that this book can show; a number that rounds to
// something outside 0 to 3 counts as both.
CoverSel startingCoverSel(double stored, bool hasBackCover, bool allowWrapCover)
{
    const long index = std::lround(stored);
    CoverSel sel = index >= 0 && index <= 3 ? CoverSel(index) : CoverSel::both;
    // This check must come before the one for the back cover: a stored wrap that isn't allowed
    // becomes both, and without a back cover both then becomes cover. An allowed wrap is kept even
    // if there is no back cover.
    if (sel == CoverSel::wrap && !allowWrapCover)
        sel = CoverSel::both;
    if (!hasBackCover && (sel == CoverSel::back || sel == CoverSel::both))
        sel = CoverSel::cover;
    return sel;
}

// Empty text, "0" and numbers too large for an int give no value, so a returned side is at least
// 1; " 210 " gives 210.
std::optional<int> parsePageSide(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 1)
        return std::nullopt;
    return v;
}

CoverBuilder bookCoverBuilder(BookEditorProvider& book, PdfExportService& pdf, const QString& publisherName)
{
    // The builder may run long after this function returns, so it must not keep the references.
    // The book has to be owned by a shared_ptr, otherwise the weak pointer is empty and each build
    // ends in the error below.
    std::weak_ptr<BookEditorProvider> weak = book.weak_from_this();
    QPointer<PdfExportService> service(&pdf);
    return [weak, service, publisherName](const CoverBuildArgs& args) -> QFuture<QByteArray> {
        const std::shared_ptr<BookEditorProvider> b = weak.lock();
        // The failure travels inside the future, so the caller handles a closed book the same way
        // as a build that fails.
        if (!b || !service)
            return QtFuture::makeExceptionalFuture<QByteArray>(
                std::make_exception_ptr(std::runtime_error(uiTexts(nullptr).pdfPreviewBookClosed().toStdString())));
        const Project project = b->project();
        // The lookup locks the book itself instead of capturing b, so holding it doesn't keep the
        // book alive; once the book is gone, files simply resolve to nothing.
        PdfFileForName files = [weak](const std::optional<QString>& name) -> std::optional<QString> {
            const std::shared_ptr<BookEditorProvider> bb = weak.lock();
            return bb ? bb->fileForName(name) : std::nullopt;
        };
        if (args.wrap) {
            const std::vector<Scene> visible = b->bookScenes();
            InteriorCountOptions count;
            // The page count is taken for the interior alone, so both covers are left out of it.
            count.includeCover = false;
            count.includeBackCover = false;
            PdfWrapCoverOptions wrap;
            wrap.pageCount = PdfExportService::interiorPageCount(
                project, QList<Scene>(visible.begin(), visible.end()), count);
            wrap.project = project;
            wrap.publisherName = publisherName;
            wrap.fileForName = files;
            // The width is only passed on if the project sets one; otherwise the option keeps its
            // default.
            if (project.spineWidthMm)
                wrap.spineWidthMm = double(*project.spineWidthMm);
            wrap.bleedMm = args.bleed ? args.mm : 0;
            return service->buildWrapCoverPdf(wrap);
        }
        PdfCoverOptions cover;
        cover.bleed = args.bleed;
        cover.includeBack = args.includeBack;
        cover.includeCover = args.includeCover;
        cover.pageHeightMm = args.pageHeightMm;
        cover.pageWidthMm = args.pageWidthMm;
        // Unlike the wrap branch, which passes 0 when bleed is off, this one hands over the
        // millimetres either way and leaves the choice to the bleed flag.
        cover.frameMm = args.mm;
        cover.project = project;
        cover.publisherName = publisherName;
        cover.fileForName = files;
        return service->buildCoverPdf(cover);
    };
}

} // namespace coverpreview

CoverPageSizeDialog::CoverPageSizeDialog(std::optional<int> width, std::optional<int> height, const Project& project,
                                         double coverBleedMm, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("coverPageSizeDialog"));
    setWindowTitle(t.pvwCoverSizeTitle());
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(t.pvwCoverSizeTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* text = new QLabel(t.pvwCoverSizeText(), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel(t.pvwBlockFormat(), this));
    m_formats = new QComboBox(this);
    // The blank first entry means that no format is picked, so the dialog opens with the sizes it
    // was given.
    m_formats->addItem(QString());
    for (const PdfFormat f : coverpreview::coverSizeFormats())
        m_formats->addItem(PdfFormatL10n::displayLabelWithSize(f, t), int(f));
    m_formats->setCurrentIndex(0);
    layout->addWidget(m_formats);
    // The number's plain decimal form ("11.0"), as the hint explains the sum.
    auto* hint = new QLabel(t.pvwCoverSizeHint(QString::number(coverBleedMm, 'f', 1)), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* fields = new QHBoxLayout;
    // Each call appends its column to the row at once, so the order of the calls and of the "×"
    // label between them is the order on screen.
    const auto makeField = [this, fields](const QString& label, std::optional<int> value) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(label, this));
        auto* row = new QHBoxLayout;
        auto* field = new QLineEdit(value ? QString::number(*value) : QString(), this);
        // The pattern also lets an empty field, "0" and endless digits through, which is why the
        // text is still checked when applying.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        row->addWidget(field);
        row->addWidget(new QLabel(QStringLiteral("mm"), this));
        column->addLayout(row);
        fields->addLayout(column);
        return field;
    };
    m_width = makeField(t.pvwWidth(), width);
    fields->addWidget(new QLabel(QStringLiteral("×"), this), 0, Qt::AlignBottom);
    m_height = makeField(t.pvwHeight(), height);
    layout->addLayout(fields);
    // Project is captured by value, as the constructor's reference may be gone when a format is
    // picked. A pick overwrites both fields, while going back to the blank entry leaves them
    // alone.
    connect(m_formats, &QComboBox::currentIndexChanged, this, [this, project, coverBleedMm](int index) {
        if (index <= 0)
            return;
        const auto [w, h] =
            coverpreview::coverSizeFor(PdfFormat(m_formats->itemData(index).toInt()), project, coverBleedMm);
        m_width->setText(QString::number(w));
        m_height->setText(QString::number(h));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(t.pvwCancel(), this);
    auto* interior = new QPushButton(t.pvwInteriorFormat(), this);
    interior->setObjectName(QStringLiteral("interiorFormat"));
    auto* apply = new QPushButton(t.pvwApply(), this);
    apply->setObjectName(QStringLiteral("apply"));
    apply->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(interior);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(interior, &QPushButton::clicked, this, [this] {
        m_width->clear();
        m_height->clear();
        // Two empty sides stand for the interior's format. The dialog is still accepted, so the
        // caller can tell this choice from a cancel, which leaves the result untouched.
        m_result = {std::nullopt, std::nullopt};
        accept();
    });
    connect(apply, &QPushButton::clicked, this, [this] {
        // The sides are parsed independently: "230" next to an empty height gives a width of 230
        // and no height.
        m_result = {coverpreview::parsePageSide(m_width->text()), coverpreview::parsePageSide(m_height->text())};
        accept();
    });
}

void pushCoverPdfPreview(QWidget* context, BookEditorProvider& book, std::shared_ptr<const PdfPreviewDeps> deps)
{
    if (!context || !deps || !deps->pdf)
        return;
    const QString publisherName = deps->host ? deps->host->imprint().publisherName : QString();
    QPointer<QWidget> guard(context);
    std::weak_ptr<BookEditorProvider> weak = book.weak_from_this();
    // Using qApp as context runs the continuation on the application's thread, where widgets may
    // be touched. Taking the future itself, not its value, lets it run after a failed save too.
    book.saving().flushPendingSaves().then(qApp, [guard, weak, publisherName, deps](QFuture<void> flushed) {
        try {
            // The future is already finished here; the call only rethrows a stored exception.
            // Uncaught, it would end the continuation and no preview would open.
            flushed.waitForFinished();
        } catch (...) {
            // The preview shows what is stored; the save error has its own message.
        }
        const std::shared_ptr<BookEditorProvider> b = weak.lock();
        const PdfPreviewDeps& now = *deps;
        // The widget or the book may have gone away during the flush, in which case nothing is
        // opened.
        if (!guard || !b || !now.pdf)
            return;
        PdfPreviewParams params;
        params.provider = b.get();
        params.title = uiTexts(guard).pvwCoverTitle();
        params.flattenOnExport = true;
        params.allowWrapCover = true;
        params.hasBackCover = bookHasBackCover(b->project());
        params.coverFileBase = previewchecks::fileBaseFromTitle(b->project().title);
        params.documentLayoutOptions = false;
        params.prefsPrefix = QStringLiteral("pdfPreview");
        params.coverBuilder = coverpreview::bookCoverBuilder(*b, *now.pdf, publisherName);
        openPdfPreview(guard, std::move(params), now);
    });
}

#include "moc_cover_pdf_preview.cpp"
