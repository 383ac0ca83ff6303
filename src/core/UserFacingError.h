#pragma once

#include <QString>
#include <exception>

namespace vondrel {

// An error whose text may be shown to the user as it is (the banner). The text is produced
// when asked for, so errors that translate follow the language chosen at that moment.
class UserFacingError : public std::exception {
public:
    virtual QString userFacingText() const = 0;
};

// The text to show for any error a service throws: the user-facing text where the error has
// one, else what() read as UTF-8.
QString userFacingText(const std::exception& error);

} // namespace vondrel
