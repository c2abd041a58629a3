#include "widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace {

bool isBox(const QObject* o)
{
    return qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o);
}

/// The spin or combo box `object` is, or whose editor it is; null otherwise.
QWidget* guardedBox(QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (isBox(object))
        return static_cast<QWidget*>(object);
    QObject* parent = object->parent();
    return isBox(parent) ? static_cast<QWidget*>(parent) : nullptr;
}

class WheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            if (isBox(watched)) {
                auto* box = static_cast<QWidget*>(watched);
                if (box->focusPolicy() == Qt::WheelFocus)
                    box->setFocusPolicy(Qt::StrongFocus);
            }
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget* box = guardedBox(watched);
        if (!box || box->hasFocus())
            return false;
        // Unaccepted, the wheel goes on to the parents: the scroll area under
        // the pointer scrolls.
        event->ignore();
        return true;
    }
};

} // namespace

void installWheelGuard(QApplication& app)
{
    static QPointer<WheelGuard> installed;
    if (installed)
        return;
    installed = new WheelGuard(&app);
    app.installEventFilter(installed);
}
