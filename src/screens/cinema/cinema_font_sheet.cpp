/*
 * Lays a dimmed overlay with a bottom panel over its parent and lets the user pick a font from a
 * scrolling list. The constructor builds the panel and its rows once, then shows and raises the
 * sheet, so creating it is enough to open it. A tap on a row and a press beside the panel both end
 * in close(), which hides the sheet, emits closed() and schedules its deletion. A row tap emits
 * chosen() after that.
 */
#include "screens/cinema/cinema_font_sheet.h"

#include "screens/cinema/cinema_screen_parts.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

QList<BookFont> cinemaFontChoices()
{
    return {BookFont::nunito,      BookFont::comicNeue,          BookFont::patrickHand, BookFont::andika,
            BookFont::shortStack,  BookFont::indieFlower,        BookFont::gochiHand,   BookFont::architectsDaughter,
            BookFont::ptSerif,     BookFont::specialElite,       BookFont::courierPrime, BookFont::cutiveMono};
}


CinemaFontSheet::CinemaFontSheet(BookFont current, QWidget* screen) : QWidget(screen), m_current(current)
{
    setObjectName(QStringLiteral("cinemaFontSheet"));
    // Its barrier dims the presentation beneath: what lies there is not read.
    setProperty("overlay", true);
    setProperty("veil", true);
    const AppLocalizations& t = uiTexts(this);
    m_sheet = new QWidget(this);
    auto* column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(16, 10, 16, 16);
    column->setSpacing(2);
    auto* handle = new QWidget(m_sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:rgba(255,255,255,90);border-radius:2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* title = new QLabel(t.cinemaScrFontTitle(), m_sheet);
    title->setStyleSheet(QStringLiteral("color:white;font-size:18px;font-weight:700;"));
    column->addWidget(title);
    column->addSpacing(6);
    auto* scroll = new QScrollArea(m_sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (BookFont font : cinemaFontChoices()) {
        auto* row = new CinemaSheetRow(QColor(255, 255, 255, 20), list);
        row->setObjectName(QStringLiteral("cinemaFont_") + enumName(font));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        auto* name = new QLabel(label(font), row);
        QFont written(family(font));
        written.setPixelSize(20);
        name->setFont(written);
        name->setStyleSheet(QStringLiteral("color:white;"));
        // The label lets the mouse through, so a tap on the text reaches the row button beneath
        // it.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(name, 1);
        if (font == current) {
            auto* check = new QLabel(row);
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (materialicons::available())
                check->setPixmap(materialicons::pixmap(QStringLiteral("check"), QColor(0xE8C15A), 22));
            else
                check->setText(QStringLiteral("✓"));
            check->setObjectName(QStringLiteral("cinemaFontCheck"));
            line->addWidget(check);
        }
        connect(row, &QAbstractButton::clicked, this, [this, font] {
            // The sheet lives on until the event loop deletes it, so a further click in that time
            // must not choose again.
            if (m_closed)
                return;
            // Closing first means closed() is emitted before chosen(). The second emit still has a
            // live object, because close() only schedules the deletion.
            close();
            emit chosen(font);
        });
        rows->addWidget(row);
        m_rows << row;
    }
    scroll->setWidget(list);
    // setWidget turned the list's own background on; the sheet paints it.
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The stretch gives the list the height the title leaves over, so a long list scrolls inside
    // the panel.
    column->addWidget(scroll, 1);
    if (screen)
        setGeometry(screen->rect());
    show();
    raise();
}

QAbstractButton* CinemaFontSheet::row(BookFont font) const
{
    // m_rows is filled in the order of cinemaFontChoices(), so the font's place there is its row's
    // place too. A font that is not in the list gives -1 and so null.
    const qsizetype at = cinemaFontChoices().indexOf(font);
    return at >= 0 && at < m_rows.size() ? m_rows[at] : nullptr;
}

void CinemaFontSheet::close()
{
    // Keeps closed() to a single emission however often this is called. QWidget::close() is not
    // virtual, so a call through a QWidget pointer runs the base version instead.
    if (m_closed)
        return;
    m_closed = true;
    hide();
    emit closed();
    deleteLater();
}

void CinemaFontSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = std::min(width(), 640);
    // The panel's height is its size hint plus 528 pixels for the list, but at most 80 % of the
    // sheet. In a sheet of 1000 × 700 the panel is 640 × 560 and sits at (180, 140), flush with
    // the bottom edge.
    const int h = std::min(int(height() * 0.8), m_sheet->sizeHint().height() + 12 * 44);
    m_sheet->setGeometry((width() - w) / 2, height() - h, w, h);
}

void CinemaFontSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1C, 0x1A, 0x18));
    const QRectF sheet(m_sheet->geometry());
    // The rectangle reaches 24 pixels below the panel, more than the corner radius of 22, so the
    // lower round corners fall outside the widget and only the upper ones show.
    painter.drawRoundedRect(sheet.adjusted(0, 0, 0, 24), 22, 22);
}

void CinemaFontSheet::mousePressEvent(QMouseEvent* event)
{
    // Accepted wherever it lands, so that no press travels on to the parent. A press on the panel
    // between the rows does nothing.
    event->accept();
    if (!m_sheet->geometry().contains(event->position().toPoint()))
        close();
}

#include "moc_cinema_font_sheet.cpp"
