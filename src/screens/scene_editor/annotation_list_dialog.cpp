/*
 * Lists the book's annotations in a dialog, narrowed by a status and a category filter. Everything
 * shown comes from rebuild, which reads the annotations afresh, sets the filter controls from
 * m_status and m_category and makes new item widgets; the filter setters and the book's change
 * notice both end there. An item's buttons only write a new status to the book, and the list
 * follows through that notice. A tap on an item goes through openItem, which stores m_target and
 * accepts; the target is then sent out as sceneChosen once the dialog has finished.
 */
#include "screens/scene_editor/annotation_list_dialog.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/scene_editor/scene_annotations.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The label of one item line, plain text.
QLabel* annotationListLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Notes and quotes are free text; without this, QLabel would guess the format and could render
    // markup in them.
    l->setTextFormat(Qt::PlainText);
    return l;
}

void annotationListTint(QWidget* w, const QColor& colour)
{
    // Changes a copy of the label's own palette, so other widgets keep their colours.
    QPalette p = w->palette();
    // The category's hue, deep enough to read as small text.
    p.setColor(QPalette::WindowText, uicolor::readableOn(colour, uicolor::surface(w)));
    w->setPalette(p);
}

} // namespace

AnnotationListDialog::AnnotationListDialog(BookEditorProvider& book, QWidget* parent)
    : QDialog(parent)
    , m_book(book)
{
    // The tapped item is handed on once the list has closed, never after it was dropped.
    connect(this, &QDialog::finished, this, [this] {
        // Closing without a tapped item leaves m_target empty, and no signal goes out.
        if (m_target)
            emit sceneChosen(*m_target);
    });
    const AppLocalizations& t = uiTexts(parent);
    setObjectName(QStringLiteral("annotationListDialog"));
    setWindowTitle(t.annotListTitle());
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // At most 680 wide, with 80 pixels of the screen left free, and 70 percent of its height: the
    // fallback area of 1280 x 800 gives 680 x 560, a screen 700 wide gives a width of 620.
    resize(std::min(680, area.width() - 80), int(area.height() * 0.7));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(dialogHeading(QStringLiteral("☰  ") + t.annotListTitle(), this));

    m_filters = new QWidget(this);
    auto* row = new QHBoxLayout(m_filters);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The order is fixed: rebuild checks the chips by index, 0 for no filter, then open, done and
    // discarded.
    const std::vector<std::pair<QString, std::optional<AnnotationStatus>>> chips = {
        {t.annotListAll(), std::nullopt},
        {t.annotListOpen(), AnnotationStatus::open},
        {t.annotListDone(), AnnotationStatus::done},
        {t.annotListDiscarded(), AnnotationStatus::discarded},
    };
    for (const auto& [label, status] : chips) {
        // Chips as the theme draws them: filled while chosen, also with the focus on them.
        auto* chip = new QPushButton(label, m_filters);
        chip->setObjectName(QStringLiteral("annotationListChip"));
        chip->setCheckable(true);
        // Push buttons in a dialog are auto-default, so Enter elsewhere in it could otherwise
        // press a chip.
        chip->setAutoDefault(false);
        // A click toggles a checkable button by itself. The rebuild behind setStatusFilter sets
        // the checks again from m_status, so clicking the chosen chip leaves it chosen.
        connect(chip, &QPushButton::clicked, this, [this, status = status] { setStatusFilter(status); });
        row->addWidget(chip);
        m_chips << chip;
    }
    row->addStretch(1);
    m_categoryBox = new QComboBox(m_filters);
    m_categoryBox->setObjectName(QStringLiteral("annotationListCategory"));
    m_categoryBox->setPlaceholderText(t.annotListCategoryHint());
    m_categoryBox->setToolTip(t.annotListCategoryHint());
    // The first row carries an empty name, which the handler below turns into no filter; the other
    // rows carry the enum name that is read back into a category.
    m_categoryBox->addItem(t.annotListAllCategories(), QString());
    for (ProofCategory c : proofCategoriesInOrder())
        m_categoryBox->addItem(catIcon(c) + QStringLiteral("  ") + catLabel(c), enumName(c));
    // activated is emitted for the user's choice only, so the setCurrentIndex call in rebuild does
    // not come back here.
    connect(m_categoryBox, &QComboBox::activated, this, [this](int index) {
        const QString name = m_categoryBox->itemData(index).toString();
        setCategoryFilter(name.isEmpty() ? std::nullopt : std::optional(enumFromName<ProofCategory>(name)));
    });
    row->addWidget(m_categoryBox);
    layout->addWidget(m_filters);

    m_summary = annotationListLabel(QString(), this);
    m_summary->setObjectName(QStringLiteral("annotationListSummary"));
    annotationListTint(m_summary, uicolor::muted(this));
    layout->addWidget(m_summary);

    m_empty = annotationListLabel(t.annotListEmpty(), this);
    m_empty->setObjectName(QStringLiteral("annotationListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget(scroll);
    m_list = new QVBoxLayout(host);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // This stretch stays the last entry and keeps a short list at the top; rebuild inserts its
    // items before it.
    m_list->addStretch(1);
    scroll->setWidget(host);
    m_scroll = scroll;
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(t.annotListClose(), QDialogButtonBox::RejectRole);
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Subscribed for later changes; the direct call fills the list for the first time.
    onBookChanged(&m_book, this, BookChange::Scenes | BookChange::Texts, &AnnotationListDialog::rebuild);
    rebuild();
}

void AnnotationListDialog::setStatusFilter(std::optional<AnnotationStatus> status)
{
    m_status = status;
    rebuild();
}

void AnnotationListDialog::setCategoryFilter(std::optional<ProofCategory> category)
{
    m_category = category;
    rebuild();
}

void AnnotationListDialog::openItem(const QString& sceneId, const QString& annotationId)
{
    // The annotation is looked up anew because the item holds only its ids. If it no longer
    // exists, nothing happens and the dialog stays open.
    for (const SceneAnnotation& a : m_book.texts().annotationsFor(sceneId)) {
        if (a.id != annotationId)
            continue;
        // Set before accept(), since the finished handler reads it. A start of 0 is a real offset;
        // a negative one means the scene opens without an offset.
        m_target = AnnotationListTarget{sceneId, a.start >= 0 ? std::optional(int(a.start)) : std::nullopt};
        accept();
        return;
    }
}

void AnnotationListDialog::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    const std::vector<BookTextsController::AnnotationEntry> all = m_book.texts().allAnnotations();
    // Judged before filtering: when the filters merely hide everything, they stay visible so that
    // the user can change them, and the empty message does not show.
    const bool any = !all.empty();
    m_filters->setVisible(any);
    m_summary->setVisible(any);
    m_scroll->setVisible(any);
    m_empty->setVisible(!any);

    const int statusIndex = !m_status ? 0 : *m_status == AnnotationStatus::open ? 1 : *m_status == AnnotationStatus::done ? 2 : 3;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == statusIndex);
    const int categoryIndex = m_categoryBox->findData(m_category ? enumName(*m_category) : QString());
    // findData gives -1 for a name it does not find; the box then falls back to row 0, all
    // categories.
    m_categoryBox->setCurrentIndex(std::max(0, categoryIndex));

    // A rebuild can be set off by a button inside one of these items, so they are deleted later,
    // not during their own click. Until then they are still children of the host, hence the hide.
    for (QWidget* item : m_items) {
        m_list->removeWidget(item);
        item->hide();
        item->deleteLater();
    }
    // Must be empty before new items are made, as makeItem looks at it to decide on the divider.
    m_items.clear();
    int open = 0;
    QWidget* host = m_list->parentWidget();
    for (const BookTextsController::AnnotationEntry& e : all) {
        const SceneAnnotation& a = e.annotation;
        // Counted ahead of the filter, so the summary gives the open annotations of the whole
        // book.
        if (a.status == AnnotationStatus::open)
            ++open;
        if ((m_status && a.status != *m_status) || (m_category && a.category != *m_category))
            continue;
        QWidget* item = makeItem(e.scene.id, e.number, a, host);
        // count() - 1 is the place just before the closing stretch, which keeps the book's order.
        m_list->insertWidget(m_list->count() - 1, item);
        m_items << item;
    }
    // The items are made anew after the close button: Tab reaches it last.
    tabAfter(host, findChild<QDialogButtonBox*>());
    QString summary = t.annotationListSummary(open, int(all.size()));
    // With 2 open and 3 done annotations and the filter on done, the summary gets 2 and 5 and the
    // suffix gets 3. When nothing is filtered out there is no suffix.
    if (int(m_items.size()) < int(all.size()))
        summary += t.annotationListFilteredSuffix(int(m_items.size()));
    m_summary->setText(summary);
}

