#pragma once

#include "data/project_repository.h"
#include "screens/book_properties/book_properties_form.h"

#include <QDate>
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AuthorListProvider;
class BookEditorProvider;
class CloudProvider;
class CollapsibleCard;
class IsbnPoolProvider;
class LayoutPrefs;
class ProjectListProvider;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class SettingsProvider;

/// What the book properties form opens and asks of the program; the book
/// editor implements it. What is not offered leaves its button out.
class BookPropertiesHost {
public:
    enum class Offer {
        authorManager, ///< "Autoren verwalten"
        publisherProgramme, ///< the programme's "Verwalten & Vorschau"
        summary, ///< the AI blurb for "Aus Geschichte" (the button stays disabled without it)
        storyAssistant, ///< "Mit dem Pummelwicht entwickeln"
        sourceStoryPdf, ///< "Als PDF drucken" of the source story over the program's print services
    };
    virtual ~BookPropertiesHost() = default;

    virtual bool offers(Offer offer) const = 0;
    virtual void showAuthorManager(QWidget* parent) = 0;
    /// With the form's page aspect.
    virtual void showPublisherProgramme(QWidget* parent, double pageAspect) = 0;
    virtual QFuture<QString> summarize(BookLanguage language, const QString& story, const QString& title) = 0;
    /// The story assistant, opened by the editor (it outlives the form, which
    /// a save closes first); the future ends when the assistant closes.
    virtual QFuture<void> openStoryAssistant() = 0;
    /// The source story as it stands in the field (saved or not).
    virtual void printSourceStory(QWidget* parent, const QString& story) = 0;
};

/// The form's writes to the book: the save's one details write, the
/// narration voice that follows it and the managed author dropdown's
/// immediate writes.
class BookPropertiesWrites {
public:
    virtual ~BookPropertiesWrites() = default;
    virtual QFuture<void> updateDetails(const BookDetailsUpdate& update) = 0;
    virtual QFuture<void> setTtsVoice(const QString& voice) = 0;
    virtual QFuture<void> assignManagedAuthor(const Author& author) = 0;
    virtual QFuture<void> clearAuthorLink() = 0;
};

/// The open book's own writes; tests derive from it to record some of them.
class BookOwnWrites : public BookPropertiesWrites {
public:
    explicit BookOwnWrites(BookEditorProvider& book) : m_book(book) {}
    QFuture<void> updateDetails(const BookDetailsUpdate& update) override;
    QFuture<void> setTtsVoice(const QString& voice) override;
    QFuture<void> assignManagedAuthor(const Author& author) override;
    QFuture<void> clearAuthorLink() override;

private:
    BookEditorProvider& m_book;
};

/// The form's own dialogs; each answer ends once its dialog closed.
class BookPropertiesDialogs {
public:
    virtual ~BookPropertiesDialogs() = default;
    /// Date picker (initial, first, last); none: cancelled.
    virtual QFuture<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last) = 0;
    /// Choice among the free ISBN entries (index into the list); none: cancelled.
    virtual QFuture<std::optional<int>> pickIsbn(QWidget* parent, const QStringList& entries) = 0;
    /// The art-style picker (current prompt); none: closed without a choice.
    virtual QFuture<std::optional<QString>> pickStyle(QWidget* parent, const QString& current) = 0;
    /// The book information dialog for an ISBN as typed.
    virtual void showBookInfo(QWidget* parent, const QString& isbn) = 0;
};

/// The program's dialogs: a calendar, a list of the free numbers, the shared
/// style picker and the book information; tests derive from it to answer some.
class StandardBookPropertiesDialogs : public BookPropertiesDialogs {
public:
    QFuture<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last) override;
    QFuture<std::optional<int>> pickIsbn(QWidget* parent, const QStringList& entries) override;
    QFuture<std::optional<QString>> pickStyle(QWidget* parent, const QString& current) override;
    void showBookInfo(QWidget* parent, const QString& isbn) override;
};

