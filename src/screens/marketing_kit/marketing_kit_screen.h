#pragma once

#include "models/book_setup.h"
#include "models/marketing_kit.h"
#include "widgets/file_dialogs.h"

#include <QFuture>
#include <QHash>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BookEditorProvider;
class LayoutPrefs;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

/// The book data a marketing request is written from.
struct MarketingRequest {
    QString title, subtitle, author, summary, story, characters, scope;
    bool kdp = false;
    BookLanguage language = BookLanguage::de;
    MarketingPlatform platform = MarketingPlatform::general;
    MarketingTone tone = MarketingTone::warm;
};

/// The AI writing and the PDF of a marketing kit; the app implements it over
/// its story tools, tests put a fake in.
class MarketingKitWriter {
public:
    virtual ~MarketingKitWriter() = default;
    virtual QFuture<MarketingKit> generate(const MarketingRequest& request) = 0;
    /// A list section's new items for the instruction.
    virtual QFuture<QStringList> items(const MarketingRequest& request, const QString& instruction) = 0;
    /// A text section's new text for the instruction.
    virtual QFuture<QString> text(const MarketingRequest& request, const QString& instruction) = 0;
    virtual QFuture<QByteArray> buildPdf(const MarketingRequest& request, const MarketingKit& kit) = 0;
};

/// What the marketing kit screen works with; tests replace the writer, the files and the clipboard.
struct MarketingKitDeps {
    BookEditorProvider* book = nullptr;
    LayoutPrefs* prefs = nullptr;
    using Request = MarketingRequest;
    /// Null: nothing is written nor exported as PDF.
    std::shared_ptr<MarketingKitWriter> writer;
    FileDialogs files = FileDialogs::standard();
    std::function<void(const QString&)> copyText;
};

/// Has the AI write a book's marketing texts, shows them in nine editable
/// sections with per-section regeneration, saves the kit in the book and
/// exports it as Markdown or PDF.
class MarketingKitScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "marketing";
    static constexpr int kDefaultWidth = 720;
    static constexpr int kDefaultHeight = 700;

    explicit MarketingKitScreen(MarketingKitDeps deps, QWidget* parent = nullptr);


    const MarketingKit& kit() const { return m_kit; }
    bool isBusy() const { return m_busy; }
    bool isUnsaved() const { return m_unsaved; }
    int revision() const { return m_revision; }
    std::optional<QString> regenerating() const { return m_regenerating; }
    /// "busy", "error" or "list".
    QString bodyState() const;
    QString errorText() const { return m_error; }
    MarketingKitDeps::Request request() const;

    QPushButton* generateButton() const { return m_generate; }
    QToolButton* saveButton() const { return m_save; }
    /// A section's "Neu erstellen" button.
    QToolButton* regenerateButton(const QString& key) const { return m_regenerateButtons.value(key); }
    QComboBox* platformBox() const { return m_platform; }
    QComboBox* toneBox() const { return m_tone; }
    QCheckBox* kdpBox() const { return m_kdp; }

    void generate();
    void regenerate(const QString& key);
    void save();
    void copyAll();
    void exportMarkdown();
    void exportPdf();
    /// Edits of one section (each marks the kit unsaved).
    void setText(const QString& key, const QString& text);
    void setItems(const QString& key, const QStringList& items);
    void applyBlurb(const QString& blurb);

private:
    void rebuildSections();
    void refresh();
    void setKit(const MarketingKit& kit);
    QWidget* makeSection(const QString& key);
    void copy(const QString& text);

    MarketingKitDeps m_deps;
    MarketingKit m_kit;
    bool m_shown = false;
    bool m_busy = false;
    QString m_error;
    bool m_hasError = false;
    std::optional<QString> m_regenerating;
    bool m_unsaved = false;
    int m_revision = 0;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_sectionsHost = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QWidget* m_hint = nullptr;
    QComboBox* m_platform = nullptr;
    QComboBox* m_tone = nullptr;
    QComboBox* m_language = nullptr;
    QCheckBox* m_kdp = nullptr;
    QPushButton* m_generate = nullptr;
    QToolButton* m_copyAll = nullptr;
    QToolButton* m_pdf = nullptr;
    QToolButton* m_markdown = nullptr;
    QToolButton* m_save = nullptr;
    QHash<QString, QToolButton*> m_regenerateButtons;
};

/// Opens the marketing kit of the book as the modal screen "marketing".
void showMarketingKit(QWidget* context, MarketingKitDeps deps);
