#pragma once

#include "services/book_lookup/book_lookup_service.h"

#include <QDialog>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QNetworkAccessManager;
class QStackedLayout;
class TimerSource;

/// What the book info dialog uses; empty members take the real look-up, a
/// network manager of the dialog's own and the system timers.
struct BookInfoDialogDeps {
    std::function<QFuture<std::optional<BookInfo>>(const QString& isbn)> lookup;
    QNetworkAccessManager* http = nullptr;
    TimerSource* timers = nullptr;
    /// The cover download is cut off after this long and beyond this size.
    std::chrono::milliseconds coverTimeout{15'000};
    qint64 coverMaxBytes = 8 * 1024 * 1024;
};

/// "Buchinfos · " + the ISBN as given: what the public book directories know
/// about it (cover, title, authors, publisher, year, pages, categories,
/// description, source), or that nothing was found. It looks the ISBN up
/// once per opening and changes nothing.
class BookInfoDialog : public QDialog {
    Q_OBJECT
public:
    BookInfoDialog(const QString& isbn, BookInfoDialogDeps deps, QWidget* parent = nullptr);
    ~BookInfoDialog() override;

    /// The look-up's result once it has ended.
    bool isFinished() const { return m_finished; }
    /// The cover while shown (loaded and decoded).
    bool hasCover() const;
    /// Whether the cover address may be fetched at all: http(s) only.
    static bool isLoadableCoverUrl(const QUrl& url);

private:
    void showResult(const std::optional<BookInfo>& info);
    void loadCover(const QUrl& url, QLabel* target, QWidget* placeholder);

    BookInfoDialogDeps m_deps;
    QNetworkAccessManager* m_http = nullptr;
    QStackedLayout* m_stack = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_cover = nullptr;
    bool m_finished = false;
};

/// Opens the book info dialog for `isbn` (not trimmed) without blocking and
/// answers it; it deletes itself when closed.
QDialog* showBookInfoDialog(QWidget* parent, const QString& isbn, BookInfoDialogDeps deps);
