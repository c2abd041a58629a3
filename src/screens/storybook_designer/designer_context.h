#pragma once

#include "models/cinema_settings.h"
#include "screens/storybook_designer/page_flow.h"
#include "services/pdf/pdf_export_options.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookEditorProvider;
class LayoutPrefs;
class QWidget;
class TimerSource;
struct SpecialPagesEnv;
class ImageViewerPeers;

/// What the designer reaches outside itself; the app fills it. An empty
/// entry hides the control that would use it.
struct DesignerEnv {
    LayoutPrefs* prefs = nullptr;
    /// Every book of the shelf (for the publisher page); empty: none listed.
    std::function<std::vector<Project>()> shelfBooks;
    /// The app setting for the find game.
    std::function<bool()> useFindGame;
    /// The scene editor on one scene, as a page over the designer.
    std::function<void(QWidget* context, BookEditorProvider& book, const QString& sceneId)> openSceneEditor;
    /// The cinema at a start scene (none: the beginning), without countdown.
    std::function<void(QWidget* context, BookEditorProvider& book, const std::optional<QString>& startSceneId)>
        openCinema;
    /// The print PDF export of the title bar's "PDF" button.
    std::function<void(QWidget* context, BookEditorProvider& book)> exportPdf;
    /// The scene-list PDF of the title bar.
    std::function<void(QWidget* context, BookEditorProvider& book)> sceneListPdf;
    /// The scene pages whose text the print would end early, as the print
    /// sets them; empty: no page is marked.
    std::function<QFuture<QList<PdfTextCut>>(BookEditorProvider& book)> findTextCuts;
    /// The book appearance dialog (page numbers and ornaments).
    std::function<void(QWidget* context, BookEditorProvider& book)> appearance;
    /// Where the long press of a row takes its timer from; none: the system's.
    TimerSource* timers = nullptr;
    /// The move dialog: the 1-based position typed (any whole number), or none.
    /// Empty: the program's dialog.
    std::function<std::optional<int>(QWidget* parent, int current, int count)> askMoveTarget;
    /// The delete question; empty: the program's confirmation.
    std::function<bool(QWidget* parent, const QString& message, const QString& title)> confirmDelete;
    /// What the special pages, the appearance dialog and the page extras use
    /// of the program; none: none of it.
    std::shared_ptr<const SpecialPagesEnv> specialPages;
    /// The views the image viewer opens; none: their actions are left out.
    ImageViewerPeers* viewerPeers = nullptr;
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
