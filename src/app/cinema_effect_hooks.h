#pragma once

#include <memory>

class DesignerCinemaPeers;
struct CinemaScreenEnv;
struct SpecialPagesEnv;

/// The presentation's views the designer shows: the cinema's recording mode
/// over `cinema`, the intro-effect preview dialog, the particle layer of its
/// particle preview, and the special pages as the presentation draws them
/// with `pages` (none: without the program's services).
std::unique_ptr<DesignerCinemaPeers> makeDesignerCinemaPeers(std::shared_ptr<const CinemaScreenEnv> cinema,
                                                             std::shared_ptr<const SpecialPagesEnv> pages);
