#pragma once

#include "screens/admin_console/admin_console_env.h"
#include "screens/admin_console/admin_user_dialogs.h"
#include "services/cloud/admin_service.h"
#include "utils/future_task.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace admin_keys {
/// The prefix every OpenAI secret key starts with.
QString keyPrefix();
/// The trimmed label, else "…" and the key tail.
QString displayName(const OpenAiKeyInfo& key);
/// "sk-…" with the tail, and "  ·  aktiv" for the active key.
QString rowSubtitle(const OpenAiKeyInfo& key);
} // namespace admin_keys

/// The console's "OpenAI-Schlüssel" tab: the centrally deposited keys, one of
/// them active. A key travels once, from the field to the backend, and is
/// never shown, logged or kept afterwards; the list shows only its tail.
class OpenAiKeysTab : public QWidget {
    Q_OBJECT
public:
    explicit OpenAiKeysTab(const AdminConsoleEnv& env, QWidget* parent = nullptr);

    /// The question before a delete; none: the console's own.
    void setQuestions(std::shared_ptr<AdminQuestions> questions) { m_questions = std::move(questions); }
    void reload();
    void add();
    void activate(const OpenAiKeyInfo& key);
    void remove(const OpenAiKeyInfo& key);

    const QList<OpenAiKeyInfo>& keys() const { return m_keys; }
    bool isLoading() const { return m_loading; }
    bool isAdding() const { return m_adding; }
    std::optional<QString> errorText() const { return m_error; }
    QLineEdit* labelField() const { return m_label; }
    QLineEdit* keyField() const { return m_key; }
    QCheckBox* activateNowBox() const { return m_activateNow; }
    QPushButton* addButton() const { return m_add; }
    /// The rows of the list in order (null list while none shows).
    QList<QWidget*> rows() const { return m_rows; }

signals:
    /// A load or a change has ended.
    void settled();

private:
    FutureTask<void> runLoad();
    FutureTask<void> runAdd();
    FutureTask<void> runActivate(OpenAiKeyInfo key);
    FutureTask<void> runRemove(OpenAiKeyInfo key);
    void rebuild();

    AdminConsoleEnv m_env;
    std::shared_ptr<AdminQuestions> m_questions = std::make_shared<AdminQuestions>();
    QList<OpenAiKeyInfo> m_keys;
    bool m_loading = true;
    bool m_adding = false;
    std::optional<QString> m_error;

    QLineEdit* m_label = nullptr;
    QLineEdit* m_key = nullptr;
    QCheckBox* m_activateNow = nullptr;
    QPushButton* m_add = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_listCard = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QList<QWidget*> m_rows;
};