/// What the book properties form works with. Null providers switch their
/// parts off.
struct ProjectSettingsDeps {
    BookEditorProvider* book = nullptr;
    CloudProvider* cloud = nullptr;
    SettingsProvider* settings = nullptr;
    LayoutPrefs* prefs = nullptr;
    IsbnPoolProvider* isbnPool = nullptr;
    AuthorListProvider* authors = nullptr;
    ProjectListProvider* projectList = nullptr;
    /// Null: the open book's own; without a book nothing is written. The
    /// managed author dropdown is shown with an author list and writes.
    std::shared_ptr<BookPropertiesWrites> writes;
    /// None: nothing of the program is offered; the source story's PDF is
    /// then previewed without the program's print services.
    std::shared_ptr<BookPropertiesHost> host;
    /// Null: the program's dialogs.
    std::shared_ptr<BookPropertiesDialogs> dialogs;
};

/// The book properties form ("Bucheigenschaften"): ten collapsible sections
/// editing a private copy of the open book's settings, written back in one
/// update by "Speichern". Read-only in a review session or for a locked book.
class ProjectSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSettingsScreen(ProjectSettingsDeps deps, QWidget* parent = nullptr);
    ~ProjectSettingsScreen() override;

    const BookPropertiesValues& values() const { return m_values; }
    bool isReadOnly() const;
    bool isDirty() const;
    QPushButton* saveButton() const { return m_save; }
    CollapsibleCard* card(const QString& title) const;
    QWidget* sections() const { return m_sections; }
    /// Writes the form to the book, reports and closes. Refused with a
    /// message for a locked book and in a review session.
    void save();
    /// "Mit dem Pummelwicht entwickeln": saves pending changes, then opens the assistant.
    void openStoryAssistant();
    /// "Zeichenstil wählen".
    void pickStyle();
    /// "Aus ISBN-Pool wählen".
    void pickIsbnFromPool();
    /// The publication date field.
    void pickPublishDate();
    /// "Aus Geschichte".
    void generateSummary();
    /// The text the app bar shows (without markup), one or two lines.
    QString titleText() const;
    bool isSummaryBusy() const { return m_generating; }
    /// Sets the cover image's width ÷ height (read from the cover file at start-up).
    void setCoverRatio(std::optional<double> ratio);

signals:
    /// The form closed (after a save or by the close button).
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFrame();
    void buildSections();
    QWidget* buildBook();
    QWidget* buildPlot();
    QWidget* buildStory();
    QWidget* buildData();
    QWidget* buildStyle();
    QWidget* buildFormat();
    QWidget* buildFont();
    QWidget* buildPdf();
    QWidget* buildPublisher();
    QWidget* buildExtent();
    QLineEdit* lineField(QString& target, const QString& label, const QString& hint, QWidget* parent,
                         bool digits = false);
    QPlainTextEdit* memoField(QString& target, const QString& hint, int minLines, QWidget* parent);
    QWidget* labelled(const QString& label, QWidget* field, const QString& help, QWidget* parent);
    void onAnyChange();
    void refresh();
    void updateTitle();
    void close();
    void saveThen(std::function<void()> saved);
    /// "Als PDF drucken" of the source story as it stands in the field.
    void printSourceStory();

    ProjectSettingsDeps m_deps;
    BookPropertiesValues m_values;
    std::optional<double> m_coverRatio;
    bool m_generating = false;
    bool m_refreshing = false;
    bool m_closed = false;

    QLabel* m_title = nullptr;
    QLabel* m_subTitle = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_banner = nullptr;
    QWidget* m_sections = nullptr;
    QVBoxLayout* m_sectionsLayout = nullptr;
    std::vector<CollapsibleCard*> m_cards;
    std::vector<std::function<QString()>> m_summaries;
    /// Keeps shown controls in step with the values after programmatic changes.
    std::vector<std::function<void()>> m_syncs;
    QPlainTextEdit* m_styleEdit = nullptr;
};

/// Opens the form as the modal screen "bookProps" over `window`.
void showProjectSettingsScreen(QWidget* window, ProjectSettingsDeps deps);
