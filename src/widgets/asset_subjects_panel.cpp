/*
 * Shows which characters, places and elements are ticked for one cover slot, as checkable chips
 * inside a collapsible card, with a row of small pictures in the header while the card is closed.
 * The book holds the state and the widgets are thrown away freely: rebuild() reads subjects and
 * ticks, then makes new avatars, a new body and a new card. A click on a chip only tells the book
 * to toggle the tick; the book's change notice then comes back through refresh() and builds
 * everything again. Pictures may arrive after their widget was made, so glyphs stand in for them
 * on the chips until then.
 */
#include "widgets/asset_subjects_panel.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "widgets/hover_image_preview.h"
#include "widgets/resizable_views.h"
#include "widgets/widget_texts.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

const QString kAssetCharacterGlyph = QStringLiteral("👤");
const QString kAssetPlaceGlyph = QStringLiteral("📍");
const QString kAssetElementGlyph = QStringLiteral("◆");
// Chips and header avatars both ask for this width, so the same picture leads to the same
// thumbnail request in both places.
constexpr int kAssetAvatarDecode = 72;
constexpr int kAssetChipGap = 8;

/// A round chip icon: the picture in a circle, else the kind's glyph.
QIcon assetChipIcon(const QImage& picture, const QString& glyph, const QFont& font)
{
    constexpr int side = 24;
    // The pixmap has 48 × 48 real pixels, but with the ratio of 2 all drawing below is in 24 × 24
    // logical units, which keeps the icon sharp on dense screens.
    QPixmap pm(side * 2, side * 2);
    pm.setDevicePixelRatio(2);
    // A new pixmap has undefined content; without the fill the corners outside the circle could
    // show leftovers.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, side, side);
    if (picture.isNull()) {
        QFont f = font;
        f.setPixelSize(14);
        p.setFont(f);
        p.drawText(box, Qt::AlignCenter, glyph);
    } else {
        QPainterPath circle;
        circle.addEllipse(box);
        p.setClipPath(circle);
        // The picture is stretched to the box, so it should be square already; the clip then cuts
        // off its corners.
        p.drawImage(box, picture);
    }
    return QIcon(pm);
}

/// The subject picture as a square of the avatar decode width, from the shared
/// thumbnail cache at once when it is there, else when it has been decoded.
void withAssetSquare(const QString& file, int revision, QObject* receiver, const std::function<void(const QImage&)>& use)
{
    // On a cache hit `use` runs before this function returns, so the caller must have everything
    // ready that `use` touches.
    if (const std::optional<QImage> cached = scenethumbs::cachedAt(file, revision, kAssetAvatarDecode)) {
        use(*cached);
        return;
    }
    // `use` is copied into the callback because the caller's function object may be gone when the
    // decoded image arrives.
    scenethumbs::requestAt(file, revision, kAssetAvatarDecode, receiver,
                           [use](const QImage& image, QSize) { use(image); });
}

