#pragma once

#include "models/imprint_info.h"
#include "screens/storybook_designer/extra_pages_env.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

class BookEditorProvider;

/// Where the entries of the publisher page go on a page 1000 high.
struct PublisherPageGeometry {
    double scale = 1;
    int columns = 1;
    /// Entries of the first column; the second holds the rest.
    int firstColumnCount = 0;
};
PublisherPageGeometry publisherPageGeometry(int entryCount);

/// The book's publisher page as the designer draws it: heading and
/// catalogue of the other books, on white or on the page image, painted for
/// a page 1000 high and scaled as a whole into the widget.
class DesignerPublisherPage : public QWidget {
    Q_OBJECT
public:
    DesignerPublisherPage(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent = nullptr);

    /// Replaces the catalogue (the book's is read on start and on every change).
    void setEntries(const QList<PublisherEntry>& entries);
    const QList<PublisherEntry>& entries() const { return m_entries; }
    QString heading() const;
    /// The page image behind the text, empty without.
    QString backgroundIdentity() const;
    /// Width of the page at height 1000 (the book's page aspect).
    double pageWidth() const;
    /// Whether the entries carry their book's cover (the imprint's choice).
    bool showsCovers() const;
    /// The loaded cover of an entry's book; null while loading or without one.
    QImage coverOf(const QString& projectId) const { return m_covers.value(projectId); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    void loadCovers();

    BookEditorProvider& m_book;
    SpecialPagesEnv m_env;
    QList<PublisherEntry> m_entries;
    int m_loadSerial = 0;
    QHash<QString, QImage> m_covers;
    int m_coverSerial = 0;
    bool m_coversOn = false;
};
