#pragma once

#include <QString>
#include <functional>

class BookEditorProvider;
class QWidget;

/// What the publisher programme screen is opened with from a book.
struct PublisherProgrammeArgs {
    double pageAspect = 1;
    bool showOnThisBook = false;
    std::function<void(bool)> onShowOnThisBook;
    QString bookTitle;
    BookEditorProvider* editor = nullptr;
};

/// The book design screens of other features that the designer and the
/// book editor open without owning them: the cover dialogs and the
/// publisher programme. The app provides them once and hands them down;
/// where they are not handed, their buttons and menu entries are left out.
class BookDesignPeers {
public:
    /// The three layout dialogs of the cover.
    enum class Layout { cover, backCover, spine };

    virtual ~BookDesignPeers();
    /// False: the program has no dialog for `layout`, and its entry is left out.
    virtual bool offersLayout(Layout layout) const = 0;
    virtual void editLayout(QWidget* parent, BookEditorProvider& book, Layout layout) = 0;
    virtual void showPublisherProgramme(QWidget* parent, const PublisherProgrammeArgs& args) = 0;
};
