#pragma once

#include "models/book_setup.h"

#include <QList>
#include <QWidget>
#include <functional>

class QAbstractButton;

/// The 12 book fonts in the order the font sheet lists them.
QList<BookFont> cinemaFontChoices();

/// The dark bottom sheet "Schriftart im Kinomodus": one row per book font,
/// its label written in that font, a check mark on the current one. A tap
/// on a row closes the sheet with that font; a tap beside it closes it
/// without one.
class CinemaFontSheet : public QWidget {
    Q_OBJECT
public:
    CinemaFontSheet(BookFont current, QWidget* screen);

    QAbstractButton* row(BookFont font) const;
    BookFont current() const { return m_current; }
    void close();

signals:
    void closed();
    /// A row was tapped; the sheet has closed.
    void chosen(BookFont font);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BookFont m_current;
    QWidget* m_sheet;
    QList<QAbstractButton*> m_rows;
    bool m_closed = false;
};
