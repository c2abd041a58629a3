#include "widgets/shared_icons.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace {

/// Lives as a child of the application, so the icons go with it and never
/// outlive the toolkit that drew them.
class SharedIconStore : public QObject {
public:
    using QObject::QObject;
    QHash<int, QIcon> standard;
    QHash<QString, QIcon> themed;

    static SharedIconStore& instance()
    {
        static QPointer<SharedIconStore> store;
        if (!store)
            store = new SharedIconStore(QCoreApplication::instance());
        return *store;
    }
};

} // namespace

QIcon sharedStandardIcon(QStyle::StandardPixmap which)
{
    SharedIconStore& store = SharedIconStore::instance();
    const auto found = store.standard.constFind(int(which));
    if (found != store.standard.constEnd())
        return *found;
    const QIcon icon = QApplication::style()->standardIcon(which);
    store.standard.insert(int(which), icon);
    return icon;
}

QIcon sharedThemeIcon(const QString& name, std::optional<QStyle::StandardPixmap> fallback)
{
    SharedIconStore& store = SharedIconStore::instance();
    const QString key = fallback ? name + QLatin1Char('|') + QString::number(int(*fallback)) : name;
    const auto found = store.themed.constFind(key);
    if (found != store.themed.constEnd())
        return *found;
    const QIcon icon = fallback ? QIcon::fromTheme(name, sharedStandardIcon(*fallback)) : QIcon::fromTheme(name);
    store.themed.insert(key, icon);
    return icon;
}
