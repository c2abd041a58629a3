#pragma once

#include <stdexcept>

/// A stored or received JSON value had a type its record does not accept.
class ModelJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
