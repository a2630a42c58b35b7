// The one error type of the core: its what() is the message a user reads.
#pragma once
#include <stdexcept>
#include <string>

namespace tessaria {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tessaria
