#pragma once

#include "models/book_setup.h"
#include "models/pod_config.h"

#include <QFuture>
#include <QString>
#include <optional>

class AppLocalizations;
class PodProvider;
class QWidget;

/// What the product configurators need to know of the book and the order form.
struct PodSkuComposeInputs {
    /// The book's page size in mm.
    PageSizeMm pageMm;
    /// Interior pages as laid out, before minimums and page multiples.
    int rawPageCount = 0;
    /// Interior pages raised to the binding's minimum and page multiple.
    int pageCount = 0;
    /// "{width}x{height}" in mm ("228.6x177.8").
    QString trimSize;
    /// The delivery country of the form, trimmed and upper-cased; "DE" when empty.
    QString country = QStringLiteral("DE");
    PodProvider* provider = nullptr;
};

/// Opens the configurator of `kind` for the code now in the product-code
/// field: the Peecho picker, the Expresta builder, or else the Lulu (or
/// plain) code builder, starting from the field's text or the Lulu default
/// package id for the book. Ends once it closes with the returned code, or
/// none when cancelled.
QFuture<std::optional<QString>> composePodSku(QWidget* parent, PodProviderKind kind, const QString& fieldText,
                                     const PodSkuComposeInputs& inputs);

/// The info message shown before the configurator opens for a missing or
/// incomplete code; empty for a service that needs none.
QString podSkuMissingMessage(const AppLocalizations& t, PodProviderKind kind);

/// What ensuring a product code came to.
struct PodSkuEnsured {
    /// The field holds (or will hold, once `composed` is taken) a usable code.
    bool usable = false;
    /// The code the configurator returned; the caller puts it into its field
    /// and stores the book's codes.
    std::optional<QString> composed;
};

/// A usable code in the field: usable at once, without a message. Otherwise
/// the service's info message, then its configurator; usable when it
/// returned a usable code. Never usable when `screen` closed while the
/// configurator was open.
QFuture<PodSkuEnsured> ensurePodProductCode(QWidget* screen, PodProviderKind kind, const QString& fieldText,
                                   const PodSkuComposeInputs& inputs);
