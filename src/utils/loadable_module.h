#pragma once

#include <QString>

/// Code built as a module of its own (a shared object loaded on first use)
/// so that the libraries it needs stay out of the program's start. A module
/// lives beside the program, and in a build tree beside the program the
/// build makes (so test programs elsewhere in the tree find it too).
namespace loadablemodule {

/// The function `entry` of the module `name` (its file name without
/// ".so"), loading the module on the first call; null when the module or
/// the function is missing, with the German reason in `failure`. A loaded
/// module stays loaded for the rest of the process.
QFunctionPointer entry(const QString& name, const char* entry, QString* failure);

} // namespace loadablemodule
