#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class BookEditorProvider;
class QLabel;
class QPushButton;
class QScrollArea;

/// One picture the tray picker offers: the existing file and the trimmed title.
struct AblagePickCandidate {
    QString file;
    QString title;
    bool operator==(const AblagePickCandidate&) const = default;
};

/// The tray's image items whose file exists, in the tray's order.
std::vector<AblagePickCandidate> ablagePickCandidates(const BookEditorProvider& book);

/// One square tile of the picker: the picture covering it and the title on a
/// dark band along the bottom edge (no band for a blank title).
class AblagePickTile : public QAbstractButton {
    Q_OBJECT
public:
    AblagePickTile(const AblagePickCandidate& candidate, QWidget* parent = nullptr);
    const AblagePickCandidate& candidate() const { return m_candidate; }
    bool hasBand() const { return !m_candidate.title.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AblagePickCandidate m_candidate;
    QImage m_image;
};

/// "Bild aus der Ablage wählen": a grid of the tray's pictures that follows
/// the book state while it is open; a click on a tile closes it with that file.
class AblageImagePickerDialog : public QDialog {
    Q_OBJECT
public:
    AblageImagePickerDialog(BookEditorProvider& book, QWidget* parent = nullptr);

    std::optional<QString> chosen() const { return m_chosen; }
    /// The files of the tiles shown, in order.
    QStringList shownFiles() const;
    QList<AblagePickTile*> tiles() const { return m_tiles; }
    /// Whether the text "Noch keine Bilder in der Ablage." stands in for the grid.
    bool showsNoImagesText() const;
    void choose(const QString& file);

    void rebuild();

private:
    void layoutTiles();
    bool eventFilter(QObject* watched, QEvent* event) override;

    BookEditorProvider& m_book;
    std::optional<QString> m_chosen;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QLabel* m_noImages = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<AblagePickTile*> m_tiles;
};

/// How a picker dialog is run (tests answer it in place); empty: opened
/// window-modal and answered once it closes.
using AblagePickerRun = std::function<void(AblageImagePickerDialog& dialog)>;

/// Loads the tray and shows the picker: the chosen file, or none when it was
/// cancelled or `context` went away meanwhile.
QFuture<std::optional<QString>> pickAblageImage(QWidget* context, BookEditorProvider& book,
                                                AblagePickerRun run = {});

/// As pickAblageImage, but when the tray holds no image item at all it only
/// shows the snack "Noch keine Bilder in der Ablage." and answers none.
QFuture<std::optional<QString>> pickAblageImageOrHint(QWidget* context, BookEditorProvider& book,
                                                      AblagePickerRun run = {});
