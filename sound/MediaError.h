// Raised when the sound cannot be opened; what() is the text the user reads
// in the error box: libsndfile's own message where libsndfile refused the
// file, else one in the same words.
#pragma once

#include <stdexcept>

class MediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
