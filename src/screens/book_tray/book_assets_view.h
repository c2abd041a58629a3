#pragma once

#include "providers/book_editor/book_editor_provider.h"
#include "screens/image_edit/image_edit_screen.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_viewer.h"

#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ImageDropZone;
class ImageViewerPeers;
class LayoutPrefs;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class TrayTile;

/// The rules of the tray view that need no widget.
namespace booktray {

/// Largest tile width for a stored size key: "small" 188, "large" 375, anything else 275.
int tileSizeFor(const QString& sizeKey);
/// Whether `asset` passes `filter` ("all" or a kind) and `search`: a blank
/// search passes; otherwise the search lower-cased but not trimmed must occur
/// in the lower-cased title, note or document name.
bool matches(const BookAsset& asset, const QString& filter, const QString& search);
std::vector<BookAsset> visibleItems(const std::vector<BookAsset>& assets, const QString& filter,
                                    const QString& search);
/// A name ending in ".tif" or ".tiff", any case.
bool isTiffName(const QString& path);
/// "05.03.2024".
QString formatDate(const DateTime& time);
/// `day` with the hour and minute of `old`; seconds are dropped.
DateTime withDay(const DateTime& old, const QDate& day);
/// The trimmed groups of all items, blanks dropped, each once, sorted.
QStringList groupsInUse(const std::vector<BookAsset>& assets);

} // namespace booktray

/// The question before TIFF files are added: "In PNG umwandeln" or "Als TIF
/// behalten"; closing it without an answer (Escape) counts as converting.
class TrayTiffQuestion : public QDialog {
    Q_OBJECT
public:
    TrayTiffQuestion(int count, QWidget* parent = nullptr);
    bool convert() const { return m_convert; }
    QAbstractButton* keepButton() const { return m_keep; }
    QAbstractButton* convertButton() const { return m_convertButton; }

private:
    bool m_convert = true;
    QAbstractButton* m_keep = nullptr;
    QAbstractButton* m_convertButton = nullptr;
};

/// Title and note of a note item (both trimmed on "Speichern").
struct TrayNoteEdit {
    QString title;
    QString note;
};

/// The note dialog: "Titel (optional)" and "Notiz / Idee".
class TrayNoteDialog : public QDialog {
    Q_OBJECT
public:
    TrayNoteDialog(const QString& dialogTitle, const QString& title, const QString& note, QWidget* parent = nullptr);
    TrayNoteEdit result() const;
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* noteField() const { return m_note; }

private:
    QLineEdit* m_title;
    QPlainTextEdit* m_note;
};

/// The new title, group and creation time of one item.
struct TrayItemDetails {
    QString title;
    QString group;
    DateTime createdAt;
};

/// The dialog "Titel, Gruppe & Datum".
class TrayDetailsDialog : public QDialog {
    Q_OBJECT
public:
    TrayDetailsDialog(const BookAsset& asset, const QStringList& groups, QWidget* parent = nullptr);
    /// Takes a day from the date picker: the time of day stays.
    void pickDay(const QDate& day);
    TrayItemDetails result() const;
    QLineEdit* titleField() const { return m_title; }
    QLineEdit* groupField() const { return m_group; }
    QLabel* dateLabel() const { return m_date; }
    /// The drop-down of the groups in use; null when there are none.
    QToolButton* groupButton() const { return m_groupButton; }

private:
    QLineEdit* m_title;
    QLineEdit* m_group;
    QLabel* m_date;
    QToolButton* m_groupButton = nullptr;
    DateTime m_createdAt;
};

/// The questions, pickers and windows the tray view asks through: the
/// view's own dialogs, the system clipboard and the standard viewer and
/// editor. A test overrides what it scripts. Each question answers with a
/// future that ends once it closed; none for a question closed unanswered.
class BookTrayDialogs {
public:
    /// `prefs` keeps the "Nicht mehr fragen" flags of the yes/no questions.
    explicit BookTrayDialogs(LayoutPrefs* prefs = nullptr) : m_prefs(prefs) {}
    virtual ~BookTrayDialogs() = default;
    /// Whether to convert the given number of TIFF files to PNG.
    virtual QFuture<std::optional<bool>> askConvertTiff(QWidget* parent, int tiffCount);
    virtual QFuture<std::optional<bool>> confirm(QWidget* parent, const QString& message, const QString& title,
                                                 const ConfirmOptions& options);
    /// A chosen file, empty when cancelled.
    virtual QString pickFile(QWidget* parent, const QString& title, const QString& nameFilter);
    virtual QFuture<std::optional<TrayNoteEdit>> askNote(QWidget* parent, const QString& dialogTitle,
                                                         const BookAsset& item);
    virtual QFuture<std::optional<TrayItemDetails>> askDetails(QWidget* parent, const BookAsset& item,
                                                               const QStringList& groups);
    /// The group for the selected items, none when cancelled.
    virtual QFuture<std::optional<QString>> askGroup(QWidget* parent, int count);
    /// The image on the clipboard (null when none).
    virtual QImage clipboardImage();
    virtual void openViewer(QWidget* parent, const QString& file, ImageViewerOptions options);
    virtual void openImageEditor(QWidget* parent, ImageEditOptions options);

private:
    LayoutPrefs* m_prefs;
};

/// What the tray view reaches of the app beyond the book: the sketch pad
/// and the AI actions on an image file, which need the app's services.
class BookTrayHost {
public:
    virtual ~BookTrayHost() = default;
    /// The sketch pad: the drawing's PNG bytes once it closes, none when
    /// closed without one.
    virtual QFuture<std::optional<QByteArray>> drawSketch(QWidget* parent) = 0;
    /// Whether the image description and the style analysis are offered.
    virtual bool offersImageAi() const = 0;
    virtual void describeImage(QWidget* parent, const QString& file) = 0;
    virtual void analyzeStyle(QWidget* parent, const QString& file) = 0;
};

