/*
 * Shows the reference images as a header, a note and one row per image, and edits the caller's set
 * of excluded paths. Clicks on the header fold the list, clicks on a row or its box flip one
 * image, and the text button flips them all. Each handler changes the state first and then calls
 * refresh(), which derives texts, checks and fading from the set, the override and the expanded
 * flag. The set is held by pointer and must outlive the panel's use of it; code that edits it from
 * outside has to call refresh() itself.
 */
#include "widgets/prompt_reference_list.h"

#include "services/settings/layout_prefs.h"
#include "widgets/prompt_panel_parts.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kRefStackShown = 6;
constexpr int kRefSquare = 26;
// Smaller than the square, so neighbours overlap by 26 - 16 = 10 pixels.
constexpr int kRefStep = 16;
const QString kRefsExpandedKey = QStringLiteral("promptDialog.refsExpanded");

/// The picture decoded at most `decodeWidth` wide, covering `side` × `side` with rounded corners.
QPixmap promptRefThumb(const QString& file, int side, int decodeWidth, double radius, QColor fallback)
{
    // The size is asked before decoding so that a wide picture can be shrunk while it is read. A
    // file that cannot be read gives a null image and ends up as the fallback tile.
    QImageReader reader(file);
    const QSize original = reader.size();
    // 2000 × 1000 with a decode width of 96 becomes 96 × 48. The lower bound of 1 keeps a very
    // flat picture from getting height 0.
    if (original.isValid() && original.width() > decodeWidth)
        reader.setScaledSize(QSize(decodeWidth, std::max(1, original.height() * decodeWidth / original.width())));
    return promptCoverPixmap(reader.read(), QSize(side, side), radius, fallback);
}

/// Up to six overlapping squares and "+n" for the rest.
class PromptRefThumbStack final : public QWidget {
public:
    // Keeps its own copy of the references, in the same order as the thumbnails, so one index
    // serves both. Whether an image is active is asked through the callback, because that changes
    // after construction.
    PromptRefThumbStack(const std::vector<ReferenceImageInfo>& refs, std::function<bool(const ReferenceImageInfo&)> active,
                        QWidget* parent)
        : QWidget(parent)
        , m_refs(refs)
        , m_active(std::move(active))
    {
        setObjectName(QStringLiteral("promptRefThumbStack"));
        const int n = int(refs.size());
        const int shown = std::min(n, kRefStackShown);
        // n squares take n - 1 steps plus one full square: three need 2 × 16 + 26 = 58 pixels.
        // Above six, the counter takes a seventh place, which gives 6 × 16 + 26 = 122. Without
        // images the widget shrinks to nothing.
        const int width = n == 0 ? 0 : n > kRefStackShown ? kRefStackShown * kRefStep + kRefSquare : (shown - 1) * kRefStep + kRefSquare;
        setFixedSize(width, n == 0 ? 0 : kRefSquare);
        // Files are decoded once here, so painting does not read them again. A thumbnail is 22
        // pixels wide and leaves a rim of 2 on each side of its square.
        for (int i = 0; i < shown; ++i)
            m_thumbs.append(promptRefThumb(refs[size_t(i)].file, kRefSquare - 4, 96, 5, uicolor::outlineVariant(this)));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor border = uicolor::surface(this);
        for (int i = 0; i < m_thumbs.size(); ++i) {
            const QRectF square(i * kRefStep, 0, kRefSquare, kRefSquare);
            // Asked on each paint, so update() is enough to show a changed selection.
            p.setOpacity(m_active(m_refs[size_t(i)]) ? 1.0 : 0.3);
            p.setPen(Qt::NoPen);
            // The rim has the surface colour and so separates a square from the one it overlaps.
            p.setBrush(border);
            p.drawRoundedRect(square, 7, 7);
            p.drawPixmap(square.topLeft() + QPointF(2, 2), m_thumbs[i]);
        }
        p.setOpacity(1.0);
        // Nine images leave 3 and show "+3"; six or fewer give zero or less and no counter.
        const int rest = int(m_refs.size()) - kRefStackShown;
        if (rest > 0) {
            const QRectF square(kRefStackShown * kRefStep, 0, kRefSquare, kRefSquare);
            p.setPen(QPen(border, 2));
            p.setBrush(uicolor::withAlpha(uicolor::outlineVariant(this), 0.6));
            // The inset is half the pen width, which keeps the outline inside the square and the
            // widget.
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 7, 7);
            QFont f = font();
            f = uifont::scaled(f, 0.75);
            f.setWeight(QFont::Bold);
            p.setFont(f);
            p.setPen(uicolor::text(this));
            p.drawText(square, Qt::AlignCenter, QStringLiteral("+") + QString::number(rest));
        }
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(e);
            // Later squares lie on top, so dividing by the step finds the visible one: x = 20 is
            // square 1, although square 0 reaches to 26. The upper bound maps the end of the last
            // square, and the counter, to the last thumbnail.
            const int i = std::min(help->pos().x() / kRefStep, int(m_thumbs.size()) - 1);
            if (i >= 0 && i < m_thumbs.size()) {
                const ReferenceImageInfo& r = m_refs[size_t(i)];
                setToolTip(QStringLiteral("<div style='text-align:center'><img src='%1' width='200'><br>%2</div>")
                               .arg(r.file.toHtmlEscaped(), r.label.toHtmlEscaped()));
            }
        }
        return QWidget::event(e);
    }

