#pragma once

#include "screens/home/home_screen.h"
#include "widgets/navigation/navigator.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

class AppContext;

class QLabel;
class ThemeProvider;

/// The frame every route's content sits in: the proofreading banner above
/// it while the session is a proofreading session.
class RouteFrame : public QWidget {
    Q_OBJECT
public:
    RouteFrame(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    void setProofreadingBanner(bool shown);
    bool showsProofreadingBanner() const;

private:
    QWidget* m_content;
    QLabel* m_banner;
};

/// The stack of routes; each pushed page is wrapped in a RouteFrame and
/// fades in while sliding up. It is the navigator's page stack.
class RouteHost : public QStackedWidget, public PageStack {
    Q_OBJECT
public:
    explicit RouteHost(QWidget* parent = nullptr);

    void push(QWidget* content);
    void pushPage(QWidget* page) override { push(page); }
    /// Pops the top route when `page` lies in it.
    void closePage(QWidget* page) override;
    /// Puts `next` in the top route's place when `page` lies in it, else pushes it.
    void replacePage(QWidget* page, QWidget* next) override;
    /// Removes the top route; the home stays.
    void pop();
    /// Puts `content` in the top route's place (the home stays, so with only
    /// the home it is pushed); the old route goes without being popped.
    void replaceTop(QWidget* content);
    QList<RouteFrame*> frames() const;

    /// The session is a proofreading session: every route, the ones pushed
    /// later too, shows the banner.
    void setProofreading(bool session);

private:
    bool m_proofreading = false;
};

struct HomeDeps;
/// What the shelf is fed from the app's context.
HomeDeps homeDepsOf(AppContext& context);

/// The root view of the running program: German texts, the theme of the
/// theme holder, the route stack with its home.
class RootView : public QWidget {
    Q_OBJECT
public:
    RootView(AppContext& context, QWidget* parent = nullptr);
    ~RootView() override;

    RouteHost* routes() const { return m_routes; }
    HomeScreen* home() const { return m_home; }
    /// Applies the holder's palette, mode and font to the whole program.
    void applyTheme();

private:
    AppContext& m_context;
    RouteHost* m_routes;
    HomeScreen* m_home;
};