/// What the tray view needs from its surroundings.
struct BookAssetsEnv {
    /// UI preferences ("assets.filter", "assets.size", skip flags).
    LayoutPrefs* prefs = nullptr;
    /// The views the image viewer opens; none: their actions are left out.
    ImageViewerPeers* viewerPeers = nullptr;
    /// The sketch pad and the AI actions; none: their button and entries are left out.
    std::shared_ptr<BookTrayHost> host;
    /// None: the view's own (BookTrayDialogs over `prefs`).
    std::shared_ptr<BookTrayDialogs> dialogs;
};

/// The book's tray ("Ablage"): loose pictures, notes and documents of one
/// book as tiles grouped by kind, with search, filter, tile size, selection
/// and bulk actions, adding by button, clipboard and drag and drop. All data
/// lives in the book state; the view holds only its view state and rebuilds
/// on every change of the book state.
class BookAssetsView : public QWidget {
    Q_OBJECT
public:
    BookAssetsView(BookEditorProvider& book, BookAssetsEnv env, QWidget* parent = nullptr);
    ~BookAssetsView() override;

    // View state.
    QString searchText() const { return m_search; }
    void setSearchText(const QString& text);
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    QString sizeKey() const { return m_size; }
    void setSizeKey(const QString& key);
    int tileSize() const { return booktray::tileSizeFor(m_size); }
    const QSet<QString>& selection() const { return m_selection; }
    std::vector<BookAsset> visibleItems() const;
    std::vector<BookAsset> selectedVisibleItems() const;
    void toggleSelect(const QString& id);
    /// "Alle" / "Keine" of the selection bar.
    void selectAllOrNone();
    void clearSelection();

    // Actions (each answers once it is done).
    QFuture<void> addImages(const QStringList& paths);
    void handleDroppedDocuments(const QStringList& paths);
    QFuture<void> addImageFile();
    QFuture<void> addDocument();
    QFuture<void> addNote();
    QFuture<void> addSketch();
    QFuture<void> pasteImage();
    /// The double click on a tile.
    QFuture<void> openItem(const QString& id);
    /// The item menu's value keys for `item`, in order (headers and dividers left out).
    QStringList menuKeys(const BookAsset& item) const;
    QFuture<void> runMenu(const QString& id, const QString& key);
    QFuture<void> createScenesFromSelection();
    QFuture<void> setGroupOfSelection();
    QFuture<void> deleteSelection();
    /// The image editor's options for a tray picture (the viewer's edit action).
    ImageEditOptions imageEditOptions(const BookAsset& item, const QString& file);

    // Views.
    ImageDropZone* dropZone() const { return m_drop; }
    QLineEdit* searchField() const { return m_searchField; }
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* selectionCount() const { return m_selectedLabel; }
    QAbstractButton* selectAllButton() const { return m_selectAll; }
    /// The add buttons and bulk actions by tooltip (hidden ones included).
    QAbstractButton* button(const QString& tooltip) const;
    /// "empty", "nothing", "loading" or "grid".
    QString shownState() const;
    /// The group headings shown, in order.
    QStringList groupHeadings() const;
    /// The ids of the tiles shown, in order.
    QStringList tileIds() const;
    TrayTile* tile(const QString& id) const;

    /// Rebuilds the view from the book state.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFuture<void> applyGroup(const std::vector<BookAsset>& items, const std::optional<QString>& group);
    void buildToolbar(QWidget* host);
    void buildSelectionBar(QWidget* host);
    void refreshToolbar();
    void refreshSelection();
    void layoutTiles();
    std::optional<BookAsset> item(const QString& id) const;
    void snack(const QString& message);
    void showMenu(const QString& id, const QPoint& global);
    QFuture<void> editDetails(const BookAsset& item);

    BookEditorProvider& m_book;
    BookAssetsEnv m_env;
    QString m_search;
    QString m_filter;
    QString m_size;
    QSet<QString> m_selection;
    bool m_focusTaken = false;

    ImageDropZone* m_drop = nullptr;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_addButtons = nullptr;
    QMap<QString, QAbstractButton*> m_buttons;
    QMap<QString, QAbstractButton*> m_filterChips;
    QMap<QString, QToolButton*> m_sizeButtons;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectedLabel = nullptr;
    QAbstractButton* m_selectAll = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_nothing = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    struct Group {
        QLabel* heading;
        std::vector<TrayTile*> tiles;
    };
    std::vector<Group> m_groups;
};

/// One tile of the tray: the preview, the selection mark and the footer
/// with kind, title, date and the item menu button.
class TrayTile : public QWidget {
    Q_OBJECT
public:
    TrayTile(const BookAsset& item, const std::optional<QString>& file, bool hasMenu, QWidget* parent = nullptr);

    const BookAsset& item() const { return m_item; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    /// "image", "tif", "picture-failed", "missing", "document" or "note".
    QString previewKind() const;
    QToolButton* menuButton() const { return m_menu; }

signals:
    void clicked(const QString& id);
    void doubleClicked(const QString& id);
    void menuRequested(const QString& id, const QPoint& global);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BookAsset m_item;
    std::optional<QString> m_file;
    bool m_selected = false;
    bool m_decodeFailed = false;
    QImage m_image;
    QWidget* m_preview = nullptr;
    QWidget* m_previewHost = nullptr;
    QWidget* m_footer = nullptr;
    QToolButton* m_menu = nullptr;
};
