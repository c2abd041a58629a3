#pragma once

#include <QList>
#include <QWidget>

class PodFormatFitBox;
class PodOrderState;
class PodPreflightCard;
class PodServiceInfoCard;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

/// What the print order screen shows while epubli is the print service:
/// epubli takes no orders through an interface, so instead of the order
/// form the body offers the product choices, bleeds and spine, the values to
/// enter on the epubli website (each one copyable) and the export of the two
/// print-ready PDFs into a folder.
class PodEpubliBody : public QWidget {
    Q_OBJECT
public:
    explicit PodEpubliBody(PodOrderState& state, QWidget* parent = nullptr);

    /// Shows the state's current choices, sheet, status and buttons.
    void refresh();

private:
    QWidget* buildDataCard();
    QWidget* buildProductCard();
    QWidget* buildSheetCard();
    QWidget* buildActions();
    void refreshSheet();

    PodOrderState& m_state;
    bool m_refreshing = false;
    PodServiceInfoCard* m_serviceInfo = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_intro = nullptr;
    QLabel* m_pages = nullptr;
    PodFormatFitBox* m_formatFit = nullptr;
    PodPreflightCard* m_preflight = nullptr;
    QComboBox* m_binding = nullptr;
    QComboBox* m_color = nullptr;
    QComboBox* m_paper = nullptr;
    QLineEdit* m_interiorBleed = nullptr;
    QLineEdit* m_coverBleed = nullptr;
    QLabel* m_guidelineIcon = nullptr;
    QPushButton* m_useGuideline = nullptr;
    QLabel* m_spine = nullptr;
    QGridLayout* m_sheetRows = nullptr;
    QWidget* m_sheetOwner = nullptr;
    QList<QLabel*> m_sheetLabels;
    QList<QLabel*> m_sheetValues;
    QWidget* m_statusBox = nullptr;
    QProgressBar* m_statusBusy = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_previewInterior = nullptr;
    QPushButton* m_previewCover = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_publish = nullptr;
    QPushButton* m_showLog = nullptr;
};
