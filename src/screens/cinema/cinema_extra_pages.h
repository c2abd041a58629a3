#pragma once

#include "screens/cinema/book_page_text.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class BookEditorProvider;
class PageImageView;
class QPainter;
struct Project;
struct SpecialPagesEnv;

/// One entry of a text column on a special page (design units).
struct CinemaTextItem {
    enum class Kind { text, meta };
    Kind kind = Kind::text;
    QString text;
    PageTextStyle style;
    Qt::Alignment align = Qt::AlignLeft;
    int maxLines = 0;
    /// Space above the entry.
    double spaceBefore = 0;
    /// The right end of a meta row ("ISBN …"); `text` is its left end.
    QString right;

    static CinemaTextItem of(const QString& text, const QString& family, double size, int weight, double lineHeight,
                             const QColor& color, Qt::Alignment align, int maxLines = 0);
};
using CinemaTextColumn = QList<CinemaTextItem>;

/// Rules of the cover, back cover, author and imprint pages (pure).
namespace special_pages {
/// Where the cover's text box sits and how its lines align.
struct CoverPlacement {
    int x = 0; ///< -1 left, 0 centre, 1 right
    int y = -1; ///< -1 top, 0 middle, 1 bottom
    Qt::Alignment textAlign = Qt::AlignHCenter;
};
CoverPlacement coverPlacement(const Project& book);
/// clamp(coverScrim, 0, 0.8).
double coverScrim(const Project& book);
/// Title and author of the cover, none when the picture holds them or nothing is shown.
/// A cover without a picture (`withPicture` false) has nothing to hold them, so they show.
CinemaTextColumn coverText(const Project& book, bool withPicture = true);
/// The web address without its leading "http://" or "https://".
QString websiteLine(const QString& address);
/// What the back cover shows.
struct BackCoverPlan {
    bool showText = false;
    bool showPicture = false;
    bool showMeta = false;
    QString text;
    QString website;
    QString isbnLine;
    /// With the picture: the box at the bottom (imageTop) or the top.
    bool boxAtBottom = false;
};
BackCoverPlan backCoverPlan(const Project& book, bool pictureExists, const QString& website);
/// The imprint lines (year of publication, else of creation).
QStringList imprintLines(const Project& book, const SpecialPagesEnv& env);
} // namespace special_pages

/// The dark picture card of cover and back cover: a diagonal brown
/// gradient, the picture filling it (cropped), and a text column in a box
/// 24 units from the edges, on black at `scrim` when that is above 0.
class CoverScaffold : public QWidget {
    Q_OBJECT
public:
    CoverScaffold(QWidget* parent = nullptr);
    /// `alignX`, `alignY`: -1, 0 or 1. `fullWidth`: the box spans the card.
    void setContent(std::optional<QString> image, int revision, CinemaTextColumn text, double scrim, int alignX,
                    int alignY, bool fullWidth = false);
    PageImageView* image() const { return m_image; }
    /// The text box in design units (empty without text).
    QRectF textBox() const;
    double scrim() const { return m_scrim; }
    const CinemaTextColumn& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PageImageView* m_image;
    QWidget* m_overlay;
    CinemaTextColumn m_text;
    double m_scrim = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_fullWidth = false;
};

/// Base of the special page views: the open book, re-read whenever it
/// changes; laid out for a page 720 high and scaled to the widget.
class CinemaSpecialPage : public QWidget {
    Q_OBJECT
public:
    double unitScale() const;

protected:
    CinemaSpecialPage(BookEditorProvider& book, QWidget* parent);
    /// Reads the book and rebuilds the view.
    virtual void refresh() = 0;
    /// Shows `file` as the page image filling the page (made at first use), or hides the view without a file.
    void showPageImage(PageImageView*& view, const std::optional<QString>& file);
    /// The paper card; leaves the painter in design units.
    void paintPaper(QPainter& painter) const;
    void resizeEvent(QResizeEvent* event) override;
    QPointer<BookEditorProvider> m_book;
};

/// The front cover.
class CinemaCoverPage : public CinemaSpecialPage {
    Q_OBJECT
public:
    explicit CinemaCoverPage(BookEditorProvider& book, QWidget* parent = nullptr);
    CoverScaffold* scaffold() const { return m_card; }

protected:
    void refresh() override;

private:
    CoverScaffold* m_card;
};

/// The back cover: blurb and meta line (web address, ISBN) with or without the picture.
class CinemaBackCoverPage : public CinemaSpecialPage {
    Q_OBJECT
public:
    explicit CinemaBackCoverPage(BookEditorProvider& book, const QString& website = QString(),
                                 QWidget* parent = nullptr);
    CoverScaffold* scaffold() const { return m_card; }
    const special_pages::BackCoverPlan& plan() const { return m_plan; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_website;
    CoverScaffold* m_card;
    special_pages::BackCoverPlan m_plan;
};

/// The dedication: its page image, or symbol and text on paper.
class CinemaDedicationPage : public CinemaSpecialPage {
    Q_OBJECT
public:
    explicit CinemaDedicationPage(BookEditorProvider& book, QWidget* parent = nullptr);
    /// The page image view when the dedication is shown as an image.
    PageImageView* pageImage() const { return m_image; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;

private:
    PageImageView* m_image = nullptr;
    CinemaTextColumn m_column;
};

/// The imprint: the imprint lines at the bottom left of a paper card.
class CinemaImprintPage : public CinemaSpecialPage {
    Q_OBJECT
public:
    CinemaImprintPage(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent = nullptr);
    const QStringList& lines() const { return m_lines; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;

private:
    const SpecialPagesEnv& m_env;
    QStringList m_lines;
    QString m_family;
};

/// The author page: its page image, or heading, photo, name, detail lines and biography.
class CinemaAuthorPage : public CinemaSpecialPage {
    Q_OBJECT
public:
    CinemaAuthorPage(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent = nullptr);
    PageImageView* pageImage() const { return m_pageImage; }
    PageImageView* photo() const { return m_photo; }
    /// The texts as shown: heading, name, detail line, biography (empty ones left out).
    QStringList shownTexts() const;
    /// "top", "right" or "left".
    QString photoPosition() const { return m_position; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QRectF rect;
        CinemaTextItem item;
    };
    QList<Placed> arrange(QRectF* photoRect) const;

    const SpecialPagesEnv& m_env;
    PageImageView* m_pageImage = nullptr;
    PageImageView* m_photo = nullptr;
    QString m_position;
    Qt::Alignment m_bioAlign = Qt::AlignJustify;
    Qt::Alignment m_nameAlign = Qt::AlignJustify;
    QString m_family;
    QString m_heading, m_name, m_details, m_bio;
};
