#pragma once

struct Project;

/// Whether a book has a dedication page and on which side it lies.
namespace dedication {

/// Shown and with a text or a symbol (an image alone makes no page).
bool hasDedicationPage(const Project& project);
bool dedicationOnEvenPage(const Project& project);

} // namespace dedication
