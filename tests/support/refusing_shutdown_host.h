#pragma once

#include "app/app_shutdown_host.h"

/// The program's shutdown host over a presentation exit; the question
/// "Beenden?" is counted and answered "Abbrechen".
struct RefusingShutdownHost : AppShutdownHost {
    using AppShutdownHost::AppShutdownHost;
    int asked = 0;
    QuitAnswer confirmQuit(QWidget*) override
    {
        ++asked;
        return QuitAnswer{false, false};
    }
};
