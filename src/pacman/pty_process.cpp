#include "pacman/pty_process.hpp"

// The pseudo-terminal driver lands here.
