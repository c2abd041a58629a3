#pragma once

#include "data/project_repository.h"
#include "models/book_setup.h"
#include "widgets/overflow_menu_icon.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class QButtonGroup;
class QComboBox;
#include <QLabel>
class QLineEdit;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class Timer;
class TimerSource;

/// What one book card shows and offers beyond the book itself.
struct ProjectCardOptions {
    /// False in a read-only session: "Ansehen" and no editing entries.
    bool canEdit = true;
    bool selectionMode = false;
    bool selected = false;
    /// The window is narrower than 600 px: short text-stage labels.
    bool narrow = false;
    /// Print ordering is set up and can be opened: the "order" entry.
    bool printAvailable = false;
    /// The resolved cover file; none shows the gradient.
    std::optional<QString> coverPath;
    /// The book's image revision (a new cover under the same name shows at once).
    int imageRevision = 0;
};

class FadeInImageFile;

/// One book on the shelf: cover (or a gradient), title, picture count, last
/// change, progress, status and text-stage chips and the lock badge. A tap
/// opens it, or toggles it while the shelf selects; a long press (held
/// 500 ms) toggles it. Outside selection it offers the cinema and the options
/// menu; inside, a mark shows whether it is selected.
class ProjectCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;

    ProjectCard(const ProjectSummary& entry, const ProjectCardOptions& options, TimerSource& timers,
                QWidget* parent = nullptr);
    ~ProjectCard() override;

    /// The options menu's keys in order: "open", "cinema", then "rename",
    /// "select", "delete" when editing is allowed and the book is not
    /// locked, then "order" when print ordering is available.
    static QStringList menuKeys(bool canEdit, bool locked, bool printAvailable);

    const QString& bookId() const { return m_id; }
    bool isSelected() const { return m_selected; }
    bool selectionMode() const { return m_selectionMode; }
    /// Null in selection mode.
    QToolButton* presentButton() const { return m_present; }
    QToolButton* optionsButton() const { return m_options; }
    /// The menu's entries as shown (keys in order, labels by key).
    QStringList menuKeys() const { return m_menuKeys; }
    QString menuLabel(const QString& key) const;
    /// The cover view (null while the gradient stands in).
    FadeInImageFile* cover() const { return m_cover; }
    QString statusText() const;
    QString stageText() const;
    QString countText() const;
    QString dateText() const;
    /// 0 … 1.
    double progress() const { return m_progress; }
    bool showsLockBadge() const { return m_lockBadge != nullptr; }

    /// What a short click does.
    void tap();
    /// What holding the pointer does.
    void longPress();
    /// Runs a menu entry by its key.
    void runMenuAction(const QString& key);

signals:
    void openRequested();
    void presentRequested();
    void toggleRequested();
    void renameRequested();
    void deleteRequested();
    void orderRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOverlays();

    QString m_id;
    bool m_selectionMode;
    bool m_selected;
    double m_progress = 0;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_hold;
    bool m_longPressed = false;
    bool m_pressed = false;
    QStringList m_menuKeys;
    QStringList m_menuLabels;
    FadeInImageFile* m_cover = nullptr;
    QWidget* m_bottom = nullptr;
    QWidget* m_badges = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_stage = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_date = nullptr;
    QWidget* m_topRight = nullptr;
    QLabel* m_lockBadge = nullptr;
    QLabel* m_mark = nullptr;
    QToolButton* m_present = nullptr;
    QToolButton* m_options = nullptr;
};

/// The shelf's search field, status filter, grouping, sort menu and tile
/// size buttons; below 600 px only a status drop-down and the sort menu.
class HomeToolbar : public QWidget {
    Q_OBJECT
public:
    HomeToolbar(const QString& statusFilter, const QString& group, const QString& sort, int tileSize,
                QWidget* parent = nullptr);

    void setNarrow(bool narrow);
    bool isNarrow() const { return m_narrow; }
    /// Shows the current choices without reporting them.
    void showChoices(const QString& statusFilter, const QString& group, const QString& sort, int tileSize);

    QLineEdit* searchField() const { return m_search; }
    QComboBox* groupChoice() const { return m_group; }
    QComboBox* statusDropDown() const { return m_statusDrop; }
    QToolButton* sortButton() const { return m_sort; }
    QPushButton* statusChip(const QString& value) const;
    QPushButton* tileButton(int size) const;