private:
    std::vector<ReferenceImageInfo> m_refs;
    std::function<bool(const ReferenceImageInfo&)> m_active;
    QList<QPixmap> m_thumbs;
};

} // namespace

// Compares the kind exactly, including case; an empty or unknown kind gets the general label.
QString PromptReferenceList::kindLabel(const QString& kind, const QWidget* context)
{
    const AppLocalizations& l = uiTexts(context);
    if (kind == QLatin1String("style"))
        return l.promptDlgRefKindStyle();
    if (kind == QLatin1String("character"))
        return l.promptDlgRefKindCharacter();
    if (kind == QLatin1String("place"))
        return l.promptDlgRefKindPlace();
    if (kind == QLatin1String("element"))
        return l.promptDlgRefKindElement();
    return l.promptDlgRefKindOther();
}

PromptReferenceList::PromptReferenceList(std::vector<ReferenceImageInfo> references, QSet<QString>* excluded,
                                         LayoutPrefs* prefs, QWidget* parent)
    : QWidget(parent)
    , m_refs(std::move(references))
    , m_excluded(excluded)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("promptReferenceList"));
    stylePromptPanel(this);
    // Without preferences the list starts folded, and toggleExpanded() stores nothing.
    m_expanded = prefs ? prefs->flag(kRefsExpandedKey, false) : false;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 10);
    root->setSpacing(6);
    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    auto* head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    auto* icon = new QLabel(QStringLiteral("🖼"), m_header);
    head->addWidget(icon);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("promptRefsTitle"));
    head->addWidget(m_title);
    m_stack = new PromptRefThumbStack(m_refs, [this](const ReferenceImageInfo& r) { return isActive(r); }, m_header);
    head->addWidget(m_stack);
    head->addStretch(1);
    m_all = new QPushButton(m_header);
    m_all->setObjectName(QStringLiteral("promptRefsAll"));
    m_all->setFlat(true);
    connect(m_all, &QPushButton::clicked, this, [this] { toggleAll(); });
    head->addWidget(m_all);
    m_arrow = promptHeaderButton(m_header, {}, {});
    connect(m_arrow, &QToolButton::clicked, this, [this] { toggleExpanded(); });
    head->addWidget(m_arrow);
    m_header->installEventFilter(this);
    m_title->installEventFilter(this);
    icon->installEventFilter(this);
    root->addWidget(m_header);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("promptRefsNote"));
    m_note->setWordWrap(true);
    root->addWidget(m_note);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 2, 0, 0);
    body->setSpacing(4);
    for (const ReferenceImageInfo& r : m_refs) {
        auto* row = new QWidget(m_body);
        row->setCursor(Qt::PointingHandCursor);
        // eventFilter() reads the path back from this property when the row is clicked.
        row->setProperty("refPath", r.file);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* box = new QCheckBox(row);
        const QString path = r.file;
        // clicked is emitted for a user's click but not by setChecked(), so refresh() can set the
        // boxes without starting another toggle.
        connect(box, &QCheckBox::clicked, this, [this, path] { toggle(path); });
        line->addWidget(box);
        auto* thumb = new QLabel(row);
        thumb->setPixmap(promptRefThumb(r.file, 34, 72, 6, uicolor::outlineVariant(this)));
        thumb->setFixedSize(34, 34);
        line->addWidget(thumb);
        auto* name = new QLabel(row);
        // The name is cut at 420 pixels; the tooltip keeps the full label.
        name->setText(QFontMetrics(name->font()).elidedText(r.label, Qt::ElideRight, 420));
        name->setToolTip(r.label);
        line->addWidget(name, 1);
        auto* kind = new QLabel(kindLabel(r.kind, this), row);
        setPromptMutedText(kind, 0.85);
        line->addWidget(kind);
        // A release on the thumbnail is not handled there and travels up to the row, which toggles
        // the image. The check box consumes its own click, so that does not toggle twice.
        row->installEventFilter(this);
        body->addWidget(row);
        // Rows, boxes and m_refs share one index, which refresh() relies on.
        m_rows.append(row);
        m_boxes.append(box);
    }
    root->addWidget(m_body);
    // Has to come last, since it uses the header, note, rows and stack created above.
    refresh();
}

