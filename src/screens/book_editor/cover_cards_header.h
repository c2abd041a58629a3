#pragma once

#include "screens/book_editor/cover_side_card.h"

#include <QWidget>

class BackCoverCard;
class CoverCard;
class QScrollArea;
class SceneListView;
struct BookEditorDeps;

/// The cover and back-cover cards as one block of the scene list's header,
/// 10 px apart. Hidden in a proofreading session and while a search or the
/// only-missing filter narrows the list. Open cards scroll within at most
/// half the list's height, so the scene tiles keep their room.
class CoverCardsHeader : public QWidget {
    Q_OBJECT
public:
    CoverCardsHeader(BookEditorProvider& book, CoverCardEnv env, QWidget* parent = nullptr);

    CoverCard* coverCard() const { return m_cover; }
    BackCoverCard* backCoverCard() const { return m_back; }
    /// Shows or hides the block for the list's filter state and the session.
    void follow(SceneListView* list, const CloudProvider* cloud);
    QScrollArea* scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* m_scroll;
    QWidget* m_inner;
    CoverCard* m_cover;
    BackCoverCard* m_back;
};

/// The cards' needs as the editor's dependencies supply them.
CoverCardEnv coverCardEnvFrom(const BookEditorDeps& deps);

/// Puts the cards into the header of `list`, above its tiles; answers them.
CoverCardsHeader* attachCoverCards(SceneListView* list, BookEditorProvider& book, const BookEditorDeps& deps);
