#pragma once

#include "models/imprint_info.h"
#include "screens/storybook_designer/extra_pages_env.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class BookEditorProvider;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct Author;
struct Project;

// The imprint, dedication and author page dialogs of the designer. Each
// works on copies that "Speichern" stores with one book update; the image
// controls inside store their actions at once. A locked book opens them
// read-only.

/// Opens the dialog and returns when it is closed.
void editImprint(QWidget* parent, BookEditorProvider& book, const SpecialPagesEnv& env);
void editDedication(QWidget* parent, BookEditorProvider& book, const SpecialPagesEnv& env);
void editAuthorPage(QWidget* parent, BookEditorProvider& book, const SpecialPagesEnv& env);

/// The lines of the book's imprint page joined by line breaks.
QString imprintPreviewText(const Project& book, const ImprintInfo& imprint);

/// The symbols offered for a dedication, in order (none not included).
const QStringList& dedicationSymbols();

/// The imprint dialog: the page switch, edition and print note.
class ImprintDialog : public QDialog {
    Q_OBJECT
public:
    ImprintDialog(BookEditorProvider& book, QWidget* parent = nullptr);
    /// Stores the working values (texts trimmed) and closes.
    void save();

    QCheckBox* showSwitch() const { return m_show; }
    QLineEdit* editionField() const { return m_edition; }
    QLineEdit* printedInField() const { return m_printedIn; }
    QPushButton* saveButton() const { return m_save; }

private:
    BookEditorProvider& m_book;
    QCheckBox* m_show = nullptr;
    QLineEdit* m_edition = nullptr;
    QLineEdit* m_printedIn = nullptr;
    QPushButton* m_save = nullptr;
};

/// One choice of the dedication's symbol row: a 44 × 44 box.
class DedicationSymbolChip : public QWidget {
    Q_OBJECT
public:
    DedicationSymbolChip(const QString& symbol, bool selected, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_symbol;
    bool m_selected = false;
};

/// The dedication dialog: switch, text, symbol, starting side and the page image controls.
class DedicationDialog : public QDialog {
    Q_OBJECT
public:
    DedicationDialog(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent = nullptr);
    void save();

    QString workingSymbol() const { return m_symbol; }
    bool workingEven() const { return m_even; }
    void chooseSymbol(const QString& symbol);
    void chooseEven(bool even);

    QCheckBox* showSwitch() const { return m_show; }
    QPlainTextEdit* textField() const { return m_text; }
    QList<DedicationSymbolChip*> chips() const { return m_chips; }
    QAbstractButton* oddButton() const { return m_odd; }
    QAbstractButton* evenButton() const { return m_evenButton; }
    QLabel* sideHint() const { return m_sideHint; }
    QPushButton* saveButton() const { return m_save; }

private:
    void refresh();

    BookEditorProvider& m_book;
    QString m_symbol;
    bool m_even = false;
    QCheckBox* m_show = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QList<DedicationSymbolChip*> m_chips;
    QAbstractButton* m_odd = nullptr;
    QAbstractButton* m_evenButton = nullptr;
    QLabel* m_sideHint = nullptr;
    QPushButton* m_save = nullptr;
};

/// The texts of the author page: the book's own, else the linked author's.
struct AuthorPageTexts {
    QString heading;
    QString name;
    QString bio;
    /// Birth and residence joined by " · ".
    QString details;

    bool isEmpty() const { return name.isEmpty() && bio.isEmpty() && details.isEmpty(); }
};

/// `linked`: the author of the app's author list with the book's author id, if any.
AuthorPageTexts authorPageTexts(const Project& book, const std::optional<Author>& linked);
/// The author of `env`'s list with the book's author id, if any.
std::optional<Author> linkedAuthor(const Project& book, const SpecialPagesEnv& env);

/// How the biography lines up: "left", "center", "right", else justified.
Qt::Alignment authorBioAlignment(const QString& bioAlign);
/// Name and detail line: as the biography, centred under a top photo.
Qt::Alignment authorNameAlignment(const QString& bioAlign, const QString& photoPosition);

/// The live preview of the author page on paper.
class AuthorPagePreview : public QWidget {
    Q_OBJECT
public:
    AuthorPagePreview(BookEditorProvider& book, const SpecialPagesEnv& env, const QString& bioAlign,
                      const QString& photoPosition, QWidget* parent = nullptr);
    void setArrangement(const QString& bioAlign, const QString& photoPosition);

    const AuthorPageTexts& texts() const { return m_texts; }
    bool showsHint() const;
    QLabel* nameLabel() const { return m_name; }
    QLabel* detailLabel() const { return m_details; }
    QLabel* bioLabel() const { return m_bio; }
    QLabel* photoLabel() const { return m_photo; }
    /// The photo stands left of, right of or above the texts ("left", "right", "top"), or "" without photo.
    QString photoSide() const { return m_photoSide; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    BookEditorProvider& m_book;
    SpecialPagesEnv m_env;
    QString m_bioAlign;
    QString m_photoPosition;
    AuthorPageTexts m_texts;
    QLabel* m_hint = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_bio = nullptr;
    QLabel* m_photo = nullptr;
    QString m_photoSide;
};

/// The author page dialog: page switch, photo position, bio alignment, preview, image controls.
class AuthorPageDialog : public QDialog {
    Q_OBJECT
public:
    AuthorPageDialog(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent = nullptr);
    void save();

    void choosePhotoPosition(const QString& position);
    void chooseBioAlign(const QString& align);

    QCheckBox* showSwitch() const { return m_show; }
    AuthorPagePreview* preview() const { return m_preview; }
    QPushButton* saveButton() const { return m_save; }
    QList<QAbstractButton*> positionButtons() const { return m_positions; }
    QList<QAbstractButton*> alignButtons() const { return m_aligns; }

private:
    BookEditorProvider& m_book;
    QString m_position;
    QString m_align;
    QCheckBox* m_show = nullptr;
    AuthorPagePreview* m_preview = nullptr;
    QPushButton* m_save = nullptr;
    QList<QAbstractButton*> m_positions;
    QList<QAbstractButton*> m_aligns;
};
