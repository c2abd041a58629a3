#include "screens/home/home_widgets.h"

#include "l10n/app_localizations.h"
#include "models/book_status.h"
#include "models/enum_names.h"
#include "providers/cloud_provider.h"
#include "providers/feedback_badge_provider.h"
#include "providers/pod_provider.h"
#include "utils/timer_source.h"
#include "widgets/app_wordmark.h"
#include "widgets/widget_texts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {

QLabel* homeSmallLabel(const QString& text, QWidget* parent, int pointDelta = -1)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSizeF(std::max(6.0, f.pointSizeF() + pointDelta));
    label->setFont(f);
    return label;
}

QString homeBookTitle(const Project& book, const AppLocalizations& t)
{
    const QString title = book.title.trimmed();
    return title.isEmpty() ? t.homeUntitled() : title;
}

/// A bold title of at most three lines; the last shown line ends in "…"
/// when the text goes on.
class HomeCardTitle : public QWidget {
public:
    HomeCardTitle(const QString& text, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
    {
        QFont f = font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() + 1.5);
        setFont(f);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(text);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(lines(w).size()) * fontMetrics().lineSpacing(); }
    QSize sizeHint() const override { return {120, heightForWidth(std::max(width(), 120))}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        int y = 0;
        for (const QString& line : lines(width())) {
            p.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fontMetrics().lineSpacing();
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        updateGeometry();
    }

private:
    QStringList lines(int width) const
    {
        constexpr int maxLines = 3;
        QStringList out;
        if (width <= 0)
            return {m_text};
        const QFontMetrics fm = fontMetrics();
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (out.size() == maxLines - 1) {
                out << fm.elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    QString m_text;
};

} // namespace

// --- ProjectCard -----------------------------------------------------------

ProjectCard::ProjectCard(const ProjectSummary& entry, bool canEdit, bool selectionMode, bool selected,
                         TimerSource& timers, QWidget* parent)
    : QFrame(parent)
    , m_id(entry.project.id)
    , m_selectionMode(selectionMode)
    , m_selected(selected)
    , m_timers(timers)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("projectCard"));
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(60, 80);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    const BookStatus status = enumFromName<BookStatus>(entry.project.status);
    auto* badge = homeSmallLabel(label(status), this, -2);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; padding: 1px 8px; }")
                             .arg(color(status, uicolor::primary(this)).name()));
    top->addStretch(1);
    if (selectionMode) {
        auto* mark = new QLabel(selected ? QStringLiteral("✓") : QStringLiteral("○"), this);
        mark->setObjectName(QStringLiteral("selectionMark"));
        mark->setAlignment(Qt::AlignCenter);
        mark->setFixedSize(24, 24);
        mark->setStyleSheet(selected ? QStringLiteral("QLabel { background: %1; color: white; border-radius: 12px; font-weight: 700; }")
                                           .arg(uicolor::primary(this).name())
                                     : QStringLiteral("QLabel { border: 2px solid %1; border-radius: 12px; }")
                                           .arg(uicolor::muted(this).name()));
        top->addWidget(mark);
    } else {
        m_present = new QToolButton(this);
        m_present->setText(QStringLiteral("▶"));
        m_present->setToolTip(t.homeCardPresent());
        m_present->setAutoRaise(true);
        connect(m_present, &QToolButton::clicked, this, &ProjectCard::presentRequested);
        top->addWidget(m_present);
        m_options = new QToolButton(this);
        m_options->setText(QStringLiteral("⋮"));
        m_options->setToolTip(t.homeCardOptions());
        m_options->setAutoRaise(true);
        m_options->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(m_options);
        connect(menu->addAction(t.homeOpen()), &QAction::triggered, this, &ProjectCard::openRequested);
        if (canEdit)
            connect(menu->addAction(t.homeCardSelect()), &QAction::triggered, this, &ProjectCard::toggleRequested);
        m_options->setMenu(menu);
        top->addWidget(m_options);
    }
    layout->addLayout(top);
    layout->addStretch(1);

    layout->addWidget(new HomeCardTitle(homeBookTitle(entry.project, t), this));
    if (!entry.project.author.trimmed().isEmpty()) {
        auto* author = homeSmallLabel(entry.project.author.trimmed(), this);
        author->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
        layout->addWidget(author);
    }
    auto* counts = homeSmallLabel(t.homeImagesCount(entry.illustratedSceneCount, entry.sceneCount), this);
    counts->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
    layout->addWidget(counts);
    // The status sits under the texts, where narrow tiles still have room for it.
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addWidget(badge);
    badgeRow->addStretch(1);
    layout->addLayout(badgeRow);
    if (entry.project.locked) {
        auto* locked = homeSmallLabel(t.homeCardLocked(), this);
        layout->addWidget(locked);
    }
}