QWidget* AnnotationListDialog::makeItem(const QString& sceneId, int number, const SceneAnnotation& a, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    const bool open = a.status == AnnotationStatus::open;
    // Copied for the handlers: the annotation belongs to a list local to rebuild, which is gone by
    // the time of a tap.
    const QString id = a.id;
    auto* item = new AnnotationTapFrame(parent);
    connect(item, &AnnotationTapFrame::tapped, this, [this, sceneId, id] { openItem(sceneId, id); });
    item->setObjectName(QStringLiteral("annotationListItem-") + id);
    item->setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(item);
    col->setContentsMargins(4, 8, 4, 8);
    col->setSpacing(3);
    // This item is not in m_items yet, so the first one shown gets no divider and each later one
    // has it on top.
    if (!m_items.isEmpty()) {
        auto* divider = new QFrame(item);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        QPalette dp = divider->palette();
        dp.setColor(QPalette::WindowText, uicolor::outlineVariant(this));
        divider->setPalette(dp);
        col->addWidget(divider);
    }

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* icon = annotationListLabel(catIcon(a.category), item);
    annotationListTint(icon, catColor(a.category));
    top->addWidget(icon);
    auto* scene = annotationListLabel(t.sceneEditorSceneNumber(number), item);
    scene->setObjectName(QStringLiteral("annotationListScene"));
    QFont bold = scene->font();
    bold.setWeight(QFont::DemiBold);
    scene->setFont(bold);
    top->addWidget(scene);
    auto* category = annotationListLabel(catLabel(a.category), item);
    category->setObjectName(QStringLiteral("annotationListCategoryLabel"));
    QFont small = category->font();
    small = uifont::scaled(small, 0.85);
    category->setFont(small);
    annotationListTint(category, catColor(a.category));
    top->addWidget(category);
    if (a.status == AnnotationStatus::done) {
        auto* mark = annotationListLabel(QStringLiteral("✔"), item);
        annotationListTint(mark, QColor(0x43, 0xA0, 0x47));
        top->addWidget(mark);
    } else if (a.status == AnnotationStatus::discarded) {
        auto* mark = annotationListLabel(QStringLiteral("⊘"), item);
        annotationListTint(mark, uicolor::muted(this));
        top->addWidget(mark);
    }
    top->addStretch(1);
    col->addLayout(top);

    if (!a.quote.isEmpty()) {
        auto* quote = annotationListLabel(QString(), item);
        quote->setObjectName(QStringLiteral("annotationListQuote"));
        QFont qf = quote->font();
        qf.setItalic(true);
        quote->setFont(qf);
        // Line breaks become spaces to keep the quote on one line; the copy leaves the annotation
        // itself unchanged.
        const QString full = uiTexts(this).annotQuoted(QString(a.quote).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        // Measured with the italic font the label uses and cut at 600 pixels; the tooltip keeps
        // the full quote.
        quote->setText(QFontMetrics(qf).elidedText(full, Qt::ElideRight, 600));
        quote->setToolTip(full);
        annotationListTint(quote, uicolor::muted(this));
        col->addWidget(quote);
    }
    auto* note = annotationListLabel(a.note, item);
    note->setObjectName(QStringLiteral("annotationListNote"));
    note->setWordWrap(true);
    // Done and discarded notes are both struck through and muted; the mark in the top row tells
    // them apart.
    if (!open) {
        QFont nf = note->font();
        nf.setStrikeOut(true);
        note->setFont(nf);
        annotationListTint(note, uicolor::muted(this));
    }
    col->addWidget(note);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // Captures by reference, which holds because it is called only within this method; the click
    // handler it connects outlives the method and copies its values.
    const auto action = [&](const QString& name, const QString& label, AnnotationStatus status) {
        QToolButton* b = annotationActionButton(name, label, item);
        connect(b, &QToolButton::clicked, this, [this, sceneId, id, status] {
            // Passes a new status and no value for the two arguments before it. Nothing is redrawn
            // here; that is left to the book's change notice.
            m_book.texts().updateAnnotation(sceneId, id, std::nullopt, std::nullopt, status);
        });
        actions->addWidget(b);
    };
    // An open annotation can be done or discarded; one in either of those states can only be
    // reopened, not moved straight to the other.
    if (open) {
        action(QStringLiteral("annotationListDone"), t.annotDone(), AnnotationStatus::done);
        action(QStringLiteral("annotationListDiscard"), t.annotDiscard(), AnnotationStatus::discarded);
    } else {
        action(QStringLiteral("annotationListReopen"), t.annotReopen(), AnnotationStatus::open);
    }
    col->addLayout(actions);
    return item;
}

AnnotationListDialog* showAnnotationListDialog(QWidget* context, BookEditorProvider& book)
{
    // The list lives on its own over `context` and goes with it.
    auto* dialog = new AnnotationListDialog(book, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // open() does not wait for the user, so the caller can still connect its signals. The pointer
    // must not be used after the dialog has closed, unless it is guarded.
    return dialog;
}

#include "moc_annotation_list_dialog.cpp"
