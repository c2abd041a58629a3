/*
 * Shows what a look-up finds for one ISBN and then, separately, the record's cover. The
 * constructor puts a busy page into m_stack and starts the look-up; its success or failure reaches
 * showResult, which adds a second page and switches to it. loadCover runs beside that page, so the
 * text does not wait for the picture. The dialog may be closed in the meantime, so late callbacks
 * check QPointers before they touch it, the reply or the labels.
 */
#include "widgets/book_info_dialog.h"

#include "utils/timer_source.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int kInfoContentWidth = 460;
constexpr int kInfoCoverWidth = 96;
// Only the busy box uses this height; a loaded cover takes its height from the image.
constexpr int kInfoCoverHeight = 130;

// Plain text shows any markup in a record as typed instead of rendering it.
QLabel* infoText(const QString& text, QWidget* parent, double scale = 1.0, bool semiBold = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = label->font();
    if (scale != 1.0)
        f = uifont::scaled(f, scale);
    if (semiBold)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

void infoMuted(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, uicolor::muted(label));
    label->setPalette(p);
}

QWidget* infoBusy(int height, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedHeight(height);
    auto* layout = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    // An empty range (0 to 0) turns the bar into a moving busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(std::min(120, kInfoCoverWidth));
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return box;
}

/// `image` scaled to fill 96 wide (height as the image gives), cropped, corners rounded by 8.
QPixmap infoCoverPixmap(const QImage& image, qreal dpr)
{
    const int w = kInfoCoverWidth;
    // A 400 × 600 image gives 600 · 96 / 400 = 144; the lower bounds of 1 prevent a division by
    // zero and a pixmap without height.
    const int h = std::max(1, qRound(static_cast<double>(image.height()) * w / std::max(1, image.width())));
    // Allocated in device pixels, 192 × 288 for 96 × 144 at a ratio of 2; once the ratio is set,
    // the painter works in logical units.
    QPixmap out(QSize(w, h) * dpr);
    out.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels and the clip leaves the corners unpainted, so they must
    // be cleared first.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), 8, 8);
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, w, h), image);
    return out;
}

} // namespace

BookInfoDialog::BookInfoDialog(const QString& isbn, BookInfoDialogDeps deps, QWidget* parent)
    : QDialog(parent)
    , m_deps(std::move(deps))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("bookInfoDialog"));
    setWindowTitle(t.isbnInfoTitle(isbn));
    if (!m_deps.timers)
        m_deps.timers = &TimerSource::system();
    m_http = m_deps.http ? m_deps.http : new QNetworkAccessManager(this);

    auto* column = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("📖"), this));
    QLabel* title = dialogHeading(t.isbnInfoTitle(isbn), this);
    title->setObjectName(QStringLiteral("bookInfoTitle"));
    head->addWidget(title, 1);
    column->addLayout(head);

    auto* content = new QWidget(this);
    content->setFixedWidth(kInfoContentWidth);
    m_stack = new QStackedLayout(content);
    m_stack->addWidget(infoBusy(120, content));
    column->addWidget(content);

    auto* close = new QPushButton(t.isbnInfoClose(), this);
    close->setObjectName(QStringLiteral("bookInfoClose"));
    close->setDefault(true);
    m_close = close;
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);

    // One look-up per opening; the result is shown only while the dialog lives.
    QFuture<std::optional<BookInfo>> future = m_deps.lookup ? m_deps.lookup(isbn) : lookupIsbnInfo(isbn);
    QPointer<BookInfoDialog> self(this);
    // qApp as context brings both continuations to the GUI thread. Since the dialog is not the
    // context, it may be gone by then, which `self` detects. An exception from the look-up, or
    // from showResult in the first step, ends as "not found".
    future.then(qApp, [self](const std::optional<BookInfo>& info) {
        if (self)
            self->showResult(info);
    }).onFailed(qApp, [self] {
        if (self)
            self->showResult(std::nullopt);
    });
}

BookInfoDialog::~BookInfoDialog() = default;

bool BookInfoDialog::hasCover() const
{
    return m_cover && m_cover->isVisible() && !m_cover->pixmap().isNull();
}

