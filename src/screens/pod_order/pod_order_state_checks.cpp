// The checks of the print order screen that look at the book itself: the
// whole-book print check, the images below print resolution, the warnings of
// the preflight card and whether the book's page format fits the product.

#include "screens/pod_order/pod_order_state.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pdf_preview/print_preflight.h"
#include "screens/pod_order/pod_order_preflight_card.h"
#include "services/pod/peecho_pod_service.h"
#include "services/pod/pod_formats.h"
#include "services/pod/print_preflight_service.h"
#include "theme/app_theme.h"
#include "utils/worker_task.h"
#include "widgets/confirm_dialog.h"
#include "widgets/mascot_animation.h"
#include "widgets/print_preflight_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Images that reach fewer pixels per inch than this on the page's long edge are listed by
// lowResImages.
constexpr double kPodTargetDpi = 300;
constexpr double kPodMmPerInch = 25.4;

/// The ring of the print-check dialog: done ÷ total, or a turning arc while
/// the total is not known yet.
class PodPreflightRing : public QWidget {
public:
    explicit PodPreflightRing(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(22, 22);
        // The timer ticks every 80 ms. At 30 degrees a tick the open arc needs 12 ticks, just
        // under a second, for a full turn.
        startTimer(80);
    }
    // Passing no value switches the ring back to the turning arc.
    void setValue(std::optional<double> value)
    {
        m_value = value;
        update();
    }

protected:
    void timerEvent(QTimerEvent*) override
    {
        // With a known value the picture changes only through setValue, so the ticks cause no
        // repaint.
        if (!m_value) {
            m_turn = (m_turn + 30) % 360;
            update();
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(uicolor::primary(this), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // The inset of 2 pixels leaves room for half the pen width, 1.25 pixels, which would
        // otherwise be cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise.
        // The start of 90 * 16 is therefore the top, and the negative span runs clockwise: 0.25
        // gives -1440, a quarter ring. The clamp keeps a value above 1 from drawing past the full
        // circle.
        if (m_value)
            p.drawArc(box, 90 * 16, -int(std::clamp(*m_value, 0.0, 1.0) * 360 * 16));
        else
            p.drawArc(box, -m_turn * 16, 100 * 16);
    }

private:
    std::optional<double> m_value;
    int m_turn = 0;
};

/// The dialog shown while the print check runs; neither Escape nor a click
/// outside closes it, only the end of the check.
class PodPreflightProgressDialog : public QDialog {
public:
    explicit PodPreflightProgressDialog(QWidget* parent) : QDialog(parent)
    {
        setModal(true);
        // The title bar's close button is taken away as well, as reject would ignore it.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 16, 24, 16);
        row->setSpacing(14);
        row->addWidget(new MascotAnimation(QStringLiteral("warten"), 96, nullptr, this));
        ring = new PodPreflightRing(this);
        row->addWidget(ring);
        row->addWidget(new QLabel(uiTexts(this).podChkRunning(), this));
    }
    // Ends the dialog from code. The flag is set first so that a reject arriving while the dialog
    // closes is no longer swallowed.
    void finish()
    {
        m_finishing = true;
        done(QDialog::Accepted);
    }
    // QDialog sends both Escape and a window close through reject, so ignoring it here blocks the
    // two ways a user could dismiss the dialog.
    void reject() override
    {
        if (m_finishing)
            QDialog::reject();
    }

    PodPreflightRing* ring = nullptr;

private:
    bool m_finishing = false;
};

/// The print check when the app installed none: the service and its report screen.
class PodLocalPreflight : public PrintPreflight {
public:
    explicit PodLocalPreflight(LayoutPrefs* prefs) : m_prefs(prefs) {}
    QFuture<std::shared_ptr<const PreflightReport>> run(const PreflightRequest& r) override
    {
        // The service delivers the report by value; it is copied once into a shared constant
        // object, so that the check and the report dialog can pass it around without further
        // copies.
        return PrintPreflightService()
            .run(r.isColouringBook, r.onProgress, r.pageCount, r.project, r.fileForName, r.scenes, r.trimHeightMm,
                 r.trimWidthMm, r.bleedMm, r.forPrint)
            .then([](const PreflightReport& report) { return std::make_shared<const PreflightReport>(report); });
    }
    void showPrintPreflightDialog(QWidget* context, const std::shared_ptr<const PreflightReport>& report) override
    {
        // A null report, as runPreflight gives after a failure, opens nothing. The leading colons
        // pick the free function; without them the name would find this method.
        if (report)
            ::showPrintPreflightDialog(context, *report, m_prefs);
    }

private:
    // A plain pointer that this class does not own or delete; it is only handed on to the report
    // dialog.
    LayoutPrefs* m_prefs;
};

/// Same size within the print tolerance, in the same orientation.
bool podSameFormat(PageSizeMm a, PageSizeMm b)
{
    // The tolerance is kept in PrintFormatOption::matches, so a nameless option is built just to
    // compare against the same rule as the format lists.
    return PrintFormatOption{QString(), a.width, a.height, std::nullopt}.matches(b.width, b.height);
}

QString podCm(PageSizeMm size) { return podformats::sizeLabelCm(size.width, size.height); }

/// The size of an Expresta code, turned to the book's orientation; none when
/// the code names no product or (without the book's own size) no size.
struct PodExprestaSize {
    bool custom = false;
    PageSizeMm size;
    QString name;
};

// Reads the code as a JSON object. Text that is no JSON, another JSON type or an object without a
// product_type_id all give no size, which formatFit turns into no verdict.
std::optional<PodExprestaSize> podExprestaSize(const QString& code, PageSizeMm page)
{
    const QJsonDocument doc = QJsonDocument::fromJson(code.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.contains(QStringLiteral("product_type_id")) || o.value(QStringLiteral("product_type_id")).isNull())
        return std::nullopt;
    PodExprestaSize out;
    out.name = o.value(QStringLiteral("size_name")).toString().trimmed();
    // A custom product is made in the book's own size, so size_w and size_h are not read and the
    // page size is returned.
    if (o.value(QStringLiteral("custom_size")).toBool()) {
        out.custom = true;
        out.size = page;
        return out;
    }
    const QJsonValue w = o.value(QStringLiteral("size_w"));
    const QJsonValue h = o.value(QStringLiteral("size_h"));
    // Only JSON numbers count; a missing size or one written as text gives no result.
    if (!w.isDouble() || !h.isDouble())
        return std::nullopt;
    // The product's sides are swapped when its orientation differs from the book's. A product of
    // 210 x 297 and a book of 297 x 210 compare as landscape against portrait, so the size becomes
    // 297 x 210. Equal sides count as portrait.
    const bool bookLandscape = page.width > page.height;
    const bool productLandscape = h.toDouble() < w.toDouble();
    out.size = bookLandscape == productLandscape ? PageSizeMm{w.toDouble(), h.toDouble()}
                                                 : PageSizeMm{h.toDouble(), w.toDouble()};
    return out;
}

std::optional<PdfFormat> podFormatFor(PageSizeMm size) { return podformats::pdfFormatForSize(size.width, size.height); }

} // namespace

// --- the print check -----------------------------------------------------

QFuture<std::shared_ptr<const PreflightReport>> PodOrderState::runPreflight(QWidget* context)
{
    using Report = std::shared_ptr<const PreflightReport>;
    // Without an installed check, or on a closed screen, the future is ready at once with a null
    // report. Callers have to expect null.
    std::shared_ptr<PrintPreflight> preflight = previewParts().preflight;
    if (m_closed || !preflight)
        return QtFuture::makeReadyFuture(Report());
    // Products that set no trim of their own are checked against the book's page size.
    const PageSizeMm trim = geometry().printTrim().value_or(geometry().pageMm());

    // The dialog deletes itself on closing and also goes with its parent, so the callbacks below
    // hold it by a guarded pointer and test it before use.
    QPointer<PodPreflightProgressDialog> dialog = new PodPreflightProgressDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();

    PreflightRequest request;
    request.isColouringBook = m_book.tray().activeSetIsColouringBook();
    // A total below 1 means the amount of work is not known yet and gives the turning arc. With 3
    // of 12 done the ring gets 0.25.
    request.onProgress = [dialog](int done, int total) {
        if (dialog)
            dialog->ring->setValue(total < 1 ? std::nullopt : std::optional<double>(double(done) / total));
    };
    request.pageCount = geometry().pageCount();
    request.project = m_book.project();
    request.fileForName = podImageLookup(m_book);
    const std::vector<Scene> scenes = m_book.bookScenes();
    request.scenes = QList<Scene>(scenes.begin(), scenes.end());
    request.trimWidthMm = trim.width;
    request.trimHeightMm = trim.height;
    request.bleedMm = geometry().printBleedMm();

    QPointer<PodOrderState> self(this);
    QPointer<QWidget> where(context);
    // The continuation takes the future itself, not its value, so that it also runs after a
    // failure and can close the dialog then. It is bound to the application because it has to run
    // even when the screen is gone.
    return preflight->run(request).then(qApp, [self, dialog, where](QFuture<Report> done) -> Report {
        const bool open = self && !self->isClosed();
        Report report;
        bool failed = false;
        try {
            report = done.result();
        } catch (...) {
            failed = true;
        }
        // The dialog cannot be dismissed, so it goes with the check's end
        // even when the screen was closed meanwhile.
        if (dialog)
            dialog->finish();
        // A screen that closed during the check gets no report and no message.
        if (!open)
            return {};
        // A failure is reported here and then returned as a null report, so callers neither catch
        // it nor report it again.
        if (failed && where)
            showSnack(where, uiTexts(where).podChkFailed(), SnackKind::error);
        return report;
    });
}

QFuture<void> PodOrderState::openPreflight(QWidget* context)
{
    QPointer<PodOrderState> self(this);
    QPointer<QWidget> where(context);
    // A null report covers a failed check, a closed screen and a missing check alike; none of them
    // opens a dialog. The screen and its widget are tested again because this step runs later than
    // the one in runPreflight.
    return runPreflight(context).then(qApp, [self, where](std::shared_ptr<const PreflightReport> report) {
        if (!report || !self || self->isClosed() || !where)
            return;
        if (std::shared_ptr<PrintPreflight> preflight = self->previewParts().preflight)
            preflight->showPrintPreflightDialog(where, report);
    });
}

// --- image resolution ----------------------------------------------------

std::optional<QSize> PodOrderState::imageSize(const QString& file) { return preflightImageSize(file); }

QFuture<QStringList> PodOrderState::lowResImages() const
{
    const PageSizeMm page = geometry().pageMm();
    // Long edge is compared with long edge, so it does not matter whether the image and the page
    // share an orientation.
    const double longInches = std::max(page.width, page.height) / kPodMmPerInch;
    // Written as a negation so that a size that is not a number is refused along with zero and
    // negative ones; the division below needs a positive length.
    if (!(longInches > 0))
        return QtFuture::makeReadyFuture(QStringList());
    const AppLocalizations& t = texts();
    // The labels and files are read on the UI thread; only the headers are read off it.
    QList<std::pair<QString, std::optional<QString>>> images;
    // The cover comes first, then the scenes, numbered from 1. Each label is kept beside its file
    // because the worker no longer sees the book.
    images.append({t.podChkCoverLabel(), m_book.fileForName(m_book.project().coverImageFile)});
    const std::vector<Scene> scenes = m_book.bookScenes();
    for (std::size_t i = 0; i < scenes.size(); ++i)
        images.append({t.podChkScenePage(int(i) + 1), m_book.fileForName(scenes[i].imageFile)});
    return runWorkerTask([images, longInches, &t]() {
        QStringList entries;
        for (const auto& [label, file] : images) {
            // Images without a file, and below those whose size cannot be read, are passed over:
            // this list speaks only of resolution, while missing pictures are counted by
            // scenesWithoutImage.
            if (!file || !QFileInfo::exists(*file))
                continue;
            const std::optional<QSize> size = imageSize(*file);
            if (!size)
                continue;
            // A page with a long edge of 210 mm measures 8.27 inches. An image 1800 pixels long
            // reaches about 217.7 dpi and is listed as 218; one of 2481 pixels just passes 300 and
            // is left out.
            const double dpi = std::max(size->width(), size->height()) / longInches;
            if (dpi < kPodTargetDpi)
                entries << t.podChkLowResEntry(label, int(std::lround(dpi)));
        }
        return entries;
    });
}

QFuture<bool> PodOrderState::confirmLowRes(QWidget* context, const QStringList& entries)
{
    // Only the accepting button counts as a yes; any other way of closing the dialog gives false.
    return dialogResultCode(new PodLowResDialog(entries, context)).then([](int result) {
        return result == QDialog::Accepted;
    });
}

// --- the preflight card's findings -----------------------------------------

int PodOrderState::scenesWithoutImage() const { return m_book.imageJobs().missingImageCount(); }

QStringList PodOrderState::preflightWarnings() const
{
    const AppLocalizations& t = texts();
    QStringList warnings;
    if (const int missing = scenesWithoutImage(); missing > 0)
        warnings << t.podWarnScenesNoImage(missing);
    if (!geometry().hasCover())
        warnings << t.podChkNoCover();
    if (!geometry().hasBackContent())
        warnings << t.podChkBackEmpty();
    // The resolution hint is added without a condition, so the list is never empty, even for a
    // book with no other finding.
    warnings << t.podChkDpiHint();
    return warnings;
}

QString PodOrderState::bindingLabel() const
{
    // The binding the order is printed with follows the product code; the
    // form's own binding choice only applies where the code names none.
    const QString code = geometry().bindingCode();
    // Starts from the form's choice, which remains when the code is none of those below. CW and LW
    // are both shown as hardcover.
    BookBinding printed = binding;
    if (code == QLatin1String("PB"))
        printed = BookBinding::paperback;
    else if (code == QLatin1String("CW") || code == QLatin1String("LW"))
        printed = BookBinding::hardcover;
    else if (code == QLatin1String("CO"))
        printed = BookBinding::coil;
    else if (code == QLatin1String("SS"))
        printed = BookBinding::saddleStitch;
    return epubli::label(printed);
}

// --- format fit ------------------------------------------------------------

std::optional<PodFormatVerdict> PodOrderState::formatFit(PodProviderKind kind) const
{
    // Gives no verdict while the page size or the provider's product is unknown, so the caller can
    // tell "cannot say" from "does not fit". Otherwise the verdict carries either a fit text or a
    // mismatch text.
    const PageSizeMm page = geometry().pageMm();
    if (!(page.width > 0) || !(page.height > 0))
        return std::nullopt;
    const AppLocalizations& t = texts();
    const QString bookSize = podCm(page);
    PodFormatVerdict verdict;
    // Shared by the providers whose product has one definite size. On a mismatch the suggested
    // format is the one matching the product's size, and it stays empty when no page format has
    // that size.
    const auto fitOrMismatch = [&](PageSizeMm compared, const QString& service, const QString& fitName,
                                   const QString& mismatch) {
        if (podSameFormat(compared, page)) {
            verdict.fit = t.podFormatFits(bookSize, service, fitName);
        } else {
            verdict.mismatch = mismatch;
            verdict.suggested = podFormatFor(compared);
        }
    };
    switch (kind) {
    case PodProviderKind::none:
        return std::nullopt;
    case PodProviderKind::lulu: {
        const std::optional<PageSizeMm> trim = podgeometry::luluTrim(geometry().geometryInput());
        if (!trim)
            return std::nullopt;
        const std::optional<PdfFormat> named = podFormatFor(*trim);
        fitOrMismatch(*trim, QStringLiteral("Lulu"), named ? PdfFormatL10n::displayLabel(*named, t) : podCm(*trim),
                      t.podFormatMismatchLulu(bookSize, podCm(*trim)));
        // The chosen product does not fit, but the book's own size is among the Lulu formats, so
        // the hint points to changing the product instead of the book.
        if (verdict.mismatch && podformats::matchingFormat(podformats::kLuluFormats(), page.width, page.height))
            verdict.hints << t.podFormatMismatchLuluAlt(t.podOrdCompose(), bookSize);
        return verdict;
    }
    case PodProviderKind::expresta: {
        const std::optional<PodExprestaSize> product = podExprestaSize(productCodes().skuCtrl.trimmed(), page);
        if (!product)
            return std::nullopt;
        // The size was taken from the book itself, so comparing it would prove nothing; the fit is
        // stated directly, with the book's size as the product name.
        if (product->custom) {
            verdict.fit = t.podFormatFits(bookSize, QStringLiteral("Expresta"), bookSize);
            return verdict;
        }
        fitOrMismatch(product->size, QStringLiteral("Expresta"),
                      product->name.isEmpty() ? podCm(product->size) : product->name,
                      t.podFormatMismatchExpresta(bookSize, podCm(product->size)));
        return verdict;
    }
    case PodProviderKind::epubli: {
        // No product code is consulted here: the book fits as soon as its page matches one entry
        // of the epubli list.
        const auto& formats = podformats::kEpubliFormats();
        if (const auto match = podformats::matchingFormat(formats, page.width, page.height)) {
            verdict.fit = t.podFormatFits(bookSize, QStringLiteral("epubli"), match->label);
            return verdict;
        }
        // The nearest format is named in the text and suggested for switching. Where none is
        // found, the text gets an empty name and nothing is suggested.
        const std::optional<PrintFormatOption> nearest = podformats::nearestFormat(page.width, page.height);
        verdict.mismatch = t.podFormatMismatchEpubli(bookSize, nearest ? nearest->labelWithSize() : QString());
        verdict.suggested = nearest ? nearest->format : std::nullopt;
        QStringList all;
        for (const PrintFormatOption& option : formats)
            all << option.labelWithSize();
        verdict.hints << t.podFormatEpubliList(all.join(QStringLiteral(" · ")));
        return verdict;
    }
    case PodProviderKind::peecho: {
        const std::optional<PeechoOffering> offering = geometry().peechoOffering();
        if (!offering)
            return std::nullopt;
        const std::optional<PageSizeMm> trim = podgeometry::peechoTrim(geometry().geometryInput());
        if (!trim) {
            // A product sized like the print file takes any page format.
            verdict.fit = t.podFormatFits(bookSize, QStringLiteral("Peecho"), offering->name);
            return verdict;
        }
        fitOrMismatch(*trim, QStringLiteral("Peecho"), offering->name,
                      t.podFormatMismatchPeecho(bookSize, podCm(*trim)));
        return verdict;
    }
    }
    // Every case above returns, so this is reached only by a value outside the listed providers.
    return std::nullopt;
}

QFuture<void> PodOrderState::switchBookFormat(PdfFormat format, QWidget* context)
{
    if (m_closed)
        return QtFuture::makeReadyFuture();
    const AppLocalizations& t = texts();
    const Project& project = m_book.project();
    // Both labels get the project's custom width and height, as a custom format has no size of its
    // own to show.
    const QString current = PdfFormatL10n::displayLabelWithSize(enumFromName<PdfFormat>(project.pageFormat), t,
                                                                project.customWidthMm, project.customHeightMm);
    const QString target =
        PdfFormatL10n::displayLabelWithSize(format, t, project.customWidthMm, project.customHeightMm);
    const QString message = t.podFormatSwitchBody(current, target);
    QPointer<PodOrderState> self(this);
    QPointer<QWidget> where(context);
    QFuture<bool> asked = previewParts().confirm(context, t.podChkSwitchTitle(), message, t.podChkSwitchConfirm());
    // The continuation itself returns a future, and unwrap joins the two, so the caller's future
    // ends only once the new format has been stored, not when the question is answered.
    return asked.then(qApp, [self, where, format, target](QFuture<bool> answer) -> QFuture<void> {
        bool yes = false;
        // A confirmation that ends with an exception counts as a no, so the format is never
        // changed without an answer.
        try {
            yes = answer.result();
        } catch (...) {
        }
        if (!yes || !self || self->isClosed())
            return QtFuture::makeReadyFuture();
        return self->applyBookFormat(format, where, target);
    }).unwrap();
}

QFuture<void> PodOrderState::applyBookFormat(PdfFormat format, QPointer<QWidget> where, const QString& target)
{
    QPointer<PodOrderState> self(this);
    BookDetailsUpdate update;
    // Only the page format is filled in; it is stored by its enum name, the form enumFromName
    // reads back.
    update.pageFormat = enumName(format);
    return m_book.details().updateBookDetails(update).then(qApp, [self, where, target](QFuture<void> done) {
        try {
            // The future has already finished here, so this does not block. The call is made
            // because it throws again any exception the update ended with.
            done.waitForFinished();
        } catch (const std::exception& e) {
            // A failed change is only logged. The returned future still ends normally, and neither
            // the refresh nor the success message follows.
            qWarning("Buchformat nicht geändert: %s", e.what());
            return;
        } catch (...) {
            qWarning("Buchformat nicht geändert");
            return;
        }
        if (!self || self->isClosed())
            return;
        // Listeners are told first, so that everything derived from the page size, such as
        // formatFit, is worked out anew.
        self->update();
        if (where)
            showSnack(where, uiTexts(where).podFormatSwitched(target), SnackKind::info);
    });
}
