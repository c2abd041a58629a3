#pragma once

#include "services/cinema/cinema_page_flow.h"
#include "utils/timer_source.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

struct SpecialPagesEnv;

class AnimationClock;
class BookEditorProvider;
class QAbstractButton;
class QLabel;
class QScrollArea;

/// Rules of the presentation's table of contents (pure).
namespace cinema_contents {

constexpr int kSnippetLength = 60;

/// The snippet of a spread: the left leaf's text, else the right's, line
/// breaks as blanks, trimmed, cut to 60 characters and "…"; none when empty.
std::optional<QString> snippet(const CinemaSpreadView& spread);
/// The thumbnail file of a view (none for the imprint and without a file).
std::optional<QString> thumbFile(const CinemaView& view, BookEditorProvider& book);

} // namespace cinema_contents

/// The table of contents over the presentation: a dark barrier (a tap
/// closes it) and a panel sliding in from the right (260 ms) with one row per
/// view: thumbnail with its number, label and snippet; the current row is
/// highlighted and follows the pager. A tap on a row selects that view; the
/// panel stays open.
class CinemaContentsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 260;

    struct Input {
        std::vector<CinemaView> views;
        int currentIndex = 0;
        double pageAspect = 1;
        /// What the imprint thumbnail is drawn with; none: without the program's settings.
        const SpecialPagesEnv* specialPages = nullptr;
    };

    CinemaContentsPanel(BookEditorProvider& book, Input input, TimerSource& timers, QWidget* screen);
    ~CinemaContentsPanel() override;

    /// The row highlighted (the pager's rounded position).
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    int rowCount() const { return int(m_rows.size()); }
    QAbstractButton* row(int index) const;
    /// The label and the snippet shown in a row ("" for none).
    QString rowLabel(int index) const;
    QString rowSnippet(int index) const;
    /// The imprint row draws the imprint page as its thumbnail.
    bool rowDrawsPage(int index) const;
    QWidget* panel() const { return m_panel; }
    QAbstractButton* closeButton() const { return m_close; }
    /// Slide progress 0 … 1.
    double slide() const;
    /// Closes the panel (only the panel).
    void close();

signals:
    void closed();
    /// A tap on the row of view `index` (the panel stays open).
    void selected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect panelRect() const;
    void place();
    void highlight();

    QPointer<BookEditorProvider> m_book;
    Input m_input;
    int m_current = 0;
    QWidget* m_panel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QAbstractButton* m_close = nullptr;
    std::vector<QAbstractButton*> m_rows;
    std::vector<QLabel*> m_labels;
    std::vector<QLabel*> m_snippets;
    std::vector<bool> m_pageThumbs;
    std::unique_ptr<AnimationClock> m_clock;
    bool m_closing = false;
};
