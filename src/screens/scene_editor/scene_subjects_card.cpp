/*
 * Shows which characters, places and elements of the book are linked to one scene, and lets the
 * user change those links. Every outside trigger (a new scene, the read-only flag, a resize, being
 * shown) ends in refresh, which compares a text signature of the displayed data with the last
 * built one and calls rebuild only on a difference. Rebuild throws the whole card away and makes a
 * new one, with the avatar row in its header and the chips from buildBody below. Clicks write to
 * the book's scene list and leave the card's own widgets alone, so a refresh must follow before
 * header and chips agree again.
 */
#include "screens/scene_editor/scene_subjects_card.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "widgets/flow_layout.h"
#include "providers/layout_visibility_provider.h"
#include "widgets/confirm_dialog.h"
#include "widgets/resizable_views.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "widgets/shared_icons.h"

#include <QEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compared with the width of the top-level window, not of the card: 599 is compact, 600 is not.
constexpr int kSubjectsCompactWindow = 600;
// Compared with the width of the card itself; from 320 on the long title is used.
constexpr int kSubjectsWideTitle = 320;
// Larger than the 48 device pixels a chip icon covers, so the picture is shrunk rather than
// enlarged when drawn.
constexpr int kSubjectAvatarDecodeWidth = 72;

// The glyphs stand in for a subject that has no picture or whose file cannot be decoded.
const QString kCharacterGlyph = QStringLiteral("👤");
const QString kPlaceGlyph = QStringLiteral("📍");
const QString kElementGlyph = QStringLiteral("◆");

