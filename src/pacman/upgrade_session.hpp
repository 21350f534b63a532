#pragma once

#include "pacman/pty_process.hpp"
#include "pacman/upgrade_signals.hpp"

#include <unistd.h>

namespace dunefold::pacman {

/// The user's side of the conversation.
struct UserStreams {
    int input = STDIN_FILENO;
    int output = STDOUT_FILENO;
};

/// Relays a started `pacman -Su` until it has ended and its output is read:
/// its output goes through an `UpgradeReader` to `streams.output`, questions
/// are answered from `streams.input`, and after the first answer what the user
/// types is passed on to pacman as typed (with the user's terminal in raw mode
/// meanwhile, put back afterwards). Signals collected by `signals` are passed
/// on to pacman's process group, window-size changes to its terminal. Ends
/// with ESC "[0m" on the output.
///
/// When input has ended and pacman stays silent for a while, pacman is sent
/// an end of input, so a question it asks reads end of file instead of waiting
/// for ever (pacman then answers "no", or the default of a numbered choice).
void run_upgrade_session(PtyProcess& pacman, SignalRelay& signals, UserStreams streams = {});

}  // namespace dunefold::pacman
