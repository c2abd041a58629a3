#pragma once

#include "models/book_setup.h"
#include "screens/pod_order/expresta_product_builder_model.h"
#include "services/pod/expresta_catalog.h"
#include "utils/future_task.h"

#include <QDialog>
#include <QFuture>
#include <QString>
#include <optional>

class PodProvider;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

/// The Expresta product builder: composes a product code for one book from
/// the live catalogue (book products, picture-book papers and sizes, the
/// product's allowed options, the couriers of the delivery country). It
/// writes nothing; "Anwenden" returns the code.
class ExprestaProductBuilderDialog : public QDialog {
    Q_OBJECT
public:
    ExprestaProductBuilderDialog(PodProvider& provider, PageSizeMm pageSizeMm, const QString& country,
                                 const QString& currentCode, QWidget* parent = nullptr);
    ~ExprestaProductBuilderDialog() override;

    bool isLoading() const { return m_loading; }
    bool isOptionsLoading() const { return m_optionsLoading; }
    const std::optional<QString>& catalogError() const { return m_catalogError; }
    const exprestabuild::Choice& choice() const { return m_choice; }
    const exprestabuild::Catalogue& catalogue() const { return m_catalogue; }
    const ExprestaProductOptions& options() const { return m_options; }
    const std::optional<QString>& shownMissing() const { return m_shownMissing; }
    const std::optional<QString>& result() const { return m_result; }
    /// Options answers that arrived, applied or dropped as stale.
    int optionsAnswersSeen() const { return m_optionsAnswers; }

    /// What a choice in the product field does: store it, ask its options.
    void chooseProduct(std::optional<qint64> productId);
    /// Presses "Anwenden".
    void pressApply();

    QComboBox* productBox() const { return m_product; }
    QComboBox* contentPaperBox() const { return m_contentPaper; }
    QComboBox* coverPaperBox() const { return m_coverPaper; }
    QComboBox* sizeBox() const { return m_size; }
    QComboBox* bindingBox() const { return m_binding; }
    QComboBox* bindingEdgeBox() const { return m_bindingEdge; }
    QComboBox* speedBox() const { return m_speed; }
    QComboBox* colourBox() const { return m_colour; }
    QComboBox* sidesBox() const { return m_sides; }
    /// The free courier field (shown while no courier list arrived).
    QLineEdit* courierField() const { return m_courierField; }
    /// The courier choice (shown once a courier list arrived).
    QComboBox* courierBox() const { return m_courierBox; }
    /// The "Bitte auswählen" line under a required field; null for other fields.
    QLabel* fieldError(const QComboBox* box) const;
    QLabel* sizeHintLabel() const { return m_sizeHint; }
    QLabel* missingLabel() const { return m_missing; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    FutureTask<void> load();
    FutureTask<void> loadOptions(std::optional<qint64> productId);
    void buildForm();
    void refresh();
    void fillIdBox(QComboBox* box, const QList<Json>& entries, std::optional<qint64> chosen, bool optional,
                   bool sizeLabels);

    PodProvider& m_provider;
    PageSizeMm m_page;
    QString m_country;
    bool m_loading = true;
    bool m_optionsLoading = false;
    bool m_closed = false;
    int m_optionsAnswers = 0;
    std::optional<QString> m_catalogError;
    exprestabuild::Catalogue m_catalogue;
    exprestabuild::Choice m_choice;
    ExprestaProductOptions m_options;
    std::optional<QString> m_shownMissing;
    std::optional<QString> m_result;

    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_form = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_spinner = nullptr;
    QComboBox* m_product = nullptr;
    QProgressBar* m_optionsBar = nullptr;
    QLabel* m_noOptionsNote = nullptr;
    QComboBox* m_contentPaper = nullptr;
    QComboBox* m_coverPaper = nullptr;
    QComboBox* m_size = nullptr;
    QLabel* m_sizeHint = nullptr;
    QComboBox* m_binding = nullptr;
    QWidget* m_bindingEdgeRow = nullptr;
    QComboBox* m_bindingEdge = nullptr;
    QComboBox* m_speed = nullptr;
    QComboBox* m_colour = nullptr;
    QComboBox* m_sides = nullptr;
    QLineEdit* m_courierField = nullptr;
    QComboBox* m_courierBox = nullptr;
    QLabel* m_courierHelp = nullptr;
    QLabel* m_missing = nullptr;
    QList<std::pair<QComboBox*, QLabel*>> m_requiredErrors;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// Opens the builder window-modal; ends once it closes with the new code, or
/// none when cancelled or dismissed. `country`: the delivery country of the form.
QFuture<std::optional<QString>> showExprestaProductBuilder(QWidget* parent, PageSizeMm pageSizeMm,
                                                           const QString& country, const QString& currentCode,
                                                           PodProvider& provider);
