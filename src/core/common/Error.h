// The one error type of the core: its what() is the message a user reads, and its side tells
// what failed (a file or picture being read, a file being written, or a limit of the program)
// where the place that throws knows it.
#pragma once
#include <stdexcept>
#include <string>

namespace tessaria {

enum class TErrorSide {
    Unknown, // the caller knows: what it was doing when the error came
    Reading, // an input could not be read or is damaged
    Writing, // an output could not be written
    Limit,   // an input is beyond what the program takes (its size, its counts)
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, TErrorSide side = TErrorSide::Unknown)
        : std::runtime_error(message), m_side(side)
    {
    }
    TErrorSide Side() const noexcept { return m_side; }

private:
    TErrorSide m_side;
};

} // namespace tessaria
