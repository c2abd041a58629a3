#include "widgets/screen_hooks.h"

// Anchors the interface's vtable in one object file.
BookDesignPeers::~BookDesignPeers() = default;
