// epubli print data: the product choices, bleeds and order sheet of the epubli
// body, and the export of the two print-ready PDFs into a folder of the user's.
#include "screens/pod_order/pod_order_state.h"
#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_editor_provider.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pod/pod_formats.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/constants_deployment.h"
#include "utils/date_time.h"
#include "utils/future_task.h"
#include "utils/number_format.h"
#include "utils/pdf_flatten.h"
#include "utils/timer_source.h"
#include "widgets/file_dialogs.h"
#include "widgets/mascot_animation.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "utils/user_error.h"
#include "utils/user_error_text.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr double kEpubliInteriorGuidelineMm = 3.0;

// The recommended cover bleed depends on the binding, 11 mm for a hardcover and 3 mm for the
// others, so it must be asked for again whenever the binding changes.
double epubliCoverGuidelineMm(BookBinding binding) { return binding == BookBinding::hardcover ? 11.0 : 3.0; }

/// One decimal with a decimal point ("3.4"), as the spine box and the log write it.
QString pointMm(double mm) { return QString::number(mm, 'f', 1); }

} // namespace

double PodOrderEpubli::epubliInteriorBleedMm() const { return podgeometry::epubliInteriorBleedMm(m_state.geometry().geometryInput()); }

double PodOrderEpubli::epubliCoverBleedMm() const
{
    return podgeometry::parseBleed(epubliCoverBleedCtrl, epubliCoverGuidelineMm(m_state.binding));
}

bool PodOrderEpubli::epubliBleedIsGuideline() const
{
    // Both bleeds must match, and the comparison is exact: 3.1 mm already counts as off the
    // guideline.
    return epubliInteriorBleedMm() == kEpubliInteriorGuidelineMm &&
           epubliCoverBleedMm() == epubliCoverGuidelineMm(m_state.binding);
}

void PodOrderEpubli::chooseEpubliBinding(BookBinding value)
{
    m_state.update([&] {
        // The current bleed and the old guideline both depend on the binding and have to be read
        // before it is overwritten. Going from paperback to hardcover turns a bleed of 3 into 11,
        // while a typed 5 stays 5.
        const double cover = epubliCoverBleedMm();
        const double oldGuideline = epubliCoverGuidelineMm(m_state.binding);
        m_state.binding = value;
        // Only a cover bleed that still follows the guideline moves with the
        // binding; one the user typed stays.
        if (cover == oldGuideline)
            epubliCoverBleedCtrl = formatMm(epubliCoverGuidelineMm(value));
    });
}

void PodOrderEpubli::applyEpubliGuideline()
{
    m_state.update([&] {
        epubliInteriorBleedCtrl = formatMm(kEpubliInteriorGuidelineMm);
        // The cover value follows the binding chosen at this moment; a later change goes through
        // chooseEpubliBinding, which moves it along.
        epubliCoverBleedCtrl = formatMm(epubliCoverGuidelineMm(m_state.binding));
    });
}

// Condenses the book, the product choices, both bleeds and the spine into one text to compare. A
// changed part gives a different fingerprint, and the earlier export then stops counting as
// current. The spine enters with two decimals, so smaller differences are ignored.
QString PodOrderEpubli::epubliFingerprint() const
{
    const QStringList parts{m_state.printFiles().bookFingerprint(std::nullopt, m_state.geometry().pageCount()),
                            epubli::wireName(m_state.binding),
                            epubli::wireName(m_state.color),
                            epubli::wireName(m_state.epubliPaper),
                            numfmt::shortestDouble(epubliInteriorBleedMm()),
                            numfmt::shortestDouble(epubliCoverBleedMm()),
                            QString::number(m_state.geometry().spineMm(), 'f', 2)};
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Md5).toHex());
}

bool PodOrderEpubli::epubliExportCurrent() const
{
    return lastEpubliExport && lastEpubliExport->fp == epubliFingerprint();
}

