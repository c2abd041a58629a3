/*
 * Holds one owner and its exit; a clear from an owner since replaced changes nothing.
 */
#include "services/cinema/active_cinema_exit.h"

void ActiveCinemaExit::set(const void* owner, std::function<void()> exit)
{
    m_owner = owner;
    m_exit = std::move(exit);
}

void ActiveCinemaExit::clear(const void* owner)
{
    if (m_owner != owner)
        return;
    m_owner = nullptr;
    m_exit = nullptr;
}
