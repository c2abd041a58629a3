#pragma once

#include "models/feedback_records.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SegmentedChoice;

/// What the new-entry dialog returns.
struct FeedbackDraft {
    FeedbackKind kind = FeedbackKind::idea;
    QString title;
    QString body;
    /// True only when a book is known and the box is ticked.
    bool attachContext = false;
    std::optional<QByteArray> screenshot;
};

/// Where the form's screenshot comes from.
class FeedbackImageSource {
public:
    virtual ~FeedbackImageSource() = default;
    /// Picks an image file and answers its bytes; none when nothing was picked.
    virtual std::optional<QByteArray> pickFile(QWidget* parent) = 0;
    /// The clipboard's image, encoded; none without one.
    virtual std::optional<QByteArray> readClipboard() = 0;
};

/// The platform's file dialog and the system clipboard (readClipboardImage).
class FeedbackSystemImages : public FeedbackImageSource {
public:
    std::optional<QByteArray> pickFile(QWidget* parent) override;
    std::optional<QByteArray> readClipboard() override;
};

/// The form for a new feedback entry: kind, title, description, context box and screenshot.
class FeedbackNewDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "feedbackNew";
    static constexpr int kDefaultWidth = 680;
    static constexpr int kDefaultHeight = 640;

    /// `images` null: FeedbackSystemImages.
    FeedbackNewDialog(FeedbackKind initialKind, std::optional<FeedbackContext> bookContext,
                      std::shared_ptr<FeedbackImageSource> images = nullptr, QWidget* parent = nullptr);

    FeedbackKind kind() const { return m_kind; }
    void setKind(FeedbackKind kind);
    FeedbackDraft draft() const;
    /// Converts on a worker and stores the PNG; answers when done (for tests).
    QFuture<std::optional<QByteArray>> attachImage(const QByteArray& bytes);
    void pickFile();
    void pasteClipboard();
    void removeScreenshot();
    const std::optional<QByteArray>& screenshot() const { return m_screenshot; }

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QCheckBox* attachBox() const { return m_attach; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* fileButton() const { return m_file; }
    QPushButton* clipboardButton() const { return m_clipboard; }
    QPushButton* removeButton() const { return m_remove; }
    SegmentedChoice* kindChoice() const { return m_kindChoice; }

signals:
    /// The draft on "Einreichen", none on close or "Abbrechen"; then the
    /// modal screen the form is shown in (if any) finishes.
    void answered(const std::optional<FeedbackDraft>& draft);

private:
    void updateScreenshotRow();
    void finish(std::optional<FeedbackDraft> draft);

    FeedbackKind m_kind;
    std::optional<FeedbackContext> m_context;
    std::shared_ptr<FeedbackImageSource> m_images;
    std::optional<QByteArray> m_screenshot;
    SegmentedChoice* m_kindChoice;
    QLineEdit* m_title;
    QPlainTextEdit* m_description;
    QCheckBox* m_attach = nullptr;
    QLabel* m_thumb;
    QPushButton* m_file;
    QPushButton* m_clipboard;
    QPushButton* m_remove;
    QPushButton* m_submit;
};
