#pragma once

#include "screens/image_edit/image_edit_canvas.h"
#include "screens/image_edit/image_edit_render.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

/// What an opener hands the image editor. The editor never writes a file:
/// it renders PNG bytes and passes them to `onSave` / `onSaveRegion`.
struct ImageEditOptions {
    QString file;
    /// Name of the edited item; proposes the names of saved regions.
    QString baseName;
    std::function<QFuture<void>(const QByteArray& png)> onSave;
    /// When set, the page also saves the selection as a new entry and stays open.
    std::function<QFuture<void>(const QByteArray& png, const QString& name)> onSaveRegion;
    /// Empty: "Als Kopie speichern".
    QString saveLabel;
    /// Empty: "Als Kopie in der Ablage gespeichert.".
    QString savedMessage;
};

/// The full page for simple pixel edits of one image file: cut out a
/// selection, turn by quarter turns, paint white with a round brush or
/// rectangles, add white margins. Everything stays in memory until a save.
class ImageEditScreen : public QDialog {
    Q_OBJECT
public:
    explicit ImageEditScreen(ImageEditOptions options, QWidget* parent = nullptr);
    ~ImageEditScreen() override;

    // State.
    bool isLoaded() const { return !m_image.isNull(); }
    bool loadFailed() const { return m_loadFailed; }
    const QImage& image() const { return m_image; }
    int quarterTurns() const { return m_turns; }
    QRectF selection() const { return m_selection; }
    imageedit::Tool tool() const { return m_tool; }
    const std::vector<imageedit::PaintOp>& ops() const { return m_ops; }
    double brushRadius() const { return m_radius; }
    imageedit::Margins margins() const { return m_margins; }
    bool isBusy() const { return m_busy; }
    int regionsSaved() const { return m_regionsSaved; }
    /// Everything a save renders.
    imageedit::RenderInput renderInput() const;

    // Actions.
    void rotate(int delta);
    void resetSelection();
    void undo();
    void chooseTool(imageedit::Tool tool);
    void setSelection(const QRectF& selection);
    void setBrushRadius(double radius);
    void setMargins(const imageedit::Margins& margins);
    void addOp(const imageedit::PaintOp& op);
    /// Renders, hands the bytes to `onSave`, then closes; nothing while busy.
    QFuture<void> saveCopy();
    /// Asks a name, renders, hands bytes and name to `onSaveRegion`; stays open.
    QFuture<void> saveRegion();
    /// Opens the extend dialog on copies of the margins.
    void editBorder();

    /// The name a region starts with: "{baseName} – Ausschnitt", empty for a blank base name.
    static QString nameProposal(const QString& baseName, const QString& pattern);

    // Views.
    ImageEditCanvas* canvas() const { return m_canvas; }
    QToolButton* rotateLeftButton() const { return m_rotateLeft; }
    QToolButton* rotateRightButton() const { return m_rotateRight; }
    QToolButton* resetButton() const { return m_reset; }
    QToolButton* undoButton() const { return m_undo; }
    QToolButton* backButton() const { return m_back; }
    QAbstractButton* toolButton(imageedit::Tool tool) const;
    QSlider* brushSlider() const { return m_brush; }
    QWidget* brushGroup() const { return m_brushGroup; }
    QPushButton* extendButton() const { return m_extend; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* saveRegionButton() const { return m_saveRegion; }
    QPushButton* doneButton() const { return m_done; }
    QLabel* errorLabel() const { return m_error; }

signals:
    void imageLoaded();

private:
    void startLoad();
    void buildBody();
    void syncViews();
    void setBusy(bool busy);
    /// The name for a region once the name dialog has closed; none when it was cancelled.
    QFuture<std::optional<QString>> askName(const QString& proposal);
    QFuture<void> saveRegionAs(const QString& name);

    ImageEditOptions m_options;
    QImage m_image;
    bool m_loadFailed = false;
    int m_turns = 0;
    QRectF m_selection = imageedit::initialSelection();
    bool m_busy = false;
    imageedit::Tool m_tool = imageedit::Tool::crop;
    std::vector<imageedit::PaintOp> m_ops;
    double m_radius = 0.05;
    imageedit::Margins m_margins;
    int m_regionsSaved = 0;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    ImageEditCanvas* m_canvas = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_rotateLeft = nullptr;
    QToolButton* m_rotateRight = nullptr;
    QToolButton* m_reset = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_tools[3] = {nullptr, nullptr, nullptr};
    QWidget* m_brushGroup = nullptr;
    QSlider* m_brush = nullptr;
    QPushButton* m_extend = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_saveRegion = nullptr;
    QPushButton* m_done = nullptr;
};

/// The extend dialog: a preview and four margin sliders (0 … 50 % in steps of 1 %).
class ImageExtendDialog : public QDialog {
    Q_OBJECT
public:
    ImageExtendDialog(const QImage& image, int quarterTurns, const QRectF& selection,
                      const imageedit::Margins& margins, QWidget* parent = nullptr);
    imageedit::Margins margins() const { return m_margins; }
    /// Top, bottom, left, right, in the dialog's order.
    QSlider* slider(int row) const { return m_sliders[row]; }
    QLabel* valueLabel(int row) const { return m_values[row]; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }
    /// The slider value text: "{p} %" with p the value × 100, rounded.
    static QString percentText(const QObject* context, double value);

private:
    void sync();

    imageedit::Margins m_margins;
    BorderPreview* m_preview;
    QSlider* m_sliders[4] = {};
    QLabel* m_values[4] = {};
    QPushButton* m_reset;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};

/// Opens the editor as a page of `context`'s window and returns at once; it
/// deletes itself once closed.
void showImageEditScreen(QWidget* context, ImageEditOptions options);
