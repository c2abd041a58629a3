#pragma once

#include "widgets/navigation/navigator.h"

#include <tuple>

// The features register their routes with callables shaped like the
// screens' own open functions: the context, the book of a book route, then
// the route's further fields.

namespace route_registration {
template <class R>
std::tuple<> extraArgs(const R&)
{
    return {};
}
inline auto extraArgs(const CinemaRoute& r) { return std::tie(r.startSceneId); }
inline auto extraArgs(const SubjectManagerRoute& r) { return std::tie(r.tab); }
inline auto extraArgs(const CoverDesignRoute& r) { return std::tie(r.allowGenerate); }
inline auto extraArgs(const BackCoverDesignRoute& r) { return std::tie(r.allowGenerate); }
inline auto extraArgs(const HideCharacterRoute& r) { return std::tie(r.sceneId); }
inline auto extraArgs(const PromptCoachRoute& r) { return std::tie(r.sceneId); }
inline auto extraArgs(const SourceStoryPdfRoute& r) { return std::tie(r.text); }
inline auto extraArgs(const EditInWizardRoute& r) { return std::tie(r.bookId); }
inline auto extraArgs(const FeedbackRoute& r) { return std::tie(r.from); }
} // namespace route_registration

/// Registers `open` for `R`; an empty callable leaves `R` unregistered.
template <class R, class F>
void registerRoute(Navigator& navigator, F open)
{
    // A std::function may be empty (a feature switched off); a lambda never is.
    if constexpr (requires { open.target_type(); }) {
        if (!static_cast<bool>(open)) {
            navigator.remove<R>();
            return;
        }
    }
    navigator.add<R>([open = std::move(open)](QWidget* context, const R& route) -> RouteResult<R> {
        return std::apply(
            [&](const auto&... extra) -> RouteResult<R> {
                if constexpr (requires { route.book; })
                    return open(context, *route.book, extra...);
                else
                    return open(context, extra...);
            },
            route_registration::extraArgs(route));
    });
}
