#include "screens/pod_order/pod_order_screen.h"

#include "providers/pod_provider.h"
#include "services/settings/layout_prefs.h"
#include "widgets/modal_screen.h"

#include <QWidget>

PodOrderScreenServices& podOrderScreenServices()
{
    static PodOrderScreenServices services;
    return services;
}

void showPodOrderScreen(QWidget* parent, BookEditorProvider& book, std::optional<int> quantity,
                        std::optional<QString> reprintOf)
{
    const PodOrderScreenServices& services = podOrderScreenServices();
    std::optional<PodOrderRecord> record;
    if (reprintOf && services.pod) {
        for (const PodOrderRecord& r : services.pod->orders())
            if (r.id == *reprintOf) {
                record = r;
                break;
            }
    }
    showPodOrderScreenWith(parent, book, services, quantity, record);
}

void showPodOrderScreenWith(QWidget* parent, BookEditorProvider& book, const PodOrderScreenServices& services,
                            std::optional<int> quantity, std::optional<PodOrderRecord> reprintOf)
{
    Q_UNUSED(book);
    Q_UNUSED(quantity);
    Q_UNUSED(reprintOf);
    if (!services.isComplete())
        return;
    auto* screen = new QWidget;
    showModalScreen(parent, screen, QStringLiteral("podOrder"), services.prefs, 900, 820);
}
