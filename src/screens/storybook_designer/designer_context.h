#pragma once

#include "models/cinema_settings.h"
#include "screens/storybook_designer/page_flow.h"
#include "services/pdf/pdf_export_options.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class BookEditorProvider;
class LayoutPrefs;
class QWidget;
class TimerSource;
struct SpecialPagesEnv;
class ImageViewerPeers;

/// What the designer opens and reads of the program; the app implements it
/// once. What is not offered hides the control that would use it.
class DesignerHost {
public:
    enum class Offer {
        sceneEditor, ///< the scene editor on one scene, as a page over the designer
        cinema, ///< the cinema at a start scene, without countdown
        printPdf, ///< the print PDF export of the title bar's "PDF" button
        sceneListPdf, ///< the scene-list PDF of the title bar
        textCuts, ///< the scene pages whose text the print would end early
    };
    virtual ~DesignerHost() = default;

    virtual bool offers(Offer offer) const = 0;
    /// Every book of the shelf (for the publisher page).
    virtual std::vector<Project> shelfBooks() const = 0;
    /// The app setting for the find game.
    virtual bool useFindGame() const = 0;
    virtual void openSceneEditor(QWidget* context, BookEditorProvider& book, const QString& sceneId) = 0;
    /// None: the beginning.
    virtual void openCinema(QWidget* context, BookEditorProvider& book,
                            const std::optional<QString>& startSceneId) = 0;
    virtual void exportPdf(QWidget* context, BookEditorProvider& book) = 0;
    virtual void sceneListPdf(QWidget* context, BookEditorProvider& book) = 0;
    /// The cuts as the print sets them.
    virtual QFuture<QList<PdfTextCut>> findTextCuts(BookEditorProvider& book) = 0;
};

/// The designer's questions, answered at once; tests hand their own, the
/// program opens its dialogs when none is given.
class DesignerQuestions {
public:
    virtual ~DesignerQuestions() = default;

    /// The move dialog: the 1-based position typed (any whole number), or none.
    virtual std::optional<int> askMoveTarget(QWidget* parent, int current, int count) = 0;
    /// The delete question.
    virtual bool confirmDelete(QWidget* parent, const QString& message, const QString& title) = 0;
};

/// What the designer reaches outside itself; the app fills it.
struct DesignerEnv {
    LayoutPrefs* prefs = nullptr;
    /// None: nothing of the program is offered, no publisher page is listed.
    DesignerHost* host = nullptr;
    /// Where the long press of a row takes its timer from; none: the system's.
    TimerSource* timers = nullptr;
    /// None: the program's dialogs.
    DesignerQuestions* questions = nullptr;
    /// What the special pages, the appearance dialog and the page extras use
    /// of the program; none: none of it.
    std::shared_ptr<const SpecialPagesEnv> specialPages;
    /// The views the image viewer opens; none: their actions are left out.
    ImageViewerPeers* viewerPeers = nullptr;

    /// The host offers `offer`.
    bool offers(DesignerHost::Offer offer) const { return host && host->offers(offer); }
};

/// The list view's search text and filters; held by the screen, read by the list.
struct DesignerFilters {
    QString searchText;
    bool withoutImage = false;
    bool findGame = false;
    bool soundEffect = false;
    bool particleEffect = false;
    bool issuesOnly = false;

    /// Any of the four chip filters is on (the issues toggle is not one of them).
    bool anyChip() const { return withoutImage || findGame || soundEffect || particleEffect; }
    /// A search text or any filter is active.
    bool active() const { return !searchText.trimmed().isEmpty() || anyChip() || issuesOnly; }
    bool operator==(const DesignerFilters&) const = default;
};

/// The shared state of one open designer: the book, its page flow and paging,
/// the list filters, the covers switch and the lock. Views keep a reference
/// and redraw on `changed()`; they never copy book data.
class DesignerContext : public QObject {
    Q_OBJECT
public:
    DesignerContext(BookEditorProvider& book, DesignerEnv env, std::optional<QString> initialSceneId = {},
                    QObject* parent = nullptr);

    BookEditorProvider& book() const { return *m_book; }
    const DesignerEnv& env() const { return m_env; }
    LayoutPrefs* prefs() const { return m_env.prefs; }
    const SpecialPagesEnv& specialPages() const;
    const std::optional<QString>& initialSceneId() const { return m_initialSceneId; }
    bool locked() const;

    /// `designerHasPublisher` over the shelf of the env.
    bool hasPublisher() const;
    /// The page flow of the book as it is now.
    designer::PageFlow buildFlow() const;
    /// Page numbers of the visible scenes.
    designer::PagingMap pagingByScene() const;
    designer::ScenePaging pagingOf(const QString& sceneId) const;
    /// The book's presentation settings, else the app-wide defaults.
    CinemaSettings cinemaSettings() const;

    /// Characters of the scene's text the print leaves out (0: it fits or
    /// is not known yet).
    int textLeftOut(const QString& sceneId) const { return m_textLeftOut.value(sceneId, 0); }

    const DesignerFilters& filters() const { return m_filters; }
    void setFilters(const DesignerFilters& filters);
    /// Front and back covers in the spread and grid views ("designer.showCovers").
    bool showCovers() const { return m_showCovers; }
    void setShowCovers(bool on);
    /// Compact page rows ("designer.compact").
    bool compact() const { return m_compact; }
    void setCompact(bool on);

signals:
    /// The book changed; every view redraws from it.
    void changed();
    void filtersChanged();
    void showCoversChanged(bool on);
    void compactChanged(bool on);

private:
    /// Sets the texts again after a change; one search at a time, the last
    /// change searched once more when it arrives during one.
    void refreshTextCuts();

    BookEditorProvider* m_book;
    DesignerEnv m_env;
    std::optional<QString> m_initialSceneId;
    DesignerFilters m_filters;
    bool m_showCovers = true;
    bool m_compact = false;
    QHash<QString, int> m_textLeftOut;
    bool m_cutSearchRunning = false;
    bool m_cutSearchAgain = false;
};
