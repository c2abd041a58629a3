#pragma once

#include <QString>

/// Pure rules of the cover jobs: no storage, no requests.
namespace coverrules {

/// Appended (after a space) to a back-cover prompt that sends the front cover along.
extern const QString kCoverMatchingLine;

/// True for measures a wrap-around panorama can be painted and cut at.
bool panoramaMeasuresValid(double heightMm, double widthMm, double spineMm);
/// Request size of a panorama over back, spine and front: their proportions in
/// tenths of millimetres, the long edge 3840 px at print quality, else 1536.
QString panoramaSizeText(double heightMm, double widthMm, double spineMm, bool highResolution);
/// The share of the panorama's width that one cover side takes.
double panoramaSideFraction(double widthMm, double spineMm);
/// Base name of the i-th cover candidate.
QString coverCandidateName(int index);

} // namespace coverrules
