#pragma once

#include "models/imprint_info.h"
#include "screens/pdf_preview/pdf_preview_screen.h"

/// The program as a preview sees it in tests: the default imprint, no images
/// of other books, a spine editor that closes at once, and an account that
/// is blocked when told.
class FakePdfPreviewHost final : public PdfPreviewHost {
public:
    explicit FakePdfPreviewHost(bool blocked = false) : m_blocked(blocked) {}

    bool accountBlocked() const override { return m_blocked; }
    ImprintInfo imprint() const override { return {}; }
    std::optional<QString> resolveImage(const QString&, const std::optional<QString>&) const override
    {
        return std::nullopt;
    }
    QFuture<void> editSpine(QWidget*, BookEditorProvider&) override { return QtFuture::makeReadyFuture(); }

private:
    bool m_blocked;
};
