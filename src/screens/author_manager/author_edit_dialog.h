#pragma once

#include "data/project_repository.h"
#include "widgets/file_dialogs.h"

#include <QByteArray>
#include <QDialog>
#include <functional>
#include <optional>

class AuthorListProvider;
class ImageDropZone;
class LayoutPrefs;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QBoxLayout;
class SegmentedChoice;

/// What the author dialog reads and writes; tests replace the file dialog and the clipboard.
struct AuthorEditDeps {
    AuthorListProvider* authors = nullptr;
    LayoutPrefs* prefs = nullptr;
    FileDialogs files = FileDialogs::standard();
    std::function<std::optional<QByteArray>()> readClipboard;
    std::function<bool(const QByteArray&)> writeClipboard;
};

/// Creates an author (no record given) or changes one: names, gender, birth
/// year and place, residence, short description and a photo. Photos are
/// stored as soon as they are chosen; the record only on "Speichern".
class AuthorEditDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 600;

    AuthorEditDialog(AuthorEditDeps deps, std::optional<Author> author, QWidget* parent = nullptr);
    ~AuthorEditDialog() override;

    bool isCompact() const { return m_compact; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString>& photoFile() const { return m_photo; }
    int photoVersion() const { return m_photoVersion; }

    QLineEdit* firstNameField() const { return m_first; }
    QLineEdit* lastNameField() const { return m_last; }
    QLineEdit* birthYearField() const { return m_year; }
    QLineEdit* birthPlaceField() const { return m_place; }
    QLineEdit* residenceField() const { return m_residence; }
    QPlainTextEdit* bioField() const { return m_bio; }
    SegmentedChoice* genderChoice() const { return m_gender; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* fileButton() const { return m_fileButton; }
    QPushButton* pasteButton() const { return m_pasteButton; }
    QPushButton* copyButton() const { return m_copyButton; }
    QPushButton* removeButton() const { return m_removeButton; }
    ImageDropZone* dropZone() const { return m_drop; }

    /// The photo sources and actions of the buttons, the drop and the keys.
    void chooseFile();
    void importPhoto(const QString& path);
    void pastePhoto();
    void copyPhoto();
    void removePhoto();
    /// Stores the record; a failure is shown and the dialog stays open.
    void save();

private:
    void setPhoto(const std::optional<QString>& name);
    void refreshPhoto();
    void setSaving(bool saving);

    AuthorEditDeps m_deps;
    std::optional<Author> m_author;
    std::optional<QString> m_photo;
    int m_photoVersion = 0;
    bool m_saving = false;
    bool m_compact = false;
    QString m_genderValue;

    QWidget* m_avatarHost = nullptr;
    QBoxLayout* m_avatarLayout = nullptr;
    ImageDropZone* m_drop = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_last = nullptr;
    QLineEdit* m_year = nullptr;
    QLineEdit* m_place = nullptr;
    QLineEdit* m_residence = nullptr;
    QPlainTextEdit* m_bio = nullptr;
    SegmentedChoice* m_gender = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_fileButton = nullptr;
    QPushButton* m_pasteButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_removeButton = nullptr;
};