/// Lays its children out left to right, wrapping, `kAssetChipGap` apart both ways.
class AssetChipWrap : public QWidget {
public:
    using QWidget::QWidget;
    // Keeps a plain pointer, so an added widget must live as long as the wrap. Add before the wrap
    // is shown: a child that joins a visible parent stays hidden until it is shown itself.
    void add(QWidget* w)
    {
        w->setParent(this);
        m_items << w;
    }
    // Makes the enclosing layout ask heightForWidth(), since a narrower wrap needs more rows.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        // The preferred size is a single row. Chips 60 and 80 wide sum to 156 with a gap after
        // each, and dropping the last gap gives 148. Without children the result is 0 × 0.
        int w = 0;
        for (QWidget* item : m_items)
            w += item->sizeHint().width() + kAssetChipGap;
        return {std::max(0, w - kAssetChipGap), arrange(std::max(w, 1), false)};
    }
    // A minimum width of 0 lets the panel shrink and the chips wrap; 320 stands in as the width
    // while the widget has none.
    QSize minimumSizeHint() const override { return {0, arrange(width() > 0 ? width() : 320, false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Measuring and placing share this walk, so the reported height matches the real positions.
    // For width 200 and three 90 × 30 chips, the first two sit at x 0 and 98; the third would end
    // at 286, so it moves to y 38 and the height is 68.
    int arrange(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int line = 0;
        for (QWidget* item : m_items) {
            const QSize s = item->sizeHint();
            // The test for x > 0 keeps a chip wider than the whole row from leaving an empty row
            // above itself.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + kAssetChipGap;
                line = 0;
            }
            if (apply)
                item->setGeometry(x, y, s.width(), s.height());
            x += s.width() + kAssetChipGap;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget*> m_items;
};

} // namespace

// --- avatars -----------------------------------------------------------------

AssetSubjectAvatars::AssetSubjectAvatars(QList<SubjectAvatar> items, int revision, QWidget* parent)
    : QWidget(parent), m_items(std::move(items))
{
    const int shown = std::min<int>(int(m_items.size()), staggeredavatars::kMaxShown);
    // The null images must all be in place before the first request, because a cached picture is
    // written to its index at once.
    for (int i = 0; i < shown; ++i)
        m_images << QImage();
    for (int i = 0; i < shown; ++i)
        if (const std::optional<QString>& file = m_items.at(i).imageFile)
            withAssetSquare(*file, revision, this, [this, i](const QImage& image) {
                // The captured index stays valid because neither list changes its length after
                // construction.
                m_images[i] = image;
                update();
            });
    // Clicks pass through to the widget below, so the pictures do not block the header.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fixed, so the header row centres the row instead of stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int AssetSubjectAvatars::circleCount() const
{
    // With a limit of five, seven subjects give five pictures and one "+n" circle, so six.
    const int n = int(m_items.size());
    return std::min(n, staggeredavatars::kMaxShown) + (n > staggeredavatars::kMaxShown ? 1 : 0);
}

QString AssetSubjectAvatars::moreText() const { return staggeredavatars::moreLabel(int(m_items.size())); }

QSize AssetSubjectAvatars::sizeHint() const
{
    const staggeredavatars::Form form = staggeredavatars::Form::editor;
    return {staggeredavatars::width(int(m_items.size()), form), m_items.isEmpty() ? 0 : staggeredavatars::metrics(form).diameter};
}

void AssetSubjectAvatars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    staggeredavatars::paint(p, QPoint(0, 0), m_items, m_images, staggeredavatars::Form::editor, this);
}

// --- the panel ---------------------------------------------------------------

AssetSubjectsPanel::AssetSubjectsPanel(BookEditorProvider& book, const QString& slot, LayoutPrefs* prefs,
                                       QWidget* parent)
    : QWidget(parent), m_slot(slot), m_prefs(prefs)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Spare height goes below the card, never into its header.
    layout->addStretch(1);
    // Makes the first build too, as m_book is still null here. The layout must exist by now
    // because rebuild() inserts the card into it.
    setBook(book);
}

QString AssetSubjectsPanel::storageKey(const QString& slot)
{
    return QStringLiteral("editor.assetSubjects.") + slot + QStringLiteral(".expanded");
}

void AssetSubjectsPanel::setBook(BookEditorProvider& book)
{
    // Setting the same book again must not subscribe a second time, or each change would rebuild
    // the panel twice.
    if (m_book == &book)
        return;
    // Cuts the connections from the old book to this panel, so its later changes no longer cause
    // rebuilds here.
    if (m_book)
        disconnect(m_book.data(), nullptr, this, nullptr);
    m_book = &book;
    onBookChanged(m_book.data(), this, BookChange::References | BookChange::Covers | BookChange::Details, &AssetSubjectsPanel::refresh);
    rebuild();
}

bool AssetSubjectsPanel::isExpanded() const { return m_card && m_card->isExpanded(); }

void AssetSubjectsPanel::toggle()
{
    if (m_card)
        m_card->toggle();
    // While the panel itself is not visible, the body host gets no Show or Hide event, so the
    // event filter alone would miss this change.
    syncAvatars();
}

void AssetSubjectsPanel::refresh() { rebuild(); }

QList<QAbstractButton*> AssetSubjectsPanel::chips() const
{
    QList<QAbstractButton*> out;
    for (const QPointer<QAbstractButton>& c : m_chips)
        if (c)
            out << c;
    return out;
}

void AssetSubjectsPanel::rebuild()
{
    // The pointer clears itself when the book is destroyed; the last card then simply stays.
    if (!m_book)
        return;
    // Without preferences the open state still survives a rebuild.
    const bool wasExpanded = m_card ? m_card->isExpanded() : true;
    if (m_card) {
        // The chip whose click led here may still be on the stack: the old card goes afterwards.
        layout()->removeWidget(m_card);
        m_card->hide();
        m_card->deleteLater();
    }
    // These pointers lead into the old card, which is already due for deletion. Clearing them
    // keeps isExpanded() and eventFilter() away from it during the rebuild.
    m_card = nullptr;
    m_avatars = nullptr;
    m_body = nullptr;
    m_empty = nullptr;
    m_chips.clear();
    m_groups.clear();

    // A tick is the text "kind:id", and the prefixes below must match the kinds that fillBody()
    // passes to its groups.
    const QSet<QString> ticks = m_book->subjects().assetRefs(m_slot);
    // Filled in the order of the chip groups, so when there are too many for the header, elements
    // are the first to fall under "+n".
    QList<SubjectAvatar> items;
    // Ticks of subjects that no longer exist find no subject here and are left out.
    for (const Character& c : m_book->characters())
        if (ticks.contains(QStringLiteral("character:") + c.id))
            items.push_back({m_book->subjects().characterImage(c), kAssetCharacterGlyph, c.name});
    for (const StoryEntity& e : m_book->subjects().entitiesOf(EntityKind::place))
        if (ticks.contains(QStringLiteral("place:") + e.id))
            items.push_back({m_book->subjects().entityImage(e), kAssetPlaceGlyph, e.name});
    for (const StoryEntity& e : m_book->subjects().entitiesOf(EntityKind::element))
        if (ticks.contains(QStringLiteral("element:") + e.id))
            items.push_back({m_book->subjects().entityImage(e), kAssetElementGlyph, e.name});
    // Without ticks m_avatars stays null and the card gets no header widget.
    if (!items.isEmpty())
        m_avatars = new AssetSubjectAvatars(std::move(items), m_book->imageEpoch());

    // The body waits in a hidden holder until the card takes it on first opening.
    auto* holder = new QWidget(this);
    holder->hide();
    auto* body = new QWidget(holder);
    m_body = body;
    // Needs m_body set, and fills it even if the card starts closed, so chips() works before the
    // first opening.
    fillBody();
    m_card = new CollapsibleCard(QStringLiteral("👥"), uiTexts(this).assetSubjectsTitle(), storageKey(m_slot), m_prefs,
                                 [body] { return body; }, wasExpanded, {}, m_avatars, this);
    holder->setParent(m_card); // goes with the card
    // The card can also be opened from its own header, without toggle(), so the body's Show and
    // Hide events tell when to switch the avatars.
    m_card->bodyHost()->installEventFilter(this);
    // Index 0 keeps the card above the stretch that the constructor added.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_card);
    // The card may start open or closed, so the avatars are matched to it right away.
    syncAvatars();
}

void AssetSubjectsPanel::fillBody()
{
    const AppLocalizations& t = uiTexts(this);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    const std::vector<Character> characters = m_book->characters();
    const std::vector<StoryEntity> places = m_book->subjects().entitiesOf(EntityKind::place);
    const std::vector<StoryEntity> elements = m_book->subjects().entitiesOf(EntityKind::element);
    // Only a book without a single subject gets the hint; one non-empty kind is enough to show
    // chips instead.
    if (characters.empty() && places.empty() && elements.empty()) {
        m_empty = new QLabel(t.assetSubjectsEmpty(), m_body);
        m_empty->setWordWrap(true);
        m_empty->setTextFormat(Qt::PlainText);
        col->addWidget(m_empty);
        return;
    }
    const QSet<QString> ticks = m_book->subjects().assetRefs(m_slot);
    const bool locked = m_book->saving().isLocked();
    struct Subject {
        QString id;
        QString name;
        std::optional<QString> image;
    };
    // Builds one heading with its wrapped chips. An empty kind gets neither, and its label is left
    // out of m_groups.
    const auto addGroup = [&](const QString& label, const QString& kind, const QString& glyph,
                              const std::vector<Subject>& list) {
        if (list.empty())
            return;
        m_groups << label;
        auto* heading = new QLabel(label, m_body);
        heading->setTextFormat(Qt::PlainText);
        QFont hf = heading->font();
        hf.setWeight(QFont::DemiBold);
        heading->setFont(hf);
        col->addWidget(heading);
        auto* wrap = new AssetChipWrap(m_body);
        for (const Subject& s : list) {
            auto* chip = new QToolButton;
            chip->setObjectName(QStringLiteral("assetSubjectChip"));
            chip->setCheckable(true);
            const QString key = kind + QLatin1Char(':') + s.id;
            chip->setChecked(ticks.contains(key));
            chip->setText(s.name);
            // The glyph shows until the picture is decoded, and remains if the subject has no
            // picture.
            chip->setIcon(assetChipIcon(QImage(), glyph, chip->font()));
            if (s.image) {
                // A rebuild can delete the chip while its picture is still being decoded; the
                // guarded pointer turns a late answer into nothing.
                QPointer<QToolButton> target = chip;
                withAssetSquare(*s.image, m_book->imageEpoch(), chip, [target, glyph](const QImage& image) {
                    if (target)
                        target->setIcon(assetChipIcon(image, glyph, target->font()));
                });
            }
            chip->setIconSize(QSize(24, 24));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            chip->setProperty("subjectKey", key);
            // The lock is read once per build, so a change shows only after the next rebuild.
            chip->setEnabled(!locked);
            chip->setStyleSheet(QStringLiteral("#assetSubjectChip { border: 1px solid palette(mid); border-radius: 14px;"
                                               " padding: 4px 10px 4px 4px; }"
                                               "#assetSubjectChip:checked { background: palette(highlight);"
                                               " color: palette(highlighted-text); border-color: palette(highlight); }"));
            QPointer<BookEditorProvider> book = m_book;
            // The kind and id are copied because the subject list is reused for the next group. Qt
            // has already flipped the chip's check mark at this point, but the book's ticks decide
            // how the rebuilt chip looks.
            connect(chip, &QToolButton::clicked, this, [book, slot = m_slot, kind, id = s.id] {
                if (book)
                    book->subjects().toggleAssetRef(slot, kind, id);
            });
            m_chips << chip;
            // With a picture the chip goes into the wrap inside a hover preview, so the wrap's
            // direct children are not all chips; m_chips keeps the chips themselves.
            if (s.image) {
                auto* hover = new HoverImagePreview(chip, 220);
                hover->setFile(*s.image, m_book->imageEpoch());
                wrap->add(hover);
            } else {
                wrap->add(chip);
            }
        }
        col->addWidget(wrap);
    };
    std::vector<Subject> list;
    for (const Character& c : characters)
        list.push_back({c.id, c.name, m_book->subjects().characterImage(c)});
    addGroup(t.sceneEdGroupCharacters(), QStringLiteral("character"), kAssetCharacterGlyph, list);
    list.clear();
    for (const StoryEntity& e : places)
        list.push_back({e.id, e.name, m_book->subjects().entityImage(e)});
    addGroup(t.sceneEdGroupPlaces(), QStringLiteral("place"), kAssetPlaceGlyph, list);
    list.clear();
    for (const StoryEntity& e : elements)
        list.push_back({e.id, e.name, m_book->subjects().entityImage(e)});
    addGroup(t.sceneEdGroupElements(), QStringLiteral("element"), kAssetElementGlyph, list);
}

void AssetSubjectsPanel::syncAvatars()
{
    // The avatars stand in for the chips, so they show only while the card is closed.
    if (m_avatars)
        m_avatars->setVisible(!isExpanded());
}

bool AssetSubjectsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // m_card is null for part of a rebuild, hence the check. The event is only observed and still
    // goes on to the base class.
    if (m_card && watched == m_card->bodyHost() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        syncAvatars();
    return QWidget::eventFilter(watched, event);
}

#include "moc_asset_subjects_panel.cpp"