/// The image cropped to a square that covers it, `size` pixels wide.
QImage subjectsCoverSquare(const QString& file, int size)
{
    QImageReader reader(file);
    // Applies the orientation stored in the file. The size read below is the one before that turn,
    // which does no harm because the scale depends on the shorter side only.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Asks the decoder for a reduced picture so that a large photo is not held in memory at full
    // size. With size 72, a 1200 x 800 file gets the scale 0.09 and is read as 108 x 72. The max
    // keeps rounding from making a side shorter than the square. If the size is unknown, the
    // picture is read in full and reduced below.
    if (full.isValid() && full.width() > 0 && full.height() > 0) {
        const double scale = double(size) / std::min(full.width(), full.height());
        reader.setScaledSize(QSize(std::max(size, int(full.width() * scale + 0.5)),
                                   std::max(size, int(full.height() * scale + 0.5))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const QSize s = image.size();
    // Brings the shorter side to exactly the wanted size, also when the decoder was given no
    // scaled size. The crop then takes the middle: from 108 x 72 it cuts 72 x 72 starting at x =
    // 18.
    image = image.scaled(s.scaled(size, size, Qt::KeepAspectRatioByExpanding), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    return image.copy((image.width() - size) / 2, (image.height() - size) / 2, size, size);
}

QIcon subjectsChipIcon(const std::optional<QString>& file, const QString& glyph, const QFont& font)
{
    // Side is in logical pixels. The pixmap has 48 x 48 real pixels and a ratio of 2, so the
    // painter below still works in a 24 x 24 area while the icon stays sharp on dense screens.
    const int side = 24;
    QPixmap pm(side * 2, side * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A missing path and an unreadable file both give a null image and so lead to the glyph.
    const QImage image = file ? subjectsCoverSquare(*file, kSubjectAvatarDecodeWidth) : QImage();
    if (!image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, side, side));
        p.setClipPath(clip);
        p.drawImage(QRectF(0, 0, side, side), image);
    } else {
        QFont f = font;
        f.setPixelSize(14);
        p.setFont(f);
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, glyph);
    }
    return QIcon(pm);
}

} // namespace

StaggeredAvatars::StaggeredAvatars(QList<SubjectAvatar> items, QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
{
    // Pictures are decoded once here and not in paintEvent, which may run often. Only the items
    // that can be shown are loaded, and a null image is added for an item without a file so that
    // m_images and m_items keep the same indexes.
    const int decodeWidth = staggeredavatars::metrics(staggeredavatars::Form::editor).decodeWidth;
    for (int i = 0; i < shownCount(); ++i) {
        const SubjectAvatar& item = m_items.at(i);
        m_images.append(item.imageFile ? subjectsCoverSquare(*item.imageFile, decodeWidth) : QImage());
    }
    setFixedSize(sizeHint());
}

int StaggeredAvatars::rowWidth(int count)
{
    return staggeredavatars::width(count, staggeredavatars::Form::editor);
}

int StaggeredAvatars::shownCount() const
{
    // Items beyond the limit are not drawn one by one, but the full count still goes into the
    // width and the "more" label.
    return std::min(int(m_items.size()), staggeredavatars::kMaxShown);
}

QString StaggeredAvatars::moreText() const
{
    return staggeredavatars::moreLabel(int(m_items.size()));
}

QSize StaggeredAvatars::sizeHint() const
{
    // Uses the full number of items, not the shown one. An empty row has no height either, so it
    // takes up no room.
    const int w = rowWidth(int(m_items.size()));
    return {w, w > 0 ? staggeredavatars::metrics(staggeredavatars::Form::editor).diameter : 0};
}

void StaggeredAvatars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    staggeredavatars::paint(p, QPoint(0, 0), m_items, m_images, staggeredavatars::Form::editor, this);
}

SceneSubjectsCard::SceneSubjectsCard(BookEditorProvider& book, LayoutPrefs* prefs,
                                     LayoutVisibilityProvider* visibility, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_prefs(prefs)
    , m_visibility(visibility)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The default question can be replaced from outside because confirm is a public member. It
    // reports through the callback, so callers must not expect an answer when it returns.
    confirm = [this](QWidget* parentWidget, const QString& message, const QString& title,
                     const std::function<void(bool)>& answered) {
        askConfirm(parentWidget, m_prefs, message, title, {}, this, answered);
    };
}

void SceneSubjectsCard::setScene(const QString& sceneId)
{
    m_sceneId = sceneId;
    refresh();
}

QString SceneSubjectsCard::signature() const
{
    // Everything the card shows; an unchanged signature keeps the built card.
    QStringList parts;
    // Whatever rebuild or buildBody reads from the book or the layout flags has to be part of this
    // list, otherwise refresh would take the old card for current. The two epoch numbers make the
    // signature differ even when ids, names and file paths stay the same.
    parts << m_sceneId << QString::number(m_compact) << QString::number(m_wideTitle)
          << QString::number(m_readOnly) << QString::number(m_book.references().referenceEpoch())
          << QString::number(m_book.imageEpoch());
    // Subjects go in by list order, so a mere reordering also changes the signature. The link
    // state is stored as 0 or 1 per subject.
    for (const Character& c : m_book.characters())
        parts << QStringLiteral("c:") + c.id << c.name << m_book.subjects().characterImage(c).value_or(QString())
              << QString::number(m_book.sceneList().sceneIncludes(m_sceneId, QStringLiteral("character"), c.id));
    for (EntityKind kind : {EntityKind::place, EntityKind::element}) {
        const QString key = kind == EntityKind::place ? QStringLiteral("place") : QStringLiteral("element");
        for (const StoryEntity& e : m_book.subjects().entitiesOf(kind))
            parts << key + QLatin1Char(':') + e.id << e.name << m_book.subjects().entityImage(e).value_or(QString())
                  << QString::number(m_book.sceneList().sceneIncludes(m_sceneId, key, e.id));
    }
    // Joined with a control character that is unlikely to occur in names, so that neighbouring
    // fields do not run together.
    return parts.join(QChar(0x1f));
}

void SceneSubjectsCard::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    refresh();
}

void SceneSubjectsCard::refresh()
{
    QWidget* w = window();
    // Must be set before signature is called, because the compact flag is part of it. A card that
    // is its own window never counts as compact.
    m_compact = w && w != this && w->width() < kSubjectsCompactWindow;
    const QString now = signature();
    // The check of m_card lets the first call build.
    if (now == m_built && m_card)
        return;
    m_built = now;
    rebuild();
}

