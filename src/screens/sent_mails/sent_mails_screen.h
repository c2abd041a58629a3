#pragma once

#include "models/mail_log.h"

#include <QColor>
#include <QDialog>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class AdminService;
class LayoutPrefs;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace sent_mails {

/// The HTML of a mail as readable text (line breaks for br, block ends and
/// rows, two spaces per cell, tags dropped, entities decoded with "&amp;"
/// last so an escaped entity stays as written).
QString htmlToText(const QString& html);

/// Label and colour of a delivery event (case ignored).
struct EventStyle {
    QString label;
    QColor color;
};
EventStyle eventStyle(const QString& event, QColor primary = QColor(0x3b, 0x5b, 0xa9),
                      QColor muted = QColor(0x5f, 0x63, 0x68), QColor error = QColor(0xb3, 0x26, 0x1e));

/// "dd.MM.yyyy HH:mm" in local time; "–" without a time.
QString formatTime(const std::optional<DateTime>& at);

/// The mails whose subject or one of whose recipients contains the trimmed, lower-cased search.
QList<SentMail> searchMails(const QList<SentMail>& mails, const QString& search);

/// "n E-Mails an m Empfänger · neueste zuerst" (+ " · nur die letzten n geladen").
QString summaryLine(const QList<SentMail>& mails, bool truncated);
/// "n E-Mail(s) · zuletzt <time>" (+ " · k nicht zugestellt").
QString groupLine(const SentMailGroup& group);
int failedCount(const SentMailGroup& group);

/// The content shown for a detail answer: the trimmed "text" unless empty or
/// "null", else the converted "html"; "(kein Inhalt)" when nothing is left.
QString mailContent(const Json& detail);

} // namespace sent_mails

/// One mail's header and content, loaded when the dialog opens.
class SentMailDetailDialog : public QDialog {
    Q_OBJECT
public:
    SentMailDetailDialog(const SentMail& mail, AdminService& service, QWidget* parent = nullptr);

    QLabel* header() const { return m_header; }
    QLabel* content() const { return m_content; }
    void copyAddress();

private:
    SentMail m_mail;
    QLabel* m_header;
    QLabel* m_content;
};

/// The log of mails the backend sent, grouped by recipient, newest first. Read-only.
class SentMailsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "sentMails";
    static constexpr int kDefaultWidth = 900;
    static constexpr int kDefaultHeight = 820;

    explicit SentMailsScreen(AdminService& service, QWidget* parent = nullptr);

    void load();
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* summary() const { return m_summary; }
    /// The groups the body shows for the current search.
    QList<SentMailGroup> groups() const;
    /// The centred text of the empty or error body; empty when a list or the ring shows.
    QString bodyText() const { return m_bodyText; }
    void toggleGroup(const QString& key);
    /// The mail's detail in SentMailDetailDialog.
    void openMail(const SentMail& mail);

signals:
    /// The screen is being closed (button or Ctrl+Backspace); its modal frame finishes after.
    void closeRequested();

private:
    void rebuild();
    void close();

    AdminService& m_service;
    std::optional<QList<SentMail>> m_mails;
    bool m_truncated = false;
    std::optional<QString> m_error;
    bool m_loading = false;
    QSet<QString> m_collapsed;
    QLineEdit* m_search;
    QLabel* m_summary;
    QToolButton* m_reload;
    QVBoxLayout* m_bodyLayout;
    QWidget* m_body;
    QString m_bodyText;
};

/// Opens the mail log as the modal "sentMails" (900 × 820) over `context`'s window.
void showSentMails(QWidget* context, AdminService& service, LayoutPrefs* prefs = nullptr);
