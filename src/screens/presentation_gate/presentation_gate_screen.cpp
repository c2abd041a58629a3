/*
 * Lets a signed-in user pick a session role and, for the cinema role, a book to present. A tapped
 * card leads to select, which stores the role and then closes the chooser, hands over to the admin
 * console or continues with view. view collects the books past the draft stage and asks for one
 * through the shell's picker or PlayBookDialog, and openCinema loads the answer in the background
 * and starts the presentation. Loading can outlast the chooser, so late callbacks check a QPointer
 * and m_closed before touching it. The cover tiles decode their images on the executor and
 * likewise check that they still exist.
 */
#include "screens/presentation_gate/presentation_gate_screen.h"

#include "widgets/dialog_answer.h"

#include "data/repository_executor.h"
#include "l10n/app_localizations.h"
#include "models/book_status.h"
#include "providers/cloud_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/cinema/cinema_screen.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kGateCompactWidth = 480;
constexpr int kGateContentWidth = 720;
constexpr int kPlayDialogWidth = 420;
constexpr int kGateThumbWidth = 44;
constexpr int kGateThumbHeight = 60;
// Covers are decoded wider than the 44 px tile so that they stay sharp on dense screens: at a
// ratio of 2 the tile needs 88 device pixels.
constexpr int kGateThumbDecodeWidth = 120;

struct GateRoleMeta {
    const char* icon;
    QString title;
    QString description;
};

GateRoleMeta gateRoleMeta(const AppLocalizations& t, UserRole role)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added role. Until it has a case here, such a role gets the person icon, its general label
    // and no description.
    switch (role) {
    case UserRole::autor:
        return {"edit", t.presentGateRoleAutor(), t.presentGateRoleAutorDesc()};
    case UserRole::lektorat:
        return {"spellcheck", t.presentGateRoleLektorat(), t.presentGateRoleLektoratDesc()};
    case UserRole::kinomodus:
        return {"slideshow", t.presentGateRoleKinomodus(), t.presentGateRoleKinomodusDesc()};
    case UserRole::nurLesen:
        return {"visibility", t.presentGateRoleNurLesen(), t.presentGateRoleNurLesenDesc()};
    case UserRole::admin:
        return {"shield", t.presentGateRoleAdmin(), t.presentGateRoleAdminDesc()};
    }
    return {"person", label(role), {}};
}

QLabel* gateIconLabel(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setAlignment(Qt::AlignCenter);
    if (materialicons::available())
        icon->setPixmap(materialicons::pixmap(name, color, size));
    return icon;
}

/// A round tile with an icon (role cards, the dialog's title).
QWidget* gateRoundIcon(const QString& name, int diameter, int iconSize, QWidget* parent)
{
    auto* holder = new QLabel(parent);
    holder->setFixedSize(diameter, diameter);
    holder->setAlignment(Qt::AlignCenter);
    const QColor primary = uicolor::primary(parent);
    // Half the diameter as radius makes the square a circle: 40 gives 20. HexArgb keeps the alpha
    // in the colour string; the default name format would drop it and give a solid tile.
    holder->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(uicolor::withAlpha(primary, 0.16).name(QColor::HexArgb))
                              .arg(diameter / 2));
    if (materialicons::available())
        holder->setPixmap(materialicons::pixmap(name, primary, iconSize));
    return holder;
}

