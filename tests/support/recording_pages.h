#pragma once

#include "widgets/navigation/navigator.h"

#include <QWidget>
#include <functional>

/// A page stack whose steps a test supplies; a move to a neighbour without
/// its own step closes the shown page and pushes the next one.
struct RecordingPages final : PageStack {
    std::function<void(QWidget*)> push;
    std::function<void(QWidget*)> close;
    std::function<void(QWidget*, QWidget*)> replace;

    void pushPage(QWidget* page) override
    {
        if (push)
            push(page);
        else
            delete page;
    }
    void closePage(QWidget* page) override
    {
        if (close)
            close(page);
    }
    void replacePage(QWidget* page, QWidget* next) override
    {
        if (replace) {
            replace(page, next);
            return;
        }
        closePage(page);
        pushPage(next);
    }
};
