#pragma once
// Orders the version strings of update feeds: numbers compare as numbers ("1.10" after "1.9"),
// trailing zeros do not count ("1.0" equals "1.0.0"), and a word after the numbers marks a
// pre-release that comes before the release it names ("2.0b1" and "2.0-rc1" before "2.0").

#include <QString>

namespace VersionComparison {

// Whether the text is a version at all: an optional "v" and then a digit.
bool isValid(const QString &version);
// Negative, zero or positive as `a` is older than, the same as or newer than `b`. Invalid
// versions are older than every valid one and equal to each other.
int compare(const QString &a, const QString &b);

} // namespace VersionComparison
