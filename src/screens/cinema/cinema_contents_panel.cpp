#include "screens/cinema/cinema_contents_panel.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "screens/cinema/cinema_extra_pages.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "screens/cinema/cinema_screen_parts.h"
#include "services/cinema/animation_clock.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cinema_contents {

std::optional<QString> snippet(const CinemaSpreadView& spread)
{
    QString text = spread.left ? spread.left->text : QString();
    if (text.trimmed().isEmpty())
        text = spread.right ? spread.right->text : QString();
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.size() <= kSnippetLength)
        return text;
    return text.left(kSnippetLength) + QStringLiteral("…");
}

std::optional<QString> thumbFile(const CinemaView& view, BookEditorProvider& book)
{
    struct Visitor {
        BookEditorProvider& book;
        std::optional<QString> operator()(const CinemaSpreadView& spread) const
        {
            if (spread.left && spread.left->image)
                return spread.left->image;
            if (spread.right && spread.right->image)
                return spread.right->image;
            return std::nullopt;
        }
        std::optional<QString> operator()(const CinemaAuthorView&) const
        {
            if (std::optional<QString> photo = book.covers().authorPhotoImage())
                return photo;
            return book.covers().coverImage();
        }
        std::optional<QString> operator()(const CinemaBackCoverView&) const
        {
            if (std::optional<QString> back = book.covers().backCoverImage())
                return back;
            return book.covers().coverImage();
        }
        std::optional<QString> operator()(const CinemaCoverView&) const { return book.covers().coverImage(); }
        std::optional<QString> operator()(const CinemaImprintView&) const { return std::nullopt; }
    };
    return std::visit(Visitor{book}, view);
}

} // namespace cinema_contents