// Activity depends on the path alone, so entries with the same file switch together.
bool PromptReferenceList::isActive(const ReferenceImageInfo& info) const
{
    return !m_styleOverride && !m_excluded->contains(info.file);
}

int PromptReferenceList::activeCount() const
{
    if (m_styleOverride)
        return 0;
    return int(std::count_if(m_refs.begin(), m_refs.end(), [this](const ReferenceImageInfo& r) { return isActive(r); }));
}

// Leaves the excluded set untouched, so the earlier selection shows again once the override ends.
// changed() is not emitted for this.
void PromptReferenceList::setStyleOverride(bool on)
{
    if (m_styleOverride == on)
        return;
    m_styleOverride = on;
    refresh();
}

void PromptReferenceList::toggle(const QString& path)
{
    if (m_styleOverride)
        return;
    if (m_excluded->contains(path))
        m_excluded->remove(path);
    else
        m_excluded->insert(path);
    // Refresh before the signal, so that its receivers find the panel already matching the set.
    refresh();
    emit changed();
}

void PromptReferenceList::toggleAll()
{
    if (m_styleOverride)
        return;
    // With 2 of 5 active, the first call switches all five off; the next finds none active and
    // switches all on. The earlier mix is not kept.
    if (activeCount() > 0) {
        for (const ReferenceImageInfo& r : m_refs)
            m_excluded->insert(r.file);
    } else {
        m_excluded->clear();
    }
    refresh();
    emit changed();
}

// Works under a style override too, as it changes the view and not the selection.
void PromptReferenceList::toggleExpanded()
{
    m_expanded = !m_expanded;
    if (m_prefs)
        m_prefs->setFlag(kRefsExpandedKey, m_expanded);
    refresh();
}

void PromptReferenceList::refresh()
{
    const AppLocalizations& l = uiTexts(this);
    const int active = activeCount();
    m_title->setText(l.promptDlgReferenceImages(active, int(m_refs.size())));
    m_all->setVisible(!m_styleOverride);
    m_all->setText(active == 0 ? l.promptDlgRefsAllOn() : l.promptDlgRefsAllOff());
    m_arrow->setText(m_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    QPalette pal = m_note->palette();
    // The override comes first, because it also makes the active count 0 and would otherwise show
    // the warning. An empty list needs no warning and hides the note.
    if (m_styleOverride) {
        m_note->setText(QStringLiteral("ℹ️ ") + l.promptDlgRefsStyleOverride());
        pal.setColor(QPalette::WindowText, uicolor::muted(this));
        m_note->show();
    } else if (!m_refs.empty() && active == 0) {
        m_note->setText(QStringLiteral("⚠ ") + l.promptDlgRefsNoneActive());
        pal.setColor(QPalette::WindowText, uicolor::error(this));
        m_note->show();
    } else {
        m_note->clear();
        m_note->hide();
    }
    m_note->setPalette(pal);
    m_body->setVisible(m_expanded);
    for (int i = 0; i < m_rows.size(); ++i) {
        m_boxes[i]->setChecked(isActive(m_refs[size_t(i)]));
        m_boxes[i]->setEnabled(!m_styleOverride);
        // The effect itself marks a row as faded, so repeated refreshes do not create another.
        // Setting a null effect deletes the installed one.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_rows[i]->graphicsEffect());
        if (m_styleOverride && !fade) {
            fade = new QGraphicsOpacityEffect(m_rows[i]);
            fade->setOpacity(0.5);
            m_rows[i]->setGraphicsEffect(fade);
        } else if (!m_styleOverride && fade) {
            m_rows[i]->setGraphicsEffect(nullptr);
        }
    }
    // The stack stores no selection; a repaint makes it ask isActive() again.
    m_stack->update();
}

bool PromptReferenceList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The title and icon are recognised by their parent, the header.
        if (w && (w == m_header || w->parentWidget() == m_header)) {
            toggleExpanded();
            // Consuming the release matters: from the title or icon it would otherwise go on to
            // the header and fold the list back at once.
            return true;
        }
        if (w && m_rows.contains(w)) {
            toggle(w->property("refPath").toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

#include "moc_prompt_reference_list.cpp"
