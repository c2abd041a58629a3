#pragma once

#include "models/prompt_choices.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

class BookEditorProvider;
class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/// The outside operations of the special-page image controls: the
/// program's own (file dialog, system clipboard, the book's tray picker, the
/// image error dialog) unless a test overrides them.
class SpecialPageImageDialogs {
public:
    virtual ~SpecialPageImageDialogs() = default;
    /// The file open dialog for images; the chosen path, none when cancelled.
    virtual std::optional<QString> pickImageFile(QWidget* parent, const QString& title);
    virtual std::optional<QByteArray> readClipboardImage();
    virtual QFuture<std::optional<QString>> pickFromAblage(QWidget* parent, BookEditorProvider& book);
    virtual void showError(QWidget* parent, std::exception_ptr error, const QString& title);

    /// The program's own.
    static SpecialPageImageDialogs& standard();
};

/// The block that shows a special page (author page, dedication, publisher
/// page) either as laid-out text or as a page image the AI makes in the
/// style of a template picture: mode, template from file, clipboard or tray,
/// generate and remove. It keeps no data: every value is read from the book
/// on each notification and every action is stored at once.
class SpecialPageImageControls : public QWidget {
    Q_OBJECT
public:
    SpecialPageImageControls(BookEditorProvider& book, SpecialPageKind kind, const QString& hint,
                             bool showPageImage, SpecialPageImageDialogs* dialogs = nullptr, QWidget* parent = nullptr);

    SpecialPageKind kind() const { return m_kind; }

    void pick();
    void paste();
    QFuture<void> fromAblage();
    /// Ends when the generation and its message are done.
    QFuture<void> generate();

    /// The identity of the template thumbnail ("spref-…") and of the page image ("sp-<key>-…").
    static QString templateIdentity(const QString& path, int imageRevision);
    static QString pageImageIdentity(SpecialPageKind kind, const QString& path, int imageRevision);

    // Views for tests.
    QAbstractButton* textModeButton() const { return m_textMode; }
    QAbstractButton* imageModeButton() const { return m_imageMode; }
    QWidget* imagePart() const { return m_imagePart; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* thumb() const { return m_thumb; }
    QPushButton* pickButton() const { return m_pick; }
    QToolButton* pasteButton() const { return m_paste; }
    QToolButton* ablageButton() const { return m_ablage; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* pageImage() const { return m_pageImage; }
    /// The generate button shows the progress circle.
    bool showsProgress() const { return m_showsProgress; }
    QString thumbIdentity() const { return m_thumbId; }
    QString pageImageId() const { return m_pageImageId; }

private:
    void refresh();

    BookEditorProvider& m_book;
    SpecialPageKind m_kind;
    QString m_hintText;
    bool m_showPageImage;
    /// Never null: the standard ones unless the constructor got others.
    SpecialPageImageDialogs* m_dialogs;
    QAbstractButton* m_textMode = nullptr;
    QAbstractButton* m_imageMode = nullptr;
    QWidget* m_imagePart = nullptr;
    QWidget* m_hintRow = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_thumb = nullptr;
    QPushButton* m_pick = nullptr;
    QToolButton* m_paste = nullptr;
    QToolButton* m_ablage = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_pageImage = nullptr;
    bool m_showsProgress = false;
    QString m_thumbId;
    QString m_pageImageId;
    int m_spinnerStep = 0;
};