void SceneSubjectsCard::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    // Deleting the card also destroys the widgets inside it. The members that point to them are
    // reset together here, since accessors such as avatars and chips hand them out directly.
    delete m_card;
    m_card = nullptr;
    m_avatars = nullptr;
    m_clear = nullptr;
    m_empty = nullptr;
    m_chips.clear();
    m_groups.clear();

    // The order characters, places, elements matches the groups in the body. It also decides who
    // is visible in the header, because the avatar row loads only the first items up to its limit.
    QList<SubjectAvatar> items;
    for (const Character& c : m_book.characters())
        if (m_book.sceneList().sceneIncludes(m_sceneId, QStringLiteral("character"), c.id))
            items.append({m_book.subjects().characterImage(c), kCharacterGlyph, c.name});
    for (const StoryEntity& e : m_book.subjects().entitiesOf(EntityKind::place))
        if (m_book.sceneList().sceneIncludes(m_sceneId, QStringLiteral("place"), e.id))
            items.append({m_book.subjects().entityImage(e), kPlaceGlyph, e.name});
    for (const StoryEntity& e : m_book.subjects().entitiesOf(EntityKind::element))
        if (m_book.sceneList().sceneIncludes(m_sceneId, QStringLiteral("element"), e.id))
            items.append({m_book.subjects().entityImage(e), kElementGlyph, e.name});

    // Stays null while nothing is linked; avatars and clearButton then return null, so their
    // callers have to test for it.
    QWidget* actions = nullptr;
    if (!items.isEmpty()) {
        actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_avatars = new StaggeredAvatars(std::move(items), actions);
        row->addWidget(m_avatars);
        auto* clear = new QToolButton(actions);
        clear->setText(QStringLiteral("⊘"));
        clear->setAutoRaise(true);
        clear->setToolTip(t.sceneEdClearSubjects());
        clear->setAccessibleName(t.sceneEdClearSubjects());
        QFont f = clear->font();
        f.setPixelSize(20);
        clear->setFont(f);
        clear->setEnabled(!m_readOnly);
        connect(clear, &QToolButton::clicked, this, &SceneSubjectsCard::clearSubjects);
        row->addWidget(clear);
        m_clear = clear;
    }
    // The body comes from a callback. Chips, group labels and the empty text are therefore filled
    // when the card runs the builder, and they stay empty until then.
    m_card = new CollapsibleCard(QStringLiteral("👥"), m_wideTitle ? t.layoutSubjects() : t.sceneEdSubjectsShort(),
                                 QStringLiteral("collapse.subjects"), m_prefs, CollapsibleCard::HostedBodyBuilder([this](QWidget* host) { return buildBody(host); }), true,
                                 {}, actions, this);
    m_layout->addWidget(m_card);
}

