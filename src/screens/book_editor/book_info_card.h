#pragma once

#include "screens/book_jobs/book_job_support.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class AiAccess;

class AiUsageProvider;
class BookEditorProvider;
class CollapsibleCard;
class InfoChip;
class LayoutPrefs;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// The figures of the book info card, derived from the open book.
struct BookInfoFigures {
    int visible = 0;
    int illustrated = 0;
    int hidden = 0;
    int words = 0;
    int blankPages = 0;
    int specialPageCount = 0;
    QStringList specialPages;
    /// "24/24 Seiten", without the special pages.
    QString pagesShort;
    /// `pagesShort` with " + 2 Sonderseiten" when there are any.
    QString pagesLabel;
    bool pagesOverLimit = false;
    QString wordsLabel;
    bool wordsOffTarget = false;
    /// Visible scenes without a picture.
    int missing = 0;

    static BookInfoFigures of(const BookEditorProvider& book);
};

/// What the card needs besides the book.
struct BookInfoCardEnv {
    LayoutPrefs* prefs = nullptr;
    const AiUsageProvider* usage = nullptr;
    JobConfirm confirm;
    /// Whether the AI buttons are enabled and an image action may start
    /// (explaining itself when not); none: the window's (aiAccessOf).
    const AiAccess* access = nullptr;
};

/// "Buchinfos": the book at a glance (illustrated scenes, pages against the
/// limit, picture format, words against the target, style reference,
/// storage on this device, AI pictures made), the style prompt and the
/// action that draws all missing pictures. Rebuilds on every book change.
class BookInfoCard : public QWidget {
    Q_OBJECT
public:
    BookInfoCard(BookEditorProvider& book, BookInfoCardEnv env, QWidget* parent = nullptr);

    CollapsibleCard* card() const { return m_card; }
    /// The chips as they show now, in order.
    QList<InfoChip*> chips() const;
    /// Null while no picture is missing.
    QPushButton* generateButton() const { return m_generate; }
    QString storageText() const { return m_storageText; }
    QLabel* stylePromptLabel() const { return m_style; }

    /// Confirms, then draws exactly the visible scenes without picture that
    /// the question named.
    void generateMissing();

signals:
    /// The storage figure arrived (tests wait for it).
    void storageShown();

private:
    QWidget* buildBody(QWidget* host);
    void refresh();
    void refreshSummary();
    void rebuildBody();
    QString storageChipLabel() const;
    void requestStorage();

    BookEditorProvider& m_book;
    BookInfoCardEnv m_env;
    CollapsibleCard* m_card = nullptr;
    QPointer<QWidget> m_body;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_chipRow = nullptr;
    InfoChip* m_storageChip = nullptr;
    QPushButton* m_generate = nullptr;
    QLabel* m_style = nullptr;
    QString m_storageText;
    bool m_storageRequested = false;
};
