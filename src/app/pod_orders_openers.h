#pragma once

#include <QString>
#include <functional>

class AppContext;
class BookEditorProvider;
class QWidget;

/// Sets the book editor's print orders entry (the orders list without a
/// reorder) over the program's print state holder.
void installPodOrderOpeners(AppContext& context);

/// The home screen's reorder of a stored print order: the print order screen
/// for the loaded book as a repeat of the order.
std::function<void(QWidget* context, BookEditorProvider& book, qint64 quantity, const QString& reprintOf)>
podReorderOpener(AppContext& context);
