#pragma once

#include "widgets/navigation/routes.h"

#include <QFuture>
#include <any>
#include <array>
#include <functional>
#include <memory>
#include <type_traits>

class QWidget;

/// The stack of full pages over the editor (the scene editor of narrow
/// windows); the route host of the window offers it.
class PageStack {
public:
    virtual ~PageStack() = default;
    /// Shows `page` on top; the stack owns it from now on.
    virtual void pushPage(QWidget* page) = 0;
    /// Takes `page` away again (its back button) when it is the shown one.
    virtual void closePage(QWidget* page) = 0;
    /// Puts `next` in the place of the shown `page` (a move to the neighbour
    /// scene); `page` goes without closing.
    virtual void replacePage(QWidget* page, QWidget* next) = 0;
};

namespace route_detail {
template <class R, class = void>
struct ResultOf {
    using type = void;
};
template <class R>
struct ResultOf<R, std::void_t<typename R::Result>> {
    using type = typename R::Result;
};
template <class R, class V>
struct IndexIn;
template <class R, class... Ts>
struct IndexIn<R, std::variant<Ts...>> {
    static constexpr std::size_t value = [] {
        constexpr bool matches[] = {std::is_same_v<R, Ts>...};
        for (std::size_t i = 0; i < sizeof...(Ts); ++i)
            if (matches[i])
                return i;
        return sizeof...(Ts);
    }();
    static_assert(value < sizeof...(Ts), "not a route of Route");
};
template <class T>
struct IsFuture : std::false_type {};
template <class T>
struct IsFuture<QFuture<T>> : std::true_type {
    using value_type = T;
};
} // namespace route_detail

template <class R>
using RouteResult = typename route_detail::ResultOf<R>::type;
template <class R>
constexpr std::size_t routeIndex = route_detail::IndexIn<R, Route>::value;
constexpr std::size_t routeCount = std::variant_size_v<Route>;

/// Opens routes in the features that registered them. Copies share one
/// table, so a screen handed the navigator sees every later registration.
/// Opening a route nobody registered is a fault of the composition: it is
/// logged and the user is told, instead of nothing happening.
class Navigator {
public:
    template <class R>
    using Handler = std::function<RouteResult<R>(QWidget* context, const R& route)>;

    Navigator();

    /// Registers the one handler of `R`, replacing an earlier one; an empty
    /// handler takes the route away.
    template <class R>
    void add(Handler<R> handler)
    {
        if (handler)
            m_table->handlers[routeIndex<R>] = std::move(handler);
        else
            m_table->handlers[routeIndex<R>].reset();
    }
    /// Takes `R` away again (its feature is switched off).
    template <class R>
    void remove()
    {
        m_table->handlers[routeIndex<R>].reset();
    }
    template <class R>
    bool offers() const
    {
        return offers(routeIndex<R>);
    }
    bool offers(std::size_t index) const;
    bool offers(const Route& route) const { return offers(route.index()); }

    /// Opens `route` over `context` and hands back what its screen answers;
    /// without a handler the answer is the empty one (false, none, a
    /// finished future).
    template <class R>
    RouteResult<R> open(QWidget* context, const R& route) const
    {
        if (const auto* handler = std::any_cast<Handler<R>>(&m_table->handlers[routeIndex<R>]))
            return (*handler)(context, route);
        reportUnregistered(context, routeIndex<R>);
        return emptyResult<RouteResult<R>>();
    }
    /// A callable that opens `route` over the context it is given; empty
    /// when `R` is not offered now (for views that hide what they cannot open).
    template <class R>
    std::function<RouteResult<R>(QWidget*)> opener(R route) const
    {
        if (!offers<R>())
            return {};
        return [navigator = *this, route = std::move(route)](QWidget* context) {
            return navigator.open(context, route);
        };
    }
    /// Opens any route, dropping its answer.
    void open(QWidget* context, const Route& route) const;

    /// The page stack; none: full pages are not offered.
    PageStack* pages() const { return m_table->pages; }
    void setPages(PageStack* pages) { m_table->pages = pages; }

private:
    struct Table {
        std::array<std::any, routeCount> handlers;
        PageStack* pages = nullptr;
    };

    template <class T>
    static T emptyResult()
    {
        if constexpr (std::is_void_v<T>) {
            return;
        } else if constexpr (route_detail::IsFuture<T>::value) {
            using V = typename route_detail::IsFuture<T>::value_type;
            if constexpr (std::is_void_v<V>)
                return QtFuture::makeReadyFuture();
            else
                return QtFuture::makeReadyFuture(V{});
        } else {
            return T{};
        }
    }
    void reportUnregistered(QWidget* context, std::size_t index) const;

    std::shared_ptr<Table> m_table;
};