ProjectCard::~ProjectCard() = default;

void ProjectCard::tap()
{
    if (m_selectionMode)
        emit toggleRequested();
    else
        emit openRequested();
}

void ProjectCard::longPress()
{
    emit toggleRequested();
}

void ProjectCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    m_longPressed = false;
    QPointer<ProjectCard> self(this);
    m_hold = m_timers.start(std::chrono::milliseconds(longPressMs), false, [self] {
        if (!self)
            return;
        self->m_longPressed = true;
        self->longPress();
    });
    event->accept();
}

void ProjectCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    const bool wasLong = m_longPressed;
    m_hold.reset();
    m_longPressed = false;
    if (!wasLong && rect().contains(event->position().toPoint()))
        tap();
    event->accept();
}

void ProjectCard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = uicolor::surface(this);
    const QColor primary = uicolor::primary(this);
    p.setPen(m_selected ? QPen(primary, 3) : QPen(uicolor::outlineVariant(this), 1));
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, fill);
    g.setColorAt(1, uicolor::withAlpha(primary, m_selected ? 0.22 : 0.08));
    p.setBrush(g);
    p.drawRoundedRect(r, 14, 14);
    QFrame::paintEvent(event);
}

// --- HomeToolbar ------------------------------------------------------------

std::vector<std::pair<QString, QString>> HomeToolbar::sortChoices(const AppLocalizations& t)
{
    return {
        {QStringLiteral("recent"), t.homeSortRecent()},
        {QStringLiteral("title"), t.homeSortTitle()},
        {QStringLiteral("created"), t.homeSortCreated()},
    };
}

std::vector<std::pair<QString, QString>> HomeToolbar::groupChoices(const AppLocalizations& t)
{
    return {
        {QStringLiteral("none"), t.homeGroupNone()},
        {QStringLiteral("alphabet"), t.homeGroupAlphabet()},
        {QStringLiteral("status"), t.homeGroupStatus()},
        {QStringLiteral("textStatus"), t.homeGroupTextStatus()},
    };
}

