#pragma once

#include "screens/subject_manager/reference_gallery.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>
#include <vector>

class AppLocalizations;
class ImageDropZone;
class QLabel;
class QToolButton;

/// One entry the list adds to a card's options menu; choosing it emits
/// `SubjectCard::entryChosen` with the key.
struct SubjectCardMenuEntry {
    QString key;
    QString label;
};

/// What the list hands to one subject card.
struct SubjectCardInputs {
    /// "character", "place" or "element".
    QString kind;
    QString id;
    /// The name; the lists pass "(ohne Name)" for an empty one.
    QString title;
    /// The lists pass "Keine Beschreibung." for an empty one.
    QString description;
    /// Symbol text; empty: the kind's symbol (subjectKindIcon).
    QString icon;
    bool generationAvailable = false;
    /// 1-based numbers of the scenes that include the subject, in scene order.
    QList<int> usedIn;
    /// Chip beside the title ("Hauptfigur"); empty: none.
    QString badge;
    std::vector<SubjectCardMenuEntry> extraEntries;
};

/// The symbol of a kind: a person, a place pin or a puzzle piece for objects.
QString subjectKindIcon(const QString& kind);
/// "In keiner Szene verwendet", "In Szene 2, 5, 9" (up to 8 numbers), else "In {n} Szenen".
QString subjectUsageText(const QList<int>& scenes, const AppLocalizations& l);

/// A character, place or object of the archive: name, description, the
/// scenes that use it and its reference gallery, with generate, paste and the
/// options menu. Keeps no state; redraws on every change of the book state.
/// Dropped image files and Ctrl+V (pointer over the card) add references,
/// except in a locked book.
class SubjectCard : public QWidget {
    Q_OBJECT
public:
    /// From this window width on the header shows labelled buttons.
    static constexpr int kWideFrom = 600;

    SubjectCard(const SubjectViewContext& context, SubjectCardInputs inputs, QWidget* parent = nullptr);

    const SubjectCardInputs& inputs() const { return m_inputs; }
    /// Adds the clipboard's picture as a reference.
    QFuture<void> pasteReference();
    /// Runs one value of the options menu (`edit`, `duplicate`, `delete` or an entry key).
    void runMenuValue(const QString& value);
    /// The values of the options menu in order.
    QStringList menuValues() const;
    /// Hands the files of one drop to the card, as a drop does.
    void handleDrop(const QStringList& paths);
    bool isWide() const;

    // Parts, for tests.
    ReferenceGallery* gallery() const { return m_gallery; }
    ImageDropZone* dropZone() const { return m_zone; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* usageLabel() const { return m_usage; }
    QLabel* usageIcon() const { return m_usageIcon; }
    QToolButton* generateButton() const { return m_generate; }
    QToolButton* pasteButton() const { return m_paste; }
    QToolButton* menuButton() const { return m_menu; }
    QWidget* generatingRow() const { return m_refRow; }
    QWidget* sheetRow() const { return m_sheetRow; }

signals:
    /// The title or "Bearbeiten" of the options menu.
    void editRequested();
    void duplicateRequested();
    void deleteRequested();
    /// "Bild erzeugen" while no reference is being drawn for the subject.
    void generateRequested();
    /// One of the further entries of the options menu, by its key.
    void entryChosen(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void openMenu();

    SubjectViewContext m_context;
    SubjectCardInputs m_inputs;
    ImageDropZone* m_zone = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_usageIcon = nullptr;
    QLabel* m_usage = nullptr;
    QToolButton* m_generate = nullptr;
    QToolButton* m_paste = nullptr;
    QToolButton* m_menu = nullptr;
    ReferenceGallery* m_gallery = nullptr;
    QWidget* m_refRow = nullptr;
    QWidget* m_sheetRow = nullptr;
    QToolButton* m_sheetStop = nullptr;
};