// Builds the rows to be copied into the order form. The flag at the end of a row is true only for
// a page size that matches no epubli format.
QList<PodEpubliSheetRow> PodOrderEpubli::epubliOrderSheet() const
{
    const AppLocalizations& t = m_state.texts();
    QList<PodEpubliSheetRow> rows;
    const PageSizeMm page = m_state.geometry().pageMm();
    if (const auto format = podformats::matchingFormat(podformats::kEpubliFormats(), page.width, page.height))
        rows.append({t.podEpuRowFormat(), format->labelWithSize(), false});
    else
        rows.append({t.podEpuRowFormat(),
                     t.podEpubliSheetFormatMissing(podformats::sizeLabelCm(page.width, page.height)), true});
    rows.append({t.podEpuRowBinding(), epubli::label(m_state.binding), false});
    rows.append({t.podEpuRowInterior(), epubli::label(m_state.color), false});
    rows.append({t.podEpuRowPaper(), epubli::label(m_state.epubliPaper), false});
    const int pages = m_state.geometry().pageCount();
    // The difference is the number of blank pages added at the end of the count: 61 laid-out pages
    // printed as 64 give 3, and the row then names both figures.
    const int blank = pages - m_state.geometry().rawPageCount();
    rows.append({t.podEpuRowPages(), blank > 0 ? t.podEpubliSheetPagesPadded(pages, blank) : QString::number(pages),
                 false});
    // The number is formatted with a decimal point, which is then replaced by a comma, so 3.4
    // reads 3,4.
    rows.append({t.podEpuRowSpine(), t.podEpuSheetMm(QString::number(m_state.geometry().spineMm(), 'f', 1).replace('.', ',')), false});
    // File names appear only while the last export still matches the present settings. After a
    // change both rows go back to "not yet", so outdated files are not offered for upload.
    const bool current = epubliExportCurrent();
    rows.append({t.podEpuRowInteriorFile(), current ? lastEpubliExport->interior : t.podEpuNotYet(), false});
    rows.append({t.podEpuRowCoverFile(), current ? lastEpubliExport->cover : t.podEpuNotYet(), false});
    return rows;
}

QString PodOrderEpubli::epubliFileBase(const QString& title)
{
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|])"));
    static const QRegularExpression spaces(QStringLiteral(R"(\s+)"));
    QString base = title.trimmed();
    // The order matters: forbidden characters become spaces first, then runs of spaces shrink to
    // one, and the second trim removes what a forbidden last character left behind. "Max: Was
    // nun?" becomes "Max Was nun".
    base.replace(forbidden, QStringLiteral(" "));
    base.replace(spaces, QStringLiteral(" "));
    base = base.trimmed();
    // A title made only of forbidden characters or spaces leaves nothing, and a file name still
    // needs a base.
    return base.isEmpty() ? QStringLiteral("Buch") : base;
}

QUrl PodOrderEpubli::epubliSiteUrl(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(deployment::epubliWebsiteHost());
    // With a host set, the path has to begin with a slash, or QUrl treats the address as invalid.
    url.setPath(path);
    return url;
}

std::optional<QString> PodSystemDesktop::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    const QString dir = askExistingDirectory(parent, title, start);
    // A cancelled folder dialog gives an empty text, which is turned into no value.
    return dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
}

bool PodSystemDesktop::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void PodSystemDesktop::copyText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void PodOrderEpubli::openEpubli(const QUrl& url)
{
    // The address is opened first and the state tested second, so a closed screen still opens the
    // site but shows no message.
    if (!m_state.services().desktop->openUrl(url) && !m_state.isClosed())
        showSnack(m_state.host(), m_state.texts().podEpuSiteOpenFailed(deployment::epubliWebsiteHost()), SnackKind::error);
}