HomeToolbar::HomeToolbar(const QString& statusFilter, const QString& group, const QString& sort, int tileSize,
                         QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 4);

    // Both sort menus report the same way.
    auto makeSortButton = [this, &t] {
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("⇅ ") + t.homeSortTooltip());
        button->setToolTip(t.homeSortTooltip());
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        for (const auto& [key, text] : sortChoices(t)) {
            QAction* a = menu->addAction(text);
            a->setData(key);
            connect(a, &QAction::triggered, this, [this, key = key] {
                m_sortKey = key;
                emit sortChosen(key);
            });
        }
        button->setMenu(menu);
        return button;
    };

    m_wide = new QWidget(this);
    auto* wide = new QVBoxLayout(m_wide);
    wide->setContentsMargins(0, 0, 0, 0);
    auto* row1 = new QHBoxLayout;
    m_search = new QLineEdit(m_wide);
    m_search->setPlaceholderText(t.homeSearchHint());
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { emit searchChanged(text); });
    row1->addWidget(m_search, 1);
    m_group = new QComboBox(m_wide);
    for (const auto& [key, text] : groupChoices(t))
        m_group->addItem(text, key);
    connect(m_group, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_quiet)
            return;
        const QString key = m_group->currentData().toString();
        emit groupChosen(key.isEmpty() ? QStringLiteral("none") : key);
    });
    row1->addWidget(m_group);
    m_sort = makeSortButton();
    row1->addWidget(m_sort);
    m_tiles = new QButtonGroup(this);
    const QString tileTips[] = {t.homeTileSmall(), t.homeTileMedium(), t.homeTileLarge()};
    const QString tileGlyphs[] = {QStringLiteral("▪"), QStringLiteral("■"), QStringLiteral("█")};
    for (int size = 0; size < 3; ++size) {
        auto* b = new QPushButton(tileGlyphs[size], m_wide);
        b->setCheckable(true);
        b->setToolTip(tileTips[size]);
        b->setFixedWidth(34);
        m_tiles->addButton(b, size);
        row1->addWidget(b);
    }
    connect(m_tiles, &QButtonGroup::idClicked, this, [this](int id) { emit tileSizeChosen(id); });
    wide->addLayout(row1);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    auto addChip = [&](const QString& value, const QString& text) {
        auto* chip = new QPushButton(text, m_wide);
        chip->setCheckable(true);
        chip->setProperty("statusValue", value);
        chip->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; padding: 3px 12px; }"
                                           "QPushButton:checked { background: %1; color: white; }")
                                .arg(uicolor::primary(this).name()));
        m_chips->addButton(chip);
        chips->addWidget(chip);
    };
    addChip(QStringLiteral("all"), t.homeFilterAll());
    for (BookStatus s : enumValues<BookStatus>())
        addChip(enumName(s), label(s));
    chips->addStretch(1);
    connect(m_chips, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        const QString value = b->property("statusValue").toString();
        emit statusChosen(value.isEmpty() ? QStringLiteral("all") : value);
    });
    wide->addLayout(chips);
    outer->addWidget(m_wide);

    m_narrowRow = new QWidget(this);
    auto* narrow = new QHBoxLayout(m_narrowRow);
    narrow->setContentsMargins(0, 0, 0, 0);
    m_statusDrop = new QComboBox(m_narrowRow);
    m_statusDrop->addItem(t.homeFilterAll(), QStringLiteral("all"));
    for (BookStatus s : enumValues<BookStatus>())
        m_statusDrop->addItem(label(s), enumName(s));
    connect(m_statusDrop, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_quiet)
            return;
        const QString value = m_statusDrop->currentData().toString();
        emit statusChosen(value.isEmpty() ? QStringLiteral("all") : value);
    });
    narrow->addWidget(m_statusDrop, 1);
    m_sortNarrow = makeSortButton();
    narrow->addWidget(m_sortNarrow);
    outer->addWidget(m_narrowRow);
    m_narrowRow->hide();

    showChoices(statusFilter, group, sort, tileSize);
}

void HomeToolbar::setNarrow(bool narrow)
{
    m_narrow = narrow;
    m_wide->setVisible(!narrow);
    m_narrowRow->setVisible(narrow);
}

void HomeToolbar::showChoices(const QString& statusFilter, const QString& group, const QString& sort, int tileSize)
{
    m_quiet = true;
    for (QAbstractButton* b : m_chips->buttons())
        b->setChecked(b->property("statusValue").toString() == statusFilter);
    const int status = m_statusDrop->findData(statusFilter);
    m_statusDrop->setCurrentIndex(status < 0 ? 0 : status);
    const int g = m_group->findData(group);
    m_group->setCurrentIndex(g < 0 ? 0 : g);
    if (QAbstractButton* b = m_tiles->button(tileSize))
        b->setChecked(true);
    m_sortKey = sort;
    for (QToolButton* button : {m_sort, m_sortNarrow}) {
        for (QAction* a : button->menu()->actions()) {
            a->setCheckable(true);
            a->setChecked(a->data().toString() == sort);
        }
    }
    m_quiet = false;
}

