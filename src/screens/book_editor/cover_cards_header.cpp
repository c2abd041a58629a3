/*
 * Stacks the two cover cards in a scroll area inside the scene list and decides when the block
 * shows and how tall it is. attachCoverCards translates the editor's dependencies into the cards'
 * environment, inserts the block and calls follow, which ties its visibility to the list's filter
 * and the session. The height comes from sizeHint, which an event filter has read again when the
 * cards or the list change size. An adapter class lets the cards reach the story tools service
 * through the CoverCardTools interface.
 */
#include "screens/book_editor/cover_cards_header.h"

#include "providers/cloud_provider.h"
#include "screens/book_editor/back_cover_card.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/book_editor/cover_card.h"
#include "screens/book_editor/scene_list_view.h"
#include "services/openai/story_tools_service.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QScrollArea>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

CoverCardsHeader::CoverCardsHeader(BookEditorProvider& book, CoverCardEnv env, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("coverCardsHeader"));
    // With a fixed vertical policy the layout gives the block exactly the height of sizeHint, so
    // the cap there is all that limits it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inner = new QWidget;
    auto* column = new QVBoxLayout(m_inner);
    column->setContentsMargins(20, 10, 20, 0);
    column->setSpacing(10);
    // The first card gets a copy and the second takes the original by move. The order matters: a
    // card made after the move would get an emptied environment.
    m_cover = new CoverCard(book, env, m_inner);
    m_back = new BackCoverCard(book, std::move(env), m_inner);
    column->addWidget(m_cover);
    column->addWidget(m_back);
    m_scroll->setWidget(m_inner);
    outer->addWidget(m_scroll);
    // Opening or folding a card changes the wanted height.
    m_inner->installEventFilter(this);
}

QSize CoverCardsHeader::sizeHint() const
{
    // The cap is half the list's height but at least 120 px. With a list 600 px high and cards
    // wanting 450, the cap is 300 and the block gets 300; with a list of 200 px the cap is 120.
    // Until the parent has a height, the cards get all they want.
    const QSize wanted = m_inner->sizeHint();
    int cap = wanted.height();
    if (parentWidget() && parentWidget()->height() > 0)
        cap = std::max(120, parentWidget()->height() / 2);
    return {wanted.width(), std::min(wanted.height(), cap)};
}

bool CoverCardsHeader::eventFilter(QObject* watched, QEvent* event)
{
    // Both events change what sizeHint answers, and updateGeometry makes the layout ask again. The
    // event itself goes on to the base class and is not swallowed.
    if ((watched == m_inner && event->type() == QEvent::LayoutRequest) ||
        (watched == parentWidget() && event->type() == QEvent::Resize))
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void CoverCardsHeader::follow(SceneListView* list, const CloudProvider* cloud)
{
    // The list's resizes are needed for the height cap. The event filter compares with
    // parentWidget(), so this works for a list that is also the parent, as attachCoverCards sets
    // it up.
    list->installEventFilter(this);
    QPointer<SceneListView> watched(list);
    // The session lives as long as the app.
    const CloudProvider* session = cloud;
    // Works out the whole state anew on each signal, so the order in which filter and session
    // change does not matter. Without a session object there is no proofreading session to hide
    // for.
    const auto update = [this, watched, session] {
        const bool review = session && session->isLektoratSession();
        setVisible(watched && !watched->isFiltered() && !review);
    };
    connect(list->searchField(), &QLineEdit::textChanged, this, update);
    connect(list->onlyMissingButton(), &QToolButton::toggled, this, update);
    // A filter set from code reaches the tiles through the model.
    if (QAbstractItemModel* model = list->listView()->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, update);
        connect(model, &QAbstractItemModel::layoutChanged, this, update);
    }
    if (cloud)
        connect(cloud, &CloudProvider::changed, this, update);
    // The connections react to changes only, so the state at the start is applied once by hand.
    update();
}

namespace {

/// The cards' AI text tools as the story tools service offers them.
class StoryToolsCoverTools final : public CoverCardTools {
public:
    // Keeps a reference and does not own the service, which must therefore outlive every card or
    // running task that holds this adapter.
    explicit StoryToolsCoverTools(StoryToolsService& tools) : m_tools(tools) {}

    QFuture<QString> suggestCoverPrompt(ColorMode colorMode, BookLanguage language, const QString& story,
                                        const QString& stylePrompt, bool hasStyleReferences) override
    {
        return m_tools.suggestCoverPrompt(colorMode, language, story, stylePrompt, hasStyleReferences);
    }
    QFuture<QString> suggestBackCoverPrompt(ColorMode colorMode, BookLanguage language, const QString& story,
                                            const QString& stylePrompt, bool hasStyleReferences) override
    {
        return m_tools.suggestBackCoverPrompt(colorMode, language, story, stylePrompt, hasStyleReferences);
    }
    QFuture<QString> summarizeBlurb(BookLanguage language, const QString& story, const QString& title) override
    {
        return m_tools.summarizeBlurb(language, story, title);
    }
    QFuture<QList<AnatomyIssue>> checkAnatomy(const QByteArray& image, const QString& characterContext) override
    {
        return m_tools.checkAnatomy(image, characterContext);
    }

private:
    StoryToolsService& m_tools;
};

} // namespace

CoverCardEnv coverCardEnvFrom(const BookEditorDeps& deps)
{
    CoverCardEnv env;
    env.prefs = deps.prefs;
    env.viewerPeers = deps.viewerPeers;
    env.blockGuides = deps.blockGuides;
    env.settings = deps.settings;
    env.cloud = deps.cloud;
    env.usage = deps.aiUsage;
    // Without the service env.tools stays null, and the cards then leave out the story and figure
    // check actions.
    if (StoryToolsService* tools = deps.storyTools)
        env.tools = std::make_shared<StoryToolsCoverTools>(*tools);
    env.navigator = deps.navigator;
    return env;
}

CoverCardsHeader* attachCoverCards(SceneListView* list, BookEditorProvider& book, const BookEditorDeps& deps)
{
    auto* header = new CoverCardsHeader(book, coverCardEnvFrom(deps), list);
    // Under the search bar, above the tiles.
    if (auto* column = qobject_cast<QVBoxLayout*>(list->layout()))
        column->insertWidget(1, header);
    header->follow(list, deps.cloud);
    return header;
}

#include "moc_cover_cards_header.cpp"
