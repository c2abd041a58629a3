#pragma once

#include <QString>

struct Project;

/// The book's blurb wherever it is shown: the trimmed summary, else the
/// trimmed back-cover text.
QString effectiveBackCoverText(const Project& project);
