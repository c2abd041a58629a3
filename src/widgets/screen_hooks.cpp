#include "widgets/screen_hooks.h"

ScreenHooks& ScreenHooks::instance()
{
    static ScreenHooks hooks;
    return hooks;
}