QPushButton* HomeToolbar::statusChip(const QString& value) const
{
    for (QAbstractButton* b : m_chips->buttons()) {
        if (b->property("statusValue").toString() == value)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

QPushButton* HomeToolbar::tileButton(int size) const
{
    return qobject_cast<QPushButton*>(m_tiles->button(size));
}

// --- HomeHeader ------------------------------------------------------------

HomeHeader::HomeHeader(const std::vector<ProjectSummary>& books, QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 4);
    auto* greeting = new QLabel(t.homeGreeting(), this);
    QFont gf = greeting->font();
    gf.setPointSizeF(gf.pointSizeF() + 6);
    gf.setWeight(QFont::ExtraBold);
    greeting->setFont(gf);
    layout->addWidget(greeting);
    qint64 pages = 0;
    qint64 illustrated = 0;
    qint64 done = 0;
    for (const ProjectSummary& s : books) {
        pages += s.sceneCount;
        illustrated += s.illustratedSceneCount;
        if (s.project.status == enumName(BookStatus::done))
            ++done;
    }
    auto* chips = new QHBoxLayout;
    for (const QString& text : {t.homeStatBooks(qint64(books.size())), t.homeStatPagesIllustrated(illustrated, pages),
                                t.homeStatDone(done)}) {
        auto* chip = homeSmallLabel(text, this);
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 3px 10px; }")
                                .arg(uicolor::withAlpha(uicolor::primary(this), 0.14).name(QColor::HexArgb)));
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
}

QStringList HomeHeader::chipTexts() const
{
    QStringList out;
    for (QLabel* chip : m_chips)
        out << chip->text();
    return out;
}

// --- ContinueCard ----------------------------------------------------------

ContinueCard::ContinueCard(const ProjectSummary& entry, QWidget* parent)
    : QFrame(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("continueCard"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#continueCard { border: 1px solid %1; border-radius: 14px; background: %2; }")
                      .arg(uicolor::outlineVariant(this).name(),
                           uicolor::withAlpha(uicolor::primary(this), 0.08).name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* texts = new QVBoxLayout;
    auto* heading = homeSmallLabel(t.homeContinueTitle(), this);
    heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(uicolor::primary(this).name()));
    texts->addWidget(heading);
    auto* title = new QLabel(homeBookTitle(entry.project, t), this);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() + 2);
    title->setFont(tf);
    texts->addWidget(title);
    const QString when = entry.project.updatedAt.toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    texts->addWidget(homeSmallLabel(t.homeContinueSubtitle(when, entry.illustratedSceneCount, entry.sceneCount), this));
    layout->addLayout(texts, 1);
    m_open = new QPushButton(t.homeOpen(), this);
    connect(m_open, &QPushButton::clicked, this, &ContinueCard::openRequested);
    layout->addWidget(m_open, 0, Qt::AlignVCenter);
}

void ContinueCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit openRequested();
    QFrame::mouseReleaseEvent(event);
}

// --- FormatCard ------------------------------------------------------------

FormatCard::FormatCard(BookFormat format, bool selected, QWidget* parent)
    : QFrame(parent)
    , m_format(format)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("formatCard"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* iconLabel = new QLabel(QStringLiteral("▤"), this);
    QFont iff = iconLabel->font();
    iff.setPixelSize(30);
    iconLabel->setFont(iff);
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    auto* name = new QLabel(label(format), this);
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    top->addWidget(name);
    const QString age = ageRange(format);
    if (age != QStringLiteral("—"))
        top->addWidget(homeSmallLabel(age, this));
    top->addStretch(1);
    texts->addLayout(top);
    auto* desc = homeSmallLabel(description(format), this);
    desc->setWordWrap(true);
    texts->addWidget(desc);
    layout->addLayout(texts, 1);
    m_check = new QLabel(QStringLiteral("✓"), this);
    layout->addWidget(m_check, 0, Qt::AlignVCenter);
    restyle();
}

