#include "services/cinema/active_cinema_exit.h"

namespace {

struct ActiveCinemaSlot {
    const void* owner = nullptr;
    std::function<void()> exit;
};

ActiveCinemaSlot& activeCinemaSlot()
{
    static ActiveCinemaSlot slot;
    return slot;
}

} // namespace

std::function<void()> activeCinemaExit()
{
    return activeCinemaSlot().exit;
}

void setActiveCinemaExit(const void* owner, std::function<void()> exit)
{
    activeCinemaSlot() = {owner, std::move(exit)};
}

void clearActiveCinemaExit(const void* owner)
{
    if (activeCinemaSlot().owner == owner)
        activeCinemaSlot() = {};
}
