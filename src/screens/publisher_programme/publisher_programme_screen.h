#pragma once

#include "data/project_repository.h"
#include "widgets/extra_page_image_controls.h"
#include "widgets/publisher_cover_thumb.h"
#include "widgets/screen_hooks.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

struct BookDetailsUpdate;
class LayoutPrefs;
class ProjectListProvider;
class ProgrammePictureSection;
class PublisherPagePreview;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class RepositoryExecutor;
class SegmentedChoice;
class SettingsProvider;

/// What the programme screen reads and writes.
struct PublisherProgrammeDeps {
    ProjectListProvider* shelf = nullptr;
    ProjectRepository* repository = nullptr;
    RepositoryExecutor* executor = nullptr;
    SettingsProvider* settings = nullptr;
    LayoutPrefs* prefs = nullptr;
    PublisherCoverThumb::Resolver covers;
    /// The outside operations of the page picture controls (file dialog, clipboard, tray); none: the program's own.
    SpecialPageImageDialogs* pictureDialogs = nullptr;
};

/// Which books appear on the publisher programme page, in which order and
/// with which format and year; every change is written at once, each as a
/// write of its one field. With the open book it also switches that book's page.
class PublisherProgrammeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "publisherProgramme";
    static constexpr int kDefaultWidth = 760;
    static constexpr int kDefaultHeight = 820;

    PublisherProgrammeScreen(PublisherProgrammeDeps deps, PublisherProgrammeArgs args,
                             QWidget* parent = nullptr);


    /// The shelf's books in programme order.
    const std::vector<Project>& books() const { return m_books; }
    bool isPreviewMode() const;
    void setPreviewMode(bool preview);
    PublisherPagePreview* preview() const { return m_preview; }
    QCheckBox* showSwitch() const { return m_switch; }
    /// The open book's page picture part, null without an open book.
    ProgrammePictureSection* pictureSection() const { return m_picture; }
    /// The tile of a book, null when it is not listed.
    QWidget* tileOf(const QString& id) const { return m_tiles.value(id); }
    QStringList formatEntries() const { return m_labels; }

    /// Moves a book to `to` (counted without it) and writes the changed orders one after another.
    QFuture<void> moveBook(int from, int to);
    QFuture<void> setListed(const QString& id, bool listed);
    QFuture<void> setFormat(const QString& id, const QString& label);
    QFuture<void> setYear(const QString& id, const QString& year);
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeTile(const Project& book);
    void syncTile(QWidget* tile, const Project& book);
    QFuture<void> write(const QString& id, std::function<void(Project&)> change,
                        std::function<void(BookDetailsUpdate&)> forEditor);
    bool isOpenBook(const QString& id) const;
    void showPage(PublisherPagePreview* preview);
    void syncPictureSection();

    PublisherProgrammeDeps m_deps;
    PublisherProgrammeArgs m_args;
    std::vector<Project> m_books;
    QStringList m_labels;
    QHash<QString, QWidget*> m_tiles;
    SegmentedChoice* m_mode = nullptr;
    QStackedWidget* m_stack = nullptr;
    PublisherPagePreview* m_preview = nullptr;
    QCheckBox* m_switch = nullptr;
    ProgrammePictureSection* m_picture = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_noBooks = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
    QPointer<QWidget> m_dragging;
};

/// Opens the programme as the modal screen "publisherProgramme".
void showPublisherProgramme(QWidget* context, PublisherProgrammeDeps deps,
                            const PublisherProgrammeArgs& args);