/// One role: round icon, title, description and a chevron; the whole card is tappable.
class GateModeCard : public QFrame {
public:
    GateModeCard(const GateRoleMeta& meta, bool compact, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        setProperty("card", true);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(compact ? 12 : 18, compact ? 10 : 16, compact ? 12 : 18, compact ? 10 : 16);
        row->setSpacing(compact ? 10 : 16);
        row->addWidget(gateRoundIcon(QString::fromLatin1(meta.icon), compact ? 40 : 52, compact ? 22 : 28, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(meta.title, this);
        title->setObjectName(QStringLiteral("roleTitle"));
        QFont f = title->font();
        f.setWeight(QFont::Bold);
        f = uifont::scaled(f, (compact ? 1.05 : 1.2));
        title->setFont(f);
        texts->addWidget(title);
        auto* description = new QLabel(meta.description, this);
        description->setWordWrap(true);
        QPalette p = description->palette();
        p.setColor(QPalette::WindowText, uicolor::muted(this));
        description->setPalette(p);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        row->addWidget(gateIconLabel(QStringLiteral("chevron_right"), uicolor::muted(this), 24, this));
    }

protected:
    // Acts on release, so a press can still be called off by moving off the card. The labels
    // inside ignore mouse events, and Qt passes those on to the card in its own coordinates, which
    // makes the whole surface react. Nothing here touches the card after the callback.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

/// Keeps an overlay the size of the window it covers.
class GateFillWindow : public QObject {
public:
    // The overlay owns this filter, so both go together, and Qt drops the filter from the window
    // when it is destroyed. The geometry is set once here because no resize event may come before
    // the first show.
    GateFillWindow(QWidget* window, QWidget* overlay)
        : QObject(overlay)
        , m_overlay(overlay)
    {
        window->installEventFilter(this);
        overlay->setGeometry(window->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed on the window alone, so the cast holds. Returning false lets the
        // window handle its own resize as usual.
        if (event->type() == QEvent::Resize)
            m_overlay->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget* m_overlay;
};

} // namespace

// Keeps the given order, which is also the order of the cards. Example: autor, lektorat, nurLesen
// with useLektorat off gives autor, nurLesen.
QList<UserRole> offeredSessionRoles(const QList<UserRole>& allowed, bool useLektorat)
{
    QList<UserRole> out;
    for (UserRole role : allowed) {
        if (role == UserRole::lektorat && !useLektorat)
            continue;
        out.append(role);
    }
    return out;
}

std::vector<ProjectSummary> presentableBooks(const std::vector<ProjectSummary>& books)
{
    std::vector<ProjectSummary> out;
    for (const ProjectSummary& s : books) {
        // Compares positions in BookStatus, so the result depends on the order of that enum: draft
        // itself and anything before it is left out.
        if (enumIndex(enumFromName<BookStatus>(s.project.status)) > enumIndex(BookStatus::draft))
            out.push_back(s);
    }
    return out;
}

// Without a host the screen becomes a window of its own. Otherwise it covers the host's whole
// window as a child widget, not as a separate dialog.
void presentFullWindow(QWidget* host, QWidget* screen)
{
    QWidget* window = host ? host->window() : nullptr;
    if (!window) {
        screen->show();
        return;
    }
    // Giving a widget a new parent hides it, so show has to come afterwards.
    screen->setParent(window);
    screen->setAutoFillBackground(true);
    new GateFillWindow(window, screen);
    screen->show();
    screen->raise();
    // Key presses such as Escape reach the screen only while it or one of its children has the
    // focus.
    screen->setFocus();
}

// Opens the chooser on request, so it is closable, unlike the one the gate opens after sign-in.
// The chooser deletes itself once closed, so a caller that keeps the pointer should hold it in a
// QPointer.
PresentationGateScreen* openRoleChooser(QWidget* context, PresentationGateEnv env)
{
    auto* chooser = new PresentationGateScreen(std::move(env), true, context ? context->window() : nullptr);
    presentFullWindow(context, chooser);
    return chooser;
}

// ---------------------------------------------------------------- chooser

PresentationGateScreen::PresentationGateScreen(PresentationGateEnv env, bool closable, QWidget* parent)
    : QWidget(parent)
    , m_env(std::move(env))
    , m_closable(closable)
{
    setObjectName(QStringLiteral("presentationGateScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // The roles must be known before build, which makes one card for each. Without a cloud
    // provider there are no cards, just the sign-out button; without settings the lektorat role
    // stays on offer.
    if (m_env.cloud) {
        m_roles = offeredSessionRoles(m_env.cloud->allowedSessionRoles(),
                                      !m_env.settings || m_env.settings->useLektorat());
    }
    build();
}

PresentationGateScreen::~PresentationGateScreen() = default;

void PresentationGateScreen::build()
{
    const AppLocalizations& t = uiTexts(this);
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // Measured once while building: a later resize of the window does not switch between the
    // compact and the wide layout. Without a parent the wide one is used.
    const bool compact = window && window->width() < kGateCompactWidth;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (m_closable) {
        auto* bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("gateAppBar"));
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(8, 6, 16, 6);
        auto* closeButton = new QToolButton(bar);
        closeButton->setObjectName(QStringLiteral("gateClose"));
        closeButton->setAutoRaise(true);
        closeButton->setToolTip(t.presentGateClose());
        if (materialicons::available())
            closeButton->setIcon(materialicons::icon(QStringLiteral("close"), uicolor::text(this), 22));
        else
            closeButton->setText(QStringLiteral("✕"));
        // Goes to the class's own close, which emits closed and schedules the deletion.
        connect(closeButton, &QToolButton::clicked, this, &PresentationGateScreen::close);
        barRow->addWidget(closeButton);
        auto* title = new QLabel(t.presentGateQuestion(), bar);
        QFont f = title->font();
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        barRow->addWidget(title, 1);
        outer->addWidget(bar);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    const int margin = compact ? 16 : 32;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(compact ? 10 : 14);
    layout->addWidget(gateIconLabel(QStringLiteral("verified_user"), uicolor::primary(this), compact ? 48 : 64, column));
    auto* question = new QLabel(t.presentGateQuestion(), column);
    question->setObjectName(QStringLiteral("gateQuestion"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    QFont qf = question->font();
    qf.setWeight(QFont::Bold);
    qf = uifont::scaled(qf, (compact ? 1.2 : 1.5));
    question->setFont(qf);
    layout->addWidget(question);
    layout->addSpacing(compact ? 6 : 12);
    for (UserRole role : m_roles) {
        // The role is captured by value because the loop variable is gone by the time the card is
        // tapped.
        auto* card = new GateModeCard(gateRoleMeta(t, role), compact, [this, role] { select(role); }, column);
        card->setObjectName(QStringLiteral("role_") + wireName(role));
        layout->addWidget(card);
    }
    layout->addSpacing(compact ? 6 : 12);
    auto* signOutButton = new QPushButton(t.presentGateSignOut(), column);
    signOutButton->setObjectName(QStringLiteral("gateSignOut"));
    signOutButton->setFlat(true);
    if (materialicons::available())
        signOutButton->setIcon(materialicons::icon(QStringLiteral("logout"), uicolor::primary(this), 20));
    connect(signOutButton, &QPushButton::clicked, this, &PresentationGateScreen::signOut);
    layout->addWidget(signOutButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // The column is complete before it goes into the scroll area; a layout added after setWidget
    // would not show up by itself. The scroll area takes ownership of the widget it is given.
    scroll->setWidget(new ContentWidth(column, kGateContentWidth));
}

void PresentationGateScreen::select(UserRole role)
{
    if (m_closed)
        return;
    // The role has to be set before any close: the gate reads the session role in its closed
    // handler to decide whether the shelf may show.
    if (m_env.cloud)
        m_env.cloud->setSessionRole(role);
    if (role == UserRole::kinomodus) {
        // The chooser stays underneath: after the presentation the user is back here.
        view();
        return;
    }
    // The console opens only if the host offers one and the profile itself is an admin's. In any
    // other case the admin role goes to the shelf like the remaining roles.
    if (role == UserRole::admin && m_env.host && m_env.host->offersAdminConsole() && m_env.cloud
        && m_env.cloud->isAdminProfile()) {
        // The console runs over the chooser; once it closes the shelf shows.
        QPointer<PresentationGateScreen> self(this);
        // A copy of the shared pointer keeps the host alive for the whole call, even if this
        // chooser is destroyed during it.
        std::shared_ptr<PresentationGateHost> host = m_env.host;
        host->openAdminConsole(this, [self] {
            if (self)
                self->close();
        });
        return;
    }
    close();
}

void PresentationGateScreen::view()
{
    // A missing project list counts as no books and ends in the same notice.
    const std::vector<ProjectSummary> books
        = presentableBooks(m_env.projects ? m_env.projects->projects() : std::vector<ProjectSummary>{});
    if (books.empty()) {
        showSnack(this, uiTexts(this).presentGateNoBooks(), SnackKind::info);
        return;
    }
    QPointer<PresentationGateScreen> self(this);
    // Both pickers end here. An empty selection means the user cancelled, and the chooser simply
    // stays open.
    auto done = [self](std::optional<PlaySelection> selection) {
        if (self && !self->m_closed && selection)
            self->openCinema(*selection);
    };
    if (m_env.shell) {
        onAnswered(m_env.shell->pickBook(this, books), this, done);
        return;
    }
    auto* dialog = new PlayBookDialog(books, m_env.prefs, m_env.repository, m_env.executor, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished fires for cancel as well as for play; selection tells them apart. Deletion on close
    // is deferred, so the dialog can still be read here.
    connect(dialog, &QDialog::finished, this, [dialog, done] { done(dialog->selection()); });
    // open returns at once, so the answer can arrive only through the signal.
    dialog->open();
}

void PresentationGateScreen::openCinema(const PlaySelection& selection)
{
    QFuture<BookEditorProvider::Ptr> loading;
    // Loading needs both the repository and the executor; without either the call ends silently.
    if (m_env.repository && m_env.executor) {
        loading = BookEditorProvider::load(*m_env.repository, *m_env.executor, m_env.images, m_env.prompts,
                                           selection.bookId, {}, m_env.timers);
    } else {
        return;
    }
    QPointer<PresentationGateScreen> self(this);
    std::shared_ptr<PresentationGateHost> host = m_env.host;
    // Everything is captured by value, since this runs long after openCinema has returned. The
    // chooser is held weakly and may be gone by then.
    auto continuation = [self, selection, host](QFuture<BookEditorProvider::Ptr> done) {
        BookEditorProvider::Ptr book;
        try {
            // result rethrows whatever the load threw. The error is shown only if the chooser is
            // still open to carry the message.
            book = done.result();
        } catch (...) {
            if (self && !self->m_closed)
                showSnack(self, uiTexts(self).presentGateLoadFailed(errorSnackText(std::current_exception())),
                          SnackKind::error);
            return;
        }
        if (!book)
            return;
        // The chooser was closed during loading, so nobody will present the book and it has to be
        // released here.
        if (!self || self->m_closed) {
            book->dispose();
            return;
        }
        CinemaScreenOptions options;
        // These two are fixed for presentations started here; the two below follow the user's
        // choice in the picker.
        options.startAtCover = true;
        options.forceCountdown = true;
        options.autoPlay = selection.autoPlay;
        options.readAloud = selection.readAloud;
        // The gate loaded the book, so it releases it once the cinema has closed.
        auto release = [book] { book->dispose(); };
        // The cinema gets the book by reference, while the release callback holds its own copy of
        // the pointer and so carries the book past the end of this function.
        if (host)
            host->openCinema(self, *book, options, release);
        else
            openCinemaScreen(self, *book, options, CinemaScreenEnv{}, release);
    };
    // A finished future would run the continuation inside this call; hop to the loop first.
    loading.then(QCoreApplication::instance(), [continuation](QFuture<BookEditorProvider::Ptr> done) {
        // The context is the application, not the chooser: with the chooser as context the
        // callback would be dropped once it is gone, and a book loaded by then would never be
        // disposed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [continuation, done] { continuation(done); }, Qt::QueuedConnection);
    });
}

void PresentationGateScreen::signOut()
{
    // If the sign-out signals its change at once, the gate may already close this chooser from
    // here. The m_closed check then turns the close below into a no-op, and the deferred deletion
    // keeps the object valid.
    if (m_env.cloud)
        m_env.cloud->signOut();
    close();
}

void PresentationGateScreen::back()
{
    if (m_closable) {
        close();
        return;
    }
    // After sign-in the chooser cannot be left: back asks to leave the app.
    if (m_env.shell) {
        // The shell comes first if there is one, then closing the surrounding window, and quitting
        // directly only when the chooser is itself the window.
        m_env.shell->quitApp();
    } else if (QWidget* main = window(); main && main != this) {
        // The window's own close handling (syncs, open books) runs as on any close.
        main->close();
    } else {
        QCoreApplication::quit();
    }
}

// QWidget::close is not virtual, so a call through a plain QWidget pointer does not get here and
// emits no closed signal.
void PresentationGateScreen::close()
{
    if (m_closed)
        return;
    // Set before the signal so that a handler calling close again returns at once. The deletion is
    // deferred because callers such as a card's mouse handler are still on the stack.
    m_closed = true;
    hide();
    emit closed();
    deleteLater();
}

void PresentationGateScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        back();
        // An accepted event does not travel on to the parent widgets, which might otherwise react
        // to the same key.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- cover tile

CoverThumb::CoverThumb(const QString& bookId, const std::optional<QString>& coverFile, ProjectRepository* repository,
                       RepositoryExecutor* executor, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("coverThumb"));
    setFixedSize(kGateThumbWidth, kGateThumbHeight);
    setAlignment(Qt::AlignCenter);
    // The placeholder is in place before any loading starts and remains if there is no cover or it
    // cannot be read.
    showPlaceholder();
    // This early way out does not emit resolved, and m_resolved is not set on it either.
    if (!repository || !executor || !coverFile || coverFile->trimmed().isEmpty()) {
        return;
    }
    QPointer<CoverThumb> self(this);
    const qreal dpr = devicePixelRatioF();
    // The file is looked up and decoded in the executor's task, which uses the raw repository
    // pointer, so the repository has to outlive it. A QImage is used there because pixmaps belong
    // to the GUI thread.
    executor
        ->run([repository, bookId, coverFile]() -> QImage {
            const std::optional<QString> path = repository->resolveImage(bookId, coverFile);
            if (!path)
                return {};
            QImageReader reader(*path);
            reader.setAutoTransform(true);
            // size normally reads just the header, and setting a scaled size before read avoids
            // keeping a full-size image. Example: 1200 x 1600 becomes 120 x 160. The lower limit
            // of 1 keeps very flat images from ending up with no height.
            const QSize size = reader.size();
            if (size.isValid() && size.width() > kGateThumbDecodeWidth)
                reader.setScaledSize(QSize(kGateThumbDecodeWidth,
                                           std::max(1, size.height() * kGateThumbDecodeWidth / size.width())));
            return reader.read();
        })
        .then(QCoreApplication::instance(), [self, dpr](QFuture<QImage> done) {
            QImage image;
            try {
                // A failed task leaves the image null, which is treated like an unreadable file:
                // the placeholder stays.
                image = done.result();
            } catch (...) {
            }
            if (!self)
                return;
            if (!image.isNull()) {
                // Scaled to cover the tile, cut to its rounded shape.
                const QSize target = QSize(kGateThumbWidth, kGateThumbHeight) * dpr;
                // Example at a ratio of 2: the target is 88 x 120, and a 120 x 160 image scales to
                // 90 x 120. It is then drawn at x = -1, so one pixel is cut off on each side.
                const QImage scaled
                    = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                QPixmap tile(target);
                tile.fill(Qt::transparent);
                QPainter p(&tile);
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath path;
                path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(target)), 6 * dpr, 6 * dpr);
                p.setClipPath(path);
                p.drawImage(QPointF((target.width() - scaled.width()) / 2.0, (target.height() - scaled.height()) / 2.0),
                            scaled);
                p.end();
                // Set only after painting, because the drawing above counts in device pixels; set
                // earlier, the painter would scale those coordinates once more.
                tile.setDevicePixelRatio(dpr);
                self->setPixmap(tile);
                // Removes the placeholder's tint, which would otherwise show behind the image's
                // transparent corners.
                self->setStyleSheet(QString());
                self->m_hasImage = true;
            }
            // Reached with and without an image, so resolved means the attempt is over; m_hasImage
            // tells whether a cover was found. The flag is set first so that listeners already see
            // it.
            self->m_resolved = true;
            emit self->resolved();
        });
}

void CoverThumb::showPlaceholder()
{
    const QColor primary = uicolor::primary(this);
    setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;")
                      .arg(uicolor::withAlpha(primary, 0.16).name(QColor::HexArgb)));
    if (materialicons::available())
        setPixmap(materialicons::pixmap(QStringLiteral("menu_book"), primary, 22));
    else
        setText(QStringLiteral("▤"));
}

// ---------------------------------------------------------------- book dialog

PlayBookDialog::PlayBookDialog(const std::vector<ProjectSummary>& books, LayoutPrefs* prefs,
                               ProjectRepository* repository, RepositoryExecutor* executor, QWidget* parent)
    : QDialog(parent)
    , m_books(books)
    , m_prefs(prefs)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("playBookDialog"));
    setWindowTitle(t.presentGatePlayTitle());
    m_autoPlay = prefs && prefs->flag(QStringLiteral("presentGate.autoPlay"), false);
    m_readAloud = prefs && prefs->flag(QStringLiteral("presentGate.readAloud"), false);
    const QString last = prefs ? prefs->string(QStringLiteral("presentGate.lastBook")) : QString();
    // The remembered book is preselected only if it is still in the list. Example: two books and a
    // remembered one that is no longer offered leave nothing selected and the play button
    // disabled.
    for (const ProjectSummary& s : m_books) {
        if (!last.isEmpty() && s.project.id == last)
            m_selected = last;
    }
    // A single book needs no click. This preselection is not written to the preferences.
    if (!m_selected && m_books.size() == 1)
        m_selected = m_books.front().project.id;

    auto* column = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(gateRoundIcon(QStringLiteral("slideshow"), 40, 22, this));
    titleRow->addWidget(dialogHeading(t.presentGatePlayTitle(), this), 1);
    column->addLayout(titleRow);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(body);
    m_list->setObjectName(QStringLiteral("playBookList"));
    // The list's own selection is off because refreshRows marks the chosen row itself. Clicks are
    // still reported.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The rows are widgets as high as their cover: the theme's item padding
    // would take its share of that height and cut the cover at the bottom.
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 0; }"));
    m_list->setSpacing(2);
    // Rows are added in the order of m_books, so a row number is also the index of its book.
    // selectRow and refreshRows rely on that; sorting the list alone would break them.
    for (const ProjectSummary& s : m_books) {
        auto* item = new QListWidgetItem(m_list);
        auto* row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("bookRow"));
        // Needed for a plain QWidget to paint a background that comes from a style sheet.
        row->setAttribute(Qt::WA_StyledBackground);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 4, 6, 4);
        rowLayout->addWidget(new CoverThumb(s.project.id, s.project.coverImageFile, repository, executor, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addStretch();
        const QString title = s.project.title.trimmed().isEmpty() ? t.presentGateUntitled() : s.project.title;
        auto* titleLabel = new QLabel(title, row);
        titleLabel->setObjectName(QStringLiteral("bookTitle"));
        // Titles are user text; without this a title containing markup would be rendered as rich
        // text.
        titleLabel->setTextFormat(Qt::PlainText);
        QFont f = titleLabel->font();
        f.setWeight(QFont::DemiBold);
        titleLabel->setFont(f);
        texts->addWidget(titleLabel);
        auto* pages = new QLabel(t.presentGateSceneCount(int(s.sceneCount)), row);
        pages->setObjectName(QStringLiteral("bookPages"));
        texts->addWidget(pages);
        texts->addStretch();
        rowLayout->addLayout(texts, 1);
        auto* radio = new QLabel(row);
        radio->setObjectName(QStringLiteral("bookRadio"));
        rowLayout->addWidget(radio);
        // The list does not size an item after its widget, so the hint is taken here, once the row
        // has all its contents.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { selectRow(m_list->row(item)); });
    bodyLayout->addWidget(m_list, 1);
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    bodyLayout->addWidget(divider);

    auto addOption = [&](QCheckBox*& box, const char* name, const QString& title, const QString& hint, bool on,
                         void (PlayBookDialog::*setter)(bool)) {
        box = new QCheckBox(title, body);
        box->setObjectName(QString::fromLatin1(name));
        // Checked before the connection is made, so showing the stored state does not call the
        // setter and write the preference back.
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, setter);
        bodyLayout->addWidget(box);
        auto* caption = new QLabel(hint, body);
        caption->setContentsMargins(28, 0, 0, 4);
        QPalette p = caption->palette();
        p.setColor(QPalette::WindowText, uicolor::muted(this));
        caption->setPalette(p);
        bodyLayout->addWidget(caption);
    };
    addOption(m_autoPlayBox, "autoPlay", t.presentGateAutoPlay(), t.presentGateAutoPlayHint(), m_autoPlay,
              &PlayBookDialog::setAutoPlay);
    addOption(m_readAloudBox, "readAloud", t.presentGateReadAloud(), t.presentGateReadAloudHint(), m_readAloud,
              &PlayBookDialog::setReadAloud);
    applyDialogWidth(body, kPlayDialogWidth, parent);
    column->addWidget(body, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(t.presentGateCancel(), QDialogButtonBox::RejectRole);
    cancel->setFlat(true);
    m_play = buttons->addButton(t.presentGatePlay(), QDialogButtonBox::AcceptRole);
    m_play->setObjectName(QStringLiteral("playButton"));
    if (materialicons::available())
        m_play->setIcon(materialicons::icon(QStringLiteral("play_arrow"), palette().color(QPalette::HighlightedText), 20));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (!m_selected)
            return;
        // Set only here, so that selection can tell a real start from any other way the dialog
        // ends.
        m_played = true;
        accept();
    });
    column->addWidget(buttons);
    // Has to come last: it updates both the rows and the play button, which must exist by now.
    refreshRows();
}

void PlayBookDialog::selectRow(int row)
{
    // QListWidget::row gives -1 for an item it does not know, which is dropped here.
    if (row < 0 || row >= int(m_books.size()))
        return;
    m_selected = m_books[size_t(row)].project.id;
    // Stored on the click, not on play, so the choice is remembered even if the dialog is
    // cancelled.
    if (m_prefs)
        m_prefs->setString(QStringLiteral("presentGate.lastBook"), *m_selected);
    refreshRows();
}

void PlayBookDialog::setAutoPlay(bool on)
{
    // Like the read-aloud option, this is saved as soon as it is switched and survives a cancel.
    m_autoPlay = on;
    if (m_prefs)
        m_prefs->setFlag(QStringLiteral("presentGate.autoPlay"), on);
}

void PlayBookDialog::setReadAloud(bool on)
{
    m_readAloud = on;
    if (m_prefs)
        m_prefs->setFlag(QStringLiteral("presentGate.readAloud"), on);
}

std::optional<PlaySelection> PlayBookDialog::selection() const
{
    // Empty until play was pressed with a book selected, so cancelling never starts a
    // presentation.
    if (!m_played || !m_selected)
        return std::nullopt;
    return PlaySelection{*m_selected, m_autoPlay, m_readAloud};
}

void PlayBookDialog::refreshRows()
{
    const QColor primary = uicolor::primary(this);
    for (int i = 0; i < m_list->count(); ++i) {
        // Compares ids, not positions: the selection may stem from the stored preference as well
        // as from a click.
        const bool selected = m_selected && m_books[size_t(i)].project.id == *m_selected;
        QWidget* row = m_list->itemWidget(m_list->item(i));
        row->setProperty("selectedBook", selected);
        // The id selector limits the tint to the row itself, so the labels inside do not inherit
        // it. An empty sheet clears the mark from a row that was selected before.
        row->setStyleSheet(selected ? QStringLiteral("QWidget#bookRow { background: %1; border-radius: 10px; }")
                                          .arg(uicolor::withAlpha(primary, 0.14).name(QColor::HexArgb))
                                    : QString());
        auto* radio = row->findChild<QLabel*>(QStringLiteral("bookRadio"));
        const QString icon = selected ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked");
        if (materialicons::available())
            radio->setPixmap(materialicons::pixmap(icon, primary, 22));
        else
            radio->setText(selected ? QStringLiteral("●") : QStringLiteral("○"));
    }
    // Keeps the button in step with the selection; the click handler checks once more.
    m_play->setEnabled(m_selected.has_value());
}

#include "moc_presentation_gate_screen.cpp"
