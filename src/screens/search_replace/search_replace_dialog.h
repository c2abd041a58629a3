#pragma once

#include "providers/book_editor/book_text_search.h"

#include <QDialog>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class BookEditorProvider;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;

/// "Suchen & Ersetzen": finds a text in every page text (hidden pages too)
/// and in the source story, lists the places with a snippet, and replaces
/// every occurrence at once. Replacing needs a search with the current text
/// and case flag, so the author always sees what is about to change; any
/// edit of the search clears the hits. After a replacement the dialog closes
/// and the message offers a one-level "Rückgängig".
class SearchReplaceDialog : public QDialog {
    Q_OBJECT
public:
    SearchReplaceDialog(BookEditorProvider& book, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QLineEdit* replacementField() const { return m_replacement; }
    QCheckBox* caseBox() const { return m_case; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* closeButton() const { return m_close; }
    /// None while no search ran since the last change.
    const std::optional<std::vector<TextSearchHit>>& hits() const { return m_hits; }
    /// The text of the result area (hint, "Keine Treffer gefunden." or the heading).
    QString resultText() const;
    QListWidget* hitList() const { return m_list; }

    void runSearch();
    /// Replaces every occurrence; ends when the book state has answered.
    QFuture<void> runReplace();

private:
    void clearHits();
    void refresh();
    int totalOccurrences() const;

    std::weak_ptr<BookEditorProvider> m_book;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_replacement = nullptr;
    QCheckBox* m_case = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_close = nullptr;
    QStackedLayout* m_result = nullptr;
    QLabel* m_centre = nullptr;
    QLabel* m_heading = nullptr;
    QListWidget* m_list = nullptr;
    std::optional<std::vector<TextSearchHit>> m_hits;
    bool m_replacing = false;
};

/// The editor's entry: a locked book is refused with "Das Buch ist
/// schreibgeschützt."; otherwise the pending edits are written first, then,
/// while `context` is still shown, the dialog opens (window-modal, deleted on
/// close). The future ends once it is shown (or refused).
QFuture<void> openSearchReplace(QWidget* context, BookEditorProvider& book);
