/*
 * Shows one scene in a modal dialog: a title line and, below it in a scroll area, the scene's
 * PageRow. The dialog keeps the scene's id, not a copy, and rebuild() looks the scene up again
 * whenever the context reports a change. While the scene exists, the same row widget is refreshed;
 * once it is gone, row and header disappear but the dialog stays open. The context is held by
 * reference and has to outlive the dialog.
 */
#include "screens/storybook_designer/page_dialog.h"

#include "providers/book_editor/book_editor_provider.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/page_row.h"
#include "models/scene_paging.h"
#include "widgets/scene_page_preview.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// Caps the size at the maximum and keeps the inset free on both sides: a 1000 × 700 window gives
// 760 × 652. The outer max stops a tiny window from yielding a negative size.
QSize PageDialog::sizeIn(QSize window)
{
    return QSize(std::max(0, std::min(kMaxWidth, window.width() - 2 * kWindowInset)),
                 std::max(0, std::min(kMaxHeight, window.height() - 2 * kWindowInset)));
}

PageDialog::PageDialog(DesignerContext& context, const QString& sceneId, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_sceneId(sceneId)
{
    setObjectName(QStringLiteral("designerPageDialog"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("pageDialogTitle"));
    QFont titleFont = m_title->font();
    titleFont = uifont::scaled(titleFont, 1.25);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    header->addWidget(m_title, 1);
    auto* close = new QToolButton(m_header);
    close->setObjectName(QStringLiteral("pageDialogClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(uiTexts(this).designerPageDialogClose());
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addWidget(m_header);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    m_bodyLayout = new QVBoxLayout(holder);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    connect(&context, &DesignerContext::changed, this, &PageDialog::rebuild);
    // Comes last because it needs the title, the header and the body layout made above.
    rebuild();
}

// The label keeps its last text when the scene goes, so the empty state has to be asked first.
QString PageDialog::headerText() const { return m_empty ? QString() : m_title->text(); }

void PageDialog::rebuild()
{
    BookEditorProvider& book = m_context.book();
    const std::optional<Scene> scene = book.sceneById(m_sceneId);
    m_empty = !scene;
    m_header->setVisible(!m_empty);
    if (!scene) {
        if (m_body) {
            // Deletion waits for the event loop, since the change may have been set off by the row
            // itself, for instance by its delete action. The cleared pointer makes a later rebuild
            // create a new row if the scene returns.
            m_body->deleteLater();
            m_body = nullptr;
        }
        return;
    }
    const designer::ScenePaging paging = m_context.pagingOf(m_sceneId);
    const QString title = scene->title.trimmed();
    m_title->setText(title.isEmpty() ? paging.label(uiTexts(this)) : title);

    // The scene's own page row, updated in place so that an open drop-down
    // or a focused field survives a change of the book.
    const std::vector<Scene> scenes = book.scenes();
    const auto at = std::find_if(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.id == m_sceneId; });
    PageRowInputs in;
    in.index = int(at - scenes.begin());
    in.sceneId = m_sceneId;
    in.thumbWidth = 150;
    in.paging = paging;
    in.compact = m_context.compact();
    in.reorderable = false;
    in.narrow = true;
    if (auto* row = qobject_cast<PageRow*>(m_body)) {
        row->refresh(in);
        return;
    }
    auto* row = new PageRow(m_context, in);
    m_body = row;
    m_bodyLayout->addWidget(m_body);
}

void PageDialog::showEvent(QShowEvent* event)
{
    // The size is set before the base class runs, because QDialog places the dialog there
    // according to its size. Without a parent the size is left as it is.
    if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr)
        resize(sizeIn(w->size()));
    QDialog::showEvent(event);
}

void openPageDialog(QWidget* parent, DesignerContext& context, const QString& sceneId)
{
    auto* dialog = new PageDialog(context, sceneId, parent);
    // open() returns at once, so the dialog lives on the heap and frees itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

#include "moc_page_dialog.cpp"