namespace {

constexpr int kTocThumb = 60;
constexpr int kTocNarrow = 600;

/// The 60 × 60 thumbnail of a row with the number badge.
class ContentsThumb : public QWidget {
public:
    ContentsThumb(QPixmap picture, int number, bool current, QWidget* parent)
        : QWidget(parent), m_picture(std::move(picture)), m_number(number), m_current(current)
    {
        setFixedSize(kTocThumb, kTocThumb);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setCurrent(bool current)
    {
        m_current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(clip);
        if (!m_picture.isNull()) {
            // Cropped to fill the box.
            const QSizeF scaled = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                                scaled.height());
            painter.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
            painter.setClipping(false);
            const QString badge = QString::number(m_number);
            QFont font = painter.font();
            font.setPixelSize(10);
            font.setBold(true);
            painter.setFont(font);
            const QRectF box(3, height() - 17, QFontMetrics(font).horizontalAdvance(badge) + 8, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 170));
            painter.drawRoundedRect(box, 4, 4);
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, badge);
            return;
        }
        const QPalette& p = palette();
        painter.fillRect(rect(), m_current ? p.color(QPalette::Highlight) : p.color(QPalette::AlternateBase));
        QFont font = painter.font();
        font.setPixelSize(16);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(m_current ? p.color(QPalette::HighlightedText) : p.color(QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    QPixmap m_picture;
    int m_number;
    bool m_current;
};

/// One row of the list; the current one stays highlighted.
class ContentsRow : public CinemaSheetRow {
public:
    explicit ContentsRow(QColor hover, QWidget* parent) : CinemaSheetRow(hover, parent) {}
    ContentsThumb* thumb = nullptr;
    QLabel* play = nullptr;
    bool current = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!current) {
            CinemaSheetRow::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The primary container colour at 55 %.
        QColor fill = palette().color(QPalette::Highlight).lighter(170);
        fill.setAlphaF(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
    }
};

QPixmap contentsPicture(const std::optional<QString>& file)
{
    if (!file || !QFileInfo::exists(*file))
        return {};
    QImageReader reader(*file);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 160)
        reader.setScaledSize(QSize(160, std::max(1, int(std::lround(160.0 * full.height() / full.width())))));
    const QImage image = reader.read();
    // A file that cannot be decoded shows no picture.
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

/// The imprint page laid out at 240 units wide and scaled into the box.
QPixmap contentsImprintPicture(BookEditorProvider& book, const SpecialPagesEnv& env, double aspect)
{
    CinemaImprintPage page(book, env);
    const int w = 240;
    const int h = std::max(1, int(std::lround(240 / std::max(0.1, aspect))));
    page.resize(w, h);
    return page.grab();
}

} // namespace

CinemaContentsPanel::CinemaContentsPanel(BookEditorProvider& book, Input input, TimerSource& timers,
                                         QWidget* screen)
    : QWidget(screen)
    , m_book(&book)
    , m_input(std::move(input))
    , m_current(m_input.currentIndex)
    , m_clock(std::make_unique<AnimationClock>(std::chrono::milliseconds(kSlideMs), timers))
{
    setObjectName(QStringLiteral("cinemaContents"));
    // Its barrier dims the presentation beneath: what lies there is not read.
    setProperty("overlay", true);
    setProperty("veil", true);
    const AppLocalizations& t = uiTexts(this);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("cinemaContentsPanel"));
    // The panel's rounded card is painted by the barrier beneath it.
    m_panel->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(t.cinemaScrContents(), m_panel);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addSpacing(8);
    header->addWidget(title, 1);
    auto* close = new QToolButton(m_panel);
    close->setObjectName(QStringLiteral("cinemaContentsClose"));
    close->setToolTip(t.cinemaScrExit());
    close->setAutoRaise(true);
    if (materialicons::available()) {
        close->setIcon(materialicons::icon(QStringLiteral("close"), palette().color(QPalette::Text), 22));
        close->setIconSize(QSize(22, 22));
    } else {
        close->setText(QStringLiteral("✕"));
    }
    connect(close, &QToolButton::clicked, this, [this] { this->close(); });
    m_close = close;
    header->addWidget(close);
    column->addLayout(header);
    auto* divider = new QFrame(m_panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(m_scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(2);
    for (int i = 0; i < int(m_input.views.size()); ++i) {
        const CinemaView& view = m_input.views[size_t(i)];
        QColor hover = palette().color(QPalette::Highlight);
        hover.setAlphaF(0.12);
        auto* row = new ContentsRow(hover, list);
        row->setObjectName(QStringLiteral("cinemaContentsRow%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(12);
        const bool imprint = std::holds_alternative<CinemaImprintView>(view);
        const SpecialPagesEnv& pages = m_input.specialPages ? *m_input.specialPages : SpecialPagesEnv::none();
        const QPixmap picture = imprint ? contentsImprintPicture(book, pages, m_input.pageAspect)
                                        : contentsPicture(cinema_contents::thumbFile(view, book));
        row->thumb = new ContentsThumb(picture, i + 1, i == m_current, row);
        line->addWidget(row->thumb);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* label = new QLabel(cinema_flow::label(view, t), row);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Long labels and snippets are cut, never widen the panel.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(40);
        texts->addWidget(label);
        QLabel* snippetLabel = nullptr;
        if (const auto* spread = std::get_if<CinemaSpreadView>(&view)) {
            if (const std::optional<QString> text = cinema_contents::snippet(*spread)) {
                snippetLabel = new QLabel(*text, row);
                snippetLabel->setWordWrap(true);
                snippetLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                snippetLabel->setMaximumHeight(snippetLabel->fontMetrics().lineSpacing() * 2 + 2);
                QPalette muted = snippetLabel->palette();
                QColor c = muted.color(QPalette::WindowText);
                c.setAlphaF(0.65);
                muted.setColor(QPalette::WindowText, c);
                snippetLabel->setPalette(muted);
                snippetLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
                texts->addWidget(snippetLabel);
            }
        }
        line->addLayout(texts, 1);
        row->play = new QLabel(row);
        row->play->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (materialicons::available())
            row->play->setPixmap(materialicons::pixmap(QStringLiteral("play_arrow"), palette().color(QPalette::Highlight), 22));
        else
            row->play->setText(QStringLiteral("▶"));
        line->addWidget(row->play);
        connect(row, &QAbstractButton::clicked, this, [this, i] {
            // The presentation's own move; the panel stays and its highlight follows.
            emit selected(i);
        });
        rows->addWidget(row);
        m_rows.push_back(row);
        m_labels.push_back(label);
        m_snippets.push_back(snippetLabel);
        m_pageThumbs.push_back(imprint);
    }
    rows->addStretch(1);
    m_scroll->setWidget(list);
    m_scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    highlight();
    connect(m_clock.get(), &AnimationClock::valueChanged, this, [this] { place(); });
    connect(m_clock.get(), &AnimationClock::completed, this, [this] {
        if (m_closing) {
            emit closed();
            deleteLater();
        }
    });
    if (screen)
        setGeometry(screen->rect());
    m_clock->forward(0.0);
    show();
    raise();
}

CinemaContentsPanel::~CinemaContentsPanel() = default;

QAbstractButton* CinemaContentsPanel::row(int index) const
{
    return index >= 0 && index < rowCount() ? m_rows[size_t(index)] : nullptr;
}

QString CinemaContentsPanel::rowLabel(int index) const
{
    return index >= 0 && index < rowCount() ? m_labels[size_t(index)]->text() : QString();
}

QString CinemaContentsPanel::rowSnippet(int index) const
{
    if (index < 0 || index >= rowCount() || !m_snippets[size_t(index)])
        return {};
    return m_snippets[size_t(index)]->text();
}

bool CinemaContentsPanel::rowDrawsPage(int index) const
{
    return index >= 0 && index < rowCount() && m_pageThumbs[size_t(index)];
}

double CinemaContentsPanel::slide() const
{
    return m_clock->value();
}

void CinemaContentsPanel::setCurrentIndex(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    highlight();
}

void CinemaContentsPanel::highlight()
{
    for (int i = 0; i < rowCount(); ++i) {
        auto* row = static_cast<ContentsRow*>(m_rows[size_t(i)]);
        row->current = i == m_current;
        row->thumb->setCurrent(row->current);
        row->play->setVisible(row->current);
        row->update();
    }
    if (QAbstractButton* current = row(m_current))
        m_scroll->ensureWidgetVisible(current, 0, 40);
    m_scroll->horizontalScrollBar()->setValue(0);
}

void CinemaContentsPanel::close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_clock->setValue(0);
    m_clock->forward();
}

QRect CinemaContentsPanel::panelRect() const
{
    const bool narrow = width() < kTocNarrow;
    const int side = narrow ? 0 : 12;
    const int w = narrow ? int(width() * 0.88) : std::min(430, width() - 2 * side);
    const int maxH = std::min(int(height() * 0.92), height() - 40);
    const int wanted = m_panel->layout()->sizeHint().height()
        + (m_scroll->widget() ? m_scroll->widget()->sizeHint().height() - m_scroll->sizeHint().height() : 0);
    const int h = std::clamp(wanted, 120, std::max(120, maxH));
    return {width() - side - w, (height() - h) / 2, w, h};
}

void CinemaContentsPanel::place()
{
    const QRect target = panelRect();
    // Slides in from (or back out past) the right edge on an ease-out cubic curve.
    const double e = cinema_easing::easeOutCubic().valueForProgress(m_clock->value());
    const double shown = m_closing ? 1 - e : e;
    const int hiddenX = width();
    const int x = int(std::lround(hiddenX + (target.x() - hiddenX) * shown));
    m_panel->setGeometry(QRect(x, target.y(), target.width(), target.height()));
    update();
}

void CinemaContentsPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CinemaContentsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double e = cinema_easing::easeOutCubic().valueForProgress(m_clock->value());
    const double shown = m_closing ? 1 - e : e;
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.54 * 255 * shown))));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(m_panel->geometry()), 18, 18);
}

void CinemaContentsPanel::mousePressEvent(QMouseEvent* event)
{
    // A tap on the barrier closes the panel.
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

#include "moc_cinema_contents_panel.cpp"