    /// Sort keys and their labels in menu order.
    static std::vector<std::pair<QString, QString>> sortChoices(const AppLocalizations& t);
    /// Grouping keys and their labels.
    static std::vector<std::pair<QString, QString>> groupChoices(const AppLocalizations& t);

signals:
    void searchChanged(const QString& text);
    void statusChosen(const QString& value);
    void groupChosen(const QString& key);
    void sortChosen(const QString& key);
    void tileSizeChosen(int size);

private:
    bool m_narrow = false;
    bool m_quiet = false;
    QWidget* m_wide;
    QWidget* m_narrowRow;
    QLineEdit* m_search;
    QComboBox* m_group;
    QComboBox* m_statusDrop;
    QToolButton* m_sort;
    QToolButton* m_sortNarrow;
    QButtonGroup* m_chips;
    QButtonGroup* m_tiles;
    QString m_sortKey;
};

/// The greeting of the hour: before 11 "Guten Morgen!", before 17 "Schön,
/// dass du da bist!", before 22 "Guten Abend!", from 22 on "Noch wach?".
struct HomeGreeting {
    QString text;
    /// Twilight, sun, moon or bedtime.
    QString glyph;
};
HomeGreeting homeGreetingAt(int hour, const AppLocalizations& t);

/// The greeting over the shelf and three figures of the whole list: books,
/// illustrated pages of all pages, finished (done or published) books. Its
/// close button asks to switch the greeting off.
class HomeHeader : public QWidget {
    Q_OBJECT
public:
    /// `hour` is the local hour; `compact` when the window's shorter side is below 600.
    HomeHeader(const std::vector<ProjectSummary>& books, int hour, bool compact, QWidget* parent = nullptr);
    QStringList chipTexts() const;
    QString greetingText() const;
    QToolButton* closeButton() const { return m_close; }
    bool isCompact() const { return m_compact; }
    /// Where the greeting's icon is drawn and where the close button sits; they never meet.
    QRectF glyphRect() const;
    QRect closeGeometry() const;
    /// The line under the greeting (wide layout only, else null).
    QLabel* tagline() const { return m_tagline; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kHeaderCloseSize = 28;
    static constexpr int kHeaderCloseMargin = 8;
    QRectF headerCircle() const;

    bool m_compact;
    QString m_glyph;
    QLabel* m_greeting = nullptr;
    QLabel* m_tagline = nullptr;
    QToolButton* m_close = nullptr;
    QList<QLabel*> m_chips;
};

/// "Weiterarbeiten" with the most recently changed book; a click or
/// "Öffnen" opens it.
class ContinueCard : public QFrame {
    Q_OBJECT
public:
    /// `coverPath`: the resolved cover (none: a gradient); `narrow` below 600 px.
    ContinueCard(const ProjectSummary& entry, const std::optional<QString>& coverPath, bool narrow,
                 QWidget* parent = nullptr);
    QPushButton* openButton() const { return m_open; }
    QString lineText() const { return m_line; }
    double progress() const { return m_progress; }

signals:
    void openRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPushButton* m_open;
    QString m_line;
    double m_progress = 0;
};

/// One book format to choose: icon, label, age group and description;
/// selected it is tinted, framed in the primary colour and checked.
class FormatCard : public QFrame {
    Q_OBJECT
public:
    FormatCard(BookFormat format, bool selected, QWidget* parent = nullptr);
    BookFormat format() const { return m_format; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void restyle();
    BookFormat m_format;
    bool m_selected;
    QLabel* m_check;
};

/// A count on an orange pill; hidden while the count is below 1.
class FeedbackNewPill : public QLabel {
    Q_OBJECT
public:
    FeedbackNewPill(int count, const QString& text, QWidget* parent = nullptr);
    void setCount(int count, const QString& text);
};

/// The logo of the app bar (30 px); under the pointer it grows to 1.5 times
/// and turns by 1/24 turn counter-clockwise, animated over 180 ms.
class HoverLogo : public QWidget {
    Q_OBJECT
public:
    explicit HoverLogo(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 46}; }
    double progress() const { return m_t; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(double target);
    QPixmap m_image;
    double m_t = 0;
    QVariantAnimation* m_anim;
};