// An address with another scheme, such as a local file, fails, and so does an http address without
// a host; showResult then builds no cover column. Only the first address is tested here: redirects
// follow the request's policy in loadCover.
bool BookInfoDialog::isLoadableCoverUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// Builds the result page next to the busy one, which stays in the stack unseen. m_finished is set
// for both outcomes and says nothing about the cover, which may still be loading.
void BookInfoDialog::showResult(const std::optional<BookInfo>& info)
{
    const AppLocalizations& t = uiTexts(this);
    m_finished = true;
    QWidget* content = m_stack->parentWidget();
    if (!info) {
        auto* box = new QWidget(content);
        box->setObjectName(QStringLiteral("bookInfoNotFound"));
        box->setFixedHeight(100);
        auto* layout = new QVBoxLayout(box);
        QLabel* text = infoText(t.isbnInfoNotFound() + QLatin1Char('\n') + t.isbnInfoNotFoundHint(), box);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        m_stack->addWidget(box);
        m_stack->setCurrentWidget(box);
        tabAfter(content, {m_close});
        return;
    }

    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("bookInfoRecord"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    if (info->coverUrl && !info->coverUrl->isEmpty()) {
        const QUrl url(*info->coverUrl);
        if (isLoadableCoverUrl(url)) {
            auto* placeholder = infoBusy(kInfoCoverHeight, body);
            placeholder->setFixedWidth(kInfoCoverWidth);
            m_cover = new QLabel(body);
            m_cover->setObjectName(QStringLiteral("bookInfoCover"));
            m_cover->setFixedWidth(kInfoCoverWidth);
            // A hidden widget takes no room in the layout, so loadCover can swap label and busy
            // box by hiding one and showing the other. After a failed download both stay hidden.
            m_cover->hide();
            head->addWidget(placeholder, 0, Qt::AlignTop);
            head->addWidget(m_cover, 0, Qt::AlignTop);
            head->addSpacing(14);
            loadCover(url, m_cover, placeholder);
        }
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    if (!info->title.isEmpty()) {
        QLabel* title = infoText(info->title, body, 1.25, true);
        title->setObjectName(QStringLiteral("bookInfoRecordTitle"));
        texts->addWidget(title);
    }
    if (!info->subtitle.isEmpty()) {
        QLabel* subtitle = infoText(info->subtitle, body);
        infoMuted(subtitle);
        texts->addWidget(subtitle);
    }
    if (!info->authors.isEmpty())
        texts->addWidget(infoText(info->authors, body, 1.0, true));
    texts->addStretch(1);
    head->addLayout(texts, 1);
    column->addLayout(head);
    column->addSpacing(12);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(0);
    rows->setVerticalSpacing(4);
    rows->setColumnMinimumWidth(0, 90);
    rows->setColumnStretch(1, 1);
    int row = 0;
    // Blank values leave `row` alone, so the shown rows stay adjacent: with publisher and pages
    // but no year, pages lands in row 1. The captures refer to locals, so the lambda must not
    // outlive this function.
    auto addRow = [&](const QString& label, const QString& value, const char* name) {
        if (value.trimmed().isEmpty())
            return;
        QLabel* key = infoText(label, body, 0.9);
        infoMuted(key);
        key->setFixedWidth(90);
        QLabel* text = infoText(value, body, 0.9);
        text->setObjectName(QString::fromLatin1(name));
        rows->addWidget(key, row, 0, Qt::AlignTop);
        rows->addWidget(text, row, 1);
        ++row;
    };
    addRow(t.isbnInfoPublisher(), info->publisher, "bookInfoPublisher");
    addRow(t.isbnInfoYear(), info->publishedDate, "bookInfoYear");
    addRow(t.isbnInfoPages(), info->pageCount ? QString::number(*info->pageCount) : QString(), "bookInfoPages");
    addRow(t.isbnInfoCategories(), info->categories, "bookInfoCategories");
    column->addLayout(rows);

    if (!info->description.isEmpty()) {
        auto* line = new QFrame(body);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        column->addSpacing(8);
        column->addWidget(line);
        column->addSpacing(8);
        QLabel* description = infoText(info->description, body, 0.9);
        description->setObjectName(QStringLiteral("bookInfoDescription"));
        column->addWidget(description);
    }
    column->addSpacing(10);
    QLabel* source = infoText(t.isbnInfoSource(info->source), body, 0.85);
    source->setObjectName(QStringLiteral("bookInfoSource"));
    infoMuted(source);
    column->addWidget(source);
    column->addStretch(1);

    scroll->setWidget(body);
    body->adjustSize();
    // Full height plus 4, up to 420: a body of 200 gets 204, one of 800 gets 420 and scrolls.
    scroll->setMinimumHeight(std::min(420, body->sizeHint().height() + 4));
    m_stack->addWidget(scroll);
    m_stack->setCurrentWidget(scroll);
    // The result is made after the button: Tab reaches it first.
    tabAfter(content, {m_close});
    adjustSize();
}

// Collects the cover in a shared buffer and ends through the time limit, the size limit or
// `finished`. Each way hides the busy box, and only a complete image that decodes shows `target`.
// A failure is not reported; the record just stays without a picture.
void BookInfoDialog::loadCover(const QUrl& url, QLabel* target, QWidget* placeholder)
{
    QNetworkRequest request(url);
    // Redirects only to an address as safe (https stays https), never off the web.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // 0 switches off Qt's own transfer timeout, which leaves coverTimeout as the limit for the
    // whole download.
    request.setTransferTimeout(0);
    QNetworkReply* reply = m_http->get(request);
    // Owned by the dialog, so closing it ends the download even when the manager is shared and
    // lives on.
    reply->setParent(this);
    QPointer<QNetworkReply> guard(reply);
    QPointer<QLabel> cover(target);
    QPointer<QWidget> busy(placeholder);
    const qint64 cap = m_deps.coverMaxBytes;
    auto body = std::make_shared<QByteArray>();
    auto gone = [busy] {
        if (busy)
            busy->hide();
    };
    // giveUp and the finished handler hold the timer, which keeps it alive while they are
    // connected; its own callback cannot capture it, as it does not exist yet.
    std::shared_ptr<Timer> timer = m_deps.timers->start(m_deps.coverTimeout, false, [guard, gone] {
        if (guard) {
            // abort() emits finished, so the handlers are cut off first; otherwise the finished
            // handler would run for a reply already given up.
            QObject::disconnect(guard.data(), nullptr, nullptr, nullptr);
            guard->abort();
            guard->deleteLater();
        }
        gone();
    });
    auto giveUp = [guard, gone, timer]() {
        timer->cancel();
        if (guard) {
            QObject::disconnect(guard.data(), nullptr, nullptr, nullptr);
            guard->abort();
            guard->deleteLater();
        }
        gone();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [guard, cap, giveUp] {
        if (!guard)
            return;
        // A declared length over the cap ends the download early. Servers may leave the length
        // out, so readyRead also counts the bytes received.
        const QVariant length = guard->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            giveUp();
    });
    connect(reply, &QNetworkReply::readyRead, this, [guard, cap, body, giveUp] {
        if (!guard)
            return;
        *body += guard->readAll();
        // Exactly the cap is still accepted: by default 8,388,608 bytes pass and one more ends the
        // download.
        if (body->size() > cap)
            giveUp();
    });
    connect(reply, &QNetworkReply::finished, this, [this, guard, cover, body, timer, gone] {
        timer->cancel();
        if (!guard)
            return;
        *body += guard->readAll();
        const bool ok = guard->error() == QNetworkReply::NoError;
        guard->deleteLater();
        gone();
        // The read above can add a last piece that no readyRead has counted, hence the second size
        // check.
        if (!ok || !cover || body->size() > m_deps.coverMaxBytes)
            return;
        const QImage image = QImage::fromData(*body);
        if (image.isNull())
            return;
        cover->setPixmap(infoCoverPixmap(image, cover->devicePixelRatioF()));
        // The logical size is needed: at a ratio of 2 a pixmap 288 pixels high makes a label 144
        // high.
        cover->setFixedHeight(cover->pixmap().deviceIndependentSize().toSize().height());
        cover->show();
    });
}

// open() returns at once. The answered pointer dangles after the dialog has closed, so a caller
// that keeps it needs a QPointer.
QDialog* showBookInfoDialog(QWidget* parent, const QString& isbn, BookInfoDialogDeps deps)
{
    auto* dialog = new BookInfoDialog(isbn, std::move(deps), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

#include "moc_book_info_dialog.cpp"