void PodOrderEpubli::openEpubliFolder()
{
    if (!epubliFolder)
        return;
    // Only an existing folder is handed on, as a file address: a stored
    // record could otherwise name anything the desktop would open.
    const QFileInfo info(*epubliFolder);
    // The test for a folder comes first in the condition, so a missing folder or a plain file
    // never reaches the desktop and ends in the same message as a failed opening.
    const bool opened =
        info.isDir() && m_state.services().desktop->openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    if (!opened && !m_state.isClosed())
        showSnack(m_state.host(), m_state.texts().podEpuFolderOpenFailed(), SnackKind::error);
}

void PodOrderEpubli::copyEpubli(const QString& text, const QString& message)
{
    m_state.services().desktop->copyText(text);
    // The text is copied in either case; only the message needs an open screen.
    if (!m_state.isClosed())
        showSnack(m_state.host(), message, SnackKind::success);
}

// Shows where the two files are and what to do next, then acts on the button that closed the
// dialog. The sizes are optional because the reuse path knows only the names.
QFuture<void> PodOrderEpubli::showEpubliDone(const QString& folder, const QString& interior, const QString& cover,
                                            std::optional<qint64> interiorBytes, std::optional<qint64> coverBytes)
{
    if (m_state.isClosed())
        return QtFuture::makeReadyFuture();
    const AppLocalizations& t = m_state.texts();
    // The dialog's result code: the button that closed it.
    enum Answer { answeredOk = QDialog::Accepted, answeredFolder = 2, answeredPrint = 3 };
    // The answers 2 and 3 stay clear of QDialog's own codes, 0 for rejected and 1 for accepted, so
    // closing by Escape cannot be taken for one of the two extra buttons.
    auto* owned = new QDialog(m_state.host());
    {
        QDialog& dialog = *owned;
        dialog.setObjectName(QStringLiteral("podEpubliDoneDialog"));
        dialog.setWindowTitle(t.podEpuDoneTitle());
        auto* column = new QVBoxLayout(&dialog);
        auto* head = new QHBoxLayout();
        auto* check = new QLabel(&dialog);
        check->setPixmap(
            materialicons::icon(QStringLiteral("check_circle"), QColor(0x2E, 0x7D, 0x32), 36).pixmap(36, 36));
        head->addWidget(check);
        head->addWidget(dialogHeading(t.podEpuDoneTitle(), &dialog), 1);
        column->addLayout(head);
        auto* body = new QHBoxLayout();
        auto* mascot = new MascotAnimation(QStringLiteral("jubel"), 110, nullptr, &dialog);
        mascot->setFixedSize(110, 110);
        body->addWidget(mascot, 0, Qt::AlignTop);
        auto* side = new QVBoxLayout();
        auto* where = new QLabel(t.podEpubliDoneIntro(folder), &dialog);
        where->setObjectName(QStringLiteral("podEpubliDoneFolder"));
        where->setTextFormat(Qt::PlainText);
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        where->setWordWrap(true);
        side->addWidget(where);
        const auto line = [&](const QString& name, std::optional<qint64> bytes) {
            auto* label = new QLabel(bytes ? t.podEpuDoneLineSized(name, podprogress::fmtMb(*bytes))
                                           : t.podEpuDoneLine(name),
                                     &dialog);
            label->setObjectName(QStringLiteral("podEpubliDoneFile"));
            // The name comes from the book's title. As plain text it is shown letter by letter,
            // where a label would otherwise try to detect markup in it.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            side->addWidget(label);
        };
        line(interior, interiorBytes);
        line(cover, coverBytes);
        auto* next = new QLabel(t.podEpuDoneNext(), &dialog);
        next->setWordWrap(true);
        QFont small = next->font();
        small = uifont::scaled(small, 0.9);
        next->setFont(small);
        side->addWidget(next);
        body->addLayout(side, 1);
        column->addLayout(body);
        dialog.setMinimumWidth(540);
        auto* buttons = new QDialogButtonBox(&dialog);
        // Buttons with the action role neither accept nor reject a dialog, so each of the two
        // needs its own connection that closes it with its answer.
        QPushButton* openFolder = buttons->addButton(t.podEpuOpenFolder(), QDialogButtonBox::ActionRole);
        QPushButton* print = buttons->addButton(t.podEpuPrint(), QDialogButtonBox::ActionRole);
        QPushButton* ok = buttons->addButton(t.podFilesOk(), QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        QObject::connect(openFolder, &QPushButton::clicked, owned, [owned] { owned->done(Answer::answeredFolder); });
        QObject::connect(print, &QPushButton::clicked, owned, [owned] { owned->done(Answer::answeredPrint); });
        QObject::connect(ok, &QPushButton::clicked, owned, &QDialog::accept);
        column->addWidget(buttons);
    }
    QPointer<PodOrderState> self(&m_state);
    // OK and Escape need no further step. The folder button relies on epubliFolder, which both
    // callers set before they show this dialog.
    return dialogResultCode(owned).then([self](int answer) {
        if (!self || self->isClosed())
            return;
        if (answer == Answer::answeredFolder)
            self->epubli().openEpubliFolder();
        else if (answer == Answer::answeredPrint)
            self->epubli().openEpubli(epubliSiteUrl(QStringLiteral("/login")));
    });
}

namespace {

/// Writes one print file through a save file, so a failed write leaves the
/// earlier file of that name in place; throws the reason.
void writeEpubliFile(const AppLocalizations& t, const QString& path, const QByteArray& bytes)
{
    // A returned value is the reason for the failure. It is wrapped with the file's name into an
    // error whose text the export run can show to the user.
    if (const auto failure = writeFileSafely(path, bytes))
        throw UserError(t.podEpuWriteFailed(QFileInfo(path).fileName(), *failure));
}

// Runs the whole export: store the settings, offer the files of an unchanged earlier export, ask
// for a folder, build and save the interior and then the cover, and record the result. The screen
// can close or the user can cancel during a wait, so both are tested again after the waits.
FutureTask<void> podEpubliExportRun(QPointer<PodOrderState> state)
{
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    co_await awaitFuture(state.data(), s.productCodes().saveEpubliBookSettings());
    if (s.isClosed())
        co_return;

    // Taken once before the build and stored with the finished files. If a setting changes later,
    // the comparison in epubliExportCurrent fails and the files count as outdated.
    const QString fingerprint = s.epubli().epubliFingerprint();
    // A copy, since the dialogs below wait for the user and the member may be replaced meanwhile.
    const std::optional<EpubliExport> last = s.epubli().lastEpubliExport;
    // Reuse is offered only if nothing has changed since and both files are still in their folder;
    // with one of them moved or deleted the export runs afresh.
    if (last && last->fp == fingerprint && QFileInfo::exists(QDir(last->dir).filePath(last->interior)) &&
        QFileInfo::exists(QDir(last->dir).filePath(last->cover))) {
        const PodOrderPrintFiles::ReuseAnswer answer =
            co_await awaitFuture(state.data(), s.printFiles().askReuse(QStringLiteral("podEpubliReuseDialog"), t.podEpuReuseTitle(),
                                                          t.podEpubliReuseMessage(formatDateDotted(last->at), last->dir),
                                                          t.podEpuReuseUse(), 480));
        // Closing the question counts as cancelling. Any answer other than reuse goes on to a new
        // export.
        if (s.isClosed() || answer == PodOrderPrintFiles::ReuseAnswer::none ||
            answer == PodOrderPrintFiles::ReuseAnswer::cancel)
            co_return;
        if (answer == PodOrderPrintFiles::ReuseAnswer::reuse) {
            s.update([&] {
                // The folder has to be set before the dialog opens, as its folder button reads it.
                s.epubli().epubliFolder = last->dir;
                s.status = t.podEpubliReusedStatus(last->dir);
            });
            co_await awaitFuture(state.data(), s.epubli().showEpubliDone(last->dir, last->interior, last->cover));
            co_return;
        }
    }

    const QString base = PodOrderEpubli::epubliFileBase(s.book().project().title);
    const QString interiorName = t.podEpuInteriorName(base);
    const QString coverName = t.podEpuCoverName(base);
    // The dialog starts in the folder of the last export, even when that export is outdated.
    const std::optional<QString> chosen =
        s.services().desktop->chooseFolder(s.host(), t.podEpuChooseFolder(), last ? last->dir : QString());
    if (!chosen || chosen->isEmpty() || s.isClosed())
        co_return;
    const QString folder = QDir::cleanPath(*chosen);

    // Each export gets a fresh log. It is created only after the folder is chosen, so backing out
    // earlier leaves the previous log in place.
    s.log.emplace(s.book().project().title, podkind::label(PodProviderKind::epubli), s.run().timers());
    s.log->info(t.podEpuLogStart(s.geometry().pageCount(), epubli::label(s.binding), epubli::label(s.color),
                                 epubli::label(s.epubliPaper), formatMm(s.epubli().epubliInteriorBleedMm()),
                                 formatMm(s.epubli().epubliCoverBleedMm()), pointMm(s.geometry().spineMm())),
                t.podEpuExport());
    // An unusual bleed is only noted; the export goes on with the values the user set.
    if (!s.epubli().epubliBleedIsGuideline())
        s.log->warn(t.podEpuLogOffGuideline(), t.podEpuGuideline(), t.podEpuExport());

    // Forgotten until this export succeeds, so that after a cancel or a failure the screen does
    // not point to the folder of an earlier one.
    s.update([&] { s.epubli().epubliFolder.reset(); });
    s.run().beginProgress(podprogress::epubliPlan(t, s.printFiles().imageSceneCount()));
    s.run().showProgressDialog();
    // Lists the files this run has saved, for the clean-up after a cancel.
    QStringList written;
    bool cancelled = false;
    std::optional<QString> failure;
    try {
        s.run().beginStep(t.podFilesStepEpubliInterior());
        PodInteriorBuild build;
        build.imprint = s.printFiles().imprint();
        build.presentation = s.printFiles().presentationSettings();
        // The interior is padded to the same page count that the cover is built with below;
        // different counts would give a spine that does not suit the block of pages.
        build.padToPages = s.geometry().pageCount();
        build.pageMultiple = s.geometry().pageMultiple();
        build.jpegQuality = 85;
        QByteArray interior = co_await awaitFuture(state.data(), s.printFiles().trackedInteriorBuild(std::move(build)));
        // The running build is not interrupted here; a cancel takes effect once the awaited step
        // has returned, and the exception leads to the shared clean-up.
        if (s.run().cancelRequested)
            throw Cancelled();
        // This decides only about the log entry. The file is flattened either way.
        if (pdfHasTransparency(interior))
            s.log->info(t.podEpuLogTransparency());
        interior = co_await awaitFuture(state.data(), PodOrderPrintFiles::flattenPdf(std::move(interior)));
        if (s.run().cancelRequested)
            throw Cancelled();
        // The size is kept now because the bytes are released after saving, while the closing
        // dialog still has to show it.
        const qint64 interiorBytes = interior.size();
        s.run().stepDetail(t.podFilesInteriorDetail(podprogress::fmtMb(interiorBytes)));
        s.log->info(t.podFilesInteriorDetail(podprogress::fmtMb(interiorBytes)));

        s.run().beginStep(t.podFilesStepEpubliInteriorSave());
        s.run().stepDetail(interiorName);
        const QString interiorPath = QDir(folder).filePath(interiorName);
        writeEpubliFile(t, interiorPath, interior);
        // Noted only after a successful write, so the list never names a file that was not saved.
        written << interiorPath;
        // Releases the interior before the cover is built, so the two files need not be in memory
        // together.
        interior.clear();

        s.run().beginStep(t.podFilesStepCover());
        PodWrapCoverBuild wrap;
        wrap.pageCount = s.geometry().pageCount();
        wrap.spineMm = s.geometry().spineMm();
        // The cover uses its own bleed, which for a hardcover is recommended far wider than that
        // of the interior.
        wrap.bleedMm = s.epubli().epubliCoverBleedMm();
        QByteArray cover = co_await awaitFuture(state.data(), s.printFiles().buildWrapCoverPdf(wrap));
        if (s.run().cancelRequested)
            throw Cancelled();
        cover = co_await awaitFuture(state.data(), PodOrderPrintFiles::flattenPdf(std::move(cover)));
        // The last chance to cancel: once the cover is being written, the export runs to its end.
        if (s.run().cancelRequested)
            throw Cancelled();
        const qint64 coverBytes = cover.size();
        s.run().stepDetail(t.podFilesCoverDetail(podprogress::fmtMb(coverBytes)));
        s.log->info(t.podFilesCoverDetail(podprogress::fmtMb(coverBytes)));

        s.run().beginStep(t.podFilesStepEpubliCoverSave());
        s.run().stepDetail(coverName);
        const QString coverPath = QDir(folder).filePath(coverName);
        writeEpubliFile(t, coverPath, cover);
        written << coverPath;

        // The record is made only when both files are saved, so it never describes half an export.
        // It carries the fingerprint from the start of the run.
        const EpubliExport record{fingerprint, folder, interiorName, coverName, DateTime::fromQDateTime(s.run().timers().now())};
        s.epubli().lastEpubliExport = record;
        // Stored so that a later session can offer the files again; without preferences the record
        // lasts only as long as this state.
        if (s.services().prefs)
            s.services().prefs->setString(s.productCodes().epubliExportPrefKey(), json::dump(record.toJson()));
        s.log->info(t.podEpuLogSaved(folder));
        s.log->finish();
        // The progress display ends before the closing dialog opens, and the screen stops being
        // busy before that dialog is awaited, not when the user closes it.
        s.run().endProgress();
        if (!s.isClosed()) {
            s.update([&] {
                s.busy = false;
                s.epubli().epubliFolder = folder;
                s.status = t.podEpubliDoneStatus(folder);
            });
            co_await awaitFuture(state.data(),
                                 s.epubli().showEpubliDone(folder, interiorName, coverName, interiorBytes, coverBytes));
        }
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (const std::exception& e) {
        failure = userErrorText(e, uiTexts(nullptr).uncaughtErrorSnack());
    }
    // An interior without its cover is of no use, so a cancel removes what was saved. After a
    // failure the saved file stays in the folder.
    if (cancelled) {
        for (const QString& path : written)
            QFile::remove(path);
        s.log->warn(t.podEpuLogCancelled());
        if (!s.isClosed()) {
            s.update([&] { s.status.reset(); });
            showSnack(s.host(), t.podEpuCancelledSnack(), SnackKind::info);
        }
    } else if (failure) {
        s.logError(*failure);
        if (!s.isClosed()) {
            s.update([&] { s.status.reset(); });
            // The button in the message can be pressed after the screen has gone, so its action
            // holds a guarded pointer and tests it.
            QPointer<PodOrderState> self = state;
            showSnack(s.host(), t.podEpubliFailed(*failure), SnackKind::error, std::chrono::seconds(8),
                      t.podFilesShowLog(), [self] {
                          if (self)
                              self->printFiles().openLog();
                      });
        }
    }
    // Success, cancel and failure all pass here, so no way out leaves the log open, the progress
    // display showing or the screen busy.
    if (s.log)
        s.log->finish();
    s.run().endProgress();
    if (!s.isClosed())
        s.update([&] { s.busy = false; });
}

} // namespace

QFuture<void> PodOrderEpubli::exportForEpubli()
{
    QFuture<void> run = podEpubliExportRun(QPointer<PodOrderState>(&m_state));
    // The run is kept in the state as well as returned, so the export can still be reached when
    // the caller drops its future.
    m_epubliRun = run;
    return run;
}
