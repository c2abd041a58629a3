#pragma once

#include "utils/constants.h"
#include "widgets/style_sample_generator.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

/// The pure rules of the style picker: names, orders and sizes.
namespace stylepicker {

inline constexpr double defaultWidth = 580;
inline constexpr double defaultHeight = 480;

/// The names of a JSON array (each element's text form; an empty array gives
/// an empty list); anything else gives none.
std::optional<QStringList> _parseNames(const QByteArray& text);
/// The built-in styles in the given order: named styles first (unknown and
/// repeated names skipped), the rest in built-in order; none or an empty
/// order gives the built-in list.
QList<BookArtStyle> _baseOrder(const std::optional<QStringList>& order);
/// The favourite styles first, each part in its given order.
QList<BookArtStyle> _favoritesFirst(const QList<BookArtStyle>& styles, const QStringList& favorites);
/// The stored favourites ("stylePicker.favorites"), in the order added.
QStringList _loadFavorites(const LayoutPrefs* prefs);
/// The order file's names, else the shipped order's, else none.
std::optional<QStringList> _loadOrder(const StyleServices& services);
/// Writes all names to the order file; failures are ignored (false).
bool _saveOrder(const StyleServices& services, const QStringList& names);
/// The list area as shown: width in [380, max(380, screen − 80)], height in
/// [300, max(300, screen − 180)].
QSizeF shownListSize(QSizeF stored, QSize screen);

} // namespace stylepicker

/// One style's sample picture, 52 × 52 and cropped to fill; while the pointer
/// rests on it a 280-wide preview floats beside it in the window (it takes
/// no pointer input). A missing picture shows the brush symbol.
class HoverStyleThumb : public QWidget {
    Q_OBJECT
public:
    HoverStyleThumb(const QString& picturePath, bool selected, QWidget* parent = nullptr);
    ~HoverStyleThumb() override;

    /// The picture has arrived from the picture cache (never for a missing one).
    bool isLoaded() const { return !m_image.isNull(); }
    const QImage& picture() const { return m_image; }
    /// The preview shown now, or null.
    QWidget* preview() const { return m_preview; }
    void showPreview();
    void removePreview();
    /// Keeps the preview beside the thumbnail (after scrolling); hides it while
    /// the thumbnail is out of view.
    void placePreview();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage m_image;
    bool m_selected;
    QPointer<QWidget> m_preview;
};

/// The art-style picker "Zeichenstil wählen": the 22 presets with sample,
/// name and prompt. Authors see their favourites first; an administrator
/// sees the stored order, reorders it by the row handles and makes samples.
/// Choosing a row closes the dialog with the style's prompt.
class StylePickerDialog : public QDialog {
    Q_OBJECT
public:
    /// With the services start-up registered.
    explicit StylePickerDialog(const QString& current, QWidget* parent = nullptr);
    StylePickerDialog(const QString& current, StyleServices services, QWidget* parent = nullptr);

    bool isAdministrator() const { return m_admin; }
    /// The shown rows, top to bottom.
    const QList<BookArtStyle>& shownStyles() const { return m_shown; }
    int rowCount() const { return int(m_shown.size()); }
    QWidget* row(int index) const;
    HoverStyleThumb* thumb(int index) const;
    /// The row of the style in use, -1 when none matches.
    int selectedRow() const;
    /// Closes the dialog with the row's prompt.
    void chooseRow(int index);
    /// The chosen prompt, none until a row was chosen.
    std::optional<QString> chosenPrompt() const { return m_chosen; }

    QStringList favorites() const { return m_favorites; }
    void toggleFavorite(const QString& name);
    /// Moves a row (administrator); `to` is the position it ends up at.
    void moveRow(int from, int to);
    QList<BookArtStyle> baseOrder() const { return stylepicker::_baseOrder(m_order); }

    int sampleGeneration() const { return m_generation; }
    /// The stored size of the list area and the size it is shown at.
    QSizeF storedListSize() const { return {m_w, m_h}; }
    QSize shownListSize() const;
    QScrollArea* listArea() const { return m_scroll; }
    /// The corner grip's drag: moves the size, and writes it when it ends.
    void resizeListBy(QPointF delta);
    void finishListResize();

    /// The administrator's sample actions.
    void generateAllSamples();
    void regenerateSample(int index);

    /// The position row `from`, dropped at `yInList` (list content
    /// coordinates), ends up at: the number of other rows whose middle lies above.
    int dropPosition(int from, double yInList) const;

private:
    void rebuild();
    QWidget* makeRow(const BookArtStyle& style, int index);
    QSize screenSize() const;

    QString m_current;
    StyleServices m_services;
    bool m_admin = false;
    QStringList m_favorites;
    std::optional<QStringList> m_order;
    QList<BookArtStyle> m_shown;
    QList<QWidget*> m_rows;
    QList<HoverStyleThumb*> m_thumbs;
    std::optional<QString> m_chosen;
    int m_generation = 0;
    double m_w = stylepicker::defaultWidth;
    double m_h = stylepicker::defaultHeight;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listFrame = nullptr;
    /// The buttons below the list, in their Tab order.
    QList<QWidget*> m_actions;
};

/// What a picked style is handed to: the preset's prompt text, or none when
/// the picker closed without a choice.
using StylePicked = std::function<void(std::optional<QString>)>;
/// Opens the picker window-modal over `parent` (with the services start-up
/// registered) and returns at once; `done` gets the answer once it closed,
/// never once `guard` is gone.
void openStylePicker(QWidget* parent, const QString& current, QObject* guard, StylePicked done);
void openStylePicker(QWidget* parent, const QString& current, const StyleServices& services, QObject* guard,
                     StylePicked done);