void FormatCard::setSelected(bool selected)
{
    m_selected = selected;
    restyle();
}

void FormatCard::restyle()
{
    const QColor primary = uicolor::primary(this);
    setStyleSheet(m_selected ? QStringLiteral("#formatCard { border: 2px solid %1; border-radius: 12px; background: %2; }")
                                   .arg(primary.name(), uicolor::withAlpha(primary, 0.15).name(QColor::HexArgb))
                             : QStringLiteral("#formatCard { border: 1px solid %1; border-radius: 12px; }")
                                   .arg(uicolor::outlineVariant(this).name()));
    m_check->setVisible(m_selected);
}

void FormatCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QFrame::mouseReleaseEvent(event);
}

// --- FeedbackNewPill -------------------------------------------------------

FeedbackNewPill::FeedbackNewPill(int count, const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setStyleSheet(QStringLiteral("QLabel { background: #F57C00; color: white; border-radius: 9px; padding: 1px 8px; "
                                 "font-weight: 700; }"));
    setCount(count, text);
}

void FeedbackNewPill::setCount(int count, const QString& text)
{
    setText(text);
    setVisible(count >= 1);
}

// --- OverflowMenuIcon ------------------------------------------------------

OverflowMenuIcon::OverflowMenuIcon(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OverflowMenuIcon::setBadge(int count)
{
    m_count = std::max(0, count);
    update();
}

void OverflowMenuIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(uicolor::text(this));
    const double cx = width() / 2.0;
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(cx, height() / 2.0 + i * 6), 2.2, 2.2);
    if (m_count < 1)
        return;
    const QRectF badge(width() - 16, 0, 16, 16);
    p.setBrush(QColor(0xD3, 0x2F, 0x2F));
    p.drawEllipse(badge);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(badge, Qt::AlignCenter, m_count > 9 ? QStringLiteral("9+") : QString::number(m_count));
}

// --- HoverLogo -------------------------------------------------------------

HoverLogo::HoverLogo(QWidget* parent)
    : QWidget(parent)
    , m_anim(new QVariantAnimation(this))
{
    if (QFile::exists(QStringLiteral("assets/icon/app_logo.png")))
        m_image.load(QStringLiteral("assets/icon/app_logo.png"));
    setFixedSize(sizeHint());
    m_anim->setDuration(180);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
}

void HoverLogo::animateTo(double target)
{
    m_anim->stop();
    m_anim->setStartValue(m_t);
    m_anim->setEndValue(target);
    m_anim->start();
}

void HoverLogo::enterEvent(QEnterEvent* event)
{
    animateTo(1);
    QWidget::enterEvent(event);
}

void HoverLogo::leaveEvent(QEvent* event)
{
    animateTo(0);
    QWidget::leaveEvent(event);
}

void HoverLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0, height() / 2.0);
    const double scale = 1.0 + 0.5 * m_t;
    p.scale(scale, scale);
    p.rotate(-15.0 * m_t);
    const QRectF box(-15, -15, 30, 30);
    if (!m_image.isNull()) {
        p.drawPixmap(box, m_image, m_image.rect());
        return;
    }
    // Without the picture file: a round emblem in the theme colour.
    p.setPen(Qt::NoPen);
    p.setBrush(uicolor::primary(this));
    p.drawEllipse(box);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("B"));
}

// --- CloudStatus -----------------------------------------------------------

CloudStatus::CloudStatus(bool cloudConfigured, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cloudStatus"));
    // The sync line itself comes with the cloud sync; until then a
    // configured installation shows an empty slot as well.
    Q_UNUSED(cloudConfigured);
    setFixedSize(0, 0);
    hide();
}

int overflowMenuBadge(const FeedbackBadgeProvider* feedback, const CloudProvider* cloud, const PodProvider* pod)
{
    int badge = 0;
    if (feedback && cloud && cloud->isTester())
        badge += feedback->count();
    if (pod && pod->isEnabled())
        badge += pod->unseenOrderChanges();
    return badge;
}
