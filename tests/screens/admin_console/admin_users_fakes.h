#pragma once

#include "screens/admin_console/admin_users_tab.h"

#include <functional>
#include <optional>
#include <utility>

/// The users tab's own dialogs, with the CSV target answered by `pick`.
class CsvInto : public AdminUsersDialogs {
public:
    explicit CsvInto(std::function<std::optional<QString>()> pick)
        : AdminUsersDialogs(nullptr, nullptr), m_pick(std::move(pick))
    {
    }
    std::optional<QString> csvPath(QWidget*) override { return m_pick(); }

private:
    std::function<std::optional<QString>()> m_pick;
};