QWidget* SceneSubjectsCard::buildBody(QWidget* host)
{
    const AppLocalizations& t = uiTexts(this);
    auto* body = new QWidget(host);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const std::vector<Character> characters = m_book.characters();
    const std::vector<StoryEntity> places = m_book.subjects().entitiesOf(EntityKind::place);
    const std::vector<StoryEntity> elements = m_book.subjects().entitiesOf(EntityKind::element);
    // Refers to the subjects of the whole book, not to those linked to the scene. A book with
    // subjects but no links still gets its chips, all unchecked.
    if (characters.empty() && places.empty() && elements.empty()) {
        m_empty = new WrappedLabel(t.sceneEdNoSubjects(), body);
        m_empty->setTextFormat(Qt::PlainText);
        col->addWidget(m_empty);
        return body;
    }
    col->addWidget(new HelpText(t.sceneEdSubjectsHint(), QStringLiteral("sceneSubjects"), m_visibility, body));

    // Common form for characters and story entities, so that one lambda can build all three
    // groups.
    struct Chip {
        QString id;
        QString name;
        std::optional<QString> image;
    };
    const bool locked = m_readOnly;
    auto addGroup = [&](const QString& label, const QString& key, const QString& glyph, const std::vector<Chip>& list) {
        // An empty group gets no heading and no entry in m_groups, so groupLabels names just the
        // groups on screen.
        if (list.empty())
            return;
        m_groups << label;
        col->addSpacing(m_compact ? 8 : 10);
        auto* heading = new QLabel(label, body);
        heading->setTextFormat(Qt::PlainText);
        QFont hf = heading->font();
        hf.setWeight(QFont::DemiBold);
        heading->setFont(hf);
        col->addWidget(heading);
        col->addSpacing(m_compact ? 4 : 6);
        auto* wrap = new QWidget(body);
        auto* flow = new FlowLayout(wrap, m_compact ? 6 : 8);
        for (const Chip& c : list) {
            auto* chip = new QToolButton(wrap);
            chip->setObjectName(QStringLiteral("subjectChip"));
            chip->setCheckable(true);
            chip->setChecked(m_book.sceneList().sceneIncludes(m_sceneId, key, c.id));
            chip->setText(c.name);
            chip->setIcon(subjectsChipIcon(c.image, glyph, chip->font()));
            chip->setIconSize(QSize(24, 24));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // Identifies the chip by kind and id, for example "place:" followed by the entity's
            // id, since names need not be unique.
            chip->setProperty("subjectKey", QString(key + QLatin1Char(':') + c.id));
            chip->setEnabled(!locked);
            const int pad = m_compact ? 2 : 4;
            // The padding value fills both %1 places: compact chips get "2px 10px 2px 4px", the
            // others "4px 10px 4px 4px".
            chip->setStyleSheet(QStringLiteral("#subjectChip { border: 1px solid palette(mid); border-radius: 14px;"
                                               " padding: %1px 10px %1px 4px; }"
                                               "#subjectChip:checked { background: palette(highlight);"
                                               " color: palette(highlighted-text); border-color: palette(highlight); }")
                                    .arg(pad));
            // The id is copied into the handler because the chip list is local to buildBody and
            // gone by the time of a click. The read-only flag is tested at click time, not taken
            // from the value the chip was built with.
            connect(chip, &QToolButton::clicked, this, [this, key, id = c.id] {
                if (m_readOnly) {
                    refresh();
                    return;
                }
                m_book.sceneList().toggleSceneRef(m_sceneId, key, id);
            });
            flow->addWidget(chip);
            m_chips << chip;
        }
        col->addWidget(wrap);
    };
    std::vector<Chip> list;
    for (const Character& c : characters)
        list.push_back({c.id, c.name, m_book.subjects().characterImage(c)});
    addGroup(t.sceneEdGroupCharacters(), QStringLiteral("character"), kCharacterGlyph, list);
    list.clear();
    for (const StoryEntity& e : places)
        list.push_back({e.id, e.name, m_book.subjects().entityImage(e)});
    addGroup(t.sceneEdGroupPlaces(), QStringLiteral("place"), kPlaceGlyph, list);
    list.clear();
    for (const StoryEntity& e : elements)
        list.push_back({e.id, e.name, m_book.subjects().entityImage(e)});
    addGroup(t.sceneEdGroupElements(), QStringLiteral("element"), kElementGlyph, list);
    return body;
}

void SceneSubjectsCard::clearSubjects()
{
    // Tested before asking, so that no question appears when there is nothing to remove or removal
    // is not allowed.
    if (m_sceneId.isEmpty() || !m_book.sceneList().sceneHasRefs(m_sceneId) || m_readOnly)
        return;
    const AppLocalizations& t = uiTexts(this);
    if (!confirm)
        return;
    // The answer may arrive after the card has been destroyed; the guarded pointer is then null
    // and nothing is touched.
    QPointer<SceneSubjectsCard> self(this);
    confirm(this, t.sceneEdClearSubjectsMessage(), t.sceneEdClearSubjects(), [self](bool yes) {
        if (yes && self)
            self->m_book.sceneList().clearSceneRefs(self->m_sceneId);
    });
}

QString SceneSubjectsCard::titleText() const
{
    const AppLocalizations& t = uiTexts(this);
    // Has to make the same choice as rebuild does for the card's title.
    return m_wideTitle ? t.layoutSubjects() : t.sceneEdSubjectsShort();
}

QList<QAbstractButton*> SceneSubjectsCard::chips() const
{
    return m_chips;
}

QStringList SceneSubjectsCard::groupLabels() const
{
    return m_groups;
}

void SceneSubjectsCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only crossing the limit causes a refresh, not each pixel of a resize. The flag starts as
    // true, so a card first laid out at 300 wide switches to the short title here.
    const bool wide = width() >= kSubjectsWideTitle;
    if (wide != m_wideTitle) {
        m_wideTitle = wide;
        refresh();
    }
}

void SceneSubjectsCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The final window is known only once the card sits in its parents, so the filter is installed
    // on showing. If the card has moved to another window, the filter is taken off the old one
    // first.
    if (window() != m_window && window() != this) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    refresh();
}

bool SceneSubjectsCard::eventFilter(QObject* watched, QEvent* event)
{
    // The window's width decides the compact form, and it can change without the card being
    // resized. The window already has its new size when this event arrives, and the event is
    // passed on unconsumed by this class.
    if (watched == m_window && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

#include "moc_scene_subjects_card.cpp"
